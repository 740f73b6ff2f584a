// The page around the game: fits the canvas to the screen, hands the game the first pointer,
// drives its frames, shows the loading progress, and gives tests window.tinto.
"use strict";

(function () {
  const canvas = document.getElementById("screen");
  const loading = document.getElementById("loading");
  const fill = document.getElementById("fill");
  const status = document.getElementById("status");
  // A phone screen at its full density is some 3 million pixels; the software renderer draws at
  // most this many, so a frame keeps within its time.
  const kMaxPixels = 2400000;
  const kFrameTimes = 4000;
  let running = false;
  const frameTimes = [], frameIntervals = [];
  let lastFrame = -1;
  const kept = [];

  // The canvas covers the viewport, at the device's pixel density unless that is too many pixels.
  function fit() {
    const view = window.visualViewport;
    const w = Math.max(1, Math.round(view ? view.width : window.innerWidth));
    const h = Math.max(1, Math.round(view ? view.height : window.innerHeight));
    const density = Math.min(window.devicePixelRatio || 1, Math.sqrt(kMaxPixels / (w * h)));
    const pw = Math.max(1, Math.round(w * density)), ph = Math.max(1, Math.round(h * density));
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
    if (canvas.width !== pw || canvas.height !== ph) {
      canvas.width = pw;
      canvas.height = ph;
      if (running) Module._tinto_resize(pw, ph);
    }
  }
  fit();
  window.addEventListener("resize", fit);
  if (window.visualViewport) window.visualViewport.addEventListener("resize", fit);
  window.addEventListener("orientationchange", fit);

  // A point of the page as canvas pixels with the origin at the bottom-left, and back.
  function toCanvas(e) {
    const r = canvas.getBoundingClientRect();
    return [(e.clientX - r.left) * canvas.width / r.width, (r.bottom - e.clientY) * canvas.height / r.height];
  }
  function toPage(x, y) {
    const r = canvas.getBoundingClientRect();
    return [r.left + x * r.width / canvas.width, r.bottom - y * r.height / canvas.height];
  }

  // The game takes one pointer at a time (it decides which); the page only forwards them all.
  const kinds = { pointerdown: 0, pointermove: 1, pointerup: 2, pointercancel: 3 };
  for (const type of Object.keys(kinds)) {
    canvas.addEventListener(type, (e) => {
      e.preventDefault();
      if (!running) return;
      // Moves outside the canvas still belong to the stroke (a pointer already gone cannot be captured).
      if (type === "pointerdown") try { canvas.setPointerCapture(e.pointerId); } catch (_) { /* gone */ }
      // A quick finger moves more than once a frame: the browser hands the moves over together.
      const all = type === "pointermove" && e.getCoalescedEvents ? e.getCoalescedEvents() : [];
      for (const one of all.length ? all : [e]) {
        const [x, y] = toCanvas(one);
        Module._tinto_pointer(kinds[type], e.pointerId, e.pointerType === "mouse" ? 1 : 0, x, y);
      }
    }, { passive: false });
  }
  // No scrolling, zooming, text selection or long-press menu while a child rubs.
  for (const type of ["touchstart", "touchmove", "gesturestart", "dblclick", "contextmenu", "selectstart"])
    document.addEventListener(type, (e) => e.preventDefault(), { passive: false });

  function frame(now) {
    const start = performance.now();
    Module._tinto_frame(now);
    if (frameTimes.length >= kFrameTimes) frameTimes.shift(), frameIntervals.shift();
    frameTimes.push(performance.now() - start);
    frameIntervals.push(lastFrame < 0 ? 0 : now - lastFrame);
    lastFrame = now;
    if (running) requestAnimationFrame(frame);
  }

  function showStatus(text, done, total) {
    status.textContent = text;
    if (total > 0) fill.style.width = (100 * done / total).toFixed(1) + "%";
  }

  window.Module = {
    canvas: canvas,
    arguments: [location.hash === "#shadow" ? "shadow" : "colour", String(canvas.width), String(canvas.height)],
    // Emscripten reports the download of the game's data as "... (done/total)".
    setStatus(text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || "");
      if (m) showStatus("Loading…", Number(m[1]), Number(m[2]));
    },
    onRuntimeInitialized() {
      showStatus("Starting…", 1, 1);
    },
    postRun() {
      if (loading.classList.contains("failed")) return;
      loading.style.display = "none";
      running = true;
      Module._tinto_resize(canvas.width, canvas.height);
      requestAnimationFrame(frame);
    },
    // A picture the child keeps: downloaded as a PNG file named by the game.
    tintoKeep(name, bytes) {
      const url = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
      const link = document.createElement("a");
      link.href = url;
      link.download = name;
      link.style.display = "none";
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      kept.push({ name, size: bytes.length });
    },
    tintoFailed(why) {
      running = false;
      loading.style.display = "";
      loading.classList.add("failed");
      showStatus("Tinto cannot start: " + why, 0, 0);
    },
  };

  // For tests and checks.
  window.tinto = {
    ready: () => running,
    /// The scene as the runner's --dump gives it (screen pixels of the canvas, origin bottom-left).
    dump() {
      if (!running) return null;
      const p = Module._tinto_dump();
      const text = UTF8ToString(p);
      Module._free(p);
      return JSON.parse(text);
    },
    /// The preferences store as an object.
    prefs: () => JSON.parse(window.localStorage.getItem("tinto.prefs") || "{}"),
    /// The pictures downloaded so far: their names and sizes in bytes.
    kept: () => kept.slice(),
    /// The analytics records so far.
    analytics: () => Module.tintoAnalytics || [],
    /// A canvas pixel (origin bottom-left) as a page point, to aim a finger at.
    toPage,
    /// Of each recent frame: the time the game took in the page (its frame, drawing and upload)
    /// and the time since the frame before, in ms; clearFrameTimes starts afresh.
    frameTimes: () => frameTimes.slice(),
    frameIntervals: () => frameIntervals.slice(),
    clearFrameTimes() { frameTimes.length = 0; frameIntervals.length = 0; lastFrame = -1; },
  };
})();
