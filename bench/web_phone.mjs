// The page as a phone gets it, in Debian's headless chromium: one table of what a parent and a
// child meet, screen by screen. A benchmark, not a test: it prints and passes.
//   - load: an empty cache on a 9 Mbps / 100 ms link with the CPU slowed 4x: the time until the
//     level select takes its first touch (the first tap on level 1's card that the select visibly
//     answers: the level taken, or the card showing its pictures coming as pressed), the bytes
//     sent by then, the time until level 1 opens after it (its colouring page shown), the largest
//     response on the wire, and the page's whole size from its listing;
//   - frames: the game's share of each frame (median, p95, longest: window.tinto.frameTimes) and
//     the frame rate (frameIntervals) on every screen while it is played, at 844x390 and 390x844,
//     3 pixels a point, by touch, the CPU at 1x, 4x and 6x; with the longest frame within 1 s after
//     a level's tap;
//   - memory: the wasm memory and the renderer process's resident memory once the five levels have
//     been played through in one visit, and once the shadow mode has been played.
// It drives the page through window.tinto and the touch screen only, and serves it from its own
// static host (gzip, validators, Cache-Control: bench/static_host.mjs).
//   node bench/web_phone.mjs [PAGE_DIR] [--screens a,b,...] [--cpu 1,4,6] [--shape lying,upright]
//                            [--load-only] [--no-load] [--no-memory] [--json FILE] [--shots DIR]
// PAGE_DIR defaults to build/web/page (./tinto build web); --screens takes the names of the
// table's rows (launch, select, tap, rub, fly-in, finish, next, shadow, catch, needle, bears, bird,
// lantern, pencils, book); --shots keeps a screenshot of each screen as it was measured.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launch, waitForScene, objectAt, pageRect, Finger, zigzag, packHere } from "../tests/front/web/page.mjs";
import { serveStatic, pageFiles } from "./static_host.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const args = process.argv.slice(2);
if (args.includes("--help") || args.includes("-h")) {
  // The usage is the block of comment lines at the top of this file.
  const text = readFileSync(fileURLToPath(import.meta.url), "utf8");
  const lines = text.split("\n");
  const head = lines.slice(0, lines.findIndex((l) => !l.startsWith("//")));
  console.log(head.map((l) => l.replace(/^\/\/ ?/, "")).join("\n"));
  process.exit(0);
}
const option = (name, fallback) => {
  const i = args.indexOf(name);
  if (i < 0) return fallback;
  const value = args[i + 1];
  if (value === undefined || value.startsWith("--")) throw new Error(`${name} needs a value`);
  args.splice(i, 2);
  return value;
};
const flag = (name) => { const i = args.indexOf(name); if (i >= 0) args.splice(i, 1); return i >= 0; };
const jsonFile = option("--json", null);
const shots = option("--shots", null);
const cpus = option("--cpu", "1,4,6").split(",").map(Number);
const shapeNames = option("--shape", "lying,upright").split(",");
const loadOnly = flag("--load-only"), noLoad = flag("--no-load"), noMemory = flag("--no-memory");
const screenList = option("--screens", null);
const unknown = args.filter((a) => a.startsWith("--"));
if (unknown.length) {
  console.error(`web_phone: unknown option ${unknown.join(" ")} (see --help)`);
  process.exit(2);
}
const dir = args[0] || join(root, "build/web/page");

