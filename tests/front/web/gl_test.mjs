// The page's GPU renderer against the software one, in Debian's headless chromium (WebGL 2 through
// SwiftShader, taken with "#webgl" in the address: without it the page draws an emulated GPU in software): on real screens (the level select, level 1 while it is rubbed, the finish panel,
// the lantern page with its beam and shadows, the book turning a page over) the same frame is
// drawn both ways in the page (window.tinto.compareRenderers) and must match: at least 99.9 % of
// the pixels within 8 levels in every channel, and no 16x16 block off by more than 3 levels on
// average (a shape missing, moved by a pixel or drawn upside down fails that). On a failure both
// frames are saved as PNGs beside the message. Then the GPU's context is lost and given back,
// and the frames still match; "#software" in the address draws in software.
//   node gl_test.mjs PAGE_DIR
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { serve, launch, open, waitForScene, objectAt, pageRect, Finger, zigzag } from "./page.mjs";

const dir = process.argv[2];
if (!dir) throw new Error("usage: gl_test.mjs PAGE_DIR");
const kTolerance = 8, kWithin = 0.999, kWorstBlock = 3;

// Compares the frame as it stands; saves both frames when they differ too much.
async function sameFrames(page, what) {
  const r = await page.evaluate((t) => window.tinto.compareRenderers({ tolerance: t }), kTolerance);
  assert.ok(r, `${what}: the page draws through the GPU and compares`);
  const fine = r.within >= kWithin && r.worstBlock <= kWorstBlock;
  if (!fine) {
    const images = await page.evaluate((t) => window.tinto.compareRenderers({ tolerance: t, images: true }), kTolerance);
    const base = join(tmpdir(), `gl_test-${what.replace(/[^a-z0-9]+/gi, "-")}`);
    for (const kind of ["gpu", "software"])
      writeFileSync(`${base}-${kind}.png`, Buffer.from(images[kind].split(",")[1], "base64"));
    assert.fail(`${what}: the GPU's frame differs from the software's: ${(100 * r.within).toFixed(2)} % of pixels within ` +
                `${kTolerance}, largest ${r.largest}, worst block ${r.worstBlock.toFixed(1)}, in ${JSON.stringify(r.where)} (${base}-gpu.png, ${base}-software.png)`);
  }
  if (process.env.GL_TEST_VERBOSE) console.log(what, JSON.stringify(r), errors.length);
  return r;
}

const reopen = async (page, hash) => {
  await page.goto("about:blank");
  await page.goto(server.url + hash);
  await page.waitForFunction(() => window.tinto && window.tinto.ready(), null, { timeout: 120000 });
};

