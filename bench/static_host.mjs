// A static web host for the benchmarks, serving a built page as a real one would: a browser that
// takes gzip gets FILE.gz where the build put one beside FILE, else FILE gzipped once and kept;
// validators (ETag, Last-Modified) answered with 304; Cache-Control as static hosts set it (the
// page's entry points revalidated each time, names carrying a content hash kept for a year, the
// rest for ten minutes). With `link`, every response shares one link of that many bits a second
// and waits `latency` ms before its first byte, service worker fetches included (DevTools network
// throttling holds back only the page's own). Each response is logged: its path, its encoding,
// the bytes sent on the wire and when.
import { readFileSync, readdirSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, relative } from "node:path";
import { gzipSync } from "node:zlib";

const types = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".wasm": "application/wasm",
                ".data": "application/octet-stream", ".png": "image/png", ".webp": "image/webp",
                ".json": "application/json", ".webmanifest": "application/manifest+json" };
// Files whose contents are as good as binary already: a host does not gzip them.
const compressedTypes = new Set([".png", ".webp", ".jpg", ".gz", ".br", ".ogg", ".woff2"]);

/// The name says the file's contents (a hex hash of 8 or more digits between dots or after a dash).
export const hashedName = (name) => /[.-][0-9a-f]{8,}\.[a-z0-9]+$/i.test(name);

/// Cache-Control as a static host gives it for `path`.
export function cacheControl(path) {
  const name = path.split("/").pop();
  if (name === "" || name === "index.html" || name === "sw.js" || extname(name) === ".webmanifest") return "no-cache";
  if (hashedName(name)) return "public, max-age=31536000, immutable";
  return "public, max-age=600";
}

/// The page's files from its directory listing (FILE.gz beside FILE counted as FILE's wire form):
/// [{ path, size, wire }] with wire the bytes a browser taking gzip gets.
export function pageFiles(dir) {
  const out = [];
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const full = join(folder, entry.name);
      if (entry.isDirectory()) { walk(full); continue; }
      if (entry.name.endsWith(".gz")) {
        try { if (statSync(full.slice(0, -3)).isFile()) continue; } catch { /* a .gz of its own */ }
      }
      const size = statSync(full).size;
      out.push({ path: "/" + relative(dir, full).split("\\").join("/"), size, wire: wireSize(full, size) });
    }
  };
  walk(dir);
  return out.sort((a, b) => b.wire - a.wire);
}

function wireSize(file, size) {
  try { return statSync(file + ".gz").size; } catch { /* none beside it */ }
  return compressedTypes.has(extname(file)) ? size : gzipSync(readFileSync(file), { level: 6 }).length;
}

/// Serves `dir` on a free port of 127.0.0.1: { url, log, sent(untilMs), close() }.
export async function serveStatic(dir, { link = 0, latency = 0 } = {}) {
  const zipped = new Map();
  const log = [];
  const sends = [];  // [time, bytes] of every chunk written
  let linkFree = 0;
  // When the shared link can carry `n` more bytes.
  const slot = (n) => {
    const now = performance.now();
    const start = Math.max(now, linkFree);
    linkFree = start + (n * 8 * 1000) / link;
    return linkFree - now;
  };
  const wait = (ms) => new Promise((ok) => setTimeout(ok, ms));

  async function send(res, entry, body) {
    if (latency) await wait(latency);
    const chunk = 16384;
    for (let at = 0; at < body.length; at += chunk) {
      const part = body.subarray(at, Math.min(body.length, at + chunk));
      if (link) await wait(slot(part.length));
      if (res.destroyed) { entry.aborted = true; return; }
      const more = res.write(part);
      entry.bytes += part.length;
      sends.push([Date.now(), part.length]);
      if (!more) await new Promise((ok) => res.once("drain", ok));
    }
    res.end();
    entry.end = Date.now();
  }

  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://x");
    const path = normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, "");
    const file = join(dir, path.endsWith("/") ? path + "index.html" : path);
    let stat;
    try { stat = statSync(file); if (!stat.isFile()) throw new Error(); } catch { res.writeHead(404).end(); return; }
    const entry = { path: url.pathname, start: Date.now(), end: 0, status: 200, encoding: "identity", bytes: 0 };
    log.push(entry);
    const tag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
    const headers = { "Content-Type": types[extname(file)] || "application/octet-stream", "ETag": tag,
                      "Last-Modified": stat.mtime.toUTCString(), "Cache-Control": cacheControl(url.pathname),
                      "Vary": "Accept-Encoding" };
    const since = req.headers["if-modified-since"];
    if (req.headers["if-none-match"] === tag || (!req.headers["if-none-match"] && since && Date.parse(since) >= Math.floor(stat.mtimeMs / 1000) * 1000)) {
      entry.status = 304;
      res.writeHead(304, headers).end();
      entry.end = Date.now();
      return;
    }
    let body;
    if (/\bgzip\b/.test(req.headers["accept-encoding"] || "") && !compressedTypes.has(extname(file))) {
      if (!zipped.has(file)) {
        let z;
        try { z = readFileSync(file + ".gz"); } catch { z = gzipSync(readFileSync(file), { level: 6 }); }
        zipped.set(file, z);
      }
      body = zipped.get(file);
      headers["Content-Encoding"] = entry.encoding = "gzip";
    } else {
      body = readFileSync(file);
    }
    headers["Content-Length"] = body.length;
    res.writeHead(200, headers);
    if (req.method === "HEAD") { res.end(); entry.end = Date.now(); return; }
    send(res, entry, body).catch(() => { entry.aborted = true; });
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    log,
    /// The bytes sent on the wire up to the time `until` (Date.now() ms).
    sent: (until = Infinity) => sends.reduce((sum, [t, n]) => (t <= until ? sum + n : sum), 0),
    close: () => new Promise((ok) => { server.closeAllConnections?.(); server.close(ok); }),
  };
}