const shapes = {
  lying: { name: "844x390@3x", viewport: { width: 844, height: 390 } },
  upright: { name: "390x844@3x", viewport: { width: 390, height: 844 } },
};
for (const s of shapeNames) if (!shapes[s]) throw new Error(`--shape takes lying and upright, not ${s}`);
// The shadow mode's pages and test scenes (docs/shadow.md), each with the move a child makes.
const shadowPages = [
  { name: "shadow", what: "shadow book, light dragged round", hash: "#shadow", scene: 3, settle: 6, drag: "light" },
  { name: "catch", what: "catch game, basket moved", hash: "#scene=4", scene: 4, script: "scene4-catch.txt", seconds: 10 },
  { name: "needle", what: "needle, dial turned", hash: "#scene=5", scene: 5, script: "scene5-wake-the-owl.txt" },
  { name: "bears", what: "bears, tree tapped", hash: "#scene=6", scene: 6, script: "scene6_taps.txt", seconds: 8 },
  { name: "bird", what: "bird's house, bird carried", hash: "#scene=7", scene: 7, script: "scene7-visits.txt", seconds: 7 },
  { name: "lantern", what: "lantern, light to the grapes", hash: "#scene=8", scene: 8, script: "scene8-light-win.txt", seconds: 5 },
  { name: "pencils", what: "pencils (watched)", hash: "#scene=9", scene: 9, seconds: 6 },
  { name: "book", what: "book: lost, won, page curl", hash: "#scene=10", scene: 10, seconds: 12 },
];
const colourScreens = ["launch", "select", "tap", "rub", "fly-in", "finish", "next"];
const allScreens = [...colourScreens, ...shadowPages.map((p) => p.name)];
const screens = new Set(screenList ? screenList.split(",") : allScreens);
for (const s of screens) if (!allScreens.includes(s)) throw new Error(`no screen ${s}: ${allScreens.join(", ")}`);

const percentile = (values, p) => {
  if (!values.length) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
};
const summary = (work, intervals) => {
  const gaps = intervals.filter((v) => v > 0);
  const span = gaps.reduce((a, b) => a + b, 0);
  return { frames: work.length, median: percentile(work, 0.5), p95: percentile(work, 0.95),
           longest: work.length ? Math.max(...work) : NaN, fps: span ? (1000 * gaps.length) / span : NaN,
           longestGap: gaps.length ? Math.max(...gaps) : NaN };
};
const mb = (bytes) => (bytes / 2 ** 20).toFixed(1);
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

const takeFrames = async (page) => {
  const [work, intervals] = await page.evaluate(() => [window.tinto.frameTimes(), window.tinto.frameIntervals()]);
  return { work, intervals };
};
const clearFrames = (page) => page.evaluate(() => window.tinto.clearFrameTimes());
// The game's frames while `act` runs.
async function framesOf(page, act) {
  await clearFrames(page);
  await act();
  const { work, intervals } = await takeFrames(page);
  return summary(work, intervals.slice(1));
}
const ready = (page, timeout = 180000) =>
  page.waitForFunction(() => window.tinto && window.tinto.ready(), null, { timeout, polling: 100 });
const centre = async (page, path) => {
  const o = await objectAt(page, path);
  if (!o || !o.screenRect) return null;
  const r = await pageRect(page, o.screenRect);
  return [(r.left + r.right) / 2, (r.top + r.bottom) / 2];
};

