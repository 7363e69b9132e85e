#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a folder above its own.

    check_layers.py SRC_DIR

The folders of src/ are layers, each allowed to include only its own headers
and those of the layers below it:

    core  <  platform  <  bios  <  datafile  <  export, import  <  settings  <  app

export and import stand side by side and do not include each other. Every
folder of src/ must be in the list, so that a new one is placed on purpose.
"""

import os
import re
import sys

LAYERS = {"core": 0, "platform": 1, "bios": 2, "datafile": 3, "export": 4, "import": 4, "settings": 5, "app": 6}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"')


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    src = sys.argv[1]
    faults = []
    for folder in sorted(os.listdir(src)):
        if not os.path.isdir(os.path.join(src, folder)):
            continue
        if folder not in LAYERS:
            faults.append(f"src/{folder}/ is not a known layer; add it to {os.path.basename(__file__)}")
            continue
        for root, _, files in os.walk(os.path.join(src, folder)):
            for name in sorted(files):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        rel = os.path.relpath(path, os.path.dirname(src))
                        if target not in LAYERS:
                            faults.append(f"{rel}:{number}: includes from unknown folder {target}/")
                        elif target != folder and LAYERS[target] >= LAYERS[folder]:
                            faults.append(f"{rel}:{number}: {folder}/ includes {target}/, "
                                          "which does not lie below it")
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print(f"layers hold: {', '.join(sorted(LAYERS, key=LAYERS.get))}")


if __name__ == "__main__":
    main()
