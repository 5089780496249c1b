"""A small tile server for the tests, on 127.0.0.1 only.

usage: tile_server.py ROOT [MAX_REQUESTS] [MAX_SECONDS]
Serves ROOT/z/x/y.png as /tiles/z/x/y.png, as /tms/z/x/Y.png with rows counted from the south, and as /wms?...&BBOX=... for the Web Mercator tile the box
covers. As a WMTS service it answers /wmts/capabilities.xml (made by wmts_capabilities below, for the levels
ROOT holds; with ?delay=S, S seconds late), RESTful tiles /wmts/STYLE/SET/MATRIX/ROW/COL.png and KVP tiles
/wmts?REQUEST=GetTile&TILEMATRIX=..&TILEROW=..&TILECOL=.., the level being the last number of the matrix's
identifier; /wmts/broken.xml answers XML cut short, any other /wmts/ path 404. Prints its port on the first
line of standard output. It stops by itself after MAX_REQUESTS requests (default 5000) or MAX_SECONDS
seconds (default 300), or when its standard input closes.

Control (not counted as tile requests):
  /control?fault=KIND&count=N&seconds=S  answers the next N tile requests (all when N is 0) with KIND:
      none, 404, 204, 429 (with Retry-After: S), 500, slow (waits S seconds first), garbage, short
      (a PNG cut in half); hostile answers: redirect-host (to the same tile by the name localhost, under
      /elsewhere/), redirect-file (to file:///etc/hosts), redirect-loop (to itself), redirect-same (to the
      same tile with ?again, which is served), gzip-bomb (a 256 MiB gzip stream of zeros, marked as such),
      endless (200 with a body of 100 MiB), huge-png (a PNG header of 30000 x 30000 pixels, in 1 KB)
  /log                                   the tile requests so far, one a line: path, then User-Agent
"""
import math
import os
import struct
import zlib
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


LEVEL_ZERO_SCALE = 559082264.0287178


def tile_matrix_set(identifier, crs, levels, name_of, size=256, corner=(-HALF_WORLD, HALF_WORLD), scale0=None):
    matrices = "".join(
        f"<TileMatrix><ows:Identifier>{name_of(z)}</ows:Identifier>"
        f"<ScaleDenominator>{(scale0 or LEVEL_ZERO_SCALE) / 2 ** z!r}</ScaleDenominator>"
        f"<TopLeftCorner>{corner[0]!r} {corner[1]!r}</TopLeftCorner>"
        f"<TileWidth>{size}</TileWidth><TileHeight>{size}</TileHeight>"
        f"<MatrixWidth>{2 ** z}</MatrixWidth><MatrixHeight>{2 ** z}</MatrixHeight></TileMatrix>"
        for z in levels)
    return (f"<TileMatrixSet><ows:Identifier>{identifier}</ows:Identifier>"
            f"<ows:SupportedCRS>{crs}</ows:SupportedCRS>{matrices}</TileMatrixSet>")


def wmts_capabilities(base, root):
    """Layers: rest (a RESTful template), kvp (GetTile only), local (a file:// template), dims (a Time
    dimension, its template's fields in lower case). Matrix sets:
    GoogleMapsCompatible (levels 0-18 named 00-18, the layers limited to the levels ROOT holds), EPSG:3857
    (levels 5-18 named EPSG:3857:5..., listed deepest first), WGS84 (not Web Mercator), WebMercator512
    (512-pixel tiles)."""
    held = sorted(int(name) for name in (os.listdir(root) if os.path.isdir(root) else []) if name.isdigit())
    limits = "".join(f"<TileMatrixLimits><TileMatrix>{z:02d}</TileMatrix></TileMatrixLimits>" for z in held)
    limits = f"<TileMatrixSetLimits>{limits}</TileMatrixSetLimits>" if limits else ""
    links = (f"<TileMatrixSetLink><TileMatrixSet>GoogleMapsCompatible</TileMatrixSet>{limits}</TileMatrixSetLink>"
             + "".join(f"<TileMatrixSetLink><TileMatrixSet>{name}</TileMatrixSet></TileMatrixSetLink>"
                       for name in ("EPSG:3857", "WGS84", "WebMercator512")))

    def layer(identifier, resource="", more=""):
        return (f"<Layer><ows:Title>Test {identifier}</ows:Title><ows:Identifier>{identifier}</ows:Identifier>"
                f"<Style isDefault=\"true\"><ows:Identifier>default</ows:Identifier></Style>"
                f"<Format>image/png</Format>{more}{links}{resource}</Layer>")

    def resource(template):
        return f"<ResourceURL format=\"image/png\" resourceType=\"tile\" template=\"{template}\"/>"

    return (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        # Namespaces as a service declares them, named here by URNs of the tests' own: the reader goes by the
        # prefixes, and no outside address appears in the tests.
        "<Capabilities xmlns=\"urn:bmputil-test:wmts\" xmlns:ows=\"urn:bmputil-test:ows\" "
        "xmlns:xlink=\"urn:bmputil-test:xlink\" version=\"1.0.0\">"
        "<ows:OperationsMetadata><ows:Operation name=\"GetTile\"><ows:DCP><ows:HTTP>"
        f"<ows:Get xlink:href=\"{base}/wmts?\"><ows:Constraint name=\"GetEncoding\"><ows:AllowedValues>"
        "<ows:Value>KVP</ows:Value></ows:AllowedValues></ows:Constraint></ows:Get>"
        "</ows:HTTP></ows:DCP></ows:Operation></ows:OperationsMetadata><Contents>"
        + layer("rest", resource(f"{base}/wmts/{{Style}}/{{TileMatrixSet}}/{{TileMatrix}}/{{TileRow}}/{{TileCol}}.png"))
        + layer("kvp")
        + layer("local", resource("file:///tmp/{TileMatrix}/{TileRow}/{TileCol}.png"))
        + layer("dims", resource(f"{base}/wmts/{{Time}}/{{tilematrixset}}/{{tilematrix}}/{{tilerow}}/{{tilecol}}.png"),
                "<Dimension><ows:Identifier>Time</ows:Identifier><Default>2020</Default>"
                "<Value>2019</Value><Value>2020</Value></Dimension>")
        + tile_matrix_set("GoogleMapsCompatible", "urn:ogc:def:crs:EPSG::3857", range(19), lambda z: f"{z:02d}")
        + tile_matrix_set("EPSG:3857", "EPSG:3857", range(18, 4, -1), lambda z: f"EPSG:3857:{z}")
        + tile_matrix_set("WGS84", "urn:ogc:def:crs:OGC:1.3:CRS84", range(3), str, corner=(-180.0, 90.0),
                          scale0=279541132.0143589)
        + tile_matrix_set("WebMercator512", "EPSG:3857", range(19), str, size=512, scale0=LEVEL_ZERO_SCALE / 2)
        + "</Contents></Capabilities>\n")