// The renderer processes' resident memory (the largest: the game's page), from /proc.
async function rendererMemory(browserCdp) {
  const { processInfo } = await browserCdp.send("SystemInfo.getProcessInfo");
  let largest = 0;
  for (const p of processInfo.filter((q) => q.type === "renderer")) {
    try {
      const kb = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p.id}/status`, "utf8"))[1]);
      largest = Math.max(largest, kb * 1024);
    } catch { /* gone meanwhile */ }
  }
  return largest;
}
const wasmMemory = (page) => page.evaluate(() => (window.tinto.memory ? window.tinto.memory().wasm : 0));
// The memory at a point of the run: the wasm memory, the renderer process's, and where the game's
// goes (window.tinto.memoryParts, where the page has it).
const memoryAt = async (page, browserCdp) => ({
  wasm: await wasmMemory(page), renderer: await rendererMemory(browserCdp),
  parts: await page.evaluate(() => (window.tinto.memoryParts ? window.tinto.memoryParts() : null)),
});

// A script of the runner's (`T down|move|up X Y` in the pixels of a 1920x1080 screen) played by
// touch in real time, fitted to the canvas as the game fits its page (scaled, centred).
function readScript(name) {
  return readFileSync(join(root, "tests/fixtures/shadow", name), "utf8").split("\n")
    .map((l) => l.trim().split(/\s+/)).filter((w) => w.length === 4 && /^(down|move|up)$/.test(w[1]))
    .map(([t, kind, x, y]) => ({ t: Number(t), kind, x: Number(x), y: Number(y) }));
}
async function playScript(page, finger, events) {
  const [cw, ch] = await page.evaluate(() => [document.getElementById("screen").width, document.getElementById("screen").height]);
  const s = Math.min(cw / 1920, ch / 1080), ox = (cw - 1920 * s) / 2, oy = (ch - 1080 * s) / 2;
  const points = await page.evaluate(([list]) => list.map(([x, y]) => window.tinto.toPage(x, y)),
                                     [events.map((e) => [ox + e.x * s, oy + e.y * s])]);
  const start = Date.now();
  for (let i = 0; i < events.length; ++i) {
    const wait = start + events[i].t * 1000 - Date.now();
    if (wait > 0) await sleep(wait);
    const type = { down: "touchStart", move: "touchMove", up: "touchEnd" }[events[i].kind];
    await finger.touch(type, points[i][0], points[i][1]);
  }
}

// Opens `hash` in `page` with the CPU at full speed, then slows it to `cpu`.
async function openAt(page, cdp, url, cpu) {
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
  await page.goto(url);
  await page.reload();  // a new hash alone does not start the page again
  await ready(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: cpu });
}

const rows = [];
const row = (shape, cpu, screen, what, figures) => {
  rows.push({ shape, cpu, screen, what, ...figures });
  process.stderr.write(`${shape} ${cpu}x ${screen}: median ${figures.median.toFixed(1)} ms, p95 ${figures.p95.toFixed(1)} ms\n`);
};
// A screenshot of the page as a row's screen ends (--shots).
async function shot(page, shape, cpu, screen) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, `${shape}-${cpu}x-${screen}.png`) }).catch(() => {});
}

// Rubs the playing level's steps in turn until its finish panel shows: the rubbing's frames, the
// fly-ins' (from the stroke that finished a step until the next step takes rubbing) and the finish
// panel's first 4 s.
async function colourLevel(page, finger, { measure = true } = {}) {
  const rub = { work: [], intervals: [] }, fly = { work: [], intervals: [] };
  const add = (to, f) => { to.work.push(...f.work); to.intervals.push(...f.intervals.slice(1)); };
  const step = () => page.evaluate(() => window.tinto.prefs().shunxu || 0);
  const finishing = () => page.evaluate(() => {
    const o = window.tinto.dump().objects.find((x) => x.path === "Canvas/FinishPanel");
    return !!o && o.localScale[0] > 0.5;
  });
  for (let n = 1, passes = 0; ; ) {
    const top = `Canvas/UIPanel/Top/Top0${n}`;
    await page.waitForFunction((p) => window.tinto.dump().objects.find((o) => o.path === p)?.components.includes("TestMask"),
                               top, { timeout: 60000, polling: 100 });
    const r = await pageRect(page, (await objectAt(page, top)).screenRect);
    const before = await step();
    await clearFrames(page);
    await finger.stroke(zigzag(r, 14 + (passes % 4) * 3, 12), 8);
    if (measure) add(rub, await takeFrames(page));
    ++passes;
    await clearFrames(page);
    const done = await page.waitForFunction((b) => {
      const o = window.tinto.dump().objects.find((x) => x.path === "Canvas/FinishPanel");
      return window.tinto.prefs().shunxu > b || (!!o && o.localScale[0] > 0.5);
    }, before, { timeout: 1500, polling: 100 }).then(() => true, () => false);
    if (!done) {
      if (passes > 40) throw new Error(`step ${n} is not coloured after ${passes} passes`);
      continue;
    }
    passes = 0;
    if (await finishing()) break;
    ++n;
    // The next step's layers fly in; it takes rubbing once its mask is on.
    await page.waitForFunction((p) => {
      const f = window.tinto.dump().objects.find((x) => x.path === "Canvas/FinishPanel");
      return (f && f.localScale[0] > 0.5) ||
             window.tinto.dump().objects.find((o) => o.path === p)?.components.includes("TestMask");
    }, `Canvas/UIPanel/Top/Top0${n}`, { timeout: 60000, polling: 50 });
    if (measure) add(fly, await takeFrames(page));
    if (await finishing()) break;
  }
  await page.waitForFunction(() => {
    const o = window.tinto.dump().objects.find((x) => x.path === "Canvas/FinishPanel");
    return o && o.localScale[0] > 0.5;
  }, null, { timeout: 60000, polling: 50 });
  const finish = measure ? await framesOf(page, () => sleep(4000)) : null;
  return { rub: summary(rub.work, rub.intervals), fly: summary(fly.work, fly.intervals), finish };
}

// Taps the centre of `path` until `taken(arg)` says the game answered, at most `tries` times: the
// time of the tap that was taken, each waited for `wait` ms. Each tap's time, and whether it was
// answered within the wait for it, go into `taps` when given.
async function tapUntil(page, finger, path, taken, tries = 400, arg = null, taps = null, wait = 400) {
  for (let i = 0; i < tries; ++i) {
    const at = await centre(page, path).catch(() => null);
    if (at) {
      const when = Date.now();
      await finger.tap(at[0], at[1]);
      const ok = await page.waitForFunction(taken, arg, { timeout: wait, polling: 50 }).then(() => true, () => false);
      if (taps) taps.push({ at: when, answered: ok });
      if (ok) return when;
    } else {
      await sleep(100);
    }
  }
  throw new Error(`${path} never took a tap`);
}
// Next taken: the cover comes up (or the next level is open already).
const nextTaken = () => {
  const d = window.tinto.dump(), cover = d.objects.find((o) => o.path === "Canvas/Cover");
  return (cover && cover.localScale[0] > 0.5) || d.scene.index !== 2;
};
const levelOpen = (level) => {
  const d = window.tinto.dump(), o = d.objects.find((x) => x.components.includes("spineTes"));
  return d.scene.index === 2 && !!o && o.fields[0].Level === level;
};
const levelTaken = () => (window.tinto.prefs().LevelCount > 0 || window.tinto.dump().scene.index !== 1);
// The select answered a tap on a card it can see: the level was taken, or the card whose pictures
// are still coming shows it was pressed (its PackCard asked for them: it breathes larger).
const cardAnswered = (path) => {
  const d = window.tinto.dump();
  if (window.tinto.prefs().LevelCount > 0 || d.scene.index !== 1) return true;
  const o = d.objects.find((x) => x.path === path);
  const at = o ? o.components.indexOf("PackCard") : -1;
  return at >= 0 && o.fields[at].asked === true;
};

// The phone's link for the load; the frames and the memory are measured on a page served at once.
const phoneLink = await serveStatic(dir, { link: 9e6, latency: 100 });
const server = await serveStatic(dir);
const browser = await launch();
const browserCdp = await browser.newBrowserCDPSession();
const result = { date: new Date().toISOString(), chromium: browser.version(), page: dir, load: null, rows, memory: null };
const phone = (shape) => ({ viewport: shapes[shape].viewport, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
try {
  // The load, from an empty cache, on a phone's link (the host's, shared by the page and its
  // service worker) and core.
  if (!noLoad) {
    const context = await browser.newContext(phone("lying"));
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    const start = Date.now();
    await page.goto(phoneLink.url, { waitUntil: "commit" });
    await ready(page, 900000);
    const running = Date.now();
    await waitForScene(page, 1, 600000);
    const select = Date.now();
    const finger = await new Finger(page).init();
    const card = "Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_1";
    const taps = [];
    // A tap answered late (the page busy) is still the one answered: each is waited for 1.5 s.
    const touch = await tapUntil(page, finger, card, cardAnswered, 400, card, taps, 1500);
    const answered = Date.now();
    // Level 1 opens by itself once its packs are here (a card pressed while they come waits).
    await waitForScene(page, 2, 600000);
    const open = Date.now();
    const before = phoneLink.sent(touch);
    const files = pageFiles(dir);
    const largest = phoneLink.log.reduce((a, e) => (e.bytes > a.bytes ? e : a), { bytes: 0, path: "-" });
    result.load = { seconds: (touch - start) / 1000, runningSeconds: (running - start) / 1000, bytesBefore: before,
                    selectSeconds: (select - start) / 1000, answeredSeconds: (answered - start) / 1000,
                    taps: taps.map((t) => ({ at: (t.at - start) / 1000, answered: t.answered })), levelOpenSeconds: (open - start) / 1000, bytesBeforeOpen: phoneLink.sent(open),
                    largest: { path: largest.path, bytes: largest.bytes },
                    page: { files: files.length, bytes: files.reduce((a, f) => a + f.size, 0),
                            wire: files.reduce((a, f) => a + f.wire, 0) },
                    responses: phoneLink.log.filter((e) => e.start <= touch).map((e) => ({ path: e.path, status: e.status,
                      encoding: e.encoding, bytes: e.bytes, at: e.start - start, ms: (e.end || touch) - e.start })) };
    await context.close();
  }

  for (const shape of loadOnly ? [] : shapeNames) {
    for (const cpu of cpus) {
      const context = await browser.newContext(phone(shape));
      const page = await context.newPage();
      const cdp = await context.newCDPSession(page);
      const name = shapes[shape].name;
      const wanted = (s) => screens.has(s);
      // The launch: the page opened with the CPU slowed already, its frames until the level select.
      await cdp.send("Emulation.setCPUThrottlingRate", { rate: wanted("launch") ? cpu : 1 });
      await page.goto(server.url);
      await ready(page);
      await waitForScene(page, 1, 120000);
      if (wanted("launch")) {
        const { work, intervals } = await takeFrames(page);
        row(name, cpu, "launch", "launch", summary(work, intervals.slice(1)));
        await shot(page, shape, cpu, "launch");
      }
      await cdp.send("Emulation.setCPUThrottlingRate", { rate: cpu });
      const finger = await new Finger(page).init();
      if (["select", "tap", "rub", "fly-in", "finish", "next"].some(wanted)) {
        await page.waitForTimeout(1500);
        if (wanted("select")) {
          row(name, cpu, "select", "level select", await framesOf(page, () => sleep(2000)));
          await shot(page, shape, cpu, "select");
        }
      }
      if (["tap", "rub", "fly-in", "finish", "next"].some(wanted)) {
        await clearFrames(page);
        const tap = await tapUntil(page, finger, "Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_1", levelTaken);
        await sleep(Math.max(0, tap + 1300 - Date.now()));
        const { work, intervals } = await takeFrames(page);
        // The frames within 1 s after the tap.
        let t = 0, n = 0;
        while (n < work.length && t <= 1000) t += intervals[n++] || 0;
        row(name, cpu, "tap", "level 1 tapped: the first 1 s", summary(work.slice(0, n), intervals.slice(1, n)));
        await waitForScene(page, 2);
        if (["rub", "fly-in", "finish", "next"].some(wanted)) {
          const level = await colourLevel(page, finger);
          if (wanted("rub")) row(name, cpu, "rub", "rubbing level 1 (5 steps)", level.rub);
          if (wanted("fly-in")) row(name, cpu, "fly-in", "a step done: the next flies in", level.fly);
          if (wanted("finish")) row(name, cpu, "finish", "finish panel, first 4 s", level.finish);
          await shot(page, shape, cpu, "finish");
        }
        if (wanted("next")) {
          // Next on the finish panel (its button in by now): every frame from the tap until 1 s
          // into level 2, whenever that opens.
          await packHere(page, "level-2");
          await clearFrames(page);
          const tap = Date.now();
          await tapUntil(page, finger, "Canvas/FinishPanel/BtnObj/NextBtn", nextTaken, 60);
          await page.waitForFunction(levelOpen, 2, { timeout: 60000, polling: 100 });
          const opened = Date.now();
          await sleep(1000);
          const { work, intervals } = await takeFrames(page);
          process.stderr.write(`${name} ${cpu}x next: level 2 open ${opened - tap} ms after the tap\n`);
          row(name, cpu, "next", "next tapped: until 1 s into level 2", summary(work, intervals.slice(1)));
          await shot(page, shape, cpu, "next");
        }
      }
      for (const p of shadowPages.filter((q) => wanted(q.name))) {
        await openAt(page, cdp, server.url + p.hash, cpu);
        await waitForScene(page, p.scene);
        if (p.settle) await page.waitForTimeout(p.settle * 1000);
        let figures;
        if (p.drag === "light") {
          const handle = (await page.evaluate(() => window.tinto.dump().objects))
            .find((o) => o.path.endsWith("/DragPoint") && o.activeInHierarchy && o.screenPoint);
          if (!handle) throw new Error("the shadow book shows no light to drag");
          const h = await pageRect(page, [...handle.screenPoint, ...handle.screenPoint]);
          const points = [];
          for (let i = 0; i <= 90; ++i) {
            const a = (i / 90) * Math.PI * 2;
            points.push([h.left + Math.sin(a) * 40, h.top - (1 - Math.cos(a)) * 25]);
          }
          figures = await framesOf(page, () => finger.stroke(points, 2));
        } else {
          const events = p.script ? readScript(p.script) : [];
          const seconds = Math.max(p.seconds || 0, events.length ? events[events.length - 1].t + 1 : 0);
          figures = await framesOf(page, () => Promise.all([playScript(page, finger, events), sleep(seconds * 1000)]));
        }
        row(name, cpu, p.name, p.what, figures);
        await shot(page, shape, cpu, p.name);
      }
      await context.close();
    }
  }

  // Memory: the five levels played through in one visit (each one's finish, then Next), and the
  // shadow mode played, at full speed.
  if (!noMemory && !loadOnly) {
    const context = await browser.newContext(phone("lying"));
    const page = await context.newPage();
    page.on("console", (m) => { if (m.type() === "error") process.stderr.write(`memory: the page says ${m.text()}\n`); });
    await page.goto(server.url);
    await ready(page);
    await page.evaluate(() => window.localStorage.setItem("tinto.prefs", JSON.stringify({ IsFirst: 1, UserLevel: 5 })));
    await page.reload();
    await ready(page);
    await waitForScene(page, 1, 120000);
    await page.waitForTimeout(1000);
    const finger = await new Finger(page).init();
    const memory = { levels: [], shadow: null };
    memory.start = await memoryAt(page, browserCdp);
    await tapUntil(page, finger, "Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_1", levelTaken);
    for (let level = 1; level <= 5; ++level) {
      process.stderr.write(`memory: level ${level}\n`);
      await waitForScene(page, 2).catch(async (e) => {
        const d = await page.evaluate(() => window.tinto.dump());
        const sel = d.objects.find((o) => o.components.includes("SelectScene"));
        throw new Error(`${e.message}; prefs ${JSON.stringify(await page.evaluate(() => window.tinto.prefs()))}` +
                        (sel ? `; the level select ${JSON.stringify(sel.fields[1] || sel.fields)}` : ""));
      });
      await page.waitForFunction((l) => {
        const o = window.tinto.dump().objects.find((x) => x.components.includes("spineTes"));
        return o && o.fields[0].Level === l;
      }, level, { timeout: 60000, polling: 100 });
      await colourLevel(page, finger, { measure: false });
      await page.waitForTimeout(6000);  // the finish sequence's pictures are in
      memory.levels.push({ level, ...(await memoryAt(page, browserCdp)) });
      if (level < 5) {
        await packHere(page, "level-" + (level + 1));  // the page fetches it meanwhile; Next waits for it otherwise
        await tapUntil(page, finger, "Canvas/FinishPanel/BtnObj/NextBtn",
                       `(() => { const o = window.tinto.dump().objects.find((x) => x.components.includes("spineTes")); ` +
                       `return window.tinto.dump().scene.index !== 2 || !o || o.fields[0].Level !== ${level}; })()`, 60);
      }
    }
    await context.close();
    // The shadow mode in a visit of its own: its first page played (the light dragged about).
    const shadowContext = await browser.newContext(phone("lying"));
    const book = await shadowContext.newPage();
    await book.goto(server.url + "#shadow");
    await ready(book);
    await waitForScene(book, 3);
    await book.waitForTimeout(6000);
    const bookFinger = await new Finger(book).init();
    const handle = (await book.evaluate(() => window.tinto.dump().objects))
      .find((o) => o.path.endsWith("/DragPoint") && o.activeInHierarchy && o.screenPoint);
    if (handle) {
      const h = await pageRect(book, [...handle.screenPoint, ...handle.screenPoint]);
      for (let round = 0; round < 3; ++round) {
        const points = [];
        for (let i = 0; i <= 60; ++i) points.push([h.left + Math.sin(i / 10) * 60, h.top - i * 1.5]);
        await bookFinger.stroke(points, 2);
      }
    }
    await book.waitForTimeout(10000);
    memory.shadow = await memoryAt(book, browserCdp);
    result.memory = memory;
    await shadowContext.close();
  }
} finally {
  await browser.close();
  await server.close();
  await phoneLink.close();
}

// The table.
const out = [];
const f1 = (v) => (Number.isFinite(v) ? v.toFixed(1) : "-");
out.push(`Tinto on a phone: headless Chromium ${result.chromium}, DevTools CPU throttling; ${result.date.slice(0, 16)} UTC`);
if (result.load) {
  const l = result.load;
  out.push("", `load, empty cache, 9 Mbps / 100 ms, CPU 4x: first touch on the level select after ${l.seconds.toFixed(1)} s ` +
           `(answered ${l.answeredSeconds.toFixed(1)} s; the game running after ${l.runningSeconds.toFixed(1)} s); ` +
           `${mb(l.bytesBefore)} MB sent before it; ` +
           `level 1 open after ${l.levelOpenSeconds.toFixed(1)} s (${mb(l.bytesBeforeOpen)} MB sent); ` +
           `largest response ${l.largest.path} ${mb(l.largest.bytes)} MB on the wire; ` +
           `the page ${l.page.files} files, ${mb(l.page.bytes)} MB (${mb(l.page.wire)} MB gzipped)`);
}
if (rows.length) {
  out.push("", "| screen | CPU | what | frames | game median ms | p95 ms | longest ms | fps | longest gap ms |",
           "|---|---|---|---|---|---|---|---|---|");
  for (const r of rows)
    out.push(`| ${r.shape} | ${r.cpu}x | ${r.what} | ${r.frames} | ${f1(r.median)} | ${f1(r.p95)} | ${f1(r.longest)} | ` +
             `${Number.isFinite(r.fps) ? r.fps.toFixed(0) : "-"} | ${f1(r.longestGap)} |`);
}
if (result.memory) {
  const m = result.memory;
  out.push("", "| memory (844x390@3x, CPU 1x) | wasm MB | renderer resident MB |", "|---|---|---|",
           `| level select, before play | ${mb(m.start.wasm)} | ${mb(m.start.renderer)} |`);
  for (const l of m.levels) out.push(`| level ${l.level} finished (levels 1-${l.level} played) | ${mb(l.wasm)} | ${mb(l.renderer)} |`);
  if (m.shadow) out.push(`| shadow book played | ${mb(m.shadow.wasm)} | ${mb(m.shadow.renderer)} |`);
  // Where the game's memory went at each point, in MB.
  const points = [["select", m.start], ...m.levels.map((l) => [`level ${l.level}`, l]), ["shadow", m.shadow]]
    .filter(([, p]) => p && p.parts);
  const last = m.levels.length ? m.levels[m.levels.length - 1] : null;
  if (last && last.parts && last.parts.peak) points.push([`peak (scene ${last.parts.peak.scene})`, { parts: last.parts.peak }]);
  if (points.length) {
    const kinds = (r) => `${mb(r.copies)} / ${mb(r.shared)} / ${mb(r.premultiplied)} / ${mb(r.scaled)} / ${mb(r.texts)} / ${mb(r.buffers)}`;
    out.push("", "| where (MB) | heap | in use | all pixel buffers | pictures alive / kept / decoded ahead | frames | renderer: copies / shared / premultiplied / scaled / texts / buffers |",
             "|---|---|---|---|---|---|---|");
    for (const [name, { parts: q }] of points)
      out.push(`| ${name} | ${mb(q.heap)} | ${mb(q.inUse)} | ${q.allPixels === undefined ? "-" : mb(q.allPixels)} | ${mb(q.pictures.alive)} / ${mb(q.pictures.kept)} / ${mb(q.pictures.ahead)} | ` +
               `${mb(q.frames)} | ${["renderer", "screen", "engine"].filter((k) => q[k]).map((k) => `${k} ${kinds(q[k])}`).join("; ")} |`);
  }
}
console.log(out.join("\n"));
if (jsonFile) writeFileSync(jsonFile, JSON.stringify(result, null, 2) + "\n");
