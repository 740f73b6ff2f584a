// The page downloads its packs as the game needs them: every file served is named by its content's
// hash (its .gz holds the same bytes) and none goes over the wire larger than 512 KiB; the first
// visit fetches level 1's pictures behind the level select, then the gallery's (only once level 1's
// were asked for, so they do not share the link), and no other level's until the game asks for it, then that one and the level after it, whose files the game then reads byte for
// byte as the assets hold them; a second visit with the network gone plays the levels the first
// one fetched (level 1 kept by the page before the service worker ran, level 2 kept by the worker)
// and says the packs it never fetched cannot come, without the page's "No connection".
// Usage: node packs_test.mjs BUILT_PAGE_DIR
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { gunzipSync } from "node:zlib";
import { serve, launchProfile, open, waitForScene, objectAt, pageRect, Finger } from "./page.mjs";

const dir = process.argv[2];
assert.ok(dir, "usage: node packs_test.mjs BUILT_PAGE_DIR");
const assets = join(dirname(fileURLToPath(import.meta.url)), "../../../assets");
const kMost = 512 * 1024;
const sha = (bytes) => createHash("sha256").update(bytes).digest("hex");
const entry = new Set(["index.html", "sw.js", "manifest.webmanifest", "favicon.png", "icon-192.png", "icon-512.png",
                       "icon-maskable-512.png"]);

// The files as built: each hashed name is its bytes' hash, and each .gz unpacks to its file.
const names = readdirSync(dir);
for (const name of names) {
  const bytes = readFileSync(join(dir, name));
  if (name.endsWith(".gz")) {
    assert.ok(names.includes(name.slice(0, -3)), `${name} lies beside its file`);
    assert.equal(sha(gunzipSync(bytes)), sha(readFileSync(join(dir, name.slice(0, -3)))), `${name} unpacks to its file`);
    continue;
  }
  if (entry.has(name)) continue;
  const m = /\.([0-9a-f]{8})\.[a-z]+$/.exec(name);
  assert.ok(m, `${name} carries its content's hash in its name`);
  assert.equal(sha(bytes).slice(0, 8), m[1], `${name} is named by its content's hash`);
}
const part = (name) => new RegExp(`^/${name}-\\d+\\.[0-9a-f]{8}\\.pack$`);
const fetched = (log, name) => log.filter((l) => part(name).test(l.path));

