// The page's sound in a real browser, on a phone-sized touch screen: after a tap on level 1 the
// game's mix plays through the audio worklet; with the page's CPU slowed four times (frames of
// 100 ms and more, and a few held 150 ms) while a finger rubs for some seconds, the worklet's
// queue never runs dry and stays above a floor. Without audio worklets the script processor still plays the mix.
// Usage: node sound_test.mjs BUILT_PAGE_DIR
import assert from "node:assert/strict";
import { serve, launch, open, waitForScene, objectAt, pageRect, Finger, zigzag, packHere } from "./page.mjs";

/// Opens level 1 by a tap and rubs its first layer for `seconds` with the CPU slowed `rate` times,
/// holding the page's thread for `stallMs` between strokes (a long frame); the sound's stats over
/// the rubbing, and the frames' intervals in it.
export async function rubSlowed(context, url, rate, seconds, stallMs = 0, errors = []) {
  const page = await open(context, url, errors);
  await waitForScene(page, 1);
  await packHere(page, "level-1");
  const finger = await new Finger(page).init();
  const b = await pageRect(page, (await objectAt(page, "Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_1")).screenRect);
  await page.waitForTimeout(300);
  await finger.tap((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  await waitForScene(page, 2);
  await page.waitForFunction(() => window.tinto.audioStats().state === "running" && window.tinto.audio().taken > 0,
                             null, { timeout: 10000, polling: 100 });
  await page.waitForFunction((p) => window.tinto.dump().objects.find((o) => o.path === p)?.components.includes("TestMask"),
                             "Canvas/UIPanel/Top/Top01", { timeout: 20000, polling: 100 });
  const r = await pageRect(page, (await objectAt(page, "Canvas/UIPanel/Top/Top01")).screenRect);
  await page.waitForTimeout(500);  // the queue has come up to its mark
  await page.evaluate(() => { window.tinto.clearAudioStats(); window.tinto.clearFrameTimes(); });
  await finger.cdp.send("Emulation.setCPUThrottlingRate", { rate });
  const end = Date.now() + seconds * 1000;
  let strokes = 0;
  while (Date.now() < end) {
    await finger.stroke(zigzag(r, 6 + (strokes % 3) * 4, 14));
    ++strokes;
    if (stallMs > 0) await page.evaluate((ms) => { const t = performance.now(); while (performance.now() - t < ms); }, stallMs);
  }
  await finger.cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
  const stats = await page.evaluate(() => window.tinto.audioStats());
  const intervals = (await page.evaluate(() => window.tinto.frameIntervals())).slice(1).sort((a, b) => a - b);
  await page.close();
  return { stats, strokes, longestFrame: intervals[intervals.length - 1] || 0,
           p95Frame: intervals[Math.floor(intervals.length * 0.95)] || 0 };
}

const phone = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

if (import.meta.url === `file://${process.argv[1]}`) {
  const dir = process.argv[2];
  assert.ok(dir, "usage: node sound_test.mjs BUILT_PAGE_DIR");
  const server = await serve(dir);
  const browser = await launch();
  const errors = [];
  let failed = false;
  try {
    const context = await browser.newContext(phone);
    // Between strokes the page's thread is held 150 ms, a long frame as a slow phone has them.
    const slowed = await rubSlowed(context, server.url, 4, 6, 150, errors);
    const said = JSON.stringify(slowed);
    assert.equal(slowed.stats.worklet, true, `the sound plays through the audio worklet: ${said}`);
    assert.equal(slowed.stats.sampleRate, 22050, `the context runs at the game's rate: ${said}`);
    assert.ok(slowed.longestFrame >= 150, `the slowed page has frames of 150 ms or more: ${said}`);
    assert.equal(slowed.stats.underruns, 0, `the worklet's queue never runs dry: ${said}`);
    assert.ok(slowed.stats.lowestMs >= 25, `the worklet's queue stays above 25 ms: ${said}`);
    assert.ok(slowed.stats.queuedMs <= 500, `the queue keeps near its mark, not growing: ${said}`);
    await context.close();

    // A browser without audio worklets: the script processor plays the game's mix.
    const old = await browser.newContext(phone);
    await old.addInitScript(() => { delete window.AudioWorkletNode; });
    const fallback = await rubSlowed(old, server.url, 1, 1, 0, errors);
    assert.equal(fallback.stats.worklet, false, `without audio worklets: ${JSON.stringify(fallback)}`);
    assert.equal(fallback.stats.state, "running", `without audio worklets the sound still plays: ${JSON.stringify(fallback)}`);
    await old.close();
    assert.deepEqual(errors, [], "the page logs no errors");
    console.log(`sound test: passed (${said})`);
  } catch (e) {
    failed = true;
    console.error(e.message);
    if (errors.length) console.error("page errors:\n  " + errors.join("\n  "));
  } finally {
    await browser.close();
    await server.close();
  }
  process.exit(failed ? 1 : 0);
}
