#!/usr/bin/env python3
"""Serves the web site folder on this machine only (127.0.0.1), as a web host would: the compressed
copy where the browser takes it, the right types, and no caching of the page and its worker.

usage: serve.py [SITE_DIR] [PORT]   (default build-web/site, 8080; PORT 0 picks a free one)
"""
import http.server
import os
import sys

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".wasm": "application/wasm",
         ".data": "application/octet-stream", ".webmanifest": "application/manifest+json", ".png": "image/png",
         ".svg": "image/svg+xml", ".json": "application/json"}


class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?", 1)[0].endswith("/"):
                return super().send_head()
            path = os.path.join(path, "index.html")
        ext = os.path.splitext(path)[1]
        if ext not in TYPES or not os.path.isfile(path):
            return super().send_head()
        accepted = self.headers.get("Accept-Encoding", "")
        encoding, served = None, path
        for enc, suffix in (("br", ".br"), ("gzip", ".gz")):
            if enc in accepted and os.path.isfile(path + suffix):
                encoding, served = enc, path + suffix
                break
        f = open(served, "rb")
        self.send_response(200)
        self.send_header("Content-Type", TYPES[ext])
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        # The page and the worker are checked on every visit; a new version is found at once.
        self.send_header("Cache-Control", "no-cache" if ext == ".html" or path.endswith("sw.js") else "max-age=3600")
        self.end_headers()
        return f

    def log_message(self, fmt, *args):
        if os.environ.get("VX_SERVE_QUIET") != "1":
            super().log_message(fmt, *args)


def main():
    site = sys.argv[1] if len(sys.argv) > 1 else "build-web/site"
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8080
    if not os.path.isfile(os.path.join(site, "index.html")):
        print("serve: no site in %s (make web builds it)" % site, file=sys.stderr)
        return 1
    os.chdir(site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    print("serving %s on http://127.0.0.1:%d/" % (os.getcwd(), server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
