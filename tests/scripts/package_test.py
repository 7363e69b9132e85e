#!/usr/bin/env python3
"""Installs the build tree, builds the Debian package from it with cpack,
checks its file list, unpacks it into a temporary root and runs the programs
from there.

usage: package_test.py CMAKE CPACK BUILD_DIR SAMPLE_IMAGE DOCS_DIR PROGRAM...

PROGRAMs are kesta and the companion programs that the package must hold,
each with its manual page DOCS_DIR/PROGRAM.1.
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


def check_install(cmake, build, work, programs, failures):
    """`cmake --install` puts each program in bin and its page in share/man/man1."""
    prefix = os.path.join(work, "prefix")
    done = run([cmake, "--install", build, "--prefix", prefix])
    if done.returncode != 0:
        failures.append("cmake --install failed:\n" + done.stderr.decode(errors="replace"))
        return
    for program in programs:
        if not os.access(os.path.join(prefix, "bin", program), os.X_OK):
            failures.append("cmake --install put no executable bin/%s" % program)
        pages = [os.path.join(prefix, "share", "man", "man1", program + ext)
                 for ext in (".1", ".1.gz")]
        if not any(map(os.path.isfile, pages)):
            failures.append("cmake --install put no share/man/man1/%s.1" % program)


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


def check_control(deb, programs, failures):
    for field in ("Package", "Version", "Maintainer", "Description", "Section", "Depends", "Recommends"):
        value = run(["dpkg-deb", "-f", deb, field]).stdout.decode().strip()
        if not value:
            failures.append("the package has no %s field" % field)
        elif field == "Recommends" and "bash-completion" not in value:
            failures.append("the package does not recommend bash-completion: %r" % value)
        elif field == "Depends" and "libc6" not in value:
            failures.append("the package does not depend on libc6: " + value)
        elif field == "Depends" and "kesta-fonts" in programs and "libpng" not in value:
            failures.append("the package holds kesta-fonts but does not depend on libpng: "
                            + value)
        elif field == "Description" and len(value.splitlines()) < 2:
            failures.append("the package's description has no long text")


def check_file_list(deb, programs, failures):
    """`dpkg -c`: every program in usr/bin with its page in usr/share/man/man1,
    and no other program or page."""
    listing = run(["dpkg", "-c", deb])
    if listing.returncode != 0:
        failures.append("dpkg -c failed: " + listing.stderr.decode(errors="replace"))
        return
    paths = {line.split()[-1] for line in listing.stdout.decode().splitlines() if line.strip()}
    binaries = {p for p in paths if p.startswith("./usr/bin/") and not p.endswith("/")}
    pages = {p for p in paths if p.startswith("./usr/share/man/") and not p.endswith("/")}
    want_binaries = {"./usr/bin/" + p for p in programs}
    want_pages = {"./usr/share/man/man1/%s.1.gz" % p for p in programs}
    for missing in sorted(want_binaries - binaries) + sorted(want_pages - pages):
        failures.append("dpkg -c lists no " + missing)
    for extra in sorted(binaries - want_binaries) + sorted(pages - want_pages):
        failures.append("dpkg -c lists an unexpected " + extra)
    for document in ("copyright", "changelog.gz"):
        if "./usr/share/doc/kesta/" + document not in paths:
            failures.append("dpkg -c lists no ./usr/share/doc/kesta/" + document)
    print("package files: " + ", ".join(sorted(binaries | pages)))


def check_lintian(deb, failures):
    """Debian's own check of the package finds no error."""
    if shutil.which("lintian") is None:
        print("lintian is not installed: the package is not checked by it")
        return
    done = run(["lintian", deb])
    report = done.stdout.decode(errors="replace")
    errors = [line for line in report.splitlines() if line.startswith("E:")]
    if errors or done.returncode not in (0, 1) or (done.returncode == 1 and not report.strip()):
        failures.append("lintian reports errors (status %d):\n%s%s"
                        % (done.returncode, report, done.stderr.decode(errors="replace")))
    print("lintian: " + (report.strip() or "no remark"))


