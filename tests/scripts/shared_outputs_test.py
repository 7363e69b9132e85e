#!/usr/bin/env python3
"""Every program against the places its output goes: links that another user plants in a
shared (sticky, world-writable) folder, dangling or not; a standard output that takes
nothing (/dev/full); /dev/stdout and its other names into a pipe; and a terminal that
reorders text at the bidirectional controls.

usage: shared_outputs_test.py --kesta K --fonts F --get G --set S --diff D --info I SAMPLE_IMAGE
The second-user checks need root (the tests' own user) and a user `nobody`; they say SKIP
where they cannot run.
"""
import argparse
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from untrusted_runs_test import on_terminal  # noqa: E402

failures = []
RLO = "\u202e".encode()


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


def run(argv, cwd, **kw):
    return subprocess.run(argv, cwd=cwd, capture_output=True, timeout=60, **kw)


class Bench:
    def __init__(self, p, sample, work):
        self.p, self.work = p, work
        self.sample = read(sample)
        self.bios = os.path.join(work, "B.BIN")
        write(self.bios, self.sample)
        self.data = os.path.join(work, "A.TXT")
        assert run([p.kesta, "-ba", self.data, self.bios], work).returncode == 0
        self.font = os.path.join(work, "F.psf")
        assert run([p.fonts, "--as", "psf", "--font", "8X16N", "-o", self.font, self.bios], work).returncode == 0


def as_nobody():
    entry = pwd.getpwnam("nobody")

    def become():
        os.setgroups([])
        os.setgid(entry.pw_gid)
        os.setuid(entry.pw_uid)
    return become


def planted_links(b):
    """Links planted by `nobody` in a sticky folder are not followed by any program that
    writes or replaces a file; the user's own links, and links in folders that are not
    shared, are."""
    if os.geteuid() != 0:
        return "SKIP: needs root to have a second user plant the links"
    try:
        pwd.getpwnam("nobody")
    except KeyError:
        return "SKIP: there is no user nobody"
    p = b.p
    top = os.path.join(b.work, "links")
    home, shared, own = (os.path.join(top, n) for n in ("home", "shared", "nobodys"))
    for d in (top, home, shared, own):
        os.mkdir(d)
        os.chmod(d, 0o755)
    os.chmod(shared, 0o1777)
    entry = pwd.getpwnam("nobody")
    os.chown(own, entry.pw_uid, entry.pw_gid)
    probe = run(["ln", "-s", "/", os.path.join(shared, "probe")], top, preexec_fn=as_nobody())
    if probe.returncode != 0:
        return "SKIP: cannot run as nobody here (%s)" % probe.stderr.decode(errors="replace").strip()

    victim_text = b"the victim's own text\n"
    victim_bios = os.path.join(home, "victim.bin")

    def plant(folder, name, target):
        link = os.path.join(folder, name)
        done = run(["ln", "-sfn", target, link], top, preexec_fn=as_nobody())
        assert done.returncode == 0, done.stderr
        return link

    # (label, argv with {link}, the status of a refusal, whether the victim is a BIOS)
    runs = [("kesta -ba", [p.kesta, "-ba", "{link}", b.bios], 11, False),
            ("kesta -i", [p.kesta, "-i", b.data, "{link}"], 12, True),
            ("kesta-fonts -o DIR", [p.fonts, "-o", shared, b.bios], 19, False),
            ("kesta-fonts --as psf", [p.fonts, "--as", "psf", "--font", "8X16N", "-o", "{link}", b.bios], 19, False),
            ("kesta-fonts --load --write", [p.fonts, "--load", b.font, "--font", "8X16N", "--write", "{link}"], 2, True),
            ("kesta-set --write", [p.set, "--write", "{link}", "MOVARA_SIGN_ON_ROW=3"], 2, True)]
    for label, argv, refused, is_bios in runs:
        # kesta-fonts names its sheets itself: the link has the name of the first sheet.
        name = "B-8x14n.png" if label == "kesta-fonts -o DIR" else "OUT"
        for dangling in (False, True):
            victim = os.path.join(home, "created") if dangling else (victim_bios if is_bios else os.path.join(home, "victim.txt"))
            if not dangling:
                write(victim, b.sample if is_bios else victim_text)
            before = None if dangling else read(victim)
            link = plant(shared, name, victim)
            done = run([a.replace("{link}", link) for a in argv], top)
            what = "%s through a planted %slink" % (label, "dangling " if dangling else "")
            check(done.returncode == refused, "%s: status %d, not %d (%r)" % (what, done.returncode, refused, done.stderr))
            check(b"another user made in a folder that all may write" in done.stderr,
                  "%s: the reason is given: %r" % (what, done.stderr))
            if dangling:
                check(not os.path.lexists(victim), what + ": the link's target is not created")
            else:
                check(read(victim) == before, what + ": the victim is unchanged")
            check(os.path.islink(link) and os.readlink(link) == victim, what + ": the link stays as it was")
            os.unlink(link)
        for f in os.listdir(shared):
            if f != "probe":
                os.unlink(os.path.join(shared, f))

    # A planted link to a folder on the way is judged as well, and no folder is made there.
    plant(shared, "dir", home)
    done = run([p.kesta, "-ba", os.path.join(shared, "dir", "OUT.TXT"), b.bios], top)
    check(done.returncode == 11 and not os.path.exists(os.path.join(home, "OUT.TXT")),
          "a planted link to a folder on the way is not followed (%d)" % done.returncode)
    done = run([p.fonts, "-o", os.path.join(shared, "dir", "sheets"), b.bios], top)
    check(done.returncode == 19 and not os.path.exists(os.path.join(home, "sheets")),
          "kesta-fonts makes no folder through a planted link (%d)" % done.returncode)
    os.unlink(os.path.join(shared, "dir"))

    # The user's own link in the shared folder, and nobody's link in nobody's own folder.
    mine = os.path.join(shared, "MINE.TXT")
    os.symlink(os.path.join(home, "mine.txt"), mine)
    done = run([p.kesta, "-ba", mine, b.bios], top)
    check(done.returncode == 0 and b"END_OEM_DATA" in read(os.path.join(home, "mine.txt")) and os.path.islink(mine),
          "the user's own link is followed (%d %r)" % (done.returncode, done.stderr))
    theirs = plant(own, "THEIRS.TXT", os.path.join(home, "theirs.txt"))
    done = run([p.kesta, "-ba", theirs, b.bios], top)
    check(done.returncode == 0 and os.path.exists(os.path.join(home, "theirs.txt")),
          "a link in a folder that is not shared is followed (%d %r)" % (done.returncode, done.stderr))
    own_bios = os.path.join(shared, "MINE.BIN")
    write(os.path.join(home, "mine.bin"), b.sample)
    os.symlink(os.path.join(home, "mine.bin"), own_bios)
    for label, argv in (("kesta -i", [p.kesta, "-i", b.data, own_bios]),
                        ("kesta-set --write", [p.set, "--write", own_bios, "MOVARA_SIGN_ON_ROW=3"])):
        done = run(argv, top)
        check(done.returncode == 0 and read(os.path.join(home, "mine.bin")) != b.sample,
              "%s through the user's own link writes its target (%d %r)" % (label, done.returncode, done.stderr))
        write(os.path.join(home, "mine.bin"), b.sample)
    return "refused with the reason, nothing written or created; own links followed"


