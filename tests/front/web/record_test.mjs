// The page's recording of a child's session (#record): a tap on level 1 and its first step rubbed
// by touch, the screen turned meanwhile, are recorded as they are played; the recording replayed
// by the headless runner gives the page's log lines and its progress. A closed tab keeps its
// session in local storage for the next recorded visit; without #record nothing shows or is kept.
// Usage: node record_test.mjs BUILT_PAGE_DIR (the runner: BUILT_PAGE_DIR/../node/tinto.js, or the
// native one named by TINTO_REPLAY_RUNNER).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { serve, launch, open, waitForScene, objectAt, pageRect, Finger, zigzag } from "./page.mjs";

const dir = process.argv[2];
assert.ok(dir, "usage: node record_test.mjs BUILT_PAGE_DIR");
const here = dirname(fileURLToPath(import.meta.url));
const assets = resolve(here, "../../../assets");
const work = mkdtempSync(join(tmpdir(), "tinto-record-test-"));
const server = await serve(dir);
const browser = await launch();
const errors = [];
let failed = false;

// The virtual time a recording reaches: its frames' steps added up, in seconds.
function recordedSeconds(text) {
  let ticks = 0;
  for (const line of text.split("\n")) {
    if (!line.startsWith("f ")) continue;
    let before = 0;  // +N and -N are the item before's step, N more or less
    for (const item of line.slice(2).split(" ")) {
      const [step, times] = item.split("x");
      const ticksNow = /^[+-]/.test(step) ? before + Number(step) : Number(step);
      ticks += ticksNow * Number(times || 1);
      before = ticksNow;
    }
  }
  return ticks / 720000;
}

// Replays a recording headless; the run's log lines and progress.
function replay(text, name) {
  const file = join(work, name + ".txt"), data = join(work, name);
  writeFileSync(file, text);
  const runner = process.env.TINTO_REPLAY_RUNNER;
  const args = ["run", "--headless", "--assets", assets, "--replay", file, "--data-dir", data,
                "--dump", recordedSeconds(text) + ":" + join(data, "end.json")];
  if (runner) execFileSync(runner, args, { stdio: ["ignore", "ignore", "inherit"] });
  else execFileSync(process.execPath, [resolve(dir, "../node/tinto.js"), ...args], { stdio: ["ignore", "ignore", "inherit"] });
  return { log: readFileSync(join(data, "log.txt"), "utf8").split("\n").filter((l) => l),
           prefs: JSON.parse(readFileSync(join(data, "prefs.json"), "utf8")),
           dump: JSON.parse(readFileSync(join(data, "end.json"), "utf8")),
           analytics: readFileSync(join(data, "analytics.jsonl"), "utf8").split("\n").filter((l) => l).map((l) => JSON.parse(l)) };
}