def check_make_install(source, build, work, programs, failures):
    """make install: under /usr/local by default, or PREFIX, below DESTDIR."""
    for prefix in (None, "/opt/kesta"):
        stage = os.path.join(work, "stage-" + ("default" if prefix is None else "opt"))
        args = ["make", "-C", source, "-o", "all", "install", "BUILD=" + build, "DESTDIR=" + stage]
        if prefix is not None:
            args.append("PREFIX=" + prefix)
        done = run(args)
        if done.returncode != 0:
            failures.append("make install failed:\n" + done.stdout.decode(errors="replace")
                            + done.stderr.decode(errors="replace"))
            continue
        root = stage + (prefix or "/usr/local")
        wanted = ["bin/" + p for p in programs] + ["share/doc/kesta/copyright"]
        wanted += ["share/man/man1/%s.1.gz" % p for p in programs]
        for path in wanted:
            if not os.path.isfile(os.path.join(root, path)) and not (
                    path.endswith(".gz") and os.path.isfile(os.path.join(root, path[:-3]))):
                failures.append("make install %sput no %s below DESTDIR"
                                % ("PREFIX=%s " % prefix if prefix else "", os.path.join(root, path)))
        version = run([os.path.join(root, "bin", "kesta"), "--version"])
        if version.returncode != 0:
            failures.append("the kesta of make install ended with %d" % version.returncode)


def check_packaged_pages(root, docs, programs, failures):
    for program in programs:
        page = os.path.join(root, "usr", "share", "man", "man1", program + ".1.gz")
        if not os.path.isfile(page):
            continue  # reported by the file list
        with gzip.open(page, "rb") as packed, open(os.path.join(docs, program + ".1"),
                                                   "rb") as source:
            if packed.read() != source.read():
                failures.append("the packaged manual page of %s differs from docs/%s.1"
                                % (program, program))


def check_companions(root, programs, failures):
    """Each companion program runs from the package and prints its usage."""
    for program in programs:
        if program == "kesta":
            continue
        path = os.path.join(root, "usr", "bin", program)
        if not os.access(path, os.X_OK):
            continue  # reported by the file list
        done = run([path, "--help"])
        if done.returncode != 0 or ("Usage: " + program).encode() not in done.stdout:
            failures.append("the installed %s --help ended with %d:\n%r"
                            % (program, done.returncode, done.stdout + done.stderr))


def check_installed_program(root, image, work, failures):
    program = os.path.join(root, "usr", "bin", "kesta")
    if not os.access(program, os.X_OK):
        return  # reported by the file list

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
    if len(sys.argv) < 7:
        print(__doc__)
        return 2
    cmake, cpack, build, image, docs = sys.argv[1:6]
    programs = sys.argv[6:]
    if shutil.which("dpkg-deb") is None:
        print("SKIP: dpkg-deb is not installed")
        return SKIP
    if not os.path.isfile(image):
        print("FAIL: the sample image %s is missing (target sample_bios)" % image)
        return 1

    failures = []
    work = tempfile.mkdtemp(prefix="kesta-package-")
    try:
        check_install(cmake, build, work, programs, failures)
        if shutil.which("make"):
            # The source tree is the one above the manual pages' folder.
            check_make_install(os.path.dirname(os.path.abspath(docs)), os.path.abspath(build), work,
                               programs, failures)
        deb = build_package(cpack, build, work, failures)
        if deb:
            print("package:", os.path.basename(deb))
            check_control(deb, programs, failures)
            check_file_list(deb, programs, failures)
            check_lintian(deb, failures)
            root = os.path.join(work, "root")
            unpacked = run(["dpkg-deb", "-x", deb, root])
            if unpacked.returncode != 0:
                failures.append("dpkg-deb -x failed: " + unpacked.stderr.decode(errors="replace"))
            else:
                check_packaged_pages(root, docs, programs, failures)
                check_installed_program(root, image, work, failures)
                check_companions(root, programs, failures)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
