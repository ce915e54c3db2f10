// The app kept for visits where the server cannot be reached. The app's own files are cached
// whole on install, under a name that changes with every build (the build writes its files'
// hash into SITE_VERSION), and served from there; the page itself and whatever else lives
// beside it are fetched first and kept, the kept copy answering when the server does not.
// The downloaded videos and the plates' tracker data (packaged/) are not kept here: the app
// keeps them in its own cache and data folders.
'use strict';
const SITE_VERSION = '@SITE_VERSION@';
const CACHE = 'museum-ar-' + SITE_VERSION;
const APP_FILES = [@APP_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(CACHE)
      // Revalidated with the server, never taken unchecked from the browser's cache: a copy
      // that the server still answers 304 for costs no second download.
      .then((cache) => cache.addAll(APP_FILES.map((file) => new Request(file, { cache: 'no-cache' }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith('museum-ar-') &&
                                                          name !== CACHE)
                                        .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

// Fetched first; a success is kept, a failure answered from what was kept. A success is read
// whole before it is answered: a body cut off halfway (a network that drops, a server going
// down) then falls back to the kept copy instead of showing a blank page.
async function networkFirst(request, fallback) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request);
    if (!response.ok || response.status !== 200) {
      return response;
    }
    const whole = new Response(await response.arrayBuffer(), {
      status: response.status, statusText: response.statusText, headers: response.headers });
    await cache.put(fallback || request, whole.clone());
    return whole;
  } catch (error) {
    const kept = await cache.match(fallback || request, { ignoreSearch: !!fallback });
    if (kept) {
      return kept;
    }
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (request.method !== 'GET' || url.origin !== scope.origin ||
      !url.pathname.startsWith(scope.pathname)) {
    return;
  }
  if (request.mode === 'navigate') {
    // Whatever the address's settings, the page is the one page.
    event.respondWith(networkFirst(request, new Request(scope.href + 'index.html')));
    return;
  }
  const path = url.pathname.slice(scope.pathname.length);
  if (path.startsWith('packaged/')) {
    return;
  }
  if (APP_FILES.includes(path)) {
    event.respondWith(caches.open(CACHE).then((cache) => cache.match(path))
                        .then((kept) => kept || fetch(request)));
    return;
  }
  event.respondWith(networkFirst(request));
});
