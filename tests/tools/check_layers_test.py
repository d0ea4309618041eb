#!/usr/bin/env python3
"""tools/check_layers.py on small made-up trees: each fault it must catch, and a clean tree."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_layers.py")

LAYERS = "# Layers\n\n```\nengine/core\nengine/a engine/b\ngame/x\n```\n"
CLEAN = {
    "engine/core/core.h": "#pragma once\n#include <vector>\n",
    "engine/a/a.h": '#include "engine/core/core.h"\n',
    "engine/a/a.cpp": '#include "engine/a/a.h"\n#include "helper.h"\n',
    "engine/a/helper.h": "#pragma once\n",
    "engine/a/CMakeLists.txt": "add_library(eng_a STATIC a.cpp)\ntarget_link_libraries(eng_a PUBLIC eng_core)\n",
    "engine/b/b.h": '#include "engine/core/core.h"\n',
    "engine/b/CMakeLists.txt": "add_library(eng_b STATIC b.cpp)\ntarget_link_libraries(eng_b PUBLIC eng_core)\n",
    "game/x/x.cpp": '#include "engine/a/a.h"\n',
    "game/x/CMakeLists.txt": "add_library(game_x STATIC x.cpp)\ntarget_link_libraries(game_x\n  PUBLIC eng_a)\n",
}


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {"docs/layers.md": LAYERS, **files}.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stderr


class CheckLayers(unittest.TestCase):
    def test_a_clean_tree_passes(self):
        self.assertEqual(run(CLEAN), (0, ""))

    def test_each_fault_fails_naming_it(self):
        cases = [
            ("upward", {"engine/core/core.cpp": '#include "engine/a/a.h"\n'},
             "engine/core/core.cpp: includes engine/a/a.h, and engine/a is above engine/core"),
            ("sideways", {"engine/b/b.cpp": '#include "engine/a/a.h"\n'},
             "engine/a is beside engine/b"),
            ("engine includes game", {"engine/b/b.cpp": '#include "game/x/x.h"\n', "game/x/x.h": ""},
             "game/x is above engine/b"),
            ("file cycle", {"engine/a/helper.h": '#include "engine/a/a.h"\n', "engine/a/a.h": '#include "helper.h"\n'},
             "include cycle: engine/a/a.h -> engine/a/helper.h -> engine/a/a.h"),
            ("undeclared link", {"game/x/y.cpp": '#include "engine/b/b.h"\n'},
             "game/x/CMakeLists.txt: includes engine/b but does not link eng_b"),
            ("unlisted module", {"game/y/CMakeLists.txt": "add_library(game_y STATIC y.cpp)\n"},
             "game/y: a module missing from docs/layers.md"),
        ]
        for name, change, message in cases:
            with self.subTest(name):
                code, err = run({**CLEAN, **change})
                self.assertEqual(code, 1, err)
                self.assertIn(message, err)


if __name__ == "__main__":
    unittest.main()
