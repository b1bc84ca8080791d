// The page's service worker: the page's files in one cache named by the build, so that the page
// starts and plays offline after one visit. The page itself (a navigation) asks the network first
// and falls back to the cache; its JS and wasm carry the build in their address (?b=BUILD) and
// come from the cache of that build, so a page never runs one build's JS over another's wasm.
// menu.html (the launcher's page and its look-up) is never cached: offline it is not there.
'use strict';
const BUILD = '@ZP_BUILD@';
const PREFIX = 'zephorandule-';
const CACHE = PREFIX + BUILD;
const FILES = ['./', 'index.html', `zephorandule.js?b=${BUILD}`, `zephorandule.wasm?b=${BUILD}`,
  'manifest.webmanifest', 'icon-192.png', 'icon-512.png'];
// How long a navigation waits for the network before the cached page is taken.
const NETWORK_MS = 3000;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

// The new build's cache is complete before this runs; every other build's cache goes. With
// navigation preload the browser asks the network for a navigation while this worker starts.
self.addEventListener('activate', (event) => {
  const preload = self.registration.navigationPreload;
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith(PREFIX) && k !== CACHE)
      .map((k) => caches.delete(k))))
    .then(() => preload && preload.enable())
    .then(() => self.clients.claim()));
});

// The navigation's answer from the network: the preload's when there is one, else a fetch.
function fromNetwork(event) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the network is slow')), NETWORK_MS);
    Promise.resolve(event.preloadResponse).then((r) => r || fetch(event.request)).then((r) => {
      clearTimeout(timer);
      resolve(r);
    }, (e) => {
      clearTimeout(timer);
      reject(e);
    });
  });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin || request.method !== 'GET') return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length);
  if (name === 'menu.html') return; // the network's answer, whatever it is
  if (request.mode === 'navigate') {
    event.respondWith(fromNetwork(event).catch(() => caches.open(CACHE)
      .then((cache) => cache.match('index.html'))
      .then((r) => r || Response.error())));
    return;
  }
  event.respondWith(caches.match(request).then((r) => r || fetch(request)));
});
