// The web page in a real browser, played by touch on a phone-sized screen: the level select
// opens; a tap on level 1 starts it, even with a second finger on the screen meanwhile; rubbing its
// first step by finger colours that step in; after a reload of the page the progress is still
// there. Then, in a new browser: a damaged store is kept aside, #shadow opens the shadow mode, and
// in the catch game (#scene=4) a fruit falls; a browser in Chinese shows the hint of the lantern
// page (#scene=8) in Chinese, while the dump keeps the English. Last, two tabs of one browser save
// in turn, and neither takes back the progress the other's store has.
// The canvas follows the screen turned upright and back. Usage: node page_test.mjs BUILT_PAGE_DIR
import assert from "node:assert/strict";
import { serve, launch, open, dump, waitForScene, objectAt, pageRect, Finger, zigzag, packHere } from "./page.mjs";

const dir = process.argv[2];
assert.ok(dir, "usage: node page_test.mjs BUILT_PAGE_DIR");
const server = await serve(dir);
const browser = await launch();
const errors = [];
let failed = false;
try {
  // A phone held sideways, at three device pixels a point.
  const context = await browser.newContext({ viewport: { width: 844, height: 390 }, deviceScaleFactor: 3,
                                             isMobile: true, hasTouch: true });
  const page = await open(context, server.url, errors);
  const canvas = await page.evaluate(() => {
    const c = document.getElementById("screen"), r = c.getBoundingClientRect();
    return { width: c.width, height: c.height, cssWidth: r.width, cssHeight: r.height,
             scrollable: document.documentElement.scrollHeight > window.innerHeight };
  });
  assert.deepEqual([canvas.cssWidth, canvas.cssHeight], [844, 390], "the canvas covers the viewport");
  assert.ok(canvas.width > 844 * 2, `the canvas is drawn at the screen's density (${canvas.width} pixels wide)`);
  assert.equal(canvas.scrollable, false, "the page does not scroll");
  assert.deepEqual(await page.evaluate(() => window.tinto.prefs()), {}, "a new browser starts with no progress");

  await waitForScene(page, 1);
  // Turned upright and back, the canvas and the game's screen follow the viewport.
  const button1 = "Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_1";
  for (const [width, height] of [[390, 844], [844, 390]]) {
    await page.setViewportSize({ width, height });
    await page.waitForFunction(([w, h]) => {
      const c = document.getElementById("screen"), r = c.getBoundingClientRect();
      // The last level's button lies near the right edge: off the canvas while the game still
      // draws for the old shape.
      const b = window.tinto.dump().objects.find((o) => o.path === "Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_5");
      return r.width === w && r.height === h && Math.abs(c.width / c.height - w / h) < 0.01 &&
             b.screenRect[2] <= c.width && b.screenRect[3] <= c.height;
    }, [width, height], { timeout: 5000, polling: 100 }).catch(async () => {
      throw new Error(`at ${width}x${height} the canvas or the game did not follow: ${JSON.stringify(
        await page.evaluate(() => [document.getElementById("screen").width, document.getElementById("screen").height]))} ` +
        JSON.stringify((await objectAt(page, "Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_5")).screenRect));
    });
  }
  await packHere(page, "level-1");
  const finger = await new Finger(page).init();
  const button = await objectAt(page, button1);
  const b = await pageRect(page, button.screenRect);
  const centre = [(b.left + b.right) / 2, (b.top + b.bottom) / 2];
  await page.waitForTimeout(500);
  // The first finger down owns the pointer: another finger that lands, moves and lifts elsewhere
  // meanwhile changes nothing, and the first one lifting on level 1 opens it. The browser's touch
  // input lifts all fingers at once, so these go in as the pointer events the page would get.
  await page.evaluate(([x, y]) => {
    const canvas = document.getElementById("screen");
    const send = (type, id, cx, cy) => canvas.dispatchEvent(new PointerEvent(type, {
      pointerId: id, pointerType: "touch", isPrimary: id === 11, clientX: cx, clientY: cy, bubbles: true, cancelable: true }));
    send("pointerdown", 11, x, y);
    send("pointerdown", 12, 20, 370);
    for (let mx = 40; mx <= 400; mx += 60) send("pointermove", 12, mx, 300);
    send("pointerup", 12, 400, 300);
    send("pointerup", 11, x, y);
  }, centre);
  await waitForScene(page, 2);
  // The dump names the new scene as soon as it is loaded; its start, which writes the step, runs
  // in the frame after.
  await page.waitForFunction(() => window.tinto.prefs().shunxu !== undefined, null, { timeout: 30000, polling: 100 })
    .catch(() => {});
  assert.equal((await page.evaluate(() => window.tinto.prefs())).shunxu, 1, "level 1 starts at its first step");

  // Rub the first step's grey layer in a zigzag until the game moves on to the second step.
  const top01 = "Canvas/UIPanel/Top/Top01";
  await page.waitForFunction((p) => window.tinto.dump().objects.find((o) => o.path === p)?.components.includes("TestMask"),
                             top01, { timeout: 20000, polling: 100 });
  const layer = await objectAt(page, top01);
  const r = await pageRect(page, layer.screenRect);
  let passes = 0;
  const step = () => page.evaluate(() => window.tinto.prefs().shunxu);
  while ((await step()) < 2 && passes < 6) {
    await finger.stroke(zigzag(r, 14 + passes * 3, 12));
    ++passes;
    await page.waitForFunction(() => window.tinto.prefs().shunxu >= 2, null, { timeout: 3000 }).catch(() => {});
  }
  assert.equal(await step(), 2, `the first step is coloured in by touch (after ${passes} passes)`);
  // The first real touch let the sound start: the page's player runs and plays the game's mix.
  const sound = await page.evaluate(() => window.tinto.audio());
  assert.equal(sound.state, "running", `the sound plays after the first touch: ${JSON.stringify(sound)}`);
  assert.ok(sound.taken > 22050, `the game's mix reaches the player: ${JSON.stringify(sound)}`);

  await page.reload();
  await page.waitForFunction(() => window.tinto && window.tinto.ready(), null, { timeout: 120000 });
  const kept = await page.evaluate(() => window.tinto.prefs());
  assert.equal(kept.shunxu, 2, "the step reached survives a reload");
  assert.equal(kept.UserLevel, 1, "the level record survives a reload");
  await waitForScene(page, 1);
  assert.deepEqual(errors, [], "the page logs no errors");
  await context.close();

  // A damaged store is kept aside under its own key, said in the console, and play starts afresh.
  const other = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const reported = [];
  const fresh = await open(other, server.url, reported);
  await fresh.evaluate(() => window.localStorage.setItem("tinto.prefs", "{\"UserLevel\": 3,"));
  await fresh.reload();
  await fresh.waitForFunction(() => window.tinto && window.tinto.ready(), null, { timeout: 120000 });
  const store = await fresh.evaluate(() => ({ aside: window.localStorage.getItem("tinto.prefs.damaged-1"),
                                              prefs: window.tinto.prefs() }));
  assert.equal(store.aside, "{\"UserLevel\": 3,", "the damaged store is kept aside as it was");
  assert.notEqual(store.prefs.UserLevel, 3, "play starts from an empty store");
  assert.ok(reported.some((e) => e.includes("tinto.prefs.damaged-1")), `the console names where it went: ${reported}`);

  // The shadow mode opens from the address.
  await fresh.goto(server.url + "#shadow");
  await fresh.reload();
  await fresh.waitForFunction(() => window.tinto && window.tinto.ready(), null, { timeout: 120000 });
  await waitForScene(fresh, 3);

  // The catch game from the address (build index 4) plays on Box2D, as on the desktop: the first
  // fruit, spawned about a second in, falls.
  await fresh.goto(server.url + "#scene=4");
  await fresh.reload();
  await fresh.waitForFunction(() => window.tinto && window.tinto.ready(), null, { timeout: 120000 });
  await waitForScene(fresh, 4);
  const fruitY = () => fresh.evaluate(() => window.tinto.dump().objects.find(
    (o) => o.path.startsWith("Level/Spawner/") && o.activeInHierarchy)?.worldPosition[1]);
  await fresh.waitForFunction(() => window.tinto.dump().objects.some((o) => o.path.startsWith("Level/Spawner/")),
                              null, { timeout: 10000, polling: 50 });
  const fallFrom = await fruitY();
  await fresh.waitForTimeout(300);
  const fallTo = await fruitY();
  assert.ok(fallTo < fallFrom - 0.1, `a fruit falls in the catch game (its y went from ${fallFrom} to ${fallTo})`);

  // The browser's language is the texts': the hint of the lantern page in a Chinese browser is
  // drawn in Chinese (other pixels than the English browser's), and the dump keeps the English.
  const hintPixels = async (locale) => {
    const ctx = await browser.newContext({ viewport: { width: 844, height: 390 }, locale });
    const p = await open(ctx, server.url + "#scene=8", errors);
    await waitForScene(p, 8);
    await p.waitForTimeout(1500);  // the page has come in and its hint shows
    const hint = await objectAt(p, "Level/Canvas/Hint");
    const pixels = await p.evaluate(([x0, y0, x1, y1]) =>
      window.tinto.framePixels(Math.floor(x0), Math.floor(y0), Math.ceil(x1), Math.ceil(y1)), hint.screenRect);
    const language = await p.evaluate(() => navigator.language);
    await ctx.close();
    return { text: hint.fields[0].text, pixels, language };
  };
  const zh = await hintPixels("zh-CN"), en = await hintPixels("en-US");
  assert.equal(zh.language, "zh-CN");
  assert.equal(zh.text, "Shine the light on the grapes for the fox!", "the dump keeps the English");
  assert.equal(zh.pixels.length, en.pixels.length);
  let differ = 0;
  for (let i = 0; i < zh.pixels.length; i += 4)
    if (zh.pixels[i] !== en.pixels[i] || zh.pixels[i + 1] !== en.pixels[i + 1] || zh.pixels[i + 2] !== en.pixels[i + 2]) ++differ;
  assert.ok(differ > 1000, `the hint is drawn in Chinese in a Chinese browser (${differ} pixels differ from the English)`);
  await other.close();

  // Two tabs of one browser on the same progress. Each game saves in turn (a level picked, its
  // first step started), while the store moved on before as a third game would move it: no save
  // takes the levels back.
  const shared = await browser.newContext({ viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true });
  const tabErrors = [];
  const first = await open(shared, server.url, tabErrors);
  await first.evaluate(() => window.localStorage.setItem("tinto.prefs", JSON.stringify({ IsFirst: 1, UserLevel: 3 })));
  await first.reload();
  await first.waitForFunction(() => window.tinto && window.tinto.ready(), null, { timeout: 120000 });
  const second = await open(shared, server.url, tabErrors);
  await Promise.all([waitForScene(first, 1), waitForScene(second, 1)]);
  await first.waitForTimeout(500);
  const pick = async (tab, level) => {
    await packHere(tab, `level-${level}`);
    const r = await pageRect(tab, (await objectAt(tab, `Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_${level}`)).screenRect);
    await tab.evaluate(([x, y]) => {
      const canvas = document.getElementById("screen");
      for (const type of ["pointerdown", "pointerup"])
        canvas.dispatchEvent(new PointerEvent(type, { pointerId: 21, pointerType: "touch", isPrimary: true, clientX: x,
                                                      clientY: y, bubbles: true, cancelable: true }));
    }, [(r.left + r.right) / 2, (r.top + r.bottom) / 2]);
    await tab.waitForFunction((l) => window.tinto.prefs().LevelCount === l, level, { timeout: 5000 }).catch(async () => {
      throw new Error(`a press on level ${level} stored ${JSON.stringify(await tab.evaluate(() => window.tinto.prefs()))}`);
    });
  };
  // Another game got further: the second tab hears of it at once, the first only when it saves.
  await first.evaluate(() => window.localStorage.setItem("tinto.prefs",
    JSON.stringify({ ...window.tinto.prefs(), UserLevel: 5, FinishAllLevel: 1 })));
  await pick(first, 2);
  await pick(second, 1);
  // Each tab colours the level it picked, whatever the other picked after it.
  await Promise.all([waitForScene(first, 2), waitForScene(second, 2)]);
  const playing = (tab) => tab.waitForFunction(() => {
    const o = window.tinto.dump().objects.find((x) => x.components.includes("spineTes"));
    return o && o.fields[0].Level > 0 ? o.fields[0].Level : false;
  }, null, { timeout: 20000, polling: 100 }).then((h) => h.jsonValue());
  assert.deepEqual([await playing(first), await playing(second)], [2, 1], "each tab plays its own pick");
  const both = await second.evaluate(() => window.tinto.prefs());
  assert.deepEqual(both, { IsFirst: 1, UserLevel: 5, FinishAllLevel: 1, LevelCount: 1, shunxu: 1 },
                   "every save keeps the furthest progress, and the place of the tab that picked last");
  assert.deepEqual(tabErrors, [], "the tabs log no errors");
  console.log(`page test: passed (${passes} rubbing passes)`);
} catch (e) {
  failed = true;
  console.error(e.message);
  if (errors.length) console.error("page errors:\n  " + errors.join("\n  "));
} finally {
  await browser.close();
  await server.close();
}
process.exit(failed ? 1 : 0);
