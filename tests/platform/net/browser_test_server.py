#!/usr/bin/env python3
"""A loopback HTTP server for the browser backend's tests: echoes, delays, error statuses,
ranges, slow and cut-short bodies; with a folder as its argument, also that folder's files under
/site/, cross-origin isolated so that a page there may share memory with its workers. Prints
its port on the first line, then serves until killed."""
import http.server
import mimetypes
import os
import sys
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def handle(self):
        # A client that gives up (an abort, a time-out) is no server error.
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def reply(self, status, body, headers=(), length=None):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlparse(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        length = int(self.headers.get("Content-Length") or 0)
        sent = self.rfile.read(length) if length else b""
        if url.path == "/echo":
            text = "%s %s|%s|%s" % (self.command, url.query, self.headers.get("Content-Type", ""),
                                    self.headers.get("X-Museum", ""))
            self.reply(200, text.encode() + b"|" + sent)
        elif url.path == "/status":
            code = int(query.get("code", "500"))
            self.reply(code, b"status page")
        elif url.path == "/delay":
            time.sleep(int(query.get("ms", "1000")) / 1000.0)
            self.reply(200, b"late")
        elif url.path == "/bytes":
            body = bytes(i % 251 for i in range(int(query.get("n", "100"))))
            wanted = self.headers.get("Range")
            if wanted and wanted.startswith("bytes="):
                first, last = wanted[6:].split("-")
                part = body[int(first):int(last) + 1]
                self.reply(206, part, [("Content-Range", "bytes %s-%s/%d" % (first, last, len(body)))])
            else:
                self.reply(200, body)
        elif url.path == "/slow":
            # Whole chunks with pauses between them, so a reader sees the body grow.
            chunks, size = int(query.get("chunks", "5")), int(query.get("size", "20000"))
            self.send_response(200)
            self.send_header("Content-Length", str(chunks * size))
            self.end_headers()
            for _ in range(chunks):
                self.wfile.write(b"x" * size)
                self.wfile.flush()
                time.sleep(0.15)
        elif url.path == "/short":
            # Declares more than it sends, then closes the connection.
            self.reply(200, b"only this", length=1000)
            self.close_connection = True
        elif url.path.startswith("/site/") and SITE:
            name = os.path.normpath(url.path[len("/site/"):])
            path = os.path.join(SITE, name)
            if name.startswith("..") or not os.path.isfile(path):
                self.reply(404, b"no such file")
                return
            with open(path, "rb") as f:
                body = f.read()
            kind = mimetypes.guess_type(path)[0] or "application/octet-stream"
            self.reply(200, body, [("Content-Type", kind),
                                   ("Cross-Origin-Opener-Policy", "same-origin"),
                                   ("Cross-Origin-Embedder-Policy", "require-corp")])
        else:
            self.reply(404, b"no such page")

    do_GET = do_HEAD = do_PUT = do_POST = handle_any


SITE = sys.argv[1] if len(sys.argv) > 1 else None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
