// Shared by the browser test and the frame-time benchmark: serves a built page from a folder on
// 127.0.0.1, opens it in Debian's chromium (the one on PATH; playwright-core downloads nothing)
// and drives it by touch through the browser's own touch input.
import { execFileSync } from "node:child_process";
import { createReadStream, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { gzipSync } from "node:zlib";
import { chromium } from "playwright-core";

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".data": "application/octet-stream", ".png": "image/png",
                ".webmanifest": "application/manifest+json" };

/// A static server of `dir` on a free port of 127.0.0.1: { url, close(), log }. A browser that
/// takes gzip gets NAME.gz, where the build wrote one, as NAME with Content-Encoding: gzip. With
/// `gzip`, it compresses every other file too, at the lowest level, as many web servers do
/// (Content-Length then counts the compressed bytes). `log` lists each answer: { path, bytes,
/// encoding }, bytes as sent.
export async function serve(dir, { gzip = false } = {}) {
  const compressed = new Map();
  const log = [];
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    const file = join(dir, path.endsWith("/") ? path + "index.html" : path);
    let size;
    try { size = statSync(file).size; } catch { res.writeHead(404).end(); return; }
    const type = types[extname(file)] || "application/octet-stream";
    if (/\bgzip\b/.test(req.headers["accept-encoding"] || "")) {
      let body = null;
      try { body = readFileSync(file + ".gz"); } catch { /* none made */ }
      if (!body && gzip) {
        if (!compressed.has(file)) compressed.set(file, gzipSync(readFileSync(file), { level: 1 }));
        body = compressed.get(file);
      }
      if (body) {
        res.writeHead(200, { "Content-Type": type, "Content-Length": body.length, "Content-Encoding": "gzip",
                             "Vary": "Accept-Encoding", "Cache-Control": "no-store" });
        res.end(body);
        log.push({ path, bytes: body.length, encoding: "gzip" });
        return;
      }
    }
    res.writeHead(200, { "Content-Type": type, "Content-Length": size, "Cache-Control": "no-store" });
    createReadStream(file).pipe(res);
    log.push({ path, bytes: size, encoding: "identity" });
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return { url: `http://127.0.0.1:${server.address().port}/`, log,
           close: () => new Promise((ok) => server.close(ok)) };
}

const chromiumOptions = () => ({
  executablePath: execFileSync("bash", ["-c", "command -v chromium"], { encoding: "utf8" }).trim(),
  // As root the browser's sandbox cannot start; the page is our own. WebGL 2 runs on SwiftShader,
  // the CPU's GPU, which newer builds offer only when asked.
  headless: true, args: ["--no-sandbox", "--disable-gpu", "--enable-unsafe-swiftshader"] });

/// Debian's chromium, headless.
export async function launch() {
  return chromium.launch(chromiumOptions());
}

/// Debian's chromium, headless, on a profile kept in `dir` (not an incognito one, as launch()'s
/// contexts are: only there does Chromium offer to install a page): a browser context.
export async function launchProfile(dir, options = {}) {
  return chromium.launchPersistentContext(dir, { ...chromiumOptions(), ...options });
}

/// Opens `url` and waits until the game runs; the page's console errors are collected in `errors`.
export async function open(context, url, errors = []) {
  const page = await context.newPage();
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(url);
  await page.waitForFunction(() => window.tinto && window.tinto.ready(), null, { timeout: 120000 });
  return page;
}

/// Asks for a pack as the game does when a level is chosen, and waits until it is here (until the
/// level select waits for a level's pack itself, a test's tap does).
export async function packHere(page, name) {
  await page.evaluate((n) => window.Module.tintoPacks.want(n), name);
  await page.waitForFunction((n) => window.Module.tintoPacks.progress(n) === 1, name, { timeout: 120000, polling: 50 });
}

/// The scene's dump.
export const dump = (page) => page.evaluate(() => window.tinto.dump());

/// Waits until the scene with build index `index` is showing.
export async function waitForScene(page, index, timeout = 60000) {
  await page.waitForFunction((i) => window.tinto.dump().scene.index === i, index, { timeout, polling: 100 })
    .catch(async () => {
      throw new Error(`scene ${index} did not show within ${timeout / 1000} s (scene ${(await dump(page)).scene.index} did)`);
    });
}

/// The dumped object at `path`, or undefined.
export async function objectAt(page, path) {
  return (await dump(page)).objects.find((o) => o.path === path);
}

/// A canvas rectangle [x0, y0, x1, y1] (origin bottom-left) as page points.
export async function pageRect(page, r) {
  return page.evaluate(([x0, y0, x1, y1]) => {
    const a = window.tinto.toPage(x0, y0), b = window.tinto.toPage(x1, y1);
    return { left: Math.min(a[0], b[0]), right: Math.max(a[0], b[0]), top: Math.min(a[1], b[1]),
             bottom: Math.max(a[1], b[1]) };
  }, r);
}

/// A finger (or two) on the touch screen, in page coordinates.
export class Finger {
  constructor(page) { this.page = page; }
  async init() { this.cdp = await this.page.context().newCDPSession(this.page); return this; }
  async touch(type, x, y) {
    await this.touches(type, type === "touchEnd" ? [] : [[x, y, 1]]);
  }
  /// Every finger on the screen now, [x, y, id] each: fingers missing from the list since the
  /// last call lift.
  async touches(type, points) {
    await this.cdp.send("Input.dispatchTouchEvent", {
      type, touchPoints: points.map(([x, y, id]) => ({ x, y, id, radiusX: 8, radiusY: 8 })) });
  }
  async tap(x, y) {
    await this.touch("touchStart", x, y);
    await this.page.waitForTimeout(60);
    await this.touch("touchEnd", x, y);
  }
  /// A stroke through `points`. The browser answers each touch after its next frame, so the moves
  /// go out `batch` at a time, as a quick finger's do, several to a frame.
  async stroke(points, batch = 8) {
    const [first, ...rest] = points;
    await this.touch("touchStart", first[0], first[1]);
    for (let i = 0; i < rest.length; i += batch)
      await Promise.all(rest.slice(i, i + batch).map(([x, y]) => this.touch("touchMove", x, y)));
    const last = points[points.length - 1];
    await this.touch("touchEnd", last[0], last[1]);
  }
}

/// A zigzag over a page rectangle, `rows` rows from bottom to top, `step` points apart along a row.
export function zigzag(rect, rows, step) {
  const points = [];
  for (let i = 0; i < rows; ++i) {
    const y = rect.bottom - (i + 0.5) * (rect.bottom - rect.top) / rows;
    const xs = [];
    for (let x = rect.left; x <= rect.right; x += step) xs.push(x);
    if (i % 2) xs.reverse();
    for (const x of xs) points.push([x, y]);
  }
  return points;
}
