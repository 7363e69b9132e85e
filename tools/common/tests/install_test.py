#!/usr/bin/env python3
"""The companion programs in `cmake --install` and in the Debian package,
each with its manual page (which groff renders without a warning) and its
bash completion, and the installed programs run.

    install_test.py CMAKE CPACK BUILD_DIR SAMPLE_BIOS DOCS_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
PROGRAMS = ("kesta-diff", "kesta-info", "kesta-get", "kesta-set")
COMPLETIONS = "share/bash-completion/completions"


def run(argv, **kwargs):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)


def main():
    cmake, cpack, build, sample, docs = sys.argv[1:6]
    failures = []
    if shutil.which("groff"):
        for program in PROGRAMS:
            page = os.path.join(docs, program + ".1")
            lint = run(["groff", "-man", "-ww", "-z", page], env=dict(os.environ, LC_ALL="C"))
            if lint.returncode != 0 or lint.stdout:
                failures.append(f"groff warns about {page}: " + lint.stdout.decode(errors="replace"))
    work = tempfile.mkdtemp(prefix="kesta-companions-")
    try:
        prefix = os.path.join(work, "prefix")
        done = run([cmake, "--install", build, "--prefix", prefix])
        if done.returncode != 0:
            print("FAIL: cmake --install:", done.stdout.decode(errors="replace"))
            return 1
        for program in PROGRAMS:
            path = os.path.join(prefix, "bin", program)
            if not os.access(path, os.X_OK):
                failures.append(f"cmake --install put no bin/{program}")
                continue
            pages = [os.path.join(prefix, "share", "man", "man1", program + suffix) for suffix in (".1", ".1.gz")]
            if not any(map(os.path.isfile, pages)):
                failures.append(f"cmake --install put no share/man/man1/{program}.1")
            if not os.path.isfile(os.path.join(prefix, COMPLETIONS, program)):
                failures.append(f"cmake --install put no {COMPLETIONS}/{program}")
            usage = run([path, "--help"])
            if usage.returncode != 0 or f"Usage: {program}".encode() not in usage.stdout:
                failures.append(f"the installed {program} --help ended with {usage.returncode}")
        same = run([os.path.join(prefix, "bin", "kesta-diff"), sample, sample])
        if same.returncode != 0:
            failures.append(f"the installed kesta-diff of the sample with itself ended with {same.returncode}")
        settings = run([os.path.join(prefix, "bin", "kesta-get"), sample, "USER_OPTION_1"])
        if settings.returncode != 0 or not settings.stdout.startswith(b"USER_OPTION_1=["):
            failures.append(f"the installed kesta-get of the sample ended with {settings.returncode}")
        info = run([os.path.join(prefix, "bin", "kesta-info"), sample])
        if info.returncode != 0 or b"checksum" not in info.stdout:
            failures.append(f"the installed kesta-info of the sample ended with {info.returncode}")

        if shutil.which("dpkg-deb") is None:
            print("dpkg-deb is not installed: the package is not checked")
        else:
            out = os.path.join(work, "package")
            done = run([cpack, "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out],
                       cwd=work)
            debs = [os.path.join(out, f) for f in os.listdir(out) if f.endswith(".deb")] if os.path.isdir(out) else []
            if done.returncode != 0 or len(debs) != 1:
                failures.append("cpack made no package: " + done.stdout.decode(errors="replace"))
            else:
                listing = run(["dpkg-deb", "-c", debs[0]]).stdout.decode(errors="replace")
                for program in PROGRAMS:
                    for path in (f"./usr/bin/{program}", f"./usr/share/man/man1/{program}.1.gz",
                                 f"./usr/{COMPLETIONS}/{program}"):
                        if path not in listing:
                            failures.append(f"the package holds no {path}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("install_test: ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
