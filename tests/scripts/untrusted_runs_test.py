#!/usr/bin/env python3
"""Every program as a careless caller or a hostile file would run it: with
standard input, output or error closed; on a terminal, fed files that hold
control bytes; with a standard output that takes nothing (/dev/full); given
/dev/zero or a FIFO; over a BIOS file with an access control list and
extended attributes; through a symbolic link whose target is too long for
realpath; and against a lock that another process holds.

usage: untrusted_runs_test.py --kesta K [--diff D] [--info I] [--fonts F] SAMPLE_IMAGE
"""
import argparse
import fcntl
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def run(argv, closed="", timeout=20, **kw):
    """Runs argv with the descriptors named in `closed` ("0", "12", ...) closed."""
    redirect = " ".join("%s>&-" % fd if fd != "0" else "<&-" for fd in closed)
    shell = 'exec "$@" ' + redirect
    out = subprocess.DEVNULL if closed else subprocess.PIPE
    return subprocess.run(["sh", "-c", shell, "sh", *argv], stdout=out, stderr=out,
                          timeout=timeout, **kw)


def on_terminal(argv, cwd, timeout=20):
    """Runs argv with a pseudo-terminal as standard input, output and error, in a UTF-8
    locale; returns (status, every byte the terminal received)."""
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="dumb")
    master, slave = pty.openpty()
    process = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, cwd=cwd, env=env,
                               close_fds=True)
    os.close(slave)
    received = b""
    deadline = time.time() + timeout
    while time.time() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            received += chunk
        elif process.poll() is not None:
            break
    os.close(master)
    return process.wait(timeout=5), received


class Files:
    def __init__(self, work, sample, kesta):
        self.work = work
        self.kesta = kesta
        self.bios = os.path.join(work, "B.BIN")
        shutil.copy(sample, self.bios)
        self.original = read(self.bios)
        self.data = os.path.join(work, "A.TXT")
        done = run([kesta, "-ba", self.data, self.bios])
        assert done.returncode == 0, done.stdout
        self.exported = read(self.data)
        self.bad = os.path.join(work, "BAD.TXT")
        write(self.bad, b"this is no data file\r\n")
        # What an import of the unchanged export writes.
        reference = os.path.join(work, "REF.BIN")
        shutil.copy(sample, reference)
        assert run([kesta, "-i", self.data, reference]).returncode == 0
        self.imported = read(reference)

    def fresh(self):
        write(self.bios, self.original)
        write(self.data, self.exported)


def closed_descriptors(f, programs):
    """0, 1 and 2 closed, one at a time and together: the files get no console text."""
    setter = next((argv(f)[0] for name, argv in programs if name == "kesta-set"), None)
    if setter is not None:
        f.fresh()
        assert run([setter, "--write", f.bios, "MOVARA_SIGN_ON_ROW=3"]).returncode == 0
        set_reference = read(f.bios)
    missing = os.path.join(f.work, "MISSING.BIN")
    for closed in ["0", "1", "2", "012"]:
        label = "descriptors %s closed" % closed
        f.fresh()
        run([f.kesta, "-i", f.bad, f.bios], closed)
        check(read(f.bios) == f.original, label + ": a refused import leaves the BIOS as it was")
        f.fresh()
        hard = os.path.join(f.work, "LINK.BIN")
        os.link(f.bios, hard)  # a second name: the in-place route
        status = run([f.kesta, "-i", f.data, f.bios], closed).returncode
        check(status == 0 and read(f.bios) == f.imported,
              label + ": an import in place writes exactly the imported image (%d)" % status)
        os.unlink(hard)
        f.fresh()
        status = run([f.kesta, "-i", f.data, f.bios], closed).returncode
        check(status == 0 and read(f.bios) == f.imported,
              label + ": an import writes exactly the imported image (%d)" % status)
        f.fresh()
        run([f.kesta, "-ba", f.data, missing], closed)
        check(read(f.data) == f.exported, label + ": a failed export leaves the old data file")
        check(not os.path.exists(missing), label + ": the missing BIOS stays missing")
        if setter is not None:
            f.fresh()
            run([setter, "--write", f.bios, "MOVARA_SIGN_ON_ROW=3"], closed)
            check(read(f.bios) == set_reference,
                  label + ": kesta-set --write writes exactly the expected image")
        for name, argv in programs:
            f.fresh()
            run(argv(f), closed)
            check(read(f.bios) == f.original and read(f.data) == f.exported,
                  label + ": %s leaves its input files as they were" % name)


