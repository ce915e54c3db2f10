// Registers the service worker that keeps the app for visits without the server.
// Module.offlineReady turns true once the app's files are all kept.
(function () {
  'use strict';
  if (!('serviceWorker' in navigator)) {
    return;
  }
  navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready)
    .then(() => {
      if (window.Module) {
        window.Module.offlineReady = true;
      }
    })
    .catch((error) => console.warn('museum-ar: the app is not kept offline: ' + error.message));
})();
