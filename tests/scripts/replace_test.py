#!/usr/bin/env python3
"""Runs kesta as users and attackers would against the files it replaces:
simultaneous imports into one BIOS file, an export racing an import, signals at
random moments, FIFOs, an unprivileged user in a read-only folder or sharing a
group, and a file system with room for the edit but not for a copy.

usage: replace_test.py KESTA SAMPLE_IMAGE [--quick]
Prints one line per scenario; the scenarios that need root (a second user, a
tmpfs mount) say SKIP where they cannot run.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

NOBODY = 65534


class Failure(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failure(what)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def without_time(text):
    """A data file without its creation time, which differs from run to run."""
    return b"".join(line for line in text.splitlines(True) if not line.startswith(b"REM\tCREATED AT"))


def sections(text):
    """The data file's header and its sections, each from its %%% line on."""
    parts = text.split(b"%%%\t")
    return parts[0], [b"%%%\t" + p for p in parts[1:]]


class Bench:
    def __init__(self, kesta, sample, work):
        self.kesta, self.sample, self.work = kesta, read(sample), work
        self.run_in = os.path.join(work, "base")
        os.mkdir(self.run_in)
        write(self.path("B.BIN"), self.sample)
        self.kesta_ok("-ba", "FULL.TXT", "B.BIN")
        full = read(self.path("FULL.TXT"))
        header, parts = sections(full)
        end = [p for p in parts if p.startswith(b"%%%\tEND_OEM_DATA")]
        hex_byte = [p for p in parts if p.startswith(b"%%%\tHEX_BYTE")][0]
        string = [p for p in parts if p.startswith(b"%%%\tSTRING")][0]
        # Two data files, each changing a section of its own.
        self.d1 = header + hex_byte.replace(b"USER_OPTION_1=[0a]", b"USER_OPTION_1=[5c]") + end[0]
        self.d2 = header + string.replace(b"Example Computer", b"Edited Computer") + end[0]
        expect(self.d1 != header + hex_byte + end[0] and self.d2 != header + string + end[0],
               "the sample has no USER_OPTION_1=[0a] or no Example Computer")
        self.after1 = self.imported(self.sample, [self.d1])
        self.after12 = self.imported(self.sample, [self.d1, self.d2])
        expect(self.after12 == self.imported(self.sample, [self.d2, self.d1]), "the edits depend on their order")
        expect(len({self.sample, self.after1, self.after12}) == 3, "the edits change nothing")
        self.export_of_sample = self.exported(self.sample)
        self.export_of_after1 = self.exported(self.after1)

    def path(self, name):
        return os.path.join(self.run_in, name)

    def kesta_ok(self, *args):
        done = subprocess.run([self.kesta, *args], cwd=self.run_in, capture_output=True)
        expect(done.returncode == 0, "kesta %s: status %d\n%s" % (" ".join(args), done.returncode, done.stderr))
        return done

    def imported(self, image, texts):
        write(self.path("I.BIN"), image)
        for text in texts:
            write(self.path("I.TXT"), text)
            self.kesta_ok("-i", "I.TXT", "I.BIN")
        return read(self.path("I.BIN"))

    def exported(self, image):
        """The export of `image` as B.BIN (the data file names its BIOS file)."""
        d = os.path.join(self.run_in, "export")
        os.makedirs(d, exist_ok=True)
        write(os.path.join(d, "B.BIN"), image)
        done = subprocess.run([self.kesta, "-ba", "E.TXT", "B.BIN"], cwd=d, capture_output=True)
        expect(done.returncode == 0, "kesta -ba: status %d" % done.returncode)
        return without_time(read(os.path.join(d, "E.TXT")))

    def fresh(self, name):
        d = os.path.join(self.work, name)
        shutil.rmtree(d, ignore_errors=True)
        os.mkdir(d)
        return d


def leftovers(folder, keep):
    return sorted(n for n in os.listdir(folder) if n not in keep)


