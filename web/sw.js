// The page's service worker: it keeps the page's files in a cache named after the build and
// serves them from there first, so the game plays with the network gone once it has been here.
// A new build has a new version (the build writes it in): that worker fetches the new files while
// the old one still serves, takes over once they are all in, and drops the caches of older builds.
"use strict";

const version = "@TINTO_VERSION@";
const cache = "tinto-" + version;
// What the page needs before its first frame, kept at install; and the packs the page fetches as
// the game needs them, each kept as it comes (the build writes both lists in, tools/web/pack.py).
// Every name but the page's entry points carries its content's hash.
const files = ["@TINTO_KEPT@"];
const later = new Set(["@TINTO_LATER@"].map((f) => new URL(f, self.location).pathname));
const named = /\.[0-9a-f]{8}\.[a-z]+$/;

// The packs' parts an older build kept and this one shares (a name is its bytes) stay kept.
function carryOver(c) {
  return caches.keys().then((names) => Promise.all(names.filter((n) => n.startsWith("tinto-") && n !== cache)
    .map((n) => caches.open(n).then((old) => old.keys().then((requests) => Promise.all(requests
      .filter((r) => later.has(new URL(r.url).pathname))
      .map((r) => old.match(r).then((response) => response && c.put(r, response)))))))));
}

// What the page fetched itself before a worker looked after it (its first visit), handed over in
// this cache: taken into this build's cache instead of downloaded again. The paths taken.
const handed = "tinto-handed";
const pathOf = (f) => new URL(f, self.location).pathname;
function takeHanded(c) {
  const wanted = new Set(files.map(pathOf));
  return caches.has(handed).then((here) => (!here ? [] : caches.open(handed).then((h) => h.keys().then((requests) =>
    Promise.all(requests.filter((r) => wanted.has(pathOf(r.url)))
      .map((r) => h.match(r).then((response) => response && c.put(r, response).then(() => pathOf(r.url)))))))))
    .then((paths) => new Set(paths.filter(Boolean)))
    .catch(() => new Set());
}

self.addEventListener("install", (event) => {
  // Nothing of this worker is waited for once it is installed: it takes over as soon as the old
  // worker has no request in hand, without waiting for the old build's pages to close.
  self.skipWaiting();
  // "no-cache" for the entry points: the browser's own cache may answer only what the server
  // confirms is current (a hashed name never changes its bytes).
  // A download that fails leaves no half cache: the next start tries the whole build again.
  event.waitUntil(caches.open(cache)
    .then((c) => takeHanded(c)
      .then((taken) => c.addAll(files.filter((f) => !taken.has(pathOf(f)))
        .map((f) => new Request(f, { cache: named.test(f) ? "default" : "no-cache" }))))
      .then(() => carryOver(c).catch(() => { /* only what this build fetches again is lost */ }))
      .then(() => caches.delete(handed)))
    .catch((e) => caches.delete(cache).then(() => { throw e; })));
});

self.addEventListener("activate", () => {
  // Activation holds up every visit that comes meanwhile (the browser keeps a navigation until
  // the worker is active), so it waits for nothing: the older builds' caches go in the
  // background (a page of the old build may still be reading one), and the open pages are
  // claimed without their answer being waited for (a page that is closing or still loading may
  // never give one, and a page of this build plays the same uncontrolled).
  caches.keys().then((names) => Promise.all(names.filter((n) => n.startsWith("tinto-") && n !== cache)
                                                 .map((n) => caches.delete(n))));
  self.clients.claim().catch(() => {});
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  // The address's query (and its #scene or #shadow, which never reach here) picks no other file.
  // Only this build's cache is read: a worker replaced meanwhile finds its cache gone and fetches
  // (caches.open would make it anew, empty, and leave it behind). A pack's part is kept once it
  // came whole, for the visits without a network, while this build's cache is still there. The
  // keeping is not waited for by the event: a new build's worker takes over only once none of this
  // worker's events is pending, and the page of an old build may go while a part is being kept.
  const path = new URL(request.url).pathname;
  const keep = (response) => caches.has(cache).then((here) => here && caches.open(cache).then((c) => c.put(request, response)));
  event.respondWith(caches.match(request, { cacheName: cache, ignoreSearch: true })
    .catch(() => null)
    .then((hit) => hit || fetch(request).then((response) => {
      if (response.ok && later.has(path)) keep(response.clone()).catch(() => {});
      return response;
    })));
});

// For the page: this worker's version.
self.addEventListener("message", (event) => {
  if (event.data === "version" && event.ports[0]) event.ports[0].postMessage(version);
});