def wmts_tile(url, query):
    if url.path == "/wmts":
        matrix, row, col = query["TILEMATRIX"][0], query["TILEROW"][0], query["TILECOL"][0]
    else:
        parts = urllib.parse.unquote(url.path).split("/")
        matrix, row, col = parts[4], parts[5], parts[6].split(".")[0]
    return int(matrix.split(":")[-1]), int(col), int(row)


def wms_tile(query):
    box = [float(v) for v in query["BBOX"][0].split(",")]
    span = box[2] - box[0]
    z = round(math.log2(2 * HALF_WORLD / span))
    x = round((box[0] + HALF_WORLD) / span)
    y = round((HALF_WORLD - box[3]) / span)
    return z, x, y


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def huge_png(side=30000):
    """A grey PNG that declares side x side pixels in a few hundred bytes (its first rows only): a reader
    that trusts the header allocates side² bytes before it finds the data short."""
    data = zlib.compress(b"\0" * (side + 1) * 16, 9)
    header = struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", data)
            + png_chunk(b"IEND", b""))


def gzip_bomb(size=256 << 20):
    compressor = zlib.compressobj(9, zlib.DEFLATED, 31)  # gzip framing
    block = b"\0" * (1 << 20)
    return b"".join(compressor.compress(block) for _ in range(size >> 20)) + compressor.flush()


MADE = {}


def made(name, make):
    if name not in MADE:
        MADE[name] = make()
    return MADE[name]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=(), kind=None):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Type", kind or ("image/png" if status == 200 else "text/plain"))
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
        if url.path == "/wmts/capabilities.xml":
            time.sleep(min(float(query.get("delay", ["0"])[0]), 10))  # a slow service
            base = f"http://127.0.0.1:{self.server.server_address[1]}"
            return self.answer(200, wmts_capabilities(base, state.root).encode(), kind="text/xml")
        if url.path == "/wmts/broken.xml":
            return self.answer(200, b"<Capabilities><Contents><Layer>", kind="text/xml")
        if url.path.startswith("/wmts/") and url.path.count("/") != 6:
            return self.answer(404, b"no such document")
        try:
            if url.path == "/wmts" or url.path.startswith("/wmts/"):
                z, x, y = wmts_tile(url, {k.upper(): v for k, v in query.items()})
            elif url.path == "/wms":
                z, x, y = wms_tile({k.upper(): v for k, v in query.items()})
            else:
                parts = url.path.split("/")
                z, x, y = int(parts[2]), int(parts[3]), int(parts[4].split(".")[0])
                if parts[1] == "tms":  # rows counted from the south
                    y = 2 ** z - 1 - y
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
        port = self.server.server_address[1]
        if fault == "redirect-host":
            return self.answer(302, b"", [("Location", f"http://localhost:{port}/elsewhere{url.path}")])
        if fault == "redirect-file":
            return self.answer(302, b"", [("Location", "file:///etc/hosts")])
        if fault == "redirect-loop":
            return self.answer(302, b"", [("Location", self.path)])
        if fault == "redirect-same" and not url.query:
            return self.answer(302, b"", [("Location", url.path + "?again")])
        if fault == "gzip-bomb":
            return self.answer(200, made("bomb", gzip_bomb), [("Content-Encoding", "gzip")])
        if fault == "huge-png":
            return self.answer(200, made("png", huge_png))
        if fault == "endless":
            self.send_response(200)
            self.send_header("Content-Length", str(100 << 20))
            self.send_header("Content-Type", "image/png")
            self.end_headers()
            try:
                for _ in range(100):
                    self.wfile.write(b"\0" * (1 << 20))
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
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
