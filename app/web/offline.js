// Registers the service worker that keeps the app for visits without the server.
// Module.offlineReady turns true once the app's files are all kept. It registers once the app's
// runtime is up, when the page has loaded the app's files: the worker's copies then come from
// the browser's cache after a revalidation, not from a second download of the same files.
(function () {
  'use strict';
  if (!('serviceWorker' in navigator)) {
    return;
  }
  const register = () => {
    navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready)
      .then(() => {
        if (window.Module) {
          window.Module.offlineReady = true;
        }
      })
      .catch((error) => console.warn('museum-ar: the app is not kept offline: ' + error.message));
  };
  const module = window.Module;
  if (!module || module.calledRun) {
    register();
    return;
  }
  const before = module.onRuntimeInitialized;
  module.onRuntimeInitialized = () => {
    if (before) {
      before();
    }
    register();
  };
})();
