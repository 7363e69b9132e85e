#!/usr/bin/env python3
"""Installs the build tree, builds the Debian package from it with cpack,
unpacks the package into a temporary root and runs the program from there.

usage: package_test.py CMAKE CPACK BUILD_DIR SAMPLE_IMAGE MAN_PAGE
"""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, **kwargs)


def check_install(cmake, build, work, man_page, failures):
    """`cmake --install` puts the program in bin and the page in share/man/man1."""
    prefix = os.path.join(work, "prefix")
    done = run([cmake, "--install", build, "--prefix", prefix])
    if done.returncode != 0:
        failures.append("cmake --install failed:\n" + done.stderr.decode(errors="replace"))
        return
    program = os.path.join(prefix, "bin", "kesta")
    if not os.access(program, os.X_OK):
        failures.append("cmake --install put no executable bin/kesta")
    pages = [os.path.join(prefix, "share", "man", "man1", name)
             for name in ("kesta.1", "kesta.1.gz")]
    if not any(map(os.path.isfile, pages)):
        failures.append("cmake --install put no share/man/man1/kesta.1")


def build_package(cpack, build, work, failures):
    out = os.path.join(work, "package")
    done = run([cpack, "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
                "-B", out], cwd=work)
    debs = [os.path.join(out, f) for f in os.listdir(out)
            if f.endswith(".deb")] if os.path.isdir(out) else []
    if done.returncode != 0 or len(debs) != 1:
        failures.append("cpack made no package:\n" + done.stdout.decode(errors="replace")
                        + done.stderr.decode(errors="replace"))
        return None
    return debs[0]


def check_control(deb, failures):
    for field in ("Package", "Version", "Maintainer", "Description", "Section", "Depends"):
        value = run(["dpkg-deb", "-f", deb, field]).stdout.decode().strip()
        if not value:
            failures.append("the package has no %s field" % field)
        elif field == "Depends" and "libc6" not in value:
            failures.append("the package does not depend on libc6: " + value)
        elif field == "Description" and len(value.splitlines()) < 2:
            failures.append("the package's description has no long text")


def check_installed_program(root, image, man_page, work, failures):
    program = os.path.join(root, "usr", "bin", "kesta")
    if not os.access(program, os.X_OK):
        failures.append("the package holds no usr/bin/kesta")
        return
    page = os.path.join(root, "usr", "share", "man", "man1", "kesta.1.gz")
    if not os.path.isfile(page):
        failures.append("the package holds no usr/share/man/man1/kesta.1.gz")
    else:
        with gzip.open(page, "rb") as packed, open(man_page, "rb") as source:
            if packed.read() != source.read():
                failures.append("the packaged manual page differs from docs/kesta.1")

    usage = run([program])
    if usage.returncode != 240:
        failures.append("without arguments the installed kesta ended with %d, not 240"
                        % usage.returncode)
    if b"KESTA, KESTA Utility, Version 2.10 \xe11" not in usage.stdout \
            or b"Usage: KESTA option-1" not in usage.stdout:
        failures.append("the installed kesta printed no banner and usage:\n%r" % usage.stdout)

    data = os.path.join(work, "exported.txt")
    export = run([program, "-ba", data, image], cwd=work)
    if export.returncode != 0:
        failures.append("the installed kesta's export ended with %d:\n%r"
                        % (export.returncode, export.stdout))
        return
    text = open(data, "rb").read()
    if not text.startswith(b"REM\r\n") or not text.endswith(b"%%%\tEND_OEM_DATA \r\n"):
        failures.append("the exported data file is not complete")
    if b"EXPORTED.TXT has been successfully exported." not in export.stdout:
        failures.append("the export printed no success line:\n%r" % export.stdout)


def main():
    if len(sys.argv) != 6:
        print(__doc__)
        return 2
    cmake, cpack, build, image, man_page = sys.argv[1:]
    if shutil.which("dpkg-deb") is None:
        print("SKIP: dpkg-deb is not installed")
        return SKIP
    if not os.path.isfile(image):
        print("FAIL: the sample image %s is missing (target sample_bios)" % image)
        return 1

    failures = []
    work = tempfile.mkdtemp(prefix="kesta-package-")
    try:
        check_install(cmake, build, work, man_page, failures)
        deb = build_package(cpack, build, work, failures)
        if deb:
            print("package:", os.path.basename(deb))
            check_control(deb, failures)
            root = os.path.join(work, "root")
            unpacked = run(["dpkg-deb", "-x", deb, root])
            if unpacked.returncode != 0:
                failures.append("dpkg-deb -x failed: " + unpacked.stderr.decode(errors="replace"))
            else:
                check_installed_program(root, image, man_page, work, failures)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