def terminal_shows_no_control_bytes(f, programs):
    """Control bytes from files and names reach a terminal in cat -v forms."""
    hostile = b"\x1b]0;OWNED\x07\x1b[2J\x9b"
    data = os.path.join(f.work, "E.TXT")
    write(data, f.exported.replace(b"MOVARA_SIGN_ON_ROW=[02]",
                                   b"MOVARA_SIGN_ON_ROW=[2\x1b#8\x1bkWINNAME\x1b\\]")
                          .replace(b"MV-RX2210 VGA BIOS Version 2.20", b"MV-RX2210 " + hostile))
    bios = os.path.join(f.work, "V.BIN")
    image = bytearray(f.original)
    at = image.find(b"MV-RX2210 VGA BIOS Version 2.20")
    image[at + 27:at + 31] = b"\x1b]0;"
    write(bios, bytes(image))
    name = os.path.join(f.work, "N\x1b]0;NAME\x07.TXT")
    runs = [("kesta refusing a line", [f.kesta, "-i", os.path.join(f.work, "L.TXT"), f.bios]),
            ("kesta naming its data file", [f.kesta, "-ba", name, f.bios]),
            ("kesta naming a missing data file", [f.kesta, "-i", name + ".MISSING", f.bios])]
    write(os.path.join(f.work, "L.TXT"), b"\x1b]0;LINE\x07\r\n")
    for program, argv in programs:
        if program == "kesta-diff":
            runs.append(("kesta-diff dry run", argv(f)[:1] + [data, f.bios]))
            runs.append(("kesta-diff of two data files", argv(f)[:1] + [f.data, data]))
        if program == "kesta-fonts":
            # The sheets are named after the file, and each is listed as it is written.
            named = os.path.join(f.work, "F\x1b]0;FONT\x07.BIN")
            shutil.copy(f.bios, named)
            sheets = os.path.join(f.work, "sheets")
            os.makedirs(sheets, exist_ok=True)
            runs.append(("kesta-fonts naming its sheets", argv(f)[:1] + ["-o", sheets, named]))
        if program == "kesta-info":
            runs.append(("kesta-info of a data file", argv(f)[:1] + [data]))
            runs.append(("kesta-info of a BIOS", argv(f)[:1] + [bios]))
    for label, argv in runs:
        f.fresh()
        status, shown = on_terminal(argv, f.work)
        # The programs' own colours aside, no escape sequence from a file reaches the terminal.
        raw = [b"\x1b]", b"\x1b#", b"\x1bk", b"\x1b\\", b"\x1b[2J", b"\x9b", b"OWNED\x07", b"NAME\x07", b"LINE\x07", b"FONT\x07"]
        check(not any(seq in shown for seq in raw),
              "%s: no control byte reaches the terminal raw (%d): %r" % (label, status, shown[-400:]))
        check(b"^[" in shown, "%s: the control bytes are shown in cat -v forms: %r" % (label, shown[-400:]))
    # Written to a pipe, the report keeps the bytes.
    for program, argv in programs:
        if program == "kesta-diff":
            out = run(argv(f)[:1] + [data, f.bios]).stdout
            check(b"\x1bkWINNAME" in out, "kesta-diff to a pipe keeps the typed bytes")


def utf8_line_report(f):
    """The line report keeps UTF-8 as it is; only the banner's beta sign is translated."""
    line = os.path.join(f.work, "U.TXT")
    write(line, b"\xe1\x9b\x9b\r\n")
    f.fresh()
    _, shown = on_terminal([f.kesta, "-i", line, f.bios], f.work)
    check(b"Version 2.10 \xc3\x9f1" in shown, "the banner's beta sign is shown in UTF-8")
    check(b"Line #1: \xe1\x9b\x9b" in shown and b"\xc3\x9f\x9b\x9b" not in shown,
          "the line report shows the UTF-8 letter as it stands: %r" % shown[-200:])


def lost_output(f, programs):
    for program, argv in programs:
        if program not in ("kesta-diff", "kesta-info"):
            continue
        for extra in ([], ["--json"]):
            with open("/dev/full", "wb") as full:
                done = subprocess.run(argv(f)[:1] + extra + argv(f)[1:], stdout=full,
                                      stderr=subprocess.PIPE, timeout=20)
            check(done.returncode == 2 and b"standard output" in done.stderr,
                  "%s %s to /dev/full: status 2 with a reason (%d, %r)"
                  % (program, extra, done.returncode, done.stderr))


def endless_inputs(f, programs):
    fifo = os.path.join(f.work, "FIFO.BIN")
    os.mkfifo(fifo)
    for program, argv in programs:
        if program not in ("kesta-diff", "kesta-info"):
            continue
        for special in ("/dev/zero", fifo):
            files = [special] if program == "kesta-info" else [f.data, special]
            start = time.time()
            try:
                done = subprocess.run(argv(f)[:1] + files, capture_output=True, timeout=10)
            except subprocess.TimeoutExpired:
                check(False, "%s %s ends" % (program, special))
                continue
            check(done.returncode == 2 and time.time() - start < 5,
                  "%s %s: refused at once, status 2 (%d)" % (program, special, done.returncode))
            check(done.stderr.count(b"\n") == 1 and done.stdout == b"",
                  "%s %s: one reason, nothing else (%r %r)" % (program, special, done.stdout, done.stderr))


