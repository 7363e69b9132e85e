#!/usr/bin/env python3
"""A new user's slips, through the real programs: each gets a safe outcome
and a word on standard error, and standard output and the status stay as
they were where nothing else is asked.

usage: slips_test.py KESTA SAMPLE_IMAGE [--companion NAME PATH]...
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time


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
    # kesta --help names every companion after the usage text.
    usage = run([programs["kesta"], "--help"])
    for name in programs:
        if name != "kesta":
            c.expect(name.encode() + b" " in usage.stdout.split(b"Companion programs")[-1],
                     "kesta --help does not name %s" % name, usage)
    # Everything else on kesta's command line is as before.
    wrong = run([programs["kesta"], "--helpme"])
    c.expect(wrong.returncode == 10 and b"Invalid command line option." in wrong.stdout,
             "kesta --helpme is not refused with 10", wrong)


BANNER_END = b"For Movara VGA BIOS images.\n\n"
KEPT = b"holds binary data, likely a BIOS image; not replaced"
UTF16 = b"saved as UTF-16 text"


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_export_keeps_binary_files(c, kesta, work, bios):
    """An export never replaces a file of binary data; text files, devices and
    UTF-16 texts are written as before."""
    other = os.path.join(work, "OTHER.BIN")
    damaged = bios[:2].replace(b"\x55\xaa", b"\x00\x00") + bios[2:1024]
    for option in ("-ba", "-b", "-bp", "-c", "-ca", "-eo"):
        for content in (bios, damaged):
            write(other, content)
            args = [kesta, option, "OTHER.BIN"] + (["VGABIOS.BIN"] if option.startswith("-b") else [])
            done = run(args, cwd=work)
            c.expect(done.returncode == 11 and done.stdout.endswith(
                b"Error: Input data file open failure.\a\n") and read(other) == content,
                "%s over a BIOS image is not refused with 11, the file kept" % option, done)
            c.expect(done.stderr.startswith(b"kesta: OTHER.BIN: " + KEPT) and
                     b"remove it or choose another name" in done.stderr,
                     "%s over a BIOS image gives no reason" % option, done)
    # Files that are no binary data are replaced as before.
    utf16 = "REM\r\n%%%\tEND_OEM_DATA \r\n".encode("utf-16")
    texts = {"a data file": b"REM old\r\n", "an empty file": b"",
             "NUL after the end mark": b"REM\x1a\x00\x00", "NUL past 512 bytes": b"R" * 512 + b"\x00",
             "a UTF-16 data file": utf16}
    for what, content in texts.items():
        target = os.path.join(work, "OLD.TXT")
        write(target, content)
        done = run([kesta, "-bo", "OLD.TXT", "VGABIOS.BIN"], cwd=work)
        c.expect(done.returncode == 0 and read(target).startswith(b"REM\r\n") and not done.stderr,
                 "an export over %s does not replace it" % what, done)
    done = run([kesta, "-ba", "/dev/null", "VGABIOS.BIN"], cwd=work)
    c.expect(done.returncode == 0 and not done.stderr, "an export to /dev/null", done)
    # A pipe with a reader is written as it goes.
    fifo = os.path.join(work, "PIPE.TXT")
    os.mkfifo(fifo)
    # The reader is there before the export starts (a pipe that nobody reads is refused), and
    # reads while it runs: the export's end is an empty read once kesta has ended.
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    export = subprocess.Popen([kesta, "-bo", "PIPE.TXT", "VGABIOS.BIN"], cwd=work,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    piped = b""
    deadline = time.time() + 60
    while time.time() < deadline:
        select.select([reader], [], [], 0.05)
        ended = export.poll() is not None
        try:
            chunk = os.read(reader, 65536)
        except BlockingIOError:
            continue
        piped += chunk
        if not chunk and ended:
            break
    os.close(reader)
    out, err = export.communicate(timeout=60)
    done = subprocess.CompletedProcess(export.args, export.returncode, out, err)
    c.expect(done.returncode == 0 and piped.startswith(b"REM\r\n") and
             piped.endswith(b"END_OEM_DATA \r\n"), "an export to a named pipe", done)
    os.unlink(fifo)


def check_names_the_other_way_round(c, programs, work, bios):
    kesta = programs["kesta"]
    """kesta -i BIOS DATA: the same code and output, and the order on standard error."""
    data = read(os.path.join(work, "VGABIOS.TXT"))
    write(os.path.join(work, "W.BIN"), bios)
    write(os.path.join(work, "GOOD.TXT"), data)
    done = run([kesta, "-i", "W.BIN", "GOOD.TXT"], cwd=work)
    c.expect(done.returncode == 1 and done.stdout.endswith(b"Error: Not a valid BIOS binary.\a\n"),
             "kesta -i BIOS DATA: not the code and message of before", done)
    c.expect(b"GOOD.TXT: a data file, named where the BIOS binary file goes" in done.stderr and
             b"W.BIN: a BIOS binary file, named where the data file goes" in done.stderr and
             b"the order is kesta -i DATA-FILE BIOS-FILE" in done.stderr,
             "kesta -i BIOS DATA: no hint of the order", done)
    c.expect(read(os.path.join(work, "W.BIN")) == bios and read(os.path.join(work, "GOOD.TXT")) == data,
             "kesta -i BIOS DATA changed a file")
    # An export the other way round: the BIOS is kept, and the order is given as typed.
    done = run([kesta, "-BA", "W.BIN", "GOOD.TXT"], cwd=work)
    c.expect(done.returncode == 11 and b"the order is kesta -BA DATA-FILE BIOS-FILE" in done.stderr
             and read(os.path.join(work, "W.BIN")) == bios, "kesta -BA BIOS DATA", done)
    # kesta-fonts --compare takes its two files in either order, as kesta-diff does.
    if "kesta-fonts" in programs:
        for order in (["W.BIN", "GOOD.TXT"], ["GOOD.TXT", "W.BIN"]):
            done = run([programs["kesta-fonts"], "--compare"] + order, cwd=work)
            c.expect(done.returncode == 0 and b"no glyph differs from W.BIN" in done.stdout,
                     "kesta-fonts --compare %s %s" % tuple(order), done)
    # The right order says nothing of it.
    done = run([kesta, "-i", "GOOD.TXT", "W.BIN"], cwd=work)
    c.expect(done.returncode == 0 and not done.stderr, "kesta -i DATA BIOS", done)


def check_utf16(c, programs, work, bios):
    """A data file saved as UTF-16 is named as such by each program; kesta's
    code and output stay those of any unreadable data file."""
    data = read(os.path.join(work, "VGABIOS.TXT")).decode("latin-1")
    for encoding in ("utf-16", "utf-16-le", "utf-16-be"):
        write(os.path.join(work, "W16.TXT"), data.encode(encoding))
        write(os.path.join(work, "T.BIN"), bios)
        done = run([programs["kesta"], "-i", "W16.TXT", "T.BIN"], cwd=work)
        c.expect(done.returncode == 154 and b"Error: Invalid input data.\a\nLine #1: " in done.stdout
                 and done.stderr.startswith(b"kesta: W16.TXT: " + UTF16)
                 and read(os.path.join(work, "T.BIN")) == bios,
                 "kesta -i of a %s data file" % encoding, done)
        for name, status in (("kesta-diff", 2), ("kesta-info", 1)):
            if name not in programs:
                continue
            args = [programs[name]] + (["T.BIN"] if name == "kesta-diff" else []) + ["W16.TXT"]
            done = run(args, cwd=work)
            c.expect(done.returncode == status and b"BIOS binary" not in done.stdout and
                     done.stderr.startswith(name.encode() + b": W16.TXT: " + UTF16),
                     "%s of a %s data file" % (name, encoding), done)


def check_partial_against_full(c, diff, kesta, work):
    """A section (or a font) that only one data file holds is one line; --verbose lists it."""
    c.expect(run([kesta, "-bo", "BO.TXT", "VGABIOS.BIN"], cwd=work).returncode == 0, "kesta -bo")
    full = read(os.path.join(work, "VGABIOS.TXT"))
    for old, new, holder in (("VGABIOS.TXT", "BO.TXT", "VGABIOS.TXT"), ("BO.TXT", "VGABIOS.TXT", "VGABIOS.TXT")):
        done = run([diff, old, new], cwd=work)
        lines = done.stdout.decode().splitlines()
        c.expect(done.returncode == 1 and len(lines) == 4 and
                 lines[2].startswith("PARM: only in %s, " % holder) and lines[2].endswith(" entries") and
                 lines[3].startswith("FONT: only in %s, " % holder) and lines[3].endswith(" fonts"),
                 "kesta-diff %s %s" % (old, new), done)
        verbose = run([diff, "--verbose", old, new], cwd=work)
        c.expect(verbose.returncode == 1 and verbose.stdout.count(b"(none)") > 1000,
                 "kesta-diff --verbose %s %s does not list the values" % (old, new), verbose)
    # One font deleted from a full export: one line for it.
    start = full.index(b"FONT_8X14N")
    start = full.rindex(b"\n", 0, start) + 1
    end = full.rindex(b"\n", 0, full.index(b"FONT_8X8", start)) + 1
    write(os.path.join(work, "NOFONT.TXT"), full[:start] + full[end:])
    done = run([diff, "VGABIOS.TXT", "NOFONT.TXT"], cwd=work)
    c.expect(done.returncode == 1 and done.stdout.decode().splitlines()[2:] ==
             ["FONT_8X14N: only in VGABIOS.TXT, 256 glyphs"], "kesta-diff of a deleted font", done)


def line_of(lines, text, after=None):
    """The 1-based number of the first line that starts with text (after the one starting with `after`)."""
    start = 0 if after is None else line_of(lines, after)
    for i in range(start, len(lines)):
        if lines[i].startswith(text):
            return i + 1
    raise AssertionError("no line %r" % text)


def last_row_before(lines, text):
    """The number of the last glyph row line before the line that starts with text."""
    end = line_of(lines, text)
    return max(i + 1 for i in range(end) if lines[i].startswith(b"\t\t\t["))


def check_one_file_for_both(c, kesta, work):
    """One file named as both the data file and the BIOS binary file: 11 as before, the file
    kept, and standard error says why."""
    for option in ("-ba", "-i"):
        for name in ("VGABIOS.TXT", "VGABIOS.BIN"):
            before = read(os.path.join(work, name))
            done = run([kesta, option, name, name], cwd=work)
            c.expect(done.returncode == 11 and done.stdout.endswith(b"Error: Input data file open failure.\x07\n"),
                     "%s %s %s: status" % (option, name, name), done)
            c.expect(b"kesta: %s: named as both the data file and the BIOS binary file" % name.encode()
                     in done.stderr, "%s %s %s: no word on standard error" % (option, name, name), done)
            c.expect(read(os.path.join(work, name)) == before, "%s %s %s changed the file" % (option, name, name))


def check_import_slip_hints(c, kesta, work):
    """A slip in the data file is refused as before (the code, the message and the line report on
    standard output), and standard error adds a warning at the line of the slip that says what to
    do. A clean import says nothing."""
    text = read(os.path.join(work, "VGABIOS.TXT"))
    lines = text.split(b"\r\n")

    def label(font, code):
        return line_of(lines, b"REM\tASCII Code " + code, after=font + b":")

    def delete(n):
        return lines[:n - 1] + lines[n:]

    def double(n):
        return lines[:n] + lines[n - 1:]

    option2 = line_of(lines, b"USER_OPTION_2=")
    er31 = line_of(lines, b"\tER31=")
    cr0a = line_of(lines, b"\tCR0A=")
    message = line_of(lines, b"BEGIN", after=b"CUSTOMER_SIGN_ON_MSG:") + 1
    long_message = list(lines)
    long_message[message - 1] = b"x" * 78  # the sample's room on one line is 77
    ten_lines = lines[:message - 1] + [b"line"] * 10 + lines[message + 1:]
    n16, n14, n8, s14 = (label(b"FONT_8X16N", b"41h"), label(b"FONT_8X14N", b"41h"),
                         label(b"FONT_8X8", b"41h"), label(b"FONT_8X14S", b"30h"))
    font_8x8h = line_of(lines, b"FONT_8X8H:")
    # The supplement's next record: the row taken from it, or the row left over, is refused there.
    next_label = next(i + 1 for i in range(s14, len(lines)) if lines[i].startswith(b"REM\tASCII Code "))
    # case: (what, edited lines, status, message, the refused line's number in the edited file,
    # the hint's line, words of the hint)
    cases = [
        ("a glyph row deleted in a complete font", delete(n16 + 3), 149, b"Invalid font bits pattern",
         line_of(lines, b"FONT_8X16S:") - 1, n16, [b"FONT_8X16N 41h has 15 rows where the font has 16",
                                                  b"put the missing row back"]),
        ("a glyph row doubled in a complete font", double(n14 + 3), 150, b"Unrecognized font name",
         last_row_before(double(n14 + 3), b"FONT_8X8:"), n14, [b"FONT_8X14N 41h has 15 rows where the font has 14",
                                                b"delete the extra row"]),
        ("a glyph row deleted in a half font", delete(n8 + 2), 149, b"Invalid font bits pattern",
         font_8x8h - 1, n8, [b"FONT_8X8 41h has 7 rows where the font has 8"]),
        ("a glyph row deleted in a supplement font", delete(s14 + 4), 149, b"Invalid font bits pattern",
         next_label, s14, [b"FONT_8X14S 30h has 13 rows where the font has 14"]),
        ("a glyph row doubled in a supplement font", double(s14 + 4), 156, b"Invalid hexadecimal data value",
         next_label, s14, [b"FONT_8X14S 30h has 15 rows where the font has 14"]),
        ("an item line deleted", delete(option2), 145, b"Unrecognized data heading", option2, option2,
         [b"USER_OPTION_2 expected here, where USER_OPTION_3 stands"]),
        ("a register line deleted", delete(er31), 257, b"Missing register.", line_of(lines, b"\tERXX", after=b"\tER31=") - 1,
         er31, [b"ER31 belongs here, where ER32 stands", b"PANEL 1"]),
        ("a parameter line deleted", delete(cr0a), 148, b"Unrecognized parameter data",
         line_of(lines, b"\tROWS=", after=b"\tCR0A=") - 1, cr0a,
         [b"CR0A belongs here, where CR0B stands", b"PARM standard mode 0"]),
        ("a message one character over", long_message, 155, b"Too many STRING characters", message, message,
         [b"CUSTOMER_SIGN_ON_MSG has room for 77 characters on one line", b"the text is 1 character over"]),
        ("a message of ten lines", ten_lines, 153, b"'END' expected here or too many lines between BEGIN and END",
         message + 9, message + 9, [b"CUSTOMER_SIGN_ON_MSG has nine lines at most, and this is a tenth"]),
    ]
    bios = os.path.join(work, "VGABIOS.BIN")
    before = read(bios)
    for what, edited, status, error, number, hint_line, words in cases:
        write(os.path.join(work, "SLIP.TXT"), b"\r\n".join(edited))
        done = run([kesta, "-i", "SLIP.TXT", "VGABIOS.BIN"], cwd=work)
        report = b"Error: " + error + b"\x07\nLine #%d: " % number + edited[number - 1] + b"\n\n"
        c.expect(done.returncode == status & 0xFF, what + ": status", done)
        c.expect(report in done.stdout, what + ": standard output %r" % report, done)
        hint = [l for l in done.stderr.splitlines() if l.startswith(b"kesta: SLIP.TXT:%d: warning: " % hint_line)]
        c.expect(any(all(w in l for w in words) for l in hint), what + ": no hint %r at line %d" % (words, hint_line), done)
        c.expect(read(bios) == before, what + ": the BIOS binary file changed")
    write(os.path.join(work, "CLEAN.BIN"), before)
    done = run([kesta, "-i", "VGABIOS.TXT", "CLEAN.BIN"], cwd=work)
    c.expect(done.returncode == 0 and not done.stderr, "a clean import warns", done)


def on_terminal(argv, cwd, env):
    """Runs a program with its standard output on a pseudo-terminal; returns what it showed."""
    master, slave = pty.openpty()
    try:
        process = subprocess.Popen(argv, cwd=cwd, env=env, stdout=slave, stderr=subprocess.DEVNULL)
        os.close(slave)
        slave = -1
        shown = b""
        while True:
            ready, _, _ = select.select([master], [], [], 30)
            if not ready:
                break
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal's other end closed
                break
            if not chunk:
                break
            shown += chunk
        process.wait(timeout=30)
        return shown
    finally:
        os.close(master)
        if slave >= 0:
            os.close(slave)


def check_colour_switches(c, diff, work):
    """--color=auto colours a terminal, except where NO_COLOR (any value) or
    TERM=dumb says otherwise; --color=always colours all the same."""
    data = read(os.path.join(work, "VGABIOS.TXT"))
    write(os.path.join(work, "EDITED.TXT"), data.replace(b"USER_OPTION_1=[", b"USER_OPTION_1=[7", 1))
    base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm"}
    cases = [({}, [], True), ({"NO_COLOR": "1"}, [], False), ({"NO_COLOR": ""}, [], False),
             ({"TERM": "dumb"}, [], False), ({"NO_COLOR": "1"}, ["--color=always"], True),
             ({"TERM": "dumb"}, ["--color=always"], True), ({}, ["--color=never"], False)]
    for extra, options, coloured in cases:
        shown = on_terminal([diff] + options + ["VGABIOS.TXT", "EDITED.TXT"], work, dict(base, **extra))
        c.expect(b"USER_OPTION_1" in shown, "kesta-diff showed nothing on the terminal: %r" % shown[:300])
        c.expect((b"\x1b[" in shown) == coloured, "kesta-diff %s with %s: colour %s"
                 % (" ".join(options), extra, "missing" if coloured else "shown"))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    kesta, sample = map(os.path.abspath, sys.argv[1:3])
    programs = {"kesta": kesta}
    rest = sys.argv[3:]
    while rest[:1] == ["--companion"]:
        programs[rest[1]] = os.path.abspath(rest[2])
        rest = rest[3:]
    c = Checks()
    work = tempfile.mkdtemp(prefix="kesta-slips-")
    try:
        check_help_and_version(c, programs)
        bios = read(sample)
        write(os.path.join(work, "VGABIOS.BIN"), bios)
        exported = run([kesta, "-ba", "VGABIOS.TXT", "VGABIOS.BIN"], cwd=work)
        c.expect(exported.returncode == 0, "the sample does not export", exported)
        check_export_keeps_binary_files(c, kesta, work, bios)
        check_names_the_other_way_round(c, programs, work, bios)
        check_utf16(c, programs, work, bios)
        check_import_slip_hints(c, kesta, work)
        check_one_file_for_both(c, kesta, work)
        if "kesta-diff" in programs:
            check_colour_switches(c, programs["kesta-diff"], work)
            check_partial_against_full(c, programs["kesta-diff"], kesta, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in c.failures:
        print("FAIL:", failure)
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
