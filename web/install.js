// Served from a web host, the page can be added to a phone's home screen and
// played there without a network: it names its web app manifest and starts
// its service worker (web/sw.js), both beside it on the host. Opened from a
// file, it is one file and asks for neither.
"use strict";

(function () {
  if (!/^https?:$/.test(location.protocol)) return;
  var head = document.head;
  var manifest = document.createElement("link");
  manifest.rel = "manifest";
  manifest.href = "ze.webmanifest";
  head.appendChild(manifest);
  [["icon", "ze.svg"], ["apple-touch-icon", "ze-192.png"]].forEach(function (link) {
    var icon = document.createElement("link");
    icon.rel = link[0];
    icon.href = link[1];
    head.appendChild(icon);
  });
  // A secure page only (https, or this machine): the browser allows no
  // worker elsewhere, and the page plays on without one.
  if (window.isSecureContext && navigator.serviceWorker) {
    navigator.serviceWorker.register("sw.js").catch(function () {});
  }
})();
