#!/usr/bin/env python3
"""The layer check refuses what it is there to refuse: a layer that includes one
above it, a companion program that includes kesta's own app/ or a folder's
private sections.h; and lets a program's tests look inside.

usage: check_layers_test.py CHECK_LAYERS_PY
"""
import os
import subprocess
import sys
import tempfile


def tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def main():
    check = sys.argv[1]
    base = {
        "src/core/a.h": "#pragma once\n",
        "src/bios/b.h": '#include "core/a.h"\n',
        "src/import/sections.h": '#include "bios/b.h"\n',
        "src/app/run.h": '#include "import/sections.h"\n',
        "src/app/program.h": '#include "core/a.h"\n',
    }
    cases = [
        ("clean", {"tools/x/main.cpp": '#include "bios/b.h"\n#include "own.h"\n#include "app/program.h"\n',
                   "tools/x/tests/x_test.cpp": '#include "app/run.h"\n#include "import/sections.h"\n'}, 0, None),
        ("layer upwards", {"src/core/c.h": '#include "bios/b.h"\n'}, 1, "core/ includes bios/"),
        ("tool includes app", {"tools/x/main.cpp": '#include "app/run.h"\n'}, 1, "belongs to kesta itself"),
        ("fuzz includes sections.h", {"fuzz/f.cpp": '  #  include "import/sections.h"\n'}, 1,
         "which only import/ may use"),
    ]
    failures = []
    for name, extra, status, words in cases:
        with tempfile.TemporaryDirectory() as root:
            tree(root, {**base, **extra})
            done = subprocess.run([sys.executable, check] + [os.path.join(root, d) for d in ("src", "tools", "fuzz")],
                                  capture_output=True, text=True)
            if done.returncode != status or (words and words not in done.stdout):
                failures.append("%s: status %d, output %r" % (name, done.returncode, done.stdout))
    for f in failures:
        print(f)
    if failures:
        sys.exit(1)
    print("the layer check refuses each include it is to refuse")


if __name__ == "__main__":
    main()
