#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a folder above its own, or
when a program built on the library reaches past its public headers.

    check_layers.py SRC_DIR [USER_DIR]...

The folders of src/ are layers, each allowed to include only its own headers
and those of the layers below it:

    core  <  platform  <  bios  <  datafile  <  export, import  <  settings  <  app

export and import stand side by side and do not include each other. Every
folder of src/ must be in the list, so that a new one is placed on purpose.

Each USER_DIR (the companion programs, the fuzz targets, the benchmarks, the
browser page) uses the library through its public headers only: nothing of
app/, which is the program kesta itself, but app/program.h, its run as a call;
and no folder's sections.h, which its own files share.
Their tests (folders named tests) may look inside.
"""

import os
import re
import sys

LAYERS = {"core": 0, "platform": 1, "bios": 2, "datafile": 3, "export": 4, "import": 4, "settings": 5, "app": 6}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/([^"]+)"')
PROGRAM = "app"
PROGRAM_HEADER = "program.h"
PRIVATE_HEADER = "sections.h"
SOURCE_ENDINGS = (".c", ".cc", ".cpp", ".h", ".hpp")


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1), m.group(2)


def check_src(src, faults):
    for folder in sorted(os.listdir(src)):
        if not os.path.isdir(os.path.join(src, folder)):
            continue
        if folder not in LAYERS:
            faults.append(f"src/{folder}/ is not a known layer; add it to {os.path.basename(__file__)}")
            continue
        for root, _, files in os.walk(os.path.join(src, folder)):
            for name in sorted(files):
                path = os.path.join(root, name)
                rel = os.path.relpath(path, os.path.dirname(src))
                for number, target, _ in includes(path):
                    if target not in LAYERS:
                        faults.append(f"{rel}:{number}: includes from unknown folder {target}/")
                    elif target != folder and LAYERS[target] >= LAYERS[folder]:
                        faults.append(f"{rel}:{number}: {folder}/ includes {target}/, "
                                      "which does not lie below it")


def check_user(user, faults):
    top = os.path.dirname(os.path.abspath(user))
    for root, dirs, files in os.walk(user):
        dirs[:] = sorted(d for d in dirs if d != "tests")
        for name in sorted(files):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, top)
            for number, target, header in includes(path):
                if target not in LAYERS:
                    continue  # a header of the program's own folders
                if target == PROGRAM and header != PROGRAM_HEADER:
                    faults.append(f"{rel}:{number}: includes {target}/{header}, which belongs to kesta itself")
                elif os.path.basename(header) == PRIVATE_HEADER:
                    faults.append(f"{rel}:{number}: includes {target}/{header}, which only {target}/ may use")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    faults = []
    check_src(sys.argv[1], faults)
    for user in sys.argv[2:]:
        if os.path.isdir(user):
            check_user(user, faults)
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    users = ", ".join(os.path.basename(os.path.normpath(u)) + "/" for u in sys.argv[2:])
    print(f"layers hold: {', '.join(sorted(LAYERS, key=LAYERS.get))}" +
          (f"; {users} use the public headers" if users else ""))


if __name__ == "__main__":
    main()
