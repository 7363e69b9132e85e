#!/usr/bin/env python3
"""A new user's slips, through the real programs: each gets a safe outcome
and a word on standard error, and standard output and the status stay as
they were where nothing else is asked.

usage: slips_test.py KESTA SAMPLE_IMAGE [--companion NAME PATH]...
"""
import os
import shutil
import subprocess
import sys
import tempfile


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, condition, what, done=None):
        if not condition:
            if done is not None:
                what += "\n  status %d\n  stdout %r\n  stderr %r" % (
                    done.returncode, done.stdout[-600:], done.stderr[-600:])
            self.failures.append(what)


def run(argv, cwd=None, env=None):
    return subprocess.run(argv, capture_output=True, cwd=cwd, env=env, timeout=60)


def check_help_and_version(c, programs):
    """--help: the usage on standard output; --version: the name and version; status 0."""
    for name, path in programs.items():
        usage = run([path, "--help"])
        c.expect(usage.returncode == 0 and b"Usage: " in usage.stdout and not usage.stderr,
                 "%s --help" % name, usage)
        version = run([path, "--version"])
        c.expect(version.returncode == 0 and b"2.10" in version.stdout and not version.stderr,
                 "%s --version" % name, version)
        c.expect(b"Usage" not in version.stdout, "%s --version prints the usage" % name, version)
        if name == "kesta":
            c.expect(version.stdout.startswith(b"KESTA, KESTA Utility, Version 2.10 \xe11\n"),
                     "kesta --version is not the banner", version)
        else:
            c.expect(version.stdout.startswith(name.encode() + b" "), "%s --version" % name, version)
    # Everything else on kesta's command line is as before.
    wrong = run([programs["kesta"], "--helpme"])
    c.expect(wrong.returncode == 10 and b"Invalid command line option." in wrong.stdout,
             "kesta --helpme is not refused with 10", wrong)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    kesta, sample = sys.argv[1:3]
    programs = {"kesta": kesta}
    rest = sys.argv[3:]
    while rest[:1] == ["--companion"]:
        programs[rest[1]] = rest[2]
        rest = rest[3:]
    c = Checks()
    work = tempfile.mkdtemp(prefix="kesta-slips-")
    try:
        check_help_and_version(c, programs)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in c.failures:
        print("FAIL:", failure)
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
