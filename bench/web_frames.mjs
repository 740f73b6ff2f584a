// Frame times of the web page in headless chromium while a finger rubs the first step of level 1:
// the game's share of each frame (its frame, drawing and upload, timed in the page) and the time
// between frames, median and 95th percentile. A benchmark, not a test: it prints and passes.
//   node bench/web_frames.mjs [PAGE_DIR]   (the page of ./tinto build web: build/web/page)
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";
import { serve, launch, open, waitForScene, objectAt, pageRect, Finger, zigzag } from "../tests/front/web/page.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
// node bench/web_frames.mjs [PAGE_DIR] [--throttle N]: N slows the CPU N times (a phone's core).
const args = process.argv.slice(2);
const throttleAt = args.indexOf("--throttle");
const throttle = throttleAt >= 0 ? Number(args.splice(throttleAt, 2)[1]) : 1;
if (!(throttle >= 1)) throw new Error("--throttle takes a number of at least 1");
const dir = args[0] || join(root, "build/web/page");
const screens = [
  { name: "1280x720", viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 },
  { name: "phone 844x390 at 3x", viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true },
  { name: "phone 390x844 at 3x", viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true },
];

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
};

const server = await serve(dir);
const browser = await launch();
try {
  for (const screen of screens) {
    const context = await browser.newContext({ ...screen, hasTouch: true });
    const page = await open(context, server.url);
    if (throttle > 1) await (await context.newCDPSession(page)).send("Emulation.setCPUThrottlingRate", { rate: throttle });
    await waitForScene(page, 1);
    const finger = await new Finger(page).init();
    const button = await objectAt(page, "Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_1");
    const b = await pageRect(page, button.screenRect);
    await page.waitForTimeout(500);
    await finger.tap((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    await waitForScene(page, 2);
    const top01 = "Canvas/UIPanel/Top/Top01";
    await page.waitForFunction((p) => window.tinto.dump().objects.find((o) => o.path === p)?.components.includes("TestMask"),
                               top01, { timeout: 20000, polling: 100 });
    await page.waitForTimeout(2500);  // the level's opening moves settle
    const r = await pageRect(page, (await objectAt(page, top01)).screenRect);
    const pixels = await page.evaluate(() => [document.getElementById("screen").width, document.getElementById("screen").height]);
    await page.evaluate(() => window.tinto.clearFrameTimes());
    const start = Date.now();
    await finger.stroke(zigzag(r, 16, 6), 4);
    const seconds = (Date.now() - start) / 1000;
    const work = await page.evaluate(() => window.tinto.frameTimes());
    const intervals = (await page.evaluate(() => window.tinto.frameIntervals())).slice(1);
    const ms = (v) => v.toFixed(1).padStart(5);
    console.log(`${screen.name.padEnd(20)} canvas ${pixels.join("x")}: ${work.length} frames in ${seconds.toFixed(1)} s of rubbing; ` +
                `game ${ms(percentile(work, 0.5))} ms median, ${ms(percentile(work, 0.95))} ms p95; ` +
                `frame to frame ${ms(percentile(intervals, 0.5))} ms median, ${ms(percentile(intervals, 0.95))} ms p95`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
