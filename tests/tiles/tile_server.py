"""A small tile server for the tests, on 127.0.0.1 only.

usage: tile_server.py ROOT [MAX_REQUESTS] [MAX_SECONDS]
Serves ROOT/z/x/y.png as /tiles/z/x/y.png, and as /wms?...&BBOX=... for the Web Mercator tile the box
covers. Prints its port on the first line of standard output. It stops by itself after MAX_REQUESTS
requests (default 5000) or MAX_SECONDS seconds (default 300), or when its standard input closes.

Control (not counted as tile requests):
  /control?fault=KIND&count=N&seconds=S  answers the next N tile requests (all when N is 0) with KIND:
      none, 404, 204, 429 (with Retry-After: S), 500, slow (waits S seconds first), garbage, short
      (a PNG cut in half)
  /log                                   the tile requests so far, one a line: path, then User-Agent
"""
import math
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HALF_WORLD = 20037508.342789244


class State:
    def __init__(self, root, max_requests):
        self.root = root
        self.max_requests = max_requests
        self.lock = threading.Lock()
        self.requests = 0
        self.log = []
        self.fault = "none"
        self.fault_count = 0
        self.seconds = 1.0

    def take_fault(self):
        with self.lock:
            fault = self.fault
            if fault != "none" and self.fault_count > 0:
                self.fault_count -= 1
                if self.fault_count == 0:
                    self.fault = "none"
            return fault


def wms_tile(query):
    box = [float(v) for v in query["BBOX"][0].split(",")]
    span = box[2] - box[0]
    z = round(math.log2(2 * HALF_WORLD / span))
    x = round((box[0] + HALF_WORLD) / span)
    y = round((HALF_WORLD - box[3]) / span)
    return z, x, y


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Type", "image/png" if status == 200 else "text/plain")
        self.end_headers()
        if body:
            self.wfile.write(body)

    def do_GET(self):
        state = self.server.state
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/control":
            with state.lock:
                state.fault = query.get("fault", ["none"])[0]
                state.fault_count = int(query.get("count", ["0"])[0])
                state.seconds = float(query.get("seconds", ["1"])[0])
            return self.answer(200, b"ok")
        if url.path == "/log":
            with state.lock:
                text = "".join(f"{path}\t{agent}\n" for path, agent in state.log)
            return self.answer(200, text.encode())
        with state.lock:
            state.requests += 1
            state.log.append((self.path, self.headers.get("User-Agent", "")))
            over = state.requests > state.max_requests
        if over:
            self.answer(503, b"request budget spent")
            threading.Thread(target=self.server.shutdown).start()
            return
        try:
            if url.path == "/wms":
                z, x, y = wms_tile({k.upper(): v for k, v in query.items()})
            else:
                parts = url.path.split("/")
                z, x, y = int(parts[2]), int(parts[3]), int(parts[4].split(".")[0])
        except (ValueError, IndexError, KeyError):
            return self.answer(400, b"bad tile address")
        fault = state.take_fault()
        if fault == "404":
            return self.answer(404, b"no such tile")
        if fault == "204":
            return self.answer(204)
        if fault == "429":
            return self.answer(429, b"slow down", [("Retry-After", str(int(state.seconds)))])
        if fault == "500":
            return self.answer(500, b"broken")
        if fault == "slow":
            time.sleep(state.seconds)
        if fault == "garbage":
            return self.answer(200, b"this is not a picture at all" * 10)
        path = os.path.join(state.root, str(z), str(x), f"{y}.png")
        if not os.path.isfile(path):
            return self.answer(404, b"no such tile")
        with open(path, "rb") as f:
            body = f.read()
        if fault == "short":
            body = body[: len(body) // 2]
        try:
            self.answer(200, body)
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    root = sys.argv[1]
    max_requests = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    max_seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 300
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.state = State(root, max_requests)
    print(server.server_address[1], flush=True)
    threading.Timer(max_seconds, server.shutdown).start()
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()
    os._exit(0)


if __name__ == "__main__":
    main()