def lost_output(b):
    """Standard output on /dev/full: every program and mode says so; the companions fail."""
    p = b.p
    sheets = os.path.join(b.work, "sheets")
    os.makedirs(sheets, exist_ok=True)
    edited = os.path.join(b.work, "E.TXT")
    write(edited, read(b.data).replace(b"00011000,", b"00011001,", 1))
    runs = [("kesta -ba", [p.kesta, "-ba", os.path.join(b.work, "OUT.TXT"), b.bios], 0, "lost"),
            ("kesta -i", [p.kesta, "-i", b.data, os.path.join(b.work, "I.BIN")], 0, "lost"),
            ("kesta-fonts sheets", [p.fonts, "-o", sheets, b.bios], 19, "File write error."),
            ("kesta-fonts --as", [p.fonts, "--as", "psf", "-o", sheets, b.bios], 19, "File write error."),
            ("kesta-fonts --compare", [p.fonts, "--compare", "-o", os.path.join(sheets, "c.png"), b.bios, edited],
             19, "File write error."),
            ("kesta-fonts --load", [p.fonts, "--load", b.font, "--font", "8X16N", b.bios], 2, ""),
            ("kesta-fonts --load --write", [p.fonts, "--load", b.font, "--font", "8X16N", "--write",
                                            os.path.join(b.work, "I.BIN")], 2, ""),
            ("kesta-get", [p.get, b.bios], 2, ""),
            ("kesta-set", [p.set, b.bios, "MOVARA_SIGN_ON_ROW=3"], 2, ""),
            ("kesta-diff", [p.diff, b.data, b.bios], 2, ""),
            ("kesta-info", [p.info, b.bios], 2, "")]
    for label, argv, status, words in runs:
        write(os.path.join(b.work, "I.BIN"), b.sample)
        with open("/dev/full", "wb") as full:
            done = subprocess.run(argv, cwd=b.work, stdout=full, stderr=subprocess.PIPE, timeout=60)
        check(done.returncode == status, "%s to /dev/full: status %d, not %d" % (label, done.returncode, status))
        check(b"standard output: " in done.stderr and b"No space left on device" in done.stderr
              and words.encode() in done.stderr and done.stderr.count(b"standard output") == 1,
              "%s to /dev/full: the reason, once: %r" % (label, done.stderr))
    return "every program says so once; kesta keeps 0, the companions fail"


