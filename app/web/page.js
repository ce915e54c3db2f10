// The page's side of the app: the command line comes from the page address, a visitor script
// is fetched from the server before the app starts, and the app's output goes to the console.
//   /app/?set=KEY=VALUE&set=...   settings over the shipped defaults (as --set KEY=VALUE)
//   /app/?script=NAME             run the visitor script at NAME (relative to this page)
(function () {
  'use strict';
  const params = new URLSearchParams(window.location.search);
  const args = [];
  for (const setting of params.getAll('set')) {
    args.push('--set', setting);
  }
  const status = document.getElementById('status');
  // Every printed line with its time since the page began to load, for whoever drives the page.
  const printed = [];

  window.Module = {
    arguments: args,
    canvas: document.getElementById('canvas'),
    print: (text) => {
      printed.push([performance.now(), text]);
      console.log(text);
    },
    printErr: (text) => {
      printed.push([performance.now(), text]);
      console.error(text);
    },
    printed,
    setStatus: (text) => {
      status.hidden = !text;
      status.textContent = text ? '…' : '';
    },
    preRun: [],
    // A visitor script's exit status once it has ended (0 passed, 1 failed, 2 unusable).
    scriptStatus: null,
  };

  const script = params.get('script');
  if (script) {
    const file = '/visit/' + (script.split('/').pop() || 'script.txt');
    args.push('--headless', '--script', file);
    window.Module.preRun.push(() => {
      addRunDependency('visitor-script');
      fetch(new URL(script, window.location.href), { cache: 'no-store' })
        .then((response) => {
          if (!response.ok) {
            throw new Error(`${response.status} ${response.statusText}`);
          }
          return response.text();
        })
        .then((text) => {
          FS.mkdirTree('/visit');
          FS.writeFile(file, text);
          removeRunDependency('visitor-script');
        })
        .catch((error) => {
          console.error(`museum-ar: cannot fetch the visitor script ${script}: ${error.message}`);
          window.Module.scriptStatus = 2;
        });
    });
  }
})();
