// The page as a phone gets it, in Debian's headless chromium: one table of what a parent and a
// child meet. A benchmark, not a test: it prints and passes.
//   - load: an empty cache on a 9 Mbps / 100 ms link with the CPU slowed 4x; the time until the
//     level select takes a touch, and the bytes fetched by then;
//   - frames: the game's share of each frame (median and p95) and the time between frames, on the
//     level select, while a finger rubs level 1, and while it drags the shadow mode's light, at
//     the phone's full density lying and upright, the CPU at 1x, 4x and 6x;
//   - memory: the page's wasm memory and its script heap once the screens have played.
// The frames measured are the game's own (window.tinto.frameTimes, timed in the page).
//   node bench/web_phone.mjs [PAGE_DIR]   (the page of ./tinto build web: build/web/page)
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";
import { serve, launch, open, waitForScene, objectAt, pageRect, Finger, zigzag } from "../tests/front/web/page.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const dir = process.argv[2] || join(root, "build/web/page");
const screens = [
  { name: "844x390 at 3x", viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  { name: "390x844 at 3x", viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
];
const throttles = [1, 4, 6];

const percentile = (values, p) => {
  if (!values.length) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
};
const ms = (v) => (Number.isFinite(v) ? v.toFixed(1) : "-").padStart(6);
const rows = [];

// What the game did for the frames of `act` (and the time between them).
async function framesOf(page, act) {
  await page.evaluate(() => window.tinto.clearFrameTimes());
  await act();
  const work = await page.evaluate(() => window.tinto.frameTimes());
  const intervals = (await page.evaluate(() => window.tinto.frameIntervals())).slice(1);
  return { median: percentile(work, 0.5), p95: percentile(work, 0.95), max: Math.max(...work),
           fps: intervals.length ? 1000 / percentile(intervals, 0.5) : NaN };
}

const server = await serve(dir);
const browser = await launch();
try {
  // Load, from an empty cache, on a phone's link and core.
  {
    const context = await browser.newContext(screens[0]);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions",
                   { offline: false, latency: 100, downloadThroughput: 9e6 / 8, uploadThroughput: 2e6 / 8 });
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    let bytes = 0;
    cdp.on("Network.loadingFinished", (e) => { bytes += e.encodedDataLength; });
    const start = Date.now();
    await page.goto(server.url);
    await page.waitForFunction(() => window.tinto && window.tinto.ready(), null, { timeout: 600000, polling: 100 });
    await waitForScene(page, 1, 600000);
    const seconds = (Date.now() - start) / 1000;
    console.log(`load at 9 Mbps / 100 ms, CPU 4x: the level select takes a touch after ${seconds.toFixed(1)} s, ` +
                `${(bytes / 1e6).toFixed(2)} MB fetched`);
    await context.close();
  }

  for (const screen of screens) {
    for (const throttle of throttles) {
      const context = await browser.newContext(screen);
      const page = await open(context, server.url);
      const cdp = await context.newCDPSession(page);
      await cdp.send("Emulation.setCPUThrottlingRate", { rate: throttle });
      const finger = await new Finger(page).init();
      await waitForScene(page, 1);
      await page.waitForTimeout(800);
      const select = await framesOf(page, () => page.waitForTimeout(2000));
      rows.push({ screen: screen.name, throttle, what: "level select", ...select });

      const button = await objectAt(page, "Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_1");
      const b = await pageRect(page, button.screenRect);
      await page.evaluate(() => window.tinto.clearFrameTimes());
      await finger.tap((b.left + b.right) / 2, (b.top + b.bottom) / 2);
      await waitForScene(page, 2);
      const top01 = "Canvas/UIPanel/Top/Top01";
      await page.waitForFunction((p) => window.tinto.dump().objects.find((o) => o.path === p)?.components.includes("TestMask"),
                                 top01, { timeout: 60000, polling: 100 });
      const afterTap = Math.max(...(await page.evaluate(() => window.tinto.frameTimes())));
      await page.waitForTimeout(2500);
      const r = await pageRect(page, (await objectAt(page, top01)).screenRect);
      const rub = await framesOf(page, () => finger.stroke(zigzag(r, 12, 6), 4));
      rows.push({ screen: screen.name, throttle, what: "rubbing level 1", ...rub, afterTap });

      // The shadow mode's first page: the light dragged round once play has opened.
      await page.goto(server.url + "#shadow");
      await page.reload();  // a new hash alone does not start the page again
      await page.waitForFunction(() => window.tinto && window.tinto.ready(), null, { timeout: 120000 });
      await waitForScene(page, 3);
      await page.waitForTimeout(6000);
      const handle = (await page.evaluate(() => window.tinto.dump().objects))
        .find((o) => o.path.endsWith("/DragPoint") && o.activeInHierarchy && o.screenPoint);
      let drag = { median: NaN, p95: NaN, max: NaN, fps: NaN };
      if (handle) {
        const h = await pageRect(page, [handle.screenPoint[0], handle.screenPoint[1], handle.screenPoint[0], handle.screenPoint[1]]);
        const points = [];
        for (let i = 0; i <= 90; ++i) {
          const a = (i / 90) * Math.PI * 2;
          points.push([h.left + Math.sin(a) * 40, h.top - (1 - Math.cos(a)) * 25]);
        }
        drag = await framesOf(page, () => finger.stroke(points, 2));
      }
      rows.push({ screen: screen.name, throttle, what: "shadow page 1, light dragged", ...drag });

      const memory = await page.evaluate(() => (window.Module && window.Module.HEAPU8 ? window.Module.HEAPU8.length : 0));
      const metrics = (await cdp.send("Performance.enable").then(() => cdp.send("Performance.getMetrics"))).metrics;
      const heap = metrics.find((m) => m.name === "JSHeapUsedSize")?.value || 0;
      rows.push({ screen: screen.name, throttle, what: `memory: wasm ${(memory / 2 ** 20).toFixed(0)} MB, ` +
                  `script heap ${(heap / 2 ** 20).toFixed(0)} MB` });
      await context.close();
    }
  }
} finally {
  await browser.close();
  await server.close();
}

console.log("| screen | CPU | what | game median ms | game p95 ms | longest ms | fps | longest after the tap ms |");
console.log("|---|---|---|---|---|---|---|---|");
for (const r of rows) {
  if (r.median === undefined) {
    console.log(`| ${r.screen} | ${r.throttle}x | ${r.what} | | | | | |`);
    continue;
  }
  console.log(`| ${r.screen} | ${r.throttle}x | ${r.what} | ${ms(r.median)} | ${ms(r.p95)} | ${ms(r.max)} | ` +
              `${Number.isFinite(r.fps) ? r.fps.toFixed(0) : "-"} | ${r.afterTap !== undefined ? ms(r.afterTap) : ""} |`);
}