try {
  const context = await browser.newContext({ viewport: { width: 844, height: 390 }, deviceScaleFactor: 2,
                                             isMobile: true, hasTouch: true });
  // The game's log goes to the console from its first frame on, before open() has the page.
  let logged = [];
  context.on("console", (m) => { if (/^\d+\.\d{3} (DEBUG|ERROR) /.test(m.text())) logged.push(m.text()); });
  const page = await open(context, server.url + "#record", errors);
  const link = await page.evaluate(() => {
    const a = document.getElementById("record"), r = a && a.getBoundingClientRect();
    return a && { width: r.width, height: r.height, title: a.title };
  });
  assert.ok(link && link.width > 0 && link.width < 40 && link.height < 40, `a small download link shows: ${JSON.stringify(link)}`);

  await waitForScene(page, 1);
  // The screen turns upright and back before the child plays: the recording follows the canvas.
  for (const [width, height] of [[390, 844], [844, 390]]) {
    await page.setViewportSize({ width, height });
    await page.waitForFunction((w) => document.getElementById("screen").getBoundingClientRect().width === w, width);
    await page.waitForTimeout(300);
  }
  const finger = await new Finger(page).init();
  const b = await pageRect(page, (await objectAt(page, "Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_1")).screenRect);
  await finger.tap((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  await waitForScene(page, 2);
  const top01 = "Canvas/UIPanel/Top/Top01";
  await page.waitForFunction((p) => window.tinto.dump().objects.find((o) => o.path === p)?.components.includes("TestMask"),
                             top01, { timeout: 20000, polling: 100 });
  // The strokes keep a few pixels inside the layer: a press right on its edge is inside or not by
  // the last bit of a float, which a replay on another machine need not share.
  const edge = await pageRect(page, (await objectAt(page, top01)).screenRect);
  const r = { left: edge.left + 3, right: edge.right - 3, top: edge.top + 3, bottom: edge.bottom - 3 };
  const step = () => page.evaluate(() => window.tinto.prefs().shunxu);
  for (let passes = 0; (await step()) < 2 && passes < 6; ++passes) {
    await finger.stroke(zigzag(r, 14 + passes * 3, 12));
    await page.waitForFunction(() => window.tinto.prefs().shunxu >= 2, null, { timeout: 3000 }).catch(() => {});
  }
  assert.equal(await step(), 2, "the first step is coloured in by touch");
  await page.waitForTimeout(500);
  const taken = await page.evaluate(() => ({ text: window.tinto.recording(), prefs: window.tinto.prefs(),
                                                  analytics: window.tinto.analytics(), dump: window.tinto.dump() }));
  await page.waitForTimeout(500);  // the console's lines of the frames so far have all come

  const text = taken.text;
  assert.match(text, /^# .*\ntinto-recording 1\nversion \S+\nscene 0\nlanguage en\nsettings \{.*\}\nprefs \{\}\nsound on\nprepare 1\nsize \d+x\d+\n/,
               "the header: version, scene, language, settings, the progress and sound switch at the start, pictures prepared a frame");
  assert.match(text, /\nsize 780x1688\n/, "the canvas turned upright is in the recording");
  assert.match(text, /\ndown [\d.]+ [\d.]+\n/, "pointer events are in it");
  assert.ok(!text.includes(work) && !text.includes(process.env.HOME || "/nonexistent"), "no paths of the machine");
  const seconds = recordedSeconds(text);
  const played = replay(text, "page");
  const expected = logged.filter((l) => Number(l.split(" ")[0]) <= seconds + 1e-9);
  assert.ok(expected.length > 0, "the page logged its session");
  assert.deepEqual(played.log, expected, "the replay logs what the page logged, line for line");
  const calls = taken.analytics.filter((a) => a.t <= seconds + 1e-9);
  assert.ok(calls.length > 0, "the page called its analytics");
  assert.deepEqual(played.analytics, calls, "the replay makes the page's analytics calls, in order");
  assert.deepEqual(played.prefs, taken.prefs, "the replay ends on the page's progress");
  assert.equal(played.prefs.shunxu, 2);
  // The dump gives its time to the microsecond.
  assert.ok(Math.abs(taken.dump.time - seconds) <= 1e-6, `the recording holds every frame the page ran (to ${seconds} s)`);
  assert.deepEqual(played.dump, taken.dump, "the replay's last frame is the page's, object for object");

  // A closed tab keeps what it recorded: the next recorded visit has it, and starts its own.
  const before = await page.evaluate(() => window.tinto.recording());
  await page.waitForTimeout(1500);
  await page.close();
  const next = await open(context, server.url + "#record", errors);
  const kept = await next.evaluate(() => ({ previous: window.tinto.previousRecording(), own: window.tinto.recording() }));
  assert.ok(kept.previous && kept.previous.startsWith(before), "the closed tab's recording is kept whole up to its last second");
  assert.ok(kept.own.startsWith("# ") && recordedSeconds(kept.own) < recordedSeconds(before), "the new visit records afresh");
  const cut = replay(kept.previous, "closed");
  assert.deepEqual(cut.prefs, taken.prefs, "the closed tab's session replays to its progress");
  await next.close();

  // A test scene of the address is recorded too: the catch game.
  const scene = await open(context, server.url + "#scene=4&record", errors);
  await waitForScene(scene, 4);
  assert.match(await scene.evaluate(() => window.tinto.recording()), /\nscene 4\n/, "#scene=4&record records the catch game");
  await scene.close();

  // Without #record nothing is recorded or shown.
  const plain = await open(context, server.url, errors);
  assert.deepEqual(await plain.evaluate(() => [window.tinto.recording(), !!document.getElementById("record")]), [null, false]);
  assert.deepEqual(errors, [], "the page logs no errors");
  await context.close();
  console.log(`record_test: ok (a session of ${seconds.toFixed(1)} s recorded in ${text.length} bytes, replayed to ` +
              `${played.log.length} log lines and the same progress)`);
} catch (e) {
  failed = true;
  console.error("record_test: FAIL:", e && e.stack || e);
} finally {
  await browser.close();
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
