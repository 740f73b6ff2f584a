// The page as an installed game: Chromium finds it installable (its manifest, icons and service
// worker); once it has run, a second visit with the network gone plays level 1; a new build is
// fetched and replaces the old one's cache; and a first visit whose downloads fail says so in
// words, tries again by itself and starts once the network is back; and from a server that
// compresses its files the game downloads whole.
// Usage: node offline_test.mjs BUILT_PAGE_DIR
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { serve, launch, launchProfile, open, waitForScene, objectAt, pageRect, Finger, packHere } from "./page.mjs";

const dir = process.argv[2];
assert.ok(dir, "usage: node offline_test.mjs BUILT_PAGE_DIR");
// A copy of the page, so that a new build can be made of it here.
const copy = mkdtempSync(join(tmpdir(), "tinto-offline-"));
cpSync(dir, copy, { recursive: true });
// The browser's profile for the installed page, away from the served files.
const profile = mkdtempSync(join(tmpdir(), "tinto-profile-"));
const server = await serve(copy);
const browser = await launch();
const errors = [];
let failed = false;
let context = null;
const ready = (page) => page.waitForFunction(() => window.tinto && window.tinto.ready(), null, { timeout: 60000 });
const cached = (page) => page.evaluate(async () => {
  const names = await caches.keys();
  const files = {};
  for (const name of names) files[name] = (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname);
  return files;
});
try {
  const phone = { viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true };
  context = await launchProfile(profile, phone);
  const page = await open(context, server.url, errors);
  const cdp = await context.newCDPSession(page);
  const manifest = await cdp.send("Page.getAppManifest");
  assert.deepEqual(manifest.errors, [], "the manifest parses");
  const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
  assert.deepEqual(installabilityErrors, [], "Chromium finds the page installable");
  const icon = await page.evaluate(async () => {
    const href = document.querySelector("link[rel=icon]").href;
    const r = await fetch(href);
    return { href, type: r.headers.get("Content-Type"), size: (await r.arrayBuffer()).byteLength };
  });
  assert.ok(icon.href.endsWith("/favicon.png") && icon.type === "image/png" && icon.size > 200,
            `the tab shows the game's icon: ${JSON.stringify(icon)}`);

  // The first visit leaves the page and the packs it fetched (level 1's, behind the level select)
  // in a cache named after the build.
  await packHere(page, "level-1");
  const version = await page.evaluate(() => window.tinto.offline());
  const level1 = readdirSync(copy).filter((n) => /^level-1-\d+\.\w{8}\.pack$/.test(n)).map((n) => "/" + n);
  for (let tries = 0; ; ++tries) {
    const kept = Object.values(await cached(page))[0] || [];
    if (level1.every((n) => kept.includes(n))) break;
    assert.ok(tries < 100, "level 1's pack is kept for offline play");
    await page.waitForTimeout(100);
  }
  assert.match(String(version), /^[0-9a-f]{16}$/, "the service worker runs with the build's version");
  const files = await cached(page);
  assert.deepEqual(Object.keys(files), ["tinto-" + version], "one cache, the build's");
  for (const name of ["/", "/index.html", /^\/page\.\w{8}\.js$/, /^\/tinto-0\.\w{8}\.js$/, /^\/tinto-0\.\w{8}\.wasm$/,
                      /^\/base-0\.\w{8}\.pack$/, "/manifest.webmanifest", "/icon-192.png", "/icon-512.png"])
    assert.ok(files["tinto-" + version].some((f) => typeof name === "string" ? f === name : name.test(f)),
              `${name} is kept for offline play`);
  await page.close();

  // A second visit with no network loads, and a tap on level 1 starts it.
  await context.setOffline(true);
  const start = Date.now();
  const offline = await open(context, server.url, errors);
  const loadTime = Date.now() - start;
  await waitForScene(offline, 1);
  await packHere(offline, "level-1");
  await offline.waitForTimeout(500);
  const b = await pageRect(offline, (await objectAt(offline, "Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_1")).screenRect);
  await (await new Finger(offline).init()).tap((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  await waitForScene(offline, 2);
  assert.deepEqual(await offline.evaluate(() => window.tinto.loading().failures), 0, "nothing failed to download");
  await offline.close();
  await context.setOffline(false);

  // A new build: its worker fetches the new files, and the next visit plays them from the new
  // build's cache alone.
  // Its page script is new (a new name, as the build gives a file whose bytes changed), and the
  // entry points name it.
  const next = "0123456789abcdef";
  const oldPage = readdirSync(copy).find((f) => /^page\.[0-9a-f]{8}\.js$/.test(f));
  const newPage = "page.fedcba98.js";
  writeFileSync(join(copy, newPage), readFileSync(join(copy, oldPage), "utf8") + "\nwindow.tintoNextBuild = true;\n");
  for (const f of ["sw.js", "index.html"]) {
    writeFileSync(join(copy, f), readFileSync(join(copy, f), "utf8").replaceAll(oldPage, newPage).replace(`"${version}"`, `"${next}"`));
    rmSync(join(copy, f + ".gz"), { force: true });
  }
  const newFiles = JSON.parse(/const files = (\[[^\]]*\]);/.exec(readFileSync(join(copy, "sw.js"), "utf8"))[1]).length;
  const updated = await open(context, server.url, errors);
  const installed = () => updated.evaluate(async (v) => {
    const registration = await navigator.serviceWorker.getRegistration();
    const worker = registration && (registration.waiting || registration.active);
    const names = await caches.keys();
    return { state: worker && worker.state, caches: names,
             kept: names.includes("tinto-" + v) ? (await (await caches.open("tinto-" + v)).keys()).length : 0 };
  }, next);
  for (let tries = 0; ; ++tries) {
    const now = await installed();
    if (now.kept >= newFiles && (now.state === "installed" || now.state === "activated")) break;
    assert.ok(tries < 150, `the new build's worker did not fetch its files: ${JSON.stringify(now)}`);
    await updated.waitForTimeout(200);
  }
  assert.equal(await updated.evaluate(() => window.tintoNextBuild), undefined, "the old build plays meanwhile");
  await updated.close();
  // With the old build's page gone the new worker takes over: the next visit is its.
  const newState = async () => {
    for (const worker of context.serviceWorkers()) {
      const state = await worker.evaluate(() => typeof version !== "undefined" && [version, self.serviceWorker ? self.serviceWorker.state : ""]).catch(() => null);
      if (state && state[0] === next) return state[1];
    }
    return "not running";
  };
  for (let tries = 0; (await newState()) !== "activated"; ++tries) {
    assert.ok(tries < 600, `the new build's worker does not take over: ${await newState()}`);
    await new Promise((ok) => setTimeout(ok, 100));
  }
  await context.setOffline(true);
  const renewed = await open(context, server.url, errors);
  assert.equal(await renewed.evaluate(() => window.tintoNextBuild), true, "the next visit plays the new build offline");
  for (let tries = 0; Object.keys(await cached(renewed)).join() !== "tinto-" + next; ++tries) {
    assert.ok(tries < 50, `the old build's cache is not dropped: ${JSON.stringify(Object.keys(await cached(renewed)))}`);
    await renewed.waitForTimeout(100);
  }
  await context.close();

  // A first visit whose downloads fail: the page says why, tries again by itself, and starts once
  // they come.
  const fresh = await browser.newContext(phone);
  let blocked = true;
  await fresh.route(/\/(tinto|tinto-\d+|base-\d+)\.\w{8}\.(wasm|js|pack)$/, (route) => blocked ? route.abort("internetdisconnected") : route.continue());
  const first = await fresh.newPage();
  await first.goto(server.url, { waitUntil: "domcontentloaded" });
  const waiting = () => first.evaluate(() => window.tinto.loading());
  await first.waitForFunction(() => window.tinto.loading().failures >= 2, null, { timeout: 15000 }).catch(async () => {
    throw new Error(`the page did not try again by itself: ${JSON.stringify(await waiting())}`);
  });
  const said = await waiting();
  assert.ok(said.shown && /No connection/.test(said.status) && !/Loading/.test(said.status),
            `the page says the download failed: ${JSON.stringify(said)}`);
  assert.equal(await first.isVisible("#status"), true, "the words are on the screen");
  blocked = false;
  await ready(first);
  await waitForScene(first, 1);
  assert.equal(await first.isVisible("#loading"), false, "the message goes once the game runs");
  await fresh.close();

  // A server that compresses the files (their Content-Length then counts fewer bytes than come):
  // the game downloads whole and starts.
  const zipped = await serve(copy, { gzip: true });
  try {
    const plain = await browser.newContext(phone);
    const z = await plain.newPage();
    z.on("pageerror", (e) => errors.push(String(e)));
    await z.goto(zipped.url, { waitUntil: "domcontentloaded" });
    await z.waitForFunction(() => window.tinto.ready(), null, { timeout: 30000 }).catch(async () => {
      throw new Error(`the compressed page did not start: ${JSON.stringify(await z.evaluate(() => window.tinto.loading()))}`);
    });
    await waitForScene(z, 1);
    assert.equal(await z.evaluate(() => window.tinto.loading().failures), 0, "the compressed files came at the first try");
    await plain.close();
  } finally {
    await zipped.close();
  }
  assert.deepEqual(errors, [], "the page logs no errors");
  console.log(`offline test: passed (second visit offline ready in ${loadTime} ms)`);
} catch (e) {
  failed = true;
  console.error(e.stack);
  if (errors.length) console.error("page errors:\n  " + errors.join("\n  "));
} finally {
  if (context) await context.close().catch(() => {});
  await browser.close();
  await server.close();
  rmSync(copy, { recursive: true, force: true });
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
