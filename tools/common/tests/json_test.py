#!/usr/bin/env python3
"""kesta-diff --json and kesta-info --json, read back with Python's json module.

    json_test.py KESTA KESTA_DIFF KESTA_INFO SAMPLE_BIOS
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile


def run(argv, status):
    # Standard output alone: warnings go to standard error.
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != status:
        sys.exit(f"{' '.join(argv)}: status {result.returncode}, expected {status}\n"
                 f"{result.stdout.decode('latin-1')}{result.stderr.decode('latin-1')}")
    return result.stdout


def parsed(argv, status):
    out = run(argv, status)
    try:
        return json.loads(out.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        sys.exit(f"{' '.join(argv)}: not JSON ({error}):\n{out.decode('latin-1')}")


def check(condition, what):
    if not condition:
        sys.exit(f"failed: {what}")


def main():
    kesta, kesta_diff, kesta_info, sample = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="kesta-json-")
    try:
        bios = os.path.join(work, "S.BIN")
        data = os.path.join(work, "S.TXT")
        edited = os.path.join(work, "E.TXT")
        shutil.copyfile(sample, bios)
        run([kesta, "-ba", data, bios], 0)
        with open(data, "rb") as f:
            text = f.read()
        # A wrapped value, a string with a quote, a backslash and a tab, a glyph row digit 2.
        text = text.replace(b"USER_OPTION_1=[0a]", b"USER_OPTION_1=[1ff]", 1)
        text = text.replace(b"=[OEM REVISION A1 1993-06]", b'=[A "B" C\\D\tE]', 1)
        font = text.index(b"FONT_8X16N:")
        row = text.index(b"[00000000]", font)
        text = text[:row] + b"[11112111]" + text[row + 10:]
        with open(edited, "wb") as f:
            f.write(text)

        report = parsed([kesta_diff, "--json", bios, edited], 1)
        check(report["mode"] == "import", "the dry run's mode")
        by_name = {d["name"]: d for d in report["differences"]}
        check(set(by_name) == {"USER_OPTION_1", "OTHER_STRING_01", "00h"}, f"the names: {sorted(by_name)}")
        check(by_name["USER_OPTION_1"]["old"] == "0a" and by_name["USER_OPTION_1"]["new"] == "ff"
              and by_name["USER_OPTION_1"]["typed"] == "1ff", "USER_OPTION_1")
        check(by_name["OTHER_STRING_01"]["new"] == 'A "B" C\\D\tE', "the string's text")
        check(by_name["00h"]["rows"] == [0] and by_name["00h"]["entry"] == "FONT_8X16N", "the glyph")
        for d in report["differences"]:
            check(set(d) >= {"section", "entry", "name", "old", "new", "typed"}, f"the members of {d}")
        check(report["new_image"]["configured"] is True, "the configured mark after the import")

        check(parsed([kesta_diff, "--json", bios, data], 0)["differences"] == [], "an unedited export")
        check(parsed([kesta_diff, "--json", bios, bios], 0)["bytes"]["count"] == 0, "an image with itself")
        check(len(parsed([kesta_diff, "--json", data, edited], 1)["differences"]) == 3, "two data files")

        info = parsed([kesta_info, "--json", bios], 0)
        check(info["kind"] == "bios" and info["checksum_good"] is True, "kesta-info of the image")
        check(info["strings"][0]["characters_for_lines"][0] == 77, "the sign-on message's room")
        check(len(info["fonts"]) == 6, "the fonts")
        data_info = parsed([kesta_info, "--json", data], 0)
        check(data_info["kind"] == "data" and data_info["complete"] is True, "kesta-info of the data file")
        check(any("\u00e1" in line for line in data_info["identification"]), "the version byte E1h")
        for modes_of in (bios, data):
            modes = parsed([kesta_info, "--modes", "--json", modes_of], 0)["modes"]
            mode12 = next(m for m in modes if m["label"] == "mode 12")
            check(mode12["standard"] == "640x480 at 59.94 Hz" and abs(mode12["refresh_hz"] - 59.94) < 0.01
                  and mode12["vertical"]["total"] == 525 and mode12["warnings"] == [],
                  "kesta-info --modes of mode 12")
            check(sum(1 for m in modes if m["unused"]) == 5, "the unused entries")

        unsigned_image = bytearray(open(bios, "rb").read())
        at = unsigned_image.index(b"Movara")
        unsigned_image[at] = ord("N")
        refused = os.path.join(work, "R.BIN")
        with open(refused, "wb") as f:
            f.write(unsigned_image)
        info = parsed([kesta_info, "--json", refused], 1)
        check(info["refusals"][0]["code"] == 2 and info["readable"] is False, "a refused image")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("json_test: ok")


if __name__ == "__main__":
    main()