def race_imports(b, trials):
    d = b.fresh("race")
    write(os.path.join(d, "D1.TXT"), b.d1)
    write(os.path.join(d, "D2.TXT"), b.d2)
    for trial in range(trials):
        write(os.path.join(d, "B.BIN"), b.sample)
        runs = [subprocess.Popen([b.kesta, "-i", name, "B.BIN"], cwd=d, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE) for name in ("D1.TXT", "D2.TXT")]
        codes = [r.wait() for r in runs]
        expect(codes == [0, 0], "trial %d: statuses %s" % (trial, codes))
        expect(read(os.path.join(d, "B.BIN")) == b.after12, "trial %d: an edit was lost" % trial)
        expect(leftovers(d, {"B.BIN", "D1.TXT", "D2.TXT"}) == [], "trial %d: files left" % trial)
    return "%d trials, both edits kept every time" % trials


def race_export_import(b, trials):
    """kesta -ba X.TXT B.BIN and kesta -i X.TXT B.BIN at once."""
    d = b.fresh("race2")
    datas = {without_time(b.d1), b.export_of_sample, b.export_of_after1}
    bioses = {b.after1, b.imported(b.sample, [b.exported(b.sample)])}
    seen = set()
    for trial in range(trials):
        write(os.path.join(d, "B.BIN"), b.sample)
        write(os.path.join(d, "X.TXT"), b.d1)
        runs = [subprocess.Popen([b.kesta, *args], cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                for args in (["-ba", "X.TXT", "B.BIN"], ["-i", "X.TXT", "B.BIN"])]
        codes = [r.wait() for r in runs]
        expect(codes == [0, 0], "trial %d: statuses %s" % (trial, codes))
        data, bios = without_time(read(os.path.join(d, "X.TXT"))), read(os.path.join(d, "B.BIN"))
        expect(data in datas, "trial %d: a torn data file of %d bytes" % (trial, len(data)))
        expect(bios in bioses, "trial %d: a torn BIOS file of %d bytes" % (trial, len(bios)))
        seen.add((data == b.export_of_after1, bios == b.after1))
        expect(leftovers(d, {"B.BIN", "X.TXT"}) == [], "trial %d: files left" % trial)
    return "%d trials, every result whole (%d different outcomes)" % (trials, len(seen))


def unnamed_temporaries(folder):
    try:
        fd = os.open(folder, os.O_TMPFILE | os.O_RDWR, 0o600)
    except (AttributeError, OSError):
        return False
    os.close(fd)
    return True


def signals(b, trials):
    d = b.fresh("signals")
    write(os.path.join(d, "D1.TXT"), b.d1)
    old_data = b"REM\told data file\r\n"
    ops = {
        "import": (["-i", "D1.TXT", "B.BIN"], "B.BIN", {b.sample, b.after1}, lambda x: x),
        "export": (["-ba", "OUT.TXT", "B.BIN"], "OUT.TXT", {old_data, b.export_of_sample}, without_time),
    }
    # How long a whole run takes, so that the moments cover all of it.
    whole = {}
    for name, (args, _, _, _) in ops.items():
        write(os.path.join(d, "B.BIN"), b.sample)
        started = time.monotonic()
        for _ in range(5):
            subprocess.run([b.kesta, *args], cwd=d, stdout=subprocess.DEVNULL, check=True)
        whole[name] = (time.monotonic() - started) / 5
    kill_clean = unnamed_temporaries(d)
    rng = random.Random(20261223)
    report = []
    killed_between = 0
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE, signal.SIGKILL):
        for name, (args, target, allowed, view) in ops.items():
            ended = 0
            for trial in range(trials):
                write(os.path.join(d, "B.BIN"), b.sample)
                write(os.path.join(d, "OUT.TXT"), old_data)
                run = subprocess.Popen([b.kesta, *args], cwd=d, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
                time.sleep(rng.uniform(0, whole[name] * 1.2))
                run.send_signal(sig)
                code = run.wait()
                expect(code in (0, -sig), "%s, %s, trial %d: status %d" % (name, sig.name, trial, code))
                ended += code == -sig
                now = view(read(os.path.join(d, target)))
                expect(now in allowed, "%s, %s, trial %d: a torn %s" % (name, sig.name, trial, target))
                left = leftovers(d, {"B.BIN", "D1.TXT", "OUT.TXT"})
                if sig == signal.SIGKILL:
                    # Killed in the moment between the link of the complete
                    # file and its rename, it leaves that file, whole.
                    for n in left:
                        expect(not kill_clean or view(read(os.path.join(d, n))) in allowed,
                               "%s, SIGKILL, trial %d: left a torn %s" % (name, trial, n))
                        os.remove(os.path.join(d, n))
                    killed_between += len(left)
                    continue
                expect(left == [], "%s, %s, trial %d: left %s" % (name, sig.name, trial, left))
            report.append("%s %s %d/%d" % (sig.name, name, ended, trials))
    # SIGPIPE as it comes: the console into a pipe that is closed early.
    for _ in range(10):
        write(os.path.join(d, "B.BIN"), b.sample)
        write(os.path.join(d, "OUT.TXT"), old_data)
        done = subprocess.run("'%s' -ba OUT.TXT B.BIN | head -c 20 >/dev/null; exit ${PIPESTATUS[0]}" % b.kesta,
                              shell=True, executable="/bin/bash", cwd=d)
        expect(done.returncode in (0, 128 + signal.SIGPIPE), "kesta | head: status %d" % done.returncode)
        expect(without_time(read(os.path.join(d, "OUT.TXT"))) in {old_data, b.export_of_sample},
               "kesta | head: a torn data file")
        expect(leftovers(d, {"B.BIN", "D1.TXT", "OUT.TXT"}) == [], "kesta | head: files left")
    note = (", SIGKILL between link and rename: %d" % killed_between if kill_clean else
            " (no unnamed temporary files here: SIGKILL leaves the temporary file)")
    return "ended by the signal: " + ", ".join(report) + note


def fifos(b):
    d = b.fresh("fifos")
    os.mkfifo(os.path.join(d, "FIFO"))
    write(os.path.join(d, "D1.TXT"), b.d1)
    write(os.path.join(d, "B.BIN"), b.sample)
    cases = [(["-i", "D1.TXT", "FIFO"], {}, 12), (["-ba", "OUT.TXT", "FIFO"], {}, 12),
             (["-ca", "OUT.TXT"], {"KESTA_ROM_SOURCE": "FIFO"}, 14),
             (["-ba", "FIFO", "B.BIN"], {}, 11),
             # A character device is read as a ROM source: zeros, which are no Movara BIOS.
             (["-ca", "OUT.TXT"], {"KESTA_ROM_SOURCE": "/dev/zero"}, 2)]
    for args, env, code in cases:
        started = time.monotonic()
        try:
            done = subprocess.run([b.kesta, *args], cwd=d, env={**os.environ, **env}, capture_output=True,
                                  timeout=5)
        except subprocess.TimeoutExpired:
            raise Failure("kesta %s waited for the FIFO" % " ".join(args))
        took = time.monotonic() - started
        expect(done.returncode == code, "kesta %s: status %d, expected %d" % (" ".join(args), done.returncode, code))
        expect(took < 1, "kesta %s took %.2f s" % (" ".join(args), took))
    return "refused at once; /dev/zero read as a ROM source"


def as_user(uid, gid):
    def become():
        os.setgroups([])
        os.setgid(gid)
        os.setuid(uid)
    return become


def unprivileged(b):
    """A writable BIOS file and data file in a folder that its user may not write;
    and a group-writable BIOS file of another user."""
    if os.geteuid() != 0:
        return "SKIP: needs root to run as a second user"
    d = b.fresh("readonly")
    os.chmod(b.work, 0o755)
    for name, data in (("B.BIN", b.sample), ("D1.TXT", b.d1), ("OUT.TXT", b"REM\told\r\n")):
        write(os.path.join(d, name), data)
        os.chown(os.path.join(d, name), NOBODY, NOBODY)
    os.chmod(d, 0o755)  # root's folder: nobody may not create files in it
    for args, target, want, view in ((["-i", "D1.TXT", "B.BIN"], "B.BIN", b.after1, lambda x: x),
                                     (["-ba", "OUT.TXT", "B.BIN"], "OUT.TXT", b.export_of_after1, without_time)):
        done = subprocess.run([b.kesta, *args], cwd=d, capture_output=True, preexec_fn=as_user(NOBODY, NOBODY))
        expect(done.returncode == 0, "read-only folder, kesta %s: status %d\n%s"
               % (" ".join(args), done.returncode, done.stderr.decode(errors="replace")))
        expect(view(read(os.path.join(d, target))) == want, "read-only folder: %s is not what a rename gives" % target)
    expect(leftovers(d, {"B.BIN", "D1.TXT", "OUT.TXT"}) == [], "read-only folder: files left")

    # root's file, group nobody, mode 0664: nobody may write it but not give
    # a new file root as its owner, so it is written in place and stays root's.
    shared = b.fresh("shared")
    os.chmod(shared, 0o777)
    write(os.path.join(shared, "B.BIN"), b.sample)
    write(os.path.join(shared, "D1.TXT"), b.d1)
    os.chown(os.path.join(shared, "B.BIN"), 0, NOBODY)
    os.chmod(os.path.join(shared, "B.BIN"), 0o664)
    done = subprocess.run([b.kesta, "-i", "D1.TXT", "B.BIN"], cwd=shared, capture_output=True,
                          preexec_fn=as_user(NOBODY, NOBODY))
    expect(done.returncode == 0, "shared group: status %d\n%s" % (done.returncode, done.stderr))
    st = os.stat(os.path.join(shared, "B.BIN"))
    expect((st.st_uid, st.st_gid, st.st_mode & 0o7777) == (0, NOBODY, 0o664),
           "shared group: the file became %d:%d %o" % (st.st_uid, st.st_gid, st.st_mode & 0o7777))
    expect(read(os.path.join(shared, "B.BIN")) == b.after1, "shared group: not what a rename gives")
    return "read-only folder and shared group: written in place, same bytes, owner kept"


def small_tmpfs(b):
    """A file system with room for the edit but not for a second copy."""
    if os.geteuid() != 0:
        return "SKIP: needs root to mount a tmpfs"
    d = b.fresh("tmpfs")
    big = b.sample + bytes((i * 7) & 0xFF for i in range(600 * 1024))
    size = (len(big) + 64 * 1024) // 4096 * 4096
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0755" % size, "tmpfs", d],
                             capture_output=True)
    if mounted.returncode != 0:
        return "SKIP: cannot mount a tmpfs here (%s)" % mounted.stderr.decode(errors="replace").strip()
    try:
        write(os.path.join(d, "B.BIN"), big)
        write(os.path.join(b.run_in, "T.TXT"), b.d1)
        done = subprocess.run([b.kesta, "-i", os.path.join(b.run_in, "T.TXT"), "B.BIN"], cwd=d, capture_output=True)
        expect(done.returncode == 0, "small tmpfs: status %d\n%s" % (done.returncode, done.stderr))
        want = b.imported(big, [b.d1])
        expect(read(os.path.join(d, "B.BIN")) == want, "small tmpfs: not what a rename gives")
        expect(leftovers(d, {"B.BIN"}) == [], "small tmpfs: files left")
    finally:
        subprocess.run(["umount", d])
    return "a %d-byte file in a %d-byte tmpfs: written in place, same bytes" % (len(big), size)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    quick = "--quick" in sys.argv
    if len(args) != 2:
        print(__doc__)
        return 2
    kesta, image = (os.path.abspath(p) for p in args)
    work = tempfile.mkdtemp(prefix="kesta-replace-")
    failed = False
    try:
        b = Bench(kesta, image, work)
        scenarios = [("two imports at once", lambda: race_imports(b, 10 if quick else 100)),
                     ("an export racing an import", lambda: race_export_import(b, 5 if quick else 50)),
                     ("signals", lambda: signals(b, 5 if quick else 50)),
                     ("FIFOs", lambda: fifos(b)),
                     ("a second user", lambda: unprivileged(b)),
                     ("room for the edit only", lambda: small_tmpfs(b))]
        for name, scenario in scenarios:
            try:
                print("ok   %s: %s" % (name, scenario()), flush=True)
            except Failure as failure:
                print("FAIL %s: %s" % (name, failure), flush=True)
                failed = True
    except Failure as failure:
        print("FAIL setting up: %s" % failure)
        failed = True
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
