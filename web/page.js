// The page around the game: fits the canvas to the screen, hands the game the first pointer,
// drives its frames, plays its sound, downloads the game (saying so when it cannot, and trying
// again), keeps it for offline play, and gives tests window.tinto.
"use strict";

(function () {
  const canvas = document.getElementById("screen");
  const loading = document.getElementById("loading");
  const fill = document.getElementById("fill");
  const status = document.getElementById("status");
  // A phone screen at its full density is some 3 million pixels; the software renderer draws at
  // most this many, so a frame keeps within its time. The GPU draws a tablet's full density.
  const kMaxPixels = 2400000, kMaxGpuPixels = 6000000;
  let maxPixels = gpuLikely() ? kMaxGpuPixels : kMaxPixels;
  const kFrameTimes = 4000;
  let running = false;
  const frameTimes = [], frameIntervals = [];
  let lastFrame = -1;
  const kept = [];

  // Whether the game will draw through WebGL 2 (it decides, the same way: not with "#software" in
  // the address, nor after the GPU failed in this tab).
  function gpuLikely() {
    let failed = null;
    try { failed = window.sessionStorage.getItem("tinto.renderer"); } catch (_) { /* no storage */ }
    if (location.hash.includes("software") || failed === "software") return false;
    const probe = document.createElement("canvas").getContext("webgl2");
    const lose = probe && probe.getExtension("WEBGL_lose_context");
    if (lose) lose.loseContext();
    return !!probe;
  }

  // The canvas covers the viewport, at the device's pixel density unless that is too many pixels.
  function fit() {
    const view = window.visualViewport;
    const w = Math.max(1, Math.round(view ? view.width : window.innerWidth));
    const h = Math.max(1, Math.round(view ? view.height : window.innerHeight));
    const density = Math.min(window.devicePixelRatio || 1, Math.sqrt(maxPixels / (w * h)));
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

  // The game's sound: it hands over its mix once a frame (16-bit mono at kRate, made on the game's
  // clock). Browsers start sound only after a gesture: the audio context is made as the page loads
  // (made at the first press, it would cost that frame some 80 ms), suspended until a press or a
  // lift resumes it; until it runs, the mix is dropped. It plays through an audio worklet, on the
  // browser's audio thread, from a queue of the chunks the page hands it (each frame's mix, its
  // buffer moved, not copied, through the worklet's port): after each frame the page asks the game
  // to mix on ahead until some kMark is queued, so that a long frame, or a few, does not cut the
  // sound. Run dry, the worklet plays silence (never old samples) and counts the short quanta as
  // underruns; a queue grown past kMost (the page's clock running fast of the sound's) loses its
  // oldest samples. Without audio worklets a script processor plays the mix from a short queue.
  const kRate = 22050, kQueue = 16384, kMostQueued = Math.round(kRate * 0.2), kCushion = Math.round(kRate * 0.04);
  const kMark = Math.round(kRate * 0.25), kMost = Math.round(kRate * 0.5), kReportEvery = 8;
  const sound = { context: null, queue: new Float32Array(kQueue), read: 0, write: 0, step: 1, pos: 0, dropped: 0,
                  taken: 0, worklet: null, posted: 0, heard: { gone: 0, queued: 0, underruns: 0, silent: 0,
                  dropped: 0, time: 0 }, lowest: Infinity, underruns: 0, silent: 0 };
  const workletSource = `"use strict";
class TintoSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.step = o.step; this.most = o.most; this.every = o.every;
    this.chunks = []; this.at = 0; this.pos = 0; this.queued = 0; this.gone = 0; this.quanta = 0;
    this.underruns = 0; this.silent = 0; this.dropped = 0; this.started = false; this.dry = false;
    this.port.onmessage = (e) => {
      this.chunks.push(e.data);
      this.queued += e.data.length;
      this.started = true;
      if (this.queued > this.most) { this.dropped += this.queued - this.most; this.skip(this.queued - this.most); }
    };
  }
  // Moves the read point on by n (at most all) of the queued samples.
  skip(n) {
    this.gone += n;
    this.queued -= n;
    while (n > 0) {
      const left = this.chunks[0].length - this.at;
      if (n < left) { this.at += n; return; }
      n -= left;
      this.chunks.shift();
      this.at = 0;
    }
  }
  process(inputs, outputs) {
    const out = outputs[0][0];
    let short = 0;
    for (let i = 0; i < out.length; ++i) {
      if (this.queued === 0) { out[i] = 0; ++short; continue; }
      out[i] = this.chunks[0][this.at];
      this.pos += this.step;
      const n = Math.floor(this.pos);
      if (n > 0) { this.pos -= n; this.skip(Math.min(n, this.queued)); }
    }
    const dry = short > 0 && this.started;
    if (dry) { ++this.underruns; this.silent += short; }
    if (++this.quanta % this.every === 0 || (dry && !this.dry))
      this.port.postMessage({ gone: this.gone, queued: this.queued, underruns: this.underruns, silent: this.silent,
                              dropped: this.dropped, time: currentTime });
    this.dry = dry;
    return true;
  }
}
registerProcessor("tinto-sound", TintoSound);
`;
  const queued = () => (sound.write - sound.read + kQueue) % kQueue;
  // The samples the worklet holds: its last word, less what it has played since.
  function inWorklet() {
    const h = sound.heard, since = Math.max(0, sound.context.currentTime - h.time) * kRate;
    return Math.max(0, sound.posted - h.gone - since);
  }
  function scriptPlayer() {
    const node = sound.context.createScriptProcessor(1024, 0, 1);
    node.onaudioprocess = (e) => {
      const out = e.outputBuffer.getChannelData(0);
      let short = 0;
      for (let i = 0; i < out.length; ++i) {
        if (sound.read === sound.write) { out[i] = 0; ++short; continue; }
        out[i] = sound.queue[sound.read];
        sound.pos += sound.step;
        while (sound.pos >= 1 && sound.read !== sound.write) { sound.pos -= 1; sound.read = (sound.read + 1) % kQueue; }
      }
      if (short && sound.taken > 0) { ++sound.underruns; sound.silent += short; }
    };
    node.connect(sound.context.destination);
  }
  function makeSound() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try { sound.context = new Context({ sampleRate: kRate }); } catch (_) { sound.context = new Context(); }
    const context = sound.context;
    sound.step = kRate / context.sampleRate;  // the device's own rate: the queue is stepped through
    if (!context.audioWorklet || !window.AudioWorkletNode) return scriptPlayer();
    const url = URL.createObjectURL(new Blob([workletSource], { type: "text/javascript" }));
    context.audioWorklet.addModule(url).then(() => {
      const node = new AudioWorkletNode(context, "tinto-sound", { numberOfInputs: 0, outputChannelCount: [1],
        processorOptions: { step: sound.step, most: kMost, every: kReportEvery } });
      node.port.onmessage = (e) => { sound.heard = e.data; sound.lowest = Math.min(sound.lowest, e.data.queued); };
      node.connect(context.destination);
      sound.worklet = node;
    }).catch((e) => {
      console.log("no audio worklet (" + (e && e.message || e) + "): a script processor plays the sound");
      scriptPlayer();
    }).finally(() => URL.revokeObjectURL(url));
  }
  function startSound() {
    try {
      if (!sound.context) makeSound();
      if (sound.context && sound.context.state !== "running") sound.context.resume().catch(() => {});
    } catch (e) {
      console.log("no sound: " + (e && e.message || e));
    }
  }
  function pushSound(pcm) {
    if (!sound.context || sound.context.state !== "running") return;
    if (sound.worklet) {
      const chunk = new Float32Array(pcm.length);
      for (let i = 0; i < pcm.length; ++i) chunk[i] = pcm[i] / 32768;
      sound.worklet.port.postMessage(chunk, [chunk.buffer]);
      sound.posted += pcm.length;
      sound.taken += pcm.length;
      return;
    }
    if (queued() + pcm.length > kMostQueued) { ++sound.dropped; return; }
    if (queued() === 0)
      for (let i = 0; i < kCushion; ++i) { sound.queue[sound.write] = 0; sound.write = (sound.write + 1) % kQueue; }
    sound.taken += pcm.length;
    for (let i = 0; i < pcm.length; ++i) {
      sound.queue[sound.write] = pcm[i] / 32768;
      sound.write = (sound.write + 1) % kQueue;
    }
  }
  // Asked by the game after each frame: the samples to mix on ahead, to bring the queue to its mark.
  function soundWanted() {
    if (!sound.worklet || sound.context.state !== "running") return 0;
    return Math.max(0, Math.round(kMark - inWorklet()));
  }
  try { makeSound(); } catch (e) { console.log("no sound: " + (e && e.message || e)); }
  canvas.addEventListener("pointerdown", startSound);
  canvas.addEventListener("pointerup", startSound);

  // A lost GPU context draws nothing until the browser gives it back; one that does not come back
  // soon gives way to the software renderer.
  let lostTimer = 0;
  canvas.addEventListener("webglcontextlost", (e) => {
    e.preventDefault();
    if (!running) return;
    Module._tinto_gpu_context(0);
    lostTimer = setTimeout(() => {
      try { window.sessionStorage.setItem("tinto.renderer", "software"); } catch (_) { /* no storage */ }
      location.reload();
    }, 5000);
  });
  canvas.addEventListener("webglcontextrestored", () => {
    clearTimeout(lostTimer);
    if (running) Module._tinto_gpu_context(1);
  });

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

  // Another tab of the game saved its progress: this game merges it in at once, before it saves.
  window.addEventListener("storage", (e) => {
    if (running && e.storageArea === window.localStorage && (e.key === null || e.key === "tinto.prefs"))
      Module._tinto_prefs_changed();
  });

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
    tintoAudio: pushSound,
    tintoAudioWanted: soundWanted,
    // The mode, the canvas's size, and the browser's language, which picks the texts' language.
    arguments: [location.hash === "#shadow" ? "shadow" : "colour", String(canvas.width), String(canvas.height),
                navigator.language || ""],
    // The page downloads the game's data and code itself (see load below) and hands them over.
    getPreloadedPackage() { const data = download.data; download.data = null; return data; },
    wasmBinary: null,
    onRuntimeInitialized() {
      showStatus("Starting…", 1, 1);
    },
    postRun() {
      if (loading.classList.contains("failed")) return;
      loading.style.display = "none";
      running = true;
      keepOffline();
      // The GPU draws the bottom row at the bottom; pixels put up go top row first (see index.html).
      const gpu = Module._tinto_renderer() === 1;
      canvas.style.transform = gpu ? "none" : "";
      if (!gpu && maxPixels !== kMaxPixels) maxPixels = kMaxPixels, fit();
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
    // The game stopped before it ran (its code or data broken): said, not left at "Starting…".
    onAbort(what) {
      if (!running) Module.tintoFailed(String(what));
    },
    tintoFailed(why) {
      running = false;
      loading.style.display = "";
      loading.classList.add("failed");
      showStatus("Tinto cannot start: " + why, 0, 0);
    },
  };

  // The game's files: the data package and the wasm are fetched here, with one progress bar for
  // both, and handed to Emscripten's loader (getPreloadedPackage, wasmBinary), then tinto.js is
  // started. Whatever fails to come (no network, a server error, a download stalled for
  // kStall ms) is said on the page in plain words and fetched again every kRetry ms, or at once
  // when the browser is back online; what came already is kept.
  const kRetry = 4000, kStall = 20000;
  const download = { data: null, wasm: null, pending: {}, loaded: {}, total: {}, retry: 0, failures: 0 };
  function progress() {
    if (download.retry) return;  // the failure stays said while another file still comes
    const names = Object.keys(download.total);
    const done = names.reduce((sum, n) => sum + (download.loaded[n] || 0), 0);
    const total = names.reduce((sum, n) => sum + download.total[n], 0);
    showStatus("Loading…", done, total);
  }
  async function fetchBytes(name) {
    download.loaded[name] = 0;
    const abort = new AbortController();
    let stall = setTimeout(() => abort.abort(), kStall);
    try {
      const response = await fetch(name, { signal: abort.signal });
      if (!response.ok) throw new Error(name + ": " + response.status + " " + response.statusText);
      // A network that answers everything with its own sign-in page has not given the file.
      if (/^text\/html/i.test(response.headers.get("Content-Type") || ""))
        throw new Error(name + ": a web page came instead");
      // A compressed response's Content-Length counts the bytes on the wire, not the ones read.
      const encoded = (response.headers.get("Content-Encoding") || "identity") !== "identity";
      const size = encoded ? 0 : Number(response.headers.get("Content-Length")) || 0;
      if (size) download.total[name] = size;
      // The bytes go straight into one buffer where the size is known, else they are joined at the end.
      const bytes = size ? new Uint8Array(size) : null, chunks = [];
      const reader = response.body.getReader();
      let at = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (!bytes) chunks.push(value);
        else if (at + value.length > size) throw new Error(name + ": longer than its Content-Length");
        else bytes.set(value, at);
        at += value.length;
        download.loaded[name] = at;
        progress();
        clearTimeout(stall);
        stall = setTimeout(() => abort.abort(), kStall);
      }
      if (bytes) {
        if (at !== size) throw new Error(name + ": " + at + " of " + size + " bytes came");
        return bytes.buffer;
      }
      const joined = new Uint8Array(at);
      let to = 0;
      for (const chunk of chunks) joined.set(chunk, to), to += chunk.length;
      return joined.buffer;
    } finally {
      clearTimeout(stall);
    }
  }
  // A file kept once it came whole, fetched once at a time: a retry after one file failed
  // waits for the other still coming instead of starting it again.
  function get(name, key) {
    if (download[key]) return Promise.resolve(download[key]);
    if (!download.pending[key])
      download.pending[key] = fetchBytes(name).then((bytes) => {
        // Every wasm module starts with "\0asm": anything else is not the game's code.
        if (key === "wasm" && String.fromCharCode(...new Uint8Array(bytes, 0, Math.min(4, bytes.byteLength))) !== "\0asm")
          throw new Error(name + ": not a wasm module");
        return (download[key] = bytes);
      }).finally(() => { download.pending[key] = null; });
    return download.pending[key];
  }
  function loadScript() {
    return new Promise((ok, fail) => {
      const script = document.createElement("script");
      script.src = "tinto.js";
      script.onload = ok;
      script.onerror = () => { script.remove(); fail(new Error("tinto.js did not load")); };
      document.body.appendChild(script);
    });
  }
  async function load() {
    clearTimeout(download.retry);
    download.retry = 0;
    loading.classList.remove("waiting");
    showStatus("Loading…", 0, 0);
    try {
      const [, wasm] = await Promise.all([get("tinto.data", "data"), get("tinto.wasm", "wasm")]);
      Module.wasmBinary = wasm;
      showStatus("Starting…", 1, 1);
      // The script is fetched last: once it runs, the game starts on what came.
      await loadScript();
    } catch (e) {
      ++download.failures;
      console.log("download failed, trying again: " + (e && e.message || e));
      loading.classList.add("waiting");
      showStatus("No connection. Tinto needs the internet once to download; it will try again.", 0, 0);
      download.retry = setTimeout(load, kRetry);
    }
  }
  window.addEventListener("online", () => { if (download.retry) load(); });
  load();

  // Once the game runs, the service worker keeps the page for the visits without a network. Each
  // start asks the server for sw.js: a new build's worker fetches its files meanwhile, and the
  // next visit plays them.
  let offlineReady = null;
  function keepOffline() {
    if (!("serviceWorker" in navigator) || offlineReady) return;
    offlineReady = navigator.serviceWorker.register("sw.js")
      .then((registration) => { registration.update().catch(() => { /* offline: the build kept plays */ }); })
      .then(() => navigator.serviceWorker.ready)
      .then((registration) => new Promise((ok) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = (e) => ok(e.data);
        registration.active.postMessage("version", [channel.port2]);
      }))
      .catch((e) => { console.log("the page is not kept for offline play: " + (e && e.message || e)); return null; });
  }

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
    /// The sound player: whether it runs, the samples waiting and taken so far, the frames' mixes dropped.
    audio: () => ({ state: sound.context ? sound.context.state : "none",
                    queued: sound.worklet ? Math.round(inWorklet()) : queued(), taken: sound.taken,
                    dropped: sound.worklet ? sound.heard.dropped : sound.dropped }),
    /// How the sound plays: through the worklet or not, the quanta it played short (silence in
    /// the gaps, silentMs in all), the queue now and at its lowest (ms, as the worklet last said)
    /// since clearAudioStats, and the device's rate.
    audioStats() {
      const w = !!sound.worklet, h = sound.heard;
      return { worklet: w, state: sound.context ? sound.context.state : "none",
               underruns: (w ? h.underruns : sound.underruns) - (sound.base ? sound.base.underruns : 0),
               silentMs: ((w ? h.silent : sound.silent) - (sound.base ? sound.base.silent : 0)) * 1000 / (sound.context ? sound.context.sampleRate : kRate),
               queuedMs: (w ? inWorklet() : queued()) * 1000 / kRate,
               lowestMs: w && sound.lowest !== Infinity ? sound.lowest * 1000 / kRate : null,
               sampleRate: sound.context ? sound.context.sampleRate : 0 };
    },
    clearAudioStats() {
      const w = !!sound.worklet;
      sound.base = { underruns: w ? sound.heard.underruns : sound.underruns, silent: w ? sound.heard.silent : sound.silent };
      sound.lowest = Infinity;
    },
    /// The pictures downloaded so far: their names and sizes in bytes.
    kept: () => kept.slice(),
    /// The analytics records so far.
    analytics: () => Module.tintoAnalytics || [],
    /// "webgl2" when the game draws through the GPU, "software" when it puts pixels up.
    renderer: () => (running && Module._tinto_renderer() === 1 ? "webgl2" : "software"),
    /// The pixels shown in the canvas rect [x0, x1) x [y0, y1) (origin bottom-left) as RGBA bytes,
    /// the bottom row first, whichever renderer drew them.
    framePixels(x0, y0, x1, y1) {
      const at = running && Module._tinto_renderer() === 1 ? Module._tinto_read_frame() : 0;
      if (!at) return Array.from(canvas.getContext("2d").getImageData(x0, y0, x1 - x0, y1 - y0).data);
      const [w, , pixels] = new Int32Array(HEAPU8.buffer, at, 3);
      const out = [];
      for (let y = y0; y < y1; ++y) out.push(...HEAPU8.subarray(pixels + (y * w + x0) * 4, pixels + (y * w + x1) * 4));
      return out;
    },
    /// The scene drawn both ways now, compared: the share of pixels whose channels all lie within
    /// `tolerance` levels of the software's, the largest difference of one channel, and of the
    /// frame's 16x16 blocks, the largest mean difference (levels per channel), and the canvas pixels
    /// [x0, y0, x1, y1] (origin bottom-left) that hold the pixels beyond it. With `images`, both
    /// frames as PNG data URLs, upright. null without a GPU.
    compareRenderers({ tolerance = 8, images = false } = {}) {
      const at = running ? Module._tinto_compare_frames() : 0;
      if (!at) return null;
      const [w, h, gpuAt, softwareAt] = new Int32Array(HEAPU8.buffer, at, 4);
      const a = HEAPU8.subarray(gpuAt, gpuAt + w * h * 4), b = HEAPU8.subarray(softwareAt, softwareAt + w * h * 4);
      const kBlock = 16, bw = Math.ceil(w / kBlock), blocks = new Float64Array(bw * Math.ceil(h / kBlock));
      let within = 0, largest = 0, x0 = w, y0 = h, x1 = 0, y1 = 0;
      for (let y = 0; y < h; ++y)
        for (let x = 0; x < w; ++x) {
          const i = (y * w + x) * 4;
          let worst = 0, sum = 0;
          for (let c = 0; c < 3; ++c) {
            const d = Math.abs(a[i + c] - b[i + c]);
            worst = Math.max(worst, d);
            sum += d;
          }
          if (worst <= tolerance) ++within;
          else x0 = Math.min(x0, x), y0 = Math.min(y0, y), x1 = Math.max(x1, x + 1), y1 = Math.max(y1, y + 1);
          largest = Math.max(largest, worst);
          blocks[Math.floor(y / kBlock) * bw + Math.floor(x / kBlock)] += sum / 3;
        }
      let worstBlock = 0;
      for (let k = 0; k < blocks.length; ++k) {
        const bx = k % bw, by = Math.floor(k / bw);
        const n = (Math.min(w, (bx + 1) * kBlock) - bx * kBlock) * (Math.min(h, (by + 1) * kBlock) - by * kBlock);
        worstBlock = Math.max(worstBlock, blocks[k] / n);
      }
      const png = (pixels) => {
        const c = document.createElement("canvas");
        c.width = w;
        c.height = h;
        const image = new ImageData(w, h);
        for (let y = 0; y < h; ++y) image.data.set(pixels.subarray((h - 1 - y) * w * 4, (h - y) * w * 4), y * w * 4);
        c.getContext("2d").putImageData(image, 0, 0);
        return c.toDataURL("image/png");
      };
      return { width: w, height: h, within: within / (w * h), largest, worstBlock, where: x1 > x0 ? [x0, y0, x1, y1] : null,
               gpu: images ? png(a) : undefined, software: images ? png(b) : undefined };
    },
    /// A canvas pixel (origin bottom-left) as a page point, to aim a finger at.
    toPage,
    /// Of each recent frame: the time the game took in the page (its frame, drawing and upload)
    /// and the time since the frame before, in ms; clearFrameTimes starts afresh.
    frameTimes: () => frameTimes.slice(),
    frameIntervals: () => frameIntervals.slice(),
    clearFrameTimes() { frameTimes.length = 0; frameIntervals.length = 0; lastFrame = -1; },
    /// The loading: the downloads that failed so far, and the words the page shows meanwhile.
    loading: () => ({ failures: download.failures, shown: loading.style.display !== "none", status: status.textContent }),
    /// The version of the service worker that keeps the page for offline play, once it is active
    /// (null where there is none).
    offline: () => offlineReady || Promise.resolve(null),
  };
})();
