// The offline copy of the game. Each version of the site caches all of its files under its own name
// before it takes over, and a page is served from one version's cache only, so a new version replaces
// the old whole, never file by file.
"use strict";
const VERSION = "@VERSION@";
const FILES = @FILES@;
const CACHE = "vexalune-" + VERSION;

self.addEventListener("install", (event) => {
  // Past any HTTP cache: the files must be this version's.
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES.map((f) => new Request(f, {cache: "reload"})))));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith("vexalune-") && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The page asks a waiting version to take over before it loads anything of the old one.
self.addEventListener("message", (event) => {
  if (event.data === "activate") self.skipWaiting();
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, {ignoreSearch: true}))
    .then((hit) => hit || fetch(request)));
});