const server = await serve(dir);
const profile = mkdtempSync(join(tmpdir(), "tinto-packs-"));
const errors = [];
let failed = false;
let context = null;
try {
  const phone = { viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true };
  context = await launchProfile(profile, phone);
  const page = await open(context, server.url, errors);
  await waitForScene(page, 1);
  const packs = () => page.evaluate(() => window.tinto.packs().packs);
  await page.waitForFunction(() => window.tinto.packs().packs["level-1"].progress === 1, null, { timeout: 60000 })
    .catch(() => { throw new Error("level 1 is not fetched behind the level select"); });
  await page.waitForTimeout(1000);
  for (const name of ["level-2", "level-3", "level-4", "level-5", "shadow"]) {
    assert.deepEqual(fetched(server.log, name), [], `no part of ${name} before the game asks for it`);
    assert.ok((await packs())[name].progress < 1, `${name} is not counted here`);
  }
  assert.ok(fetched(server.log, "play").length > 0 && fetched(server.log, "level-1").length > 0,
            "the colouring page's and level 1's packs came");
  await page.waitForFunction(() => window.tinto.packs().packs.gallery.progress === 1, null, { timeout: 60000 })
    .catch(() => { throw new Error("the gallery's pack does not come behind level 1's"); });
  const firstGallery = server.log.indexOf(fetched(server.log, "gallery")[0]);
  const lastOf = (name) => server.log.lastIndexOf(fetched(server.log, name).at(-1));
  assert.ok(firstGallery > lastOf("level-1") && firstGallery > lastOf("play"),
            `the gallery is asked for after level 1: ${server.log.map((l) => l.path).join(" ")}`);

  // The game asks for level 2 (as the level select does when it is chosen): it comes, with level 3
  // behind it; its progress climbs to 1 only once its files are there.
  const seen = [];
  await page.evaluate(() => window.Module.tintoPacks.want("level-2"));
  for (let tries = 0; (await packs())["level-2"].progress < 1; ++tries) {
    assert.ok(tries < 600, "level 2 came within a minute");
    seen.push((await packs())["level-2"].progress);
    await page.waitForTimeout(100);
  }
  assert.ok(seen.every((p, i) => p >= 0 && p < 1 && (i === 0 || p >= seen[i - 1])), `the progress climbs: ${seen}`);
  await page.waitForFunction(() => window.tinto.packs().packs["level-3"].progress === 1, null, { timeout: 60000 });
  assert.deepEqual([...fetched(server.log, "level-4"), ...fetched(server.log, "shadow")], [],
                   "only the level asked for and the one after it came");
  // Every file of level 2 reads as the assets hold it.
  const files = await page.evaluate(async () => {
    const out = {};
    const walk = async (path) => {
      for (const name of window.Module.FS.readdir(path).filter((n) => n !== "." && n !== "..")) {
        const bytes = window.Module.FS.readFile(path + "/" + name);
        const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
        out[path + "/" + name] = [...digest].map((b) => b.toString(16).padStart(2, "0")).join("");
      }
    };
    await walk("/assets/textures/Ui/Level_2");
    return out;
  });
  const level2 = readdirSync(join(assets, "textures/Ui/Level_2"));
  assert.deepEqual(Object.keys(files).sort(), level2.map((n) => "/assets/textures/Ui/Level_2/" + n).sort(),
                   "every file of level 2 is there");
  for (const [path, digest] of Object.entries(files))
    assert.equal(digest, sha(readFileSync(join(assets, path.slice("/assets/".length)))), `${path} holds its bytes`);

  // Nothing over 512 KiB went over the wire, and what could be compressed was.
  for (const l of server.log) assert.ok(l.bytes <= kMost, `${l.path} came as ${l.bytes} bytes`);
  assert.ok(server.log.filter((l) => /\.wasm$/.test(l.path)).every((l) => l.encoding === "gzip"), "the wasm came gzipped");

  // Kept for the visits without a network: every part fetched, in the build's cache.
  const version = await page.evaluate(() => window.tinto.offline());
  const wanted = new Set(server.log.filter((l) => /\.pack$/.test(l.path)).map((l) => l.path));
  const kept = () => page.evaluate(async (v) => (await (await caches.open("tinto-" + v)).keys()).map((r) => new URL(r.url).pathname), version);
  for (let tries = 0; ; ++tries) {
    const have = await kept(), missing = [...wanted].filter((p) => !have.includes(p));
    if (!missing.length) break;
    assert.ok(tries < 100, `the fetched parts are kept: ${missing} are not`);
    await page.waitForTimeout(100);
  }
  // ... each downloaded once: the worker took the code and "base" from what the page fetched,
  // though this server lets the browser keep nothing (no-store), and dropped what it was handed in.
  const parts = server.log.map((l) => l.path).filter((p) => /-\d+\.[0-9a-f]{8}\.(wasm|js|pack)$/.test(p));
  assert.ok(parts.some((p) => p.endsWith(".wasm")), "the code's parts are in the log");
  assert.deepEqual(parts.filter((p, i) => parts.indexOf(p) !== i), [], "no part is downloaded twice on the first visit");
  assert.equal(await page.evaluate(() => caches.has("tinto-handed")), false, "the handed-over cache is gone");
  await page.close();

  // Offline: the packs fetched before come from the cache, the others cannot come and say so; a
  // tap on level 1 opens it with its pictures.
  await context.setOffline(true);
  const online = errors.length;
  const offline = await open(context, server.url, errors);
  // The shadow mode's pack, never fetched, is asked for ahead of level 2's, which was: it cannot
  // come, and holds up none of those that can.
  await offline.evaluate(() => { window.Module.tintoPacks.want("level-2"); window.Module.tintoPacks.want("shadow"); });
  await offline.waitForFunction(() => window.Module.tintoPacks.failing("shadow"), null, { timeout: 20000 });
  await offline.waitForFunction(() => window.Module.tintoPacks.progress("level-2") === 1, null, { timeout: 20000 });
  assert.equal(await offline.evaluate(() => window.Module.tintoPacks.failing("level-2")), false, "level 2 came");
  await waitForScene(offline, 1);
  await offline.waitForFunction(() => window.Module.tintoPacks.progress("level-1") === 1, null, { timeout: 20000 });
  assert.equal(await offline.evaluate(() => window.tinto.loading().shown), false, "the game plays on meanwhile");
  const b = await pageRect(offline, (await objectAt(offline, "Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_1")).screenRect);
  await (await new Finger(offline).init()).tap((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  await waitForScene(offline, 2);
  await offline.waitForFunction(() => window.tinto.dump().objects.find((o) => o.path === "Canvas/UIPanel/Top/Top01")
    ?.components.includes("TestMask"), null, { timeout: 20000, polling: 100 });
  await context.setOffline(false);
  // Offline, the browser says each fetch of the pack that cannot come failed: nothing else.
  errors.splice(online, errors.length, ...errors.slice(online).filter((e) => !/^Failed to load resource: net::ERR_/.test(e)));
  assert.deepEqual(errors, [], "the page logs no errors");
  console.log(`packs test: passed (${server.log.length} files served, the largest ${Math.max(...server.log.map((l) => l.bytes))} bytes)`);
} catch (e) {
  failed = true;
  console.error(e.stack);
  if (errors.length) console.error("page errors:\n  " + errors.join("\n  "));
} finally {
  if (context) await context.close().catch(() => {});
  await server.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