const server = await serve(dir);
const browser = await launch();
const errors = [];
try {
  const context = await browser.newContext({ viewport: { width: 844, height: 390 }, deviceScaleFactor: 2,
                                             isMobile: true, hasTouch: true });
  const page = await open(context, server.url + "#webgl", errors);
  assert.equal(await page.evaluate(() => window.tinto.renderer()), "webgl2", "the page draws through WebGL 2");
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("screen")).transform), "none",
               "the GPU's frame is shown as it is drawn (bottom row at the bottom)");
  await waitForScene(page, 1);
  await page.waitForTimeout(800);
  await sameFrames(page, "the level select");

  // Level 1, half rubbed: the brushed picture goes up to the GPU by the rectangles it changes.
  const finger = await new Finger(page).init();
  const tapOn = async (path) => {
    const b = await pageRect(page, (await objectAt(page, path)).screenRect);
    await finger.tap((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  };
  await tapOn("Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_1");
  await waitForScene(page, 2);
  const top01 = "Canvas/UIPanel/Top/Top01";
  await page.waitForFunction((p) => window.tinto.dump().objects.find((o) => o.path === p)?.components.includes("TestMask"),
                             top01, { timeout: 30000, polling: 100 });
  await page.waitForTimeout(1500);
  const layer = await pageRect(page, (await objectAt(page, top01)).screenRect);
  await finger.stroke(zigzag({ ...layer, bottom: (layer.top + layer.bottom) / 2 }, 6, 10));
  await sameFrames(page, "level 1 while rubbed");
  await finger.stroke(zigzag(layer, 8, 14));
  await sameFrames(page, "level 1 rubbed again");

  // The finish panel: the finger colours in every step that is left, one by one; the last one
  // unlocks level 2, and the panel comes in after it.
  const finished = () => page.evaluate(() => window.tinto.prefs().UserLevel >= 2);
  for (let pass = 0; pass < 40 && !(await finished()); ++pass) {
    const n = await page.evaluate(() => window.tinto.prefs().shunxu);
    const brush = await objectAt(page, `Canvas/UIPanel/Top/Top0${n}`);
    if (brush?.components.includes("TestMask")) await finger.stroke(zigzag(await pageRect(page, brush.screenRect), 16, 12));
    await page.waitForTimeout(1000);
  }
  assert.ok(await finished(), "level 1 is coloured in by touch");
  await page.waitForFunction(() => window.tinto.dump().objects.some(
    (o) => o.path.endsWith("FinishPanel/BtnObj/NextBtn") && o.activeInHierarchy), null, { timeout: 10000, polling: 100 });
  await page.waitForTimeout(2500);
  await sameFrames(page, "the finish panel");

  // The lantern page: the beam (added light) and the shadows (multiplied), the light dragged.
  await reopen(page, "#scene=8&webgl");
  await waitForScene(page, 8);
  await page.waitForTimeout(2500);
  await sameFrames(page, "the lantern page");
  const handle = (await page.evaluate(() => window.tinto.dump().objects))
    .find((o) => o.path.endsWith("/DragPoint") && o.activeInHierarchy && o.screenPoint);
  if (handle) {
    const h = await pageRect(page, [...handle.screenPoint, ...handle.screenPoint]);
    const path = [];
    for (let i = 0; i <= 10; ++i) path.push([h.left - 12 * i, h.top + 6 * i]);
    await finger.stroke(path, 2);
    await sameFrames(page, "the lantern page, the light moved");
  }

  // The book: a lost page and its retry, a win and its panel, then the page turning over (a mesh
  // bent in perspective, shaded), compared as it turns.
  await reopen(page, "#scene=10&webgl");
  await waitForScene(page, 10);
  await page.waitForTimeout(1000);
  await sameFrames(page, "the book");
  const turning = () => page.evaluate(() => window.tinto.dump().objects.some((o) => o.path.endsWith("/TurningPage") && o.activeInHierarchy));
  await page.waitForFunction(() => window.tinto.dump().objects.some((o) => o.path.endsWith("/TurningPage") && o.activeInHierarchy),
                             null, { timeout: 60000, polling: 20 });
  for (let k = 0; k < 4 && (await turning()); ++k) {
    await sameFrames(page, `the page turning (${k})`);
    await page.waitForTimeout(150);
  }

  // A lost context is given back: the pictures go up again and the frames still match.
  const lose = await page.evaluateHandle(() => document.getElementById("screen").getContext("webgl2").getExtension("WEBGL_lose_context"));
  await page.evaluate((l) => l.loseContext(), lose);
  await page.waitForTimeout(300);
  await page.evaluate((l) => l.restoreContext(), lose);
  await page.waitForFunction(() => !document.getElementById("screen").getContext("webgl2").isContextLost(), null, { timeout: 5000 });
  await page.waitForTimeout(500);
  assert.equal(await page.evaluate(() => window.tinto.renderer()), "webgl2", "the GPU draws again once its context is back");
  await sameFrames(page, "the book after its context came back");

  // "#software" in the address: the pixels go up as before, turned the right way up by the page.
  await reopen(page, "#software");
  assert.equal(await page.evaluate(() => window.tinto.renderer()), "software", "#software draws in software");
  assert.equal(await page.evaluate(() => window.tinto.compareRenderers()), null, "nothing to compare in software");
  assert.notEqual(await page.evaluate(() => getComputedStyle(document.getElementById("screen")).transform), "none",
                  "the software's rows are turned upright");
  // Chromium's notice about touches it emulates while it takes them for a scroll is no error of the page's.
  assert.deepEqual(errors.filter((e) => !e.startsWith("Ignored attempt to cancel a touch")), [], "the page logs no errors");
  await context.close();
  console.log("gl test: passed");
} finally {
  await browser.close();
  await server.close();
}
