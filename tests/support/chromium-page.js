// Opens a page in headless Chromium in real time (IndexedDB does not advance under virtual
// time), waits for the page's #result element and prints its text; then closes the browser
// so that its profile is written out. Run with node --experimental-websocket.
// Usage: node --experimental-websocket chromium-page.js BROWSER PROFILE URL [SECONDS]
'use strict';
const { spawn } = require('child_process');

const [browserPath, profile, url, seconds = '20'] = process.argv.slice(2);
const port = 9300 + Math.floor(Math.random() * 600);
const browser = spawn(browserPath, [
  '--headless', '--no-sandbox', '--disable-gpu', `--user-data-dir=${profile}`,
  `--remote-debugging-port=${port}`, 'about:blank',
], { stdio: 'ignore' });
const deadline = Date.now() + Number(seconds) * 1000;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function json(path) {
  for (;;) {
    try {
      return await (await fetch(`http://127.0.0.1:${port}${path}`)).json();
    } catch (error) {
      if (Date.now() > deadline) throw new Error('the browser did not start');
      await sleep(100);
    }
  }
}

function connect(address) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(address);
    let next = 0;
    const waiting = new Map();
    socket.onmessage = (event) => {
      const message = JSON.parse(event.data);
      if (waiting.has(message.id)) {
        waiting.get(message.id)(message);
        waiting.delete(message.id);
      }
    };
    socket.onerror = () => reject(new Error('no connection to the browser'));
    socket.onopen = () => resolve({
      send: (method, params = {}) => new Promise((done) => {
        const id = ++next;
        waiting.set(id, done);
        socket.send(JSON.stringify({ id, method, params }));
      }),
      close: () => socket.close(),
    });
  });
}

(async () => {
  let status = 1;
  try {
    const version = await json('/json/version');
    const page = (await json('/json/list')).find((target) => target.type === 'page');
    const tab = await connect(page.webSocketDebuggerUrl);
    await tab.send('Page.navigate', { url });
    let text = null;
    while (text === null && Date.now() < deadline) {
      await sleep(100);
      const reply = await tab.send('Runtime.evaluate', {
        expression: "(document.getElementById('result') || {}).textContent || null",
        returnByValue: true,
      });
      text = reply.result && reply.result.result ? reply.result.result.value : null;
    }
    tab.close();
    console.log(text === null ? '(no result)' : text);
    status = text === null ? 1 : 0;
    const whole = await connect(version.webSocketDebuggerUrl);
    await whole.send('Browser.close');
    whole.close();
  } catch (error) {
    console.log(`(${error.message})`);
  }
  const ended = new Promise((done) => browser.on('exit', done));
  await Promise.race([ended, sleep(5000)]);
  browser.kill();
  process.exit(status);
})();