def stdout_into_pipe(b):
    p = b.p
    for name in ("/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"):
        done = run([p.kesta, "-bo", name, b.bios], b.work)
        check(done.returncode == 0 and b"END_OEM_DATA" in done.stdout and b"KESTA" in done.stdout,
              "kesta -bo %s into a pipe: the data file and the banner (%d %r)" % (name, done.returncode, done.stderr))
    done = run([p.fonts, "--as", "psf", "--font", "8X16N", "-o", "/dev/stdout", b.bios], b.work)
    check(done.returncode == 0 and done.stdout.startswith(read(b.font)[:32]) and read(b.font) in done.stdout,
          "kesta-fonts --as psf -o /dev/stdout into a pipe: the font (%d %r)" % (done.returncode, done.stderr))
    return "kesta and kesta-fonts write /dev/stdout, /dev/fd/1 and /proc/self/fd/1 as a pipe"


def bidirectional_controls(b):
    """U+202E and its kind from files and names reach a terminal as <U+202E>, a pipe raw."""
    p = b.p
    image = bytearray(b.sample)
    at = image.find(b"MV-RX2210 VGA BIOS")
    image[at + 10:at + 13] = RLO
    at = image.find(b"Example")
    image[at + 1:at + 4] = RLO
    hostile = os.path.join(b.work, "R.BIN")
    write(hostile, bytes(image))
    data = os.path.join(b.work, "R.TXT")
    write(data, read(b.data).replace(b"Example", b"E" + RLO + b"ple").replace(b"MOVARA_SIGN_ON_ROW=[02]",
                                                                              b"MOVARA_SIGN_ON_ROW=[2" + RLO + b"]"))
    line = os.path.join(b.work, "L.TXT")
    write(line, b"abc" + RLO + b"def\r\n")
    named = os.path.join(b.work, "N" + RLO.decode() + ".BIN")
    shutil.copy(b.bios, named)
    sheets = os.path.join(b.work, "rsheets")
    os.makedirs(sheets, exist_ok=True)
    # (label, argv, where the text goes to a pipe as it stands: "stdout", "stderr", or None
    # for a value that the program writes escaped, \xe2\x80\xae, wherever it goes)
    runs = [("kesta's line report", [p.kesta, "-i", line, b.bios], "stdout"),
            ("kesta's warnings", [p.kesta, "-i", data, os.path.join(b.work, "I.BIN")], None),
            ("kesta naming its data file", [p.kesta, "-ba", os.path.join(b.work, "O" + RLO.decode() + ".TXT"), b.bios],
             "stdout"),
            ("kesta-get", [p.get, hostile], None),
            ("kesta-set", [p.set, hostile, "MOVARA_SIGN_ON_ROW=3"], None),
            ("kesta-set's refusal", [p.set, b.bios, "CUSTOMER_SIGN_ON_MSG=a" + RLO.decode()], "stderr"),
            ("kesta-diff", [p.diff, data, b.bios], "stdout"),
            ("kesta-info", [p.info, hostile], "stdout"),
            ("kesta-fonts", [p.fonts, "-o", sheets, named], "stdout")]
    for label, argv, raw_to_pipe in runs:
        write(os.path.join(b.work, "I.BIN"), b.sample)
        status, shown = on_terminal(argv, b.work)
        check(RLO not in shown, "%s on a terminal: nothing raw (%d): %r" % (label, status, shown[-300:]))
        check(raw_to_pipe is None or b"<U+202E>" in shown,
              "%s on a terminal: shown as <U+202E> (%d): %r" % (label, status, shown[-300:]))
        if raw_to_pipe is not None:
            write(os.path.join(b.work, "I.BIN"), b.sample)
            done = run(argv, b.work)
            got = done.stdout if raw_to_pipe == "stdout" else done.stderr
            check(RLO in got and b"<U+202E>" not in got, "%s to a pipe: raw (%r)" % (label, got[-200:]))
    return "shown as <U+202E> on a terminal, raw to a pipe"


def main():
    parser = argparse.ArgumentParser()
    for name in ("kesta", "fonts", "get", "set", "diff", "info"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("sample")
    p = parser.parse_args()
    for name in ("kesta", "fonts", "get", "set", "diff", "info", "sample"):
        setattr(p, name, os.path.abspath(getattr(p, name)))
    work = tempfile.mkdtemp(prefix="kesta-outputs-")
    os.chmod(work, 0o755)  # the second user reaches the shared folder in it
    try:
        b = Bench(p, p.sample, work)
        for name, scenario in (("planted links", planted_links), ("/dev/full", lost_output),
                               ("/dev/stdout into a pipe", stdout_into_pipe),
                               ("bidirectional controls", bidirectional_controls)):
            print("%s: %s" % (name, scenario(b)), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit("%d checks failed" % len(failures))
    print("all checks passed")


if __name__ == "__main__":
    main()
