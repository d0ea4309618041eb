#!/usr/bin/env python3
"""The browser build's load time and frame rate in headless Chromium (software WebGL through
SwiftShader: a floor, not a target), beside the native figures of bench/run.

usage: bench/web_bench.py [build-web/page]
Prints one row per measure: seconds from navigation to the menu's first frame, and frames per
second over 5 s in the menu and in the day and night garage levels (the browser's own frame
clock, requestAnimationFrame, which the game's frames ride on)."""

import os
import sys
import time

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
    with smoke_test.page_in_chromium(page_dir, chromium) as (page, base):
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


if __name__ == "__main__":
    sys.exit(main())
