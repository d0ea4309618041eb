#!/usr/bin/env python3
"""The browser build in a real browser: serves build-web/page on a free local port, opens it in
headless Chromium (found on PATH or in $CHROMIUM) and drives it over the DevTools protocol:
the menu must come up, PLAY must open the class choice, whose screenshot must be neither blank
nor drawn with red boxes for text (WebGL 2 has no texture swizzle), the page must log no error,
and the saved progress must survive a reload (the launch counter goes on from where it was).

    web/smoke_test.py build-web/page [--shot FILE]

Standard library only: a small WebSocket client for the protocol and a small PNG reader."""

import argparse
import base64
import contextlib
import functools
import http.server
import json
import mimetypes
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib


class Socket:
    """The client side of RFC 6455, enough for the DevTools protocol (text frames, no extensions)."""

    def __init__(self, url):
        assert url.startswith("ws://")
        hostport, path = url[5:].split("/", 1)
        host, port = hostport.split(":")
        self.sock = socket.create_connection((host, int(port)), timeout=120)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET /{path} HTTP/1.1\r\nHost: {hostport}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise RuntimeError("the browser closed the DevTools connection")
            head += chunk
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError("DevTools refused the connection: " + head.decode(errors="replace"))

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        n = len(data)
        head = bytes([0x81]) + (bytes([0x80 | n]) if n < 126 else
                                bytes([0x80 | 126]) + struct.pack(">H", n) if n < 65536 else
                                bytes([0x80 | 127]) + struct.pack(">Q", n))
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _exact(self, n):
        out = bytearray()
        while len(out) < n:
            chunk = self.sock.recv(n - len(out))
            if not chunk:
                raise RuntimeError("the browser closed the DevTools connection")
            out += chunk
        return bytes(out)

    def recv(self):
        message = b""
        while True:
            b0, b1 = self._exact(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._exact(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._exact(8))[0]
            payload = self._exact(n)
            opcode = b0 & 0x0F
            if opcode == 8:
                raise RuntimeError("the browser closed the DevTools connection")
            if opcode in (9, 10):  # ping / pong
                continue
            message += payload
            if b0 & 0x80:
                return message.decode()


class Page:
    def __init__(self, ws_url):
        self.ws = Socket(ws_url)
        self.next_id = 0
        self.console = []   # every console line, in order
        self.errors = []    # console errors, uncaught exceptions, failed loads

    def _event(self, msg):
        method, p = msg.get("method"), msg.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in p.get("args", []))
            self.console.append(text)
            if p.get("type") == "error":
                self.errors.append("console error: " + text)
        elif method == "Runtime.exceptionThrown":
            d = p.get("exceptionDetails", {})
            self.errors.append("exception: " + d.get("exception", {}).get("description", d.get("text", "")))
        elif method == "Log.entryAdded" and p.get("entry", {}).get("level") == "error":
            self.errors.append("log error: " + p["entry"].get("text", "") + " " + p["entry"].get("url", ""))

    def call(self, method, **params):
        self.next_id += 1
        me = self.next_id
        self.ws.send(json.dumps({"id": me, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == me:
                if "error" in msg:
                    raise RuntimeError(f"{method}: {msg['error']}")
                return msg.get("result", {})
            self._event(msg)

    def pump(self, seconds, until=None):
        """Takes events for up to `seconds`; stops early once until() holds."""
        end = time.time() + seconds
        while time.time() < end:
            if until and until():
                return True
            try:
                self.call("Runtime.evaluate", expression="0")  # a round trip collects what arrived
            except RuntimeError as e:
                # A reload in progress drops the old page's context; the new one answers next time.
                if "navigated or closed" not in str(e):
                    raise
            time.sleep(0.1)
        return bool(until and until())

    def click(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)
            time.sleep(0.05)

    def screenshot(self):
        return base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])


def read_png(data):
    """(width, height, rows of RGB triples) of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "only 8-bit RGB(A) PNGs"
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return w, h, rows


def judge(png):
    """Why the class choice's picture is wrong, or None."""
    w, h, rows = read_png(png)
    px = [p for row in rows[::2] for p in row[::2]]
    lum = [(r * 3 + g * 6 + b) / 10 for r, g, b in px]
    mean = sum(lum) / len(lum)
    spread = (sum((v - mean) ** 2 for v in lum) / len(lum)) ** 0.5
    if spread < 8:
        return f"the picture is blank (brightness spread {spread:.1f})"
    white = sum(1 for r, g, b in px if r > 225 and g > 225 and b > 225) / len(px)
    red = sum(1 for r, g, b in px if r > 180 and g < 50 and b < 50) / len(px)
    if red > 0.01:
        return f"{red:.1%} of the picture is pure red: text drawn as red boxes"
    if white < 0.001:
        return f"no white text on the picture ({white:.3%} white)"
    return None


def find_chromium():
    for name in (os.environ.get("CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@contextlib.contextmanager
def page_in_chromium(page_dir, chromium):
    """Serves page_dir on a free local port and opens a headless Chromium on it: yields the
    DevTools page (1280 x 720, Runtime, Log and Page enabled) and the page's address."""
    mimetypes.add_type("application/wasm", ".wasm")
    handler = functools.partial(QuietHandler, directory=page_dir)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    profile = tempfile.mkdtemp(prefix="parking-chromium-")
    flags = ["--headless", "--remote-debugging-port=0", f"--user-data-dir={profile}", "--window-size=1280,720",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--disable-quic", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
             "--autoplay-policy=no-user-gesture-required", "--mute-audio"]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium will not start as root otherwise
    browser = subprocess.Popen([chromium, *flags, "about:blank"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        port_file = os.path.join(profile, "DevToolsActivePort")
        for _ in range(300):
            if os.path.exists(port_file) and open(port_file).read().count("\n") >= 1:
                break
            time.sleep(0.1)
        port = open(port_file).read().split("\n")[0]
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
        page = Page(next(t for t in targets if t["type"] == "page")["webSocketDebuggerUrl"])
        for domain in ("Runtime", "Log", "Page"):
            page.call(domain + ".enable")
        page.call("Emulation.setDeviceMetricsOverride", width=1280, height=720, deviceScaleFactor=1, mobile=False)
        yield page, f"http://127.0.0.1:{server.server_address[1]}/index.html"
    finally:
        browser.terminate()
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            browser.kill()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("page_dir")
    ap.add_argument("--shot", help="where to keep the class choice's screenshot")
    args = ap.parse_args()
    chromium = find_chromium()
    if not chromium:
        print("smoke test: no chromium on PATH (install Debian's chromium, or set CHROMIUM)")
        return 1
    with page_in_chromium(args.page_dir, chromium) as (page, url):
        page.call("Page.navigate", url=url)

        def counted(n):
            return lambda: any(line.strip() == f"Count: {n}" for line in page.console)

        failures = []
        if not page.pump(120, counted(1)):
            failures.append("the menu did not come up in 120 s (no launch count in the log)")
        else:
            page.pump(4)  # the splash hands over to the menu, which settles
            page.click(640, 630)  # PLAY: bottom centre of the 1280 x 720 menu
            page.pump(2)
            png = page.screenshot()
            if args.shot:
                with open(args.shot, "wb") as f:
                    f.write(png)
            why = judge(png)
            if why:
                failures.append("class choice after PLAY: " + why)
            page.pump(2)  # the store's copy to IndexedDB finishes
            page.call("Page.reload")
            if not page.pump(120, counted(2)):
                failures.append("after a reload the launch count did not go on from 1: progress was not kept")
        failures += page.errors
        for f in failures:
            print("smoke test:", f)
        if not failures:
            print("smoke test: menu, PLAY, readable class choice, progress kept across a reload, no errors")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
