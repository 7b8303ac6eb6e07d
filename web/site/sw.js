// The service worker: after the first visit the page and everything it loads come from its
// cache, so the viewer works with no network. The build writes the list of files (precache.json)
// and the version below; a new version replaces the old cache whole.
const kVersion = '@VERSION@';
const kCache = `quorvex-til-${kVersion}`;

self.addEventListener('install', (event) => {
  event.waitUntil(
    (async () => {
      const list = await (await fetch('precache.json', { cache: 'no-store' })).json();
      const cache = await caches.open(kCache);
      await cache.addAll(list.files.map((file) => new Request(file, { cache: 'no-store' })));
      await self.skipWaiting();
    })(),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) if (name !== kCache) await caches.delete(name);
      await self.clients.claim();
    })(),
  );
});

// Only the page's own files are answered, cache first; the address bar's part after '#' never
// reaches here, and the query string is ignored.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(kCache);
      const hit = await cache.match(request, { ignoreSearch: true });
      // A page answered with the cached response itself would take that response's address and
      // lose the part after '#' that holds the view; a response made anew keeps the request's.
      if (hit && request.mode === 'navigate') {
        return new Response(hit.body, { status: hit.status, statusText: hit.statusText, headers: hit.headers });
      }
      if (hit) return hit;
      return fetch(request);
    })(),
  );
});
