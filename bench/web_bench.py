#!/usr/bin/env python3
"""The browser build's load time and frame rate in headless Chromium (software WebGL through
SwiftShader: a floor, not a target), beside the native figures of bench/run.

usage: bench/web_bench.py [build-web/page]
Prints one row per measure: seconds from navigation to the menu's first frame, and frames per
second over 5 s in the menu and in the day and night garage levels (the browser's own frame
clock, requestAnimationFrame, which the game's frames ride on)."""

import functools
import http.server
import json
import mimetypes
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "web"))
import smoke_test  # noqa: E402  (the DevTools client and the Chromium finder)

FPS = """new Promise(done => { let n = 0; const t0 = performance.now();
  function f() { n++; const t = performance.now() - t0; if (t < 5000) requestAnimationFrame(f); else done(n * 1000 / t); }
  requestAnimationFrame(f); })"""


def main():
    page_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build-web", "page")
    chromium = smoke_test.find_chromium()
    if not chromium or not os.path.exists(os.path.join(page_dir, "parking.wasm")):
        print("web_bench: needs chromium and a built page (scripts/web --build)")
        return 1
    mimetypes.add_type("application/wasm", ".wasm")
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=page_dir)
    handler.log_message = lambda *a: None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    profile = tempfile.mkdtemp(prefix="parking-chromium-")
    flags = ["--headless", "--remote-debugging-port=0", f"--user-data-dir={profile}", "--window-size=1280,720",
             "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--mute-audio"]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")
    browser = subprocess.Popen([chromium, *flags, "about:blank"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        port_file = os.path.join(profile, "DevToolsActivePort")
        for _ in range(300):
            if os.path.exists(port_file) and open(port_file).read().count("\n") >= 1:
                break
            time.sleep(0.1)
        port = open(port_file).read().split("\n")[0]
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
        page = smoke_test.Page(next(t for t in targets if t["type"] == "page")["webSocketDebuggerUrl"])
        for domain in ("Runtime", "Page"):
            page.call(domain + ".enable")
        page.call("Emulation.setDeviceMetricsOverride", width=1280, height=720, deviceScaleFactor=1, mobile=False)
        print(f"{'measure':<40} {'value':>10}")
        for label, query, ready in (("menu", "", "Count: "), ("garage by day", "?scene=MainLevel", "platform: "),
                                    ("garage at night", "?scene=MainLevelNight", "platform: ")):
            page.console.clear()
            t0 = time.time()
            page.call("Page.navigate", url=base + query)
            if not page.pump(120, lambda: any(line.startswith(ready) for line in page.console)):
                print(f"{label + ': did not start':<40} {'-':>10}")
                continue
            if not query:
                print(f"{'load to the menu, s':<40} {time.time() - t0:>10.2f}")
            page.pump(3)
            fps = page.call("Runtime.evaluate", expression=FPS, awaitPromise=True)["result"]["value"]
            print(f"{label + ', frames per second':<40} {fps:>10.1f}")
        return 0
    finally:
        browser.terminate()
        browser.wait(10)
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
