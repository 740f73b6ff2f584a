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
  const gpuAsked = gpuLikely();
  let maxPixels = gpuAsked ? kMaxGpuPixels : kMaxPixels;
  const kFrameTimes = 4000;
  let running = false;
  const frameTimes = [], frameIntervals = [];
  let lastFrame = -1;
  const kept = [];

  // Whether the game will draw through WebGL 2: not with "#software" in the address, nor after the
  // GPU failed in this tab, nor when the GPU is itself only software (a browser without a graphics
  // chip emulates one on the CPU, slower than the software renderer); "#webgl" takes the GPU even
  // then. The one probe of the page: the game reads its answer (Module.tintoSoftware), so that no
  // second WebGL context is made before the first frame.
  function gpuLikely() {
    let failed = null;
    try { failed = window.sessionStorage.getItem("tinto.renderer"); } catch (_) { /* no storage */ }
    if (location.hash.includes("software") || failed === "software") return false;
    let gl = null;
    try { gl = document.createElement("canvas").getContext("webgl2"); } catch (_) { /* none */ }
    if (!gl) return false;
    const info = gl.getExtension("WEBGL_debug_renderer_info");
    const name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : "";
    const lose = gl.getExtension("WEBGL_lose_context");
    if (lose) lose.loseContext();
    return location.hash.includes("webgl") || !/SwiftShader|llvmpipe|softpipe|Software Rasterizer/i.test(name);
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

  // With #record in the address (#shadow&record for the shadow mode) the game hands over each
  // frame's lines of the session's recording. They are kept in memory (recording()) and, at least
  // once a second and when the page is hidden or closed, appended to local storage as numbered
  // pieces ("tinto.recording.N", their count under "tinto.recording"), so a closed tab or a crash
  // keeps all but the last second. The next recorded visit keeps that session whole under
  // "tinto.recording.previous" (previousRecording()) before it starts its own. A small link in the
  // corner downloads the recording; nothing of it shows without #record.
  const words = location.hash.slice(1).split("&");
  const record = { on: words.includes("record"), pieces: [], unsaved: "", stored: 0, storing: true };
  // What came since the last store goes into local storage as the next piece, and into memory as
  // one piece (a second's frames, not one piece a frame).
  function storeRecording() {
    if (running) Module._tinto_record_flush();
    if (!record.unsaved) return;
    const piece = record.unsaved;
    record.pieces.push(piece);
    record.unsaved = "";
    if (!record.storing) return;
    try {
      window.localStorage.setItem("tinto.recording." + record.stored, piece);
      window.localStorage.setItem("tinto.recording", String(record.stored + 1));
      ++record.stored;
    } catch (e) {
      record.storing = false;  // full: the recording goes on in memory, and the link still has it all
      console.log("the recording is no longer kept in local storage: " + (e && e.message || e));
    }
  }
  function startRecording() {
    const s = window.localStorage, n = Number(s.getItem("tinto.recording")) || 0;
    if (n > 0) {
      let before = "";
      for (let i = 0; i < n; ++i) before += s.getItem("tinto.recording." + i) || "";
      for (let i = 0; i < n; ++i) s.removeItem("tinto.recording." + i);
      s.removeItem("tinto.recording");
      try { s.setItem("tinto.recording.previous", before); } catch (e) { console.log("the previous recording is lost: " + e); }
    }
    setInterval(storeRecording, 1000);
    window.addEventListener("pagehide", storeRecording);
    document.addEventListener("visibilitychange", () => { if (document.visibilityState === "hidden") storeRecording(); });
    const link = document.createElement("a");
    link.id = "record";
    // A red record dot, drawn by the page itself (no font needed).
    link.title = "Download the recording of this session";
    link.setAttribute("aria-label", link.title);
    link.href = "#record";
    link.style.cssText = "position:fixed;right:6px;bottom:6px;width:14px;height:14px;border-radius:50%;" +
                         "background:#d33;box-shadow:0 0 0 2px #fff;opacity:.5;z-index:2";
    link.addEventListener("click", (e) => {
      e.preventDefault();
      const when = new Date().toISOString().replace(/[-:]/g, "").replace("T", "-").slice(0, 15);
      const url = URL.createObjectURL(new Blob([window.tinto.recording()], { type: "text/plain" }));
      const a = document.createElement("a");
      a.href = url;
      a.download = "tinto-recording-" + when + ".txt";
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    });
    document.body.appendChild(link);
  }
  if (record.on) {
    try { startRecording(); } catch (e) { record.storing = false; console.log("the recording is kept in memory only: " + e); }
  }

  function showStatus(text, done, total) {
    status.textContent = text;
    if (total > 0) fill.style.width = (100 * done / total).toFixed(1) + "%";
  }

  window.Module = {
    tintoSoftware: !gpuAsked,  // the game draws in software (gpuLikely)
    canvas: canvas,
    tintoAudio: pushSound,
    tintoAudioWanted: soundWanted,
    tintoRecord(lines) { record.unsaved += lines; },
    // The mode, the canvas's size, and the browser's language, which picks the texts' language.
    arguments: [words.includes("shadow") ? "shadow" : "colour", String(canvas.width), String(canvas.height),
                navigator.language || ""],
    // The page downloads the game's code and its first pack itself (see load below) and hands
    // them over: the wasm compiled while the pack still comes, and the pack's files written in
    // before main runs.
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(download.module, imports).then((instance) => receive(instance, download.module),
                                                               (e) => Module.tintoFailed(String(e && e.message || e)));
      return {};
    },
    preRun: [() => first.forEach((name) => install(name))],
    onRuntimeInitialized() {
      showStatus("Starting…", 1, 1);
    },
    postRun() {
      if (loading.classList.contains("failed")) return;
      loading.style.display = "none";
      running = true;
      begun();
      pump();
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

  // The page's files as the build named them (tools/web/pack.py writes them in): the game's code
  // (tinto.js, and the wasm cut into parts) and the packs of its data files, each its files one
  // after another cut into parts of files.part bytes: { parts, size, files: [[path, bytes]...],
  // needs }, where [path, bytes, at] is a copy of a file before it, its bytes at that offset. "base" comes before the first frame with the code (the progress bar counts both), in
  // the shadow mode with the shadow mode's pack, and for a test scene (#scene=N) with all.
  // Whatever fails to come (no network, a server error, a download stalled for kStall ms,
  // something else than the file) is said on the page in plain words and fetched again every
  // kRetry ms, or at once when the browser is back online; what came already is kept.
  // Once the game runs, the other packs come one at a time behind it: level 1's (after "play",
  // which every level needs) and then the gallery's in the colouring game; every other only once
  // the game asks for it (Module.tintoPacks.want), at the head of the queue with the level after
  // it just behind. A pack's files are written into the in-memory file system under their paths
  // (/assets/...) once all of it came, so the game reads them as any other file.
  const files = /*@TINTO_FILES@*/null;
  const kRetry = 4000, kStall = 20000;
  const download = { pending: {}, retry: 0, failures: 0, packFailures: 0, wake: null };
  // A file cut into parts (the wasm, a pack) is fetched into one buffer.
  const collect = (what) => ({ what, data: new Uint8Array(what.size), got: [], loaded: [], failing: false,
                               done: false });
  const wasm = collect(files.wasm), script = collect(files.js);
  const packs = {};
  for (const name of files.order) packs[name] = collect(files.packs[name]);
  const first = location.hash === "#shadow" ? ["base", "shadow"] : location.hash.startsWith("#scene=") ? files.order : ["base"];
  // The gallery's pack comes after level 1's, not beside it while the game starts.
  const behind = files.packs.gallery ? ["gallery"] : [];
  const queue = [...files.packs["level-1"].needs, "level-1", ...behind]
    .filter((n) => location.hash !== "#shadow" && !first.includes(n));
  let pumping = false, writing = Promise.resolve(), begun = null;
  // Resolved once the game runs: the packs behind it are written in from then on.
  const started = new Promise((ok) => { begun = ok; });
  // What the first visits fetched before the service worker looked after the page: kept by the
  // page once the worker runs.
  const unkept = [];

  function progress() {
    if (download.retry) return;  // the failure stays said while another file still comes
    const sum = (c) => c.loaded.reduce((a, b) => a + (b || 0), 0);
    showStatus("Loading…", [wasm, script, ...first.map((n) => packs[n])].reduce((a, c) => a + sum(c), 0),
               first.reduce((a, n) => a + files.packs[n].size, files.wasm.size + files.js.size));
  }
  // The bytes of `name`, `into` (a buffer of exactly their size); onBytes(n) as they come.
  async function fetchBytes(name, into, onBytes) {
    const abort = new AbortController();
    let stall = setTimeout(() => abort.abort(), kStall);
    try {
      const response = await fetch(name, { signal: abort.signal });
      if (!response.ok) throw new Error(name + ": " + response.status + " " + response.statusText);
      // A network that answers everything with its own sign-in page has not given the file.
      if (/^text\/html/i.test(response.headers.get("Content-Type") || ""))
        throw new Error(name + ": a web page came instead");
      const reader = response.body.getReader();
      let at = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (at + value.length > into.length) throw new Error(name + ": longer than its " + into.length + " bytes");
        into.set(value, at);
        at += value.length;
        onBytes(at);
        clearTimeout(stall);
        stall = setTimeout(() => abort.abort(), kStall);
      }
      if (at !== into.length) throw new Error(name + ": " + at + " of " + into.length + " bytes came");
    } finally {
      clearTimeout(stall);
    }
  }
  // Part i of c, fetched once at a time: a retry after one part failed waits for another still
  // coming instead of starting it again.
  function fetchPart(c, i) {
    const name = c.what.parts[i];
    if (c.got[i]) return Promise.resolve();
    if (!download.pending[name]) {
      const at = i * files.part, into = c.data.subarray(at, Math.min(c.what.size, at + files.part));
      // The worker keeps the code and "base" when it installs, from what the page hands it of
      // them; the other packs it keeps as they pass through it, or the page does for those that
      // came before it ran.
      const uncontrolled = "serviceWorker" in navigator && !navigator.serviceWorker.controller;
      const direct = uncontrolled && c !== wasm && c !== script && c !== packs.base;
      download.pending[name] = fetchBytes(name, into, (n) => { c.loaded[i] = n; progress(); }).then(() => {
        c.got[i] = true;
        c.failing = false;
        if (direct) keep(name, into.slice());
        else if (uncontrolled) hand(name, into.slice());
      }, (e) => {
        c.loaded[i] = 0;
        c.failing = true;
        throw e;
      }).finally(() => { download.pending[name] = null; });
    }
    return download.pending[name];
  }
  const fetchAll = (c) => Promise.all(c.what.parts.map((_, i) => fetchPart(c, i)));
  // A pack that came whole: its files go where the game reads them, and its buffer goes. Behind
  // the game the writing stops for a frame after every few ms of it (a level's pack takes some
  // 30 ms with the CPU slowed 4x); the pack counts as here once all is written.
  function install(name, behind = false) {
    const c = packs[name];
    if (!c.installing) c.installing = write(c, behind);
    return c.installing;
  }
  async function write(c, behind) {
    let at = 0, since = performance.now();
    for (const [path, size, from] of c.what.files) {
      const start = from === undefined ? at : from;  // a copy of a file before it is not sent again
      Module.FS.createPath("/", path.slice(0, path.lastIndexOf("/")), true, true);
      Module.FS.writeFile(path, c.data.subarray(start, start + size));
      if (from === undefined) at += size;
      if (behind && performance.now() - since > 4) {
        await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
        since = performance.now();
      }
    }
    c.data = null;
    c.done = true;
  }
  // The game's script, from the bytes that came.
  function runScript() {
    const tag = document.createElement("script");
    tag.src = URL.createObjectURL(new Blob([script.data], { type: "text/javascript" }));
    tag.onload = () => URL.revokeObjectURL(tag.src);
    document.body.appendChild(tag);
  }
  // The wasm is compiled as soon as it is here, while the rest still comes.
  async function compile() {
    if (download.compiling) return download.compiling;
    await fetchAll(wasm);
    // Every wasm module starts with "\0asm": anything else is not the game's code.
    if (String.fromCharCode(...wasm.data.subarray(0, 4)) !== "\0asm") {
      wasm.got = [];
      throw new Error(files.wasm.parts[0] + ": not a wasm module");
    }
    if (!download.compiling)
      download.compiling = WebAssembly.compile(wasm.data).then((module) => {
        download.module = module;
        wasm.data = null;
      }, (e) => {
        Module.tintoFailed(String(e && e.message || e));  // the code itself is broken: no retry mends it
        throw e;
      });
    return download.compiling;
  }
  async function load() {
    clearTimeout(download.retry);
    download.retry = 0;
    loading.classList.remove("waiting");
    showStatus("Loading…", 0, 0);
    try {
      await Promise.all([compile(), ...[script, ...first.map((n) => packs[n])].map(fetchAll)]);
      showStatus("Starting…", 1, 1);
      pump();  // the packs behind the game come while it starts
      // Once the script runs, the game starts on what came.
      runScript();
    } catch (e) {
      if (loading.classList.contains("failed")) return;
      ++download.failures;
      console.log("download failed, trying again: " + (e && e.message || e));
      loading.classList.add("waiting");
      showStatus("No connection. Tinto needs the internet once to download; it will try again.", 0, 0);
      download.retry = setTimeout(load, kRetry);
    }
  }
  window.addEventListener("online", () => {
    if (download.retry) load();
    if (download.wake) download.wake();
  });
  load();
  setTimeout(warmCanvas, 0);

  // Drawing in software, the game puts its frames up through a 2D context (src/front/web), and the
  // first full-frame put makes the canvas's backing, some 50 ms on a slow phone: made here, while
  // the code still comes, under the loading screen.
  function warmCanvas() {
    if (gpuAsked || running || Module.tintoContext) return;
    const ctx = Module.tintoContext = canvas.getContext("2d", { alpha: false });
    ctx.putImageData(new ImageData(canvas.width, canvas.height), 0, 0);
  }

  // The packs behind the game, the head of the queue first, two parts in flight; a pack asked
  // for meanwhile goes ahead once the parts in flight are in. They are fetched from the moment
  // the code and the first packs are here, while the game still starts (all at once, see
  // below), and each is written in
  // behind the game once it runs, one after another, while the next one is already fetched. A
  // pack that failed goes behind the others; once all have failed, the page waits kRetry ms (or
  // the network's return) and tries again. Once the queue is first empty (or stuck), the service
  // worker starts: its own downloads do not share the link with what the child waits for.
  async function pump() {
    if (pumping) return;
    pumping = true;
    // While the game starts (its first frames hold the page's thread for a while), every part
    // of the queue is already asked for, so the link has work meanwhile; the game asks for no
    // pack before it runs.
    if (!running) for (const n of queue.filter((q) => !behind.includes(q))) packs[n].what.parts.forEach((_, i) => fetchPart(packs[n], i).catch(() => {}));
    const failed = new Set();
    while (queue.length) {
      const name = queue[0], c = packs[name];
      const next = async () => {
        for (let i; queue[0] === name && (i = c.what.parts.findIndex((_, j) => !c.got[j] && !download.pending[c.what.parts[j]])) >= 0;)
          await fetchPart(c, i);
      };
      try {
        await Promise.all([next(), next()]);
        if (queue[0] !== name) continue;
        await fetchAll(c);  // the parts the other runner still fetches
        queue.splice(queue.indexOf(name), 1);  // another pack may have gone ahead meanwhile
        failed.clear();
        writing = writing.then(() => started).then(() => install(name, true))
          .catch((e) => console.log("the pack " + name + " cannot be written: " + (e && e.message || e)));
      } catch (e) {
        ++download.packFailures;
        console.log("the pack " + name + " did not come, trying again: " + (e && e.message || e));
        // The packs behind it may still come (from the cache, offline): it waits behind them.
        failed.add(name);
        if (queue[0] === name) queue.push(queue.shift());
        if (queue.every((n) => failed.has(n))) {
          started.then(keepOffline);
          await new Promise((ok) => { download.wake = ok; setTimeout(ok, kRetry); });
          download.wake = null;
          failed.clear();
        }
      }
    }
    pumping = false;
    started.then(keepOffline);
  }
  // The packs a pack needs, itself last.
  const needed = (name) => [...files.packs[name].needs, name];
  Module.tintoPacks = {
    /// How much of the pack (and of what it needs) is here, 0 to 1; 1 only once the game can
    /// read all its files. A pack the page does not know is here.
    progress(name) {
      if (!packs[name]) return 1;
      const all = needed(name).map((n) => packs[n]);
      if (all.every((c) => c.done)) return 1;
      const size = all.reduce((a, c) => a + c.what.size, 0);
      const here = all.reduce((a, c) => a + (c.done ? c.what.size : c.loaded.reduce((s, b) => s + (b || 0), 0)), 0);
      return Math.min(0.999, size ? here / size : 0);
    },
    /// The pack first, then the level after it.
    want(name) {
      if (!packs[name] || this.progress(name) === 1) return;
      const after = files.order[files.order.indexOf(name) + 1];
      const ahead = [...needed(name), ...(after && after !== "base" ? [after] : [])].filter((n) => !packs[n].done);
      for (const n of ahead) if (queue.includes(n)) queue.splice(queue.indexOf(n), 1);
      queue.unshift(...ahead);
      pump();
    },
    failing: (name) => !!packs[name] && needed(name).some((n) => packs[n].failing && !packs[n].done),
  };

  // The code and "base" fetched before a service worker looked after the page go into a cache
  // that the worker takes them from when it installs (and then drops), instead of downloading
  // them a second time.
  // What an earlier visit handed over to a worker that never took it goes first.
  const handed = [];
  let handing = null;
  function hand(name, bytes) {
    if (!handing) handing = caches.delete("tinto-handed").catch(() => {});
    handed.push(handing.then(() => caches.open("tinto-handed")).then((cache) => cache.put(name, new Response(bytes)))
      .catch((e) => console.log(name + " is not handed to the service worker: " + (e && e.message || e))));
  }
  // A part fetched past the service worker (before it looked after the page) goes into its cache
  // once it runs, for the visits without a network.
  function keep(name, bytes) {
    unkept.push([name, bytes]);
    if (offlineReady) offlineReady.then(keepAll);
  }
  function keepAll(version) {
    const all = unkept.splice(0);
    if (!version || !all.length) return;
    caches.open("tinto-" + version)
      .then((cache) => Promise.all(all.map(([name, bytes]) => cache.put(name, new Response(bytes)))))
      .catch((e) => console.log("a pack is not kept for offline play: " + (e && e.message || e)));
  }

  // Once the game runs, the service worker keeps the page for the visits without a network. Each
  // start asks the server for sw.js: a new build's worker fetches its files meanwhile, and the
  // next visit plays them.
  let offlineReady = null;
  function keepOffline() {
    if (!("serviceWorker" in navigator) || offlineReady) return;
    offlineReady = Promise.all(handed).then(() => navigator.serviceWorker.register("sw.js"))
      .then((registration) => { registration.update().catch(() => { /* offline: the build kept plays */ }); })
      .then(() => navigator.serviceWorker.ready)
      .then((registration) => new Promise((ok) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = (e) => ok(e.data);
        registration.active.postMessage("version", [channel.port2]);
      }))
      .catch((e) => { console.log("the page is not kept for offline play: " + (e && e.message || e)); return null; });
    offlineReady.then(keepAll);
  }

  // For tests and checks. A string the game hands over as JSON, freed once read.
  const takeJson = (p) => { const text = UTF8ToString(p); Module._free(p); return JSON.parse(text); };
  window.tinto = {
    ready: () => running,
    /// The scene as the runner's --dump gives it (screen pixels of the canvas, origin bottom-left).
    dump() {
      if (!running) return null;
      return takeJson(Module._tinto_dump());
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
    /// The game's memory: the bytes of its wasm memory (it only grows).
    memory: () => ({ wasm: running && Module.HEAPU8 ? Module.HEAPU8.buffer.byteLength : 0 }),
    /// Where it goes, in bytes: the heap and what is in use, the pictures, each renderer's copies.
    memoryParts: () => (running ? takeJson(Module._tinto_memory_parts()) : null),
    /// The loading: the downloads that failed so far, and the words the page shows meanwhile.
    loading: () => ({ failures: download.failures, shown: loading.style.display !== "none", status: status.textContent }),
    /// Of each pack: how much is here (0 to 1), whether it is failing, and whether it waits in the
    /// queue; the failed fetches of packs so far.
    packs: () => ({ failures: download.packFailures, packs: Object.fromEntries(files.order.map((n) => [n,
      { progress: Module.tintoPacks.progress(n), failing: Module.tintoPacks.failing(n), queued: queue.includes(n) }])) }),
    /// The version of the service worker that keeps the page for offline play, once it is active
    /// (null where there is none).
    offline: () => offlineReady || Promise.resolve(null),
    /// With #record: the session's recording so far (for tinto run --headless --replay); else null.
    recording() {
      if (!record.on) return null;
      if (running) Module._tinto_record_flush();
      return record.pieces.join("") + record.unsaved;
    },
    /// The recording of the last recorded visit before this one, as local storage kept it; null if none.
    previousRecording: () => window.localStorage.getItem("tinto.recording.previous"),
  };
})();
