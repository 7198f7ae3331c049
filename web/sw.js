// The page's service worker, for a page served from a web host: it keeps the
// page and what a phone's home screen needs of it, and serves them from that
// copy, so that the game plays without a network. A new page comes with a new
// worker (its cache is named by the page's digest), which keeps the new copy
// and drops the old.
"use strict";

var CACHE = "ze-@VERSION@-@DIGEST@";
var FILES = @FILES@;

self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES);
  }).then(function () {
    return self.skipWaiting();
  }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf("ze-") === 0 && name !== CACHE;
    }).map(function (name) {
      return caches.delete(name);
    }));
  }).then(function () {
    return self.clients.claim();
  }));
});

// The switches are the address's query: every query is the same page.
self.addEventListener("fetch", function (event) {
  var request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(request, { ignoreSearch: true }).then(function (kept) {
      return kept || fetch(request);
    });
  }));
});