def attributes_survive(f):
    if shutil.which("setfacl") is None or shutil.which("setfattr") is None:
        print("setfacl or setfattr missing: the ACL checks are skipped")
        return
    for route in ("rename", "in place"):
        f.fresh()
        hard = os.path.join(f.work, "LINK.BIN")
        if route == "in place":
            os.link(f.bios, hard)
        os.chmod(f.bios, 0o644)
        subprocess.run(["setfacl", "-m", "u:nobody:rw", f.bios], check=True)
        subprocess.run(["setfattr", "-n", "user.kesta-test", "-v", "kept", f.bios], check=True)
        before = subprocess.run(["getfacl", "-cp", f.bios], capture_output=True, text=True).stdout
        inode = os.stat(f.bios).st_ino
        done = run([f.kesta, "-i", f.data, f.bios])
        after = subprocess.run(["getfacl", "-cp", f.bios], capture_output=True, text=True).stdout
        value = subprocess.run(["getfattr", "--only-values", "-n", "user.kesta-test", f.bios],
                               capture_output=True).stdout
        check(done.returncode == 0 and read(f.bios) == f.imported, route + ": the import went through")
        check((os.stat(f.bios).st_ino == inode) == (route == "in place"), route + ": the route taken")
        check(after == before and "group::r--" in after, route + ": the ACL is kept: %r" % after)
        check(value == b"kept", route + ": the user.* attribute is kept")
        if route == "in place":
            os.unlink(hard)
        subprocess.run(["setfacl", "-b", f.bios], check=True)


def long_link_is_followed(f):
    """A link whose resolved path is longer than PATH_MAX is followed, never replaced."""
    deep = os.path.join(f.work, "deep")
    os.mkdir(deep)
    fd = os.open(deep, os.O_RDONLY)
    parts = []
    middle = None
    try:
        # Folders of 200 letters, entered by descriptor, and a link halfway: no link's text
        # passes the limit, the whole path does.
        for i in range(24):
            part = ("d%02d" % i) + "x" * 197
            os.mkdir(part, dir_fd=fd)
            if i == 12:
                middle = os.open(".", os.O_RDONLY, dir_fd=fd)
            inner = os.open(part, os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = inner
            parts.append(part)
        target = os.open("T.BIN", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        os.write(target, f.original)
        os.close(target)
        os.symlink(os.path.join(*parts[12:], "T.BIN"), "S.BIN", dir_fd=middle)
    finally:
        os.close(fd)
        if middle is not None:
            os.close(middle)
    link = os.path.join(f.work, "LONG.BIN")
    os.symlink(os.path.join("deep", *parts[:12], "S.BIN"), link)
    check(read(link) == f.original, "the long link leads to the image")
    run([f.kesta, "-i", f.data, link])
    check(os.path.islink(link) and read(link) in (f.original, f.imported),
          "the long link is still a link to the image")


def lock_wait_is_said(f):
    f.fresh()
    with open(f.bios, "rb") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        process = subprocess.Popen([f.kesta, "-i", f.data, f.bios], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        time.sleep(1)
        check(process.poll() is None, "the import waits for the lock")
        fcntl.flock(held, fcntl.LOCK_UN)
    _, errors = process.communicate(timeout=20)
    check(process.returncode == 0, "the import goes on once the lock is free")
    check(errors.count(b"lock") == 1 and errors.count(b"\n") == 1,
          "the wait for the lock is said once: %r" % errors)


def same_file_import(f):
    f.fresh()
    done = run([f.kesta, "-i", f.bios, f.bios])
    check(done.returncode == 11 and read(f.bios) == f.original,
          "an import whose data file is the BIOS file is refused with 11 (%d)" % done.returncode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kesta", required=True)
    parser.add_argument("--diff")
    parser.add_argument("--info")
    parser.add_argument("--fonts")
    parser.add_argument("--get")
    parser.add_argument("--set")
    parser.add_argument("sample")
    args = parser.parse_args()
    for name in ("kesta", "diff", "info", "fonts", "get", "set", "sample"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    programs = []
    if args.diff:
        programs.append(("kesta-diff", lambda f: [args.diff, f.data, f.bios]))
    if args.info:
        programs.append(("kesta-info", lambda f: [args.info, f.bios]))
        programs.append(("kesta-info of a data file", lambda f: [args.info, f.data]))
    if args.fonts:
        programs.append(("kesta-fonts", lambda f: [args.fonts, "-o", f.work, f.bios]))
    if args.get:
        programs.append(("kesta-get", lambda f: [args.get, f.bios]))
    if args.set:
        programs.append(("kesta-set", lambda f: [args.set, f.bios, "MOVARA_SIGN_ON_ROW=3"]))
    work = tempfile.mkdtemp(prefix="kesta-untrusted-")
    try:
        f = Files(work, args.sample, args.kesta)
        for step in (lambda: closed_descriptors(f, programs),
                     lambda: terminal_shows_no_control_bytes(f, programs),
                     lambda: utf8_line_report(f),
                     lambda: lost_output(f, programs),
                     lambda: endless_inputs(f, programs),
                     lambda: attributes_survive(f),
                     lambda: long_link_is_followed(f),
                     lambda: lock_wait_is_said(f),
                     lambda: same_file_import(f)):
            step()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit("%d checks failed" % len(failures))
    print("all checks passed")


if __name__ == "__main__":
    main()
