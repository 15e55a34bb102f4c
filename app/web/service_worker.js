// The page's service worker (build-web/page/sw.js, stamped by stamp_page.cmake): it keeps the
// page's files in a cache named after the build's version, so the game starts with the network
// gone. While the network answers, each start takes the files it serves (and keeps them): a new
// build runs at the first start after it is served, never later. A network that does not answer
// within a few seconds, or none, gets the kept files. A new build's worker (the browser finds the
// changed sw.js by itself) caches that build whole and drops the older caches. The service's API
// (/v1/) and the worker's own script always go to the network.
const VERSION = '@ZV_PAGE_VERSION@';
const CACHE = 'zelvora-' + VERSION;
const FILES = [@ZV_PAGE_FILES@];
const PATIENCE_MS = 4000; // how long a start waits for the network before it takes the kept files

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

// The network's answer (kept for later) or, without one in time, the kept file.
function answer(request) {
  return caches.open(CACHE).then(function (cache) {
    const kept = function () { return cache.match(request, { ignoreSearch: true }); };
    return new Promise(function (resolve, reject) {
      let settled = false;
      const settle = function (response) {
        if (settled || !response) return false;
        settled = true;
        resolve(response);
        return true;
      };
      const late = setTimeout(function () { kept().then(settle); }, PATIENCE_MS);
      fetch(request).then(function (response) {
        clearTimeout(late);
        if (response.ok) cache.put(request, response.clone());
        settle(response);
      }, function (error) {
        clearTimeout(late);
        kept().then(function (response) {
          if (!settle(response) && !settled) reject(error);
        });
      });
    });
  });
}

self.addEventListener('fetch', function (event) {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin || url.pathname.startsWith('/v1/') ||
      url.pathname.endsWith('/sw.js'))
    return;
  event.respondWith(answer(event.request));
});
