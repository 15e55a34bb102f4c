// The page's service worker (build-web/page/sw.js, stamped by stamp_page.cmake): it keeps the
// page's files in a cache named after the build's version and answers from it, so the game starts
// with the network gone. A new build is a new version: the page registers sw.js under its version
// at each start (index.html), the new worker caches the new files, takes over at once and drops
// the old cache, so a player is never left on an old build for more than one start. The
// service's API (/v1/) and the worker's own script always go to the network.
const VERSION = '@ZV_PAGE_VERSION@';
const CACHE = 'zelvora-' + VERSION;
const FILES = [@ZV_PAGE_FILES@];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE)
    .then(function (cache) {
      return cache.addAll(FILES.map(function (f) { return new Request(f, { cache: 'no-cache' }); }));
    })
    .then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys()
    .then(function (names) {
      return Promise.all(names.filter(function (n) { return n.startsWith('zelvora-') && n !== CACHE; })
        .map(function (n) { return caches.delete(n); }));
    })
    .then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin || url.pathname.startsWith('/v1/') ||
      url.pathname.endsWith('/sw.js'))
    return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(event.request, { ignoreSearch: true }).then(function (kept) {
      return kept || fetch(event.request);
    });
  }));
});
