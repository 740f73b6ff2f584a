#!/usr/bin/env python3
"""Serves the built web page on 127.0.0.1 (./tinto web): a browser that takes gzip gets NAME.gz,
where the build wrote one, as NAME with Content-Encoding: gzip. The files named by their content's
hash never change, so the browser may keep them for good; the rest it asks again each time.

  serve.py PORT DIR
"""
import functools
import http.server
import os
import re
import sys

HASHED = re.compile(r"\.[0-9a-f]{8}\.[a-z]+$")


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript", ".webmanifest": "application/manifest+json"}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?")[0].endswith("/"):
                return super().send_head()  # the redirect to the folder's address
            path = os.path.join(path, "index.html")
        zipped = path + ".gz"
        if "gzip" not in self.headers.get("Accept-Encoding", "") or not os.path.isfile(zipped):
            return super().send_head()
        f = open(zipped, "rb")
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        return f

    def end_headers(self):
        name = self.path.split("?")[0]
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Cache-Control", "public, max-age=31536000, immutable" if HASHED.search(name) else "no-cache")
        super().end_headers()


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    handler = functools.partial(Handler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        server.serve_forever()


if __name__ == "__main__":
    main()
