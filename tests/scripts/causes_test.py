#!/usr/bin/env python3
"""A file that cannot be used is named on standard error once, under the name
of the program that was given it, with the system's reason; standard output
and the status are the program's own.

usage: causes_test.py KESTA SAMPLE_IMAGE [--companion NAME PATH]...
"""
import os
import shutil
import subprocess
import sys
import tempfile

MISSING = "No such file or directory"


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    kesta, sample = sys.argv[1], sys.argv[2]
    programs = {"kesta": kesta}
    rest = sys.argv[3:]
    while len(rest) >= 3 and rest[0] == "--companion":
        programs[rest[1]] = rest[2]
        rest = rest[3:]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        bios = os.path.join(tmp, "VGABIOS.BIN")
        shutil.copyfile(sample, bios)
        data = os.path.join(tmp, "VGABIOS.TXT")
        subprocess.run([kesta, "-ba", data, bios], capture_output=True, check=True, timeout=60)
        missing = os.path.join(tmp, "missing.bin")
        gone = os.path.join(tmp, "missing.txt")
        # program, arguments, the file whose cause is expected, the status
        cases = [
            ("kesta", ["-i", gone, bios], gone, 11),
            ("kesta", ["-ba", data + ".NEW", missing], missing, 12),
            ("kesta", ["-i", data, missing], missing, 12),
            ("kesta-info", [missing], missing, 2),
            ("kesta-info", [gone], gone, 2),
            ("kesta-diff", [missing, bios], missing, 2),
            ("kesta-diff", [bios, missing], missing, 2),
            ("kesta-diff", [data, gone], gone, 2),
            ("kesta-fonts", [missing], missing, 11),
            ("kesta-fonts", ["--compare", missing, data], missing, 12),
            ("kesta-fonts", ["--compare", bios, gone], gone, 11),
            ("kesta-get", [missing], missing, 2),
            ("kesta-set", ["USER_OPTION_1=01", missing], missing, 2),
        ]
        # These two say what kesta's code means for the file on a line of their own.
        own_words = {"kesta-get", "kesta-set"}
        for name, args, path, status in cases:
            if name not in programs:
                continue
            done = subprocess.run([programs[name]] + args, capture_output=True, cwd=tmp, timeout=60)
            want = ("%s: %s: %s\n" % (name, path, MISSING)).encode()
            what = "%s %s" % (name, " ".join(os.path.basename(a) for a in args))
            lines = done.stderr.splitlines(keepends=True)
            if name in own_words:
                good = lines.count(want) == 1 and all(l.startswith(name.encode() + b": ") for l in lines)
            else:
                good = done.stderr == want
            if not good:
                failures.append("%s: standard error %r, not %r" % (what, done.stderr, want))
            if done.returncode != status:
                failures.append("%s: status %d, not %d" % (what, done.returncode, status))
            if name not in own_words and b"Error: " not in done.stdout:
                failures.append("%s: no error message on standard output: %r" % (what, done.stdout))
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print("%d programs name each file that cannot be used once" % len(programs))


if __name__ == "__main__":
    main()
