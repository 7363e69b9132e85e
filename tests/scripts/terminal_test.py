#!/usr/bin/env python3
"""Runs kesta in a real terminal (a tmux pane of 100 x 30 with a UTF-8 locale)
and checks the screen as a person sees it: the banner with its beta sign, the
progress line that overwrites itself, the success line over it, and an
import's error message with its line report; then behind a terminal that
never answers the cursor query, the time that costs and what it leaves on
the screen.

usage: terminal_test.py KESTA SAMPLE_IMAGE
       terminal_test.py --silent-relay QUERY_LOG   (the silent terminal itself)
"""
import fcntl
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import tty

SKIP = 77
TITLE = "KESTA, KESTA Utility, Version 2.10 \u00df1"
PROGRESS = re.compile(r"^\d+% Done\.$")
F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)
CURSOR_QUERY = b"\x1b[6n"
# Screen text that a query or its reply leaves where a terminal shows it.
LEFT_OVER = re.compile(r"\^\[|\x1b|\[6n|\[\d+;\d+R")


class Failure(Exception):
    pass


def expect(condition, what, screen=None):
    if not condition:
        raise Failure(what + ("\n--- screen ---\n" + "\n".join(screen) if screen else ""))


class Terminal:
    """A private tmux server; each scenario gets a fresh 100 x 30 session."""

    def __init__(self, work):
        self.work = work
        self.socket = os.path.join(work, "tmux.sock")
        self.count = 0
        self.runs = 0

    def tmux(self, *args):
        done = subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *args],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise Failure("tmux %s failed: %s" % (args[0], done.stderr))
        return done.stdout

    def open(self, program="sh"):
        self.count += 1
        self.session = "s%d" % self.count
        shell = ("exec env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=%s TERM=screen "
                 "LANG=C.UTF-8 PS1='$ ' %s" % (self.work, program))
        self.tmux("new-session", "-d", "-s", self.session, "-x", "100", "-y", "30",
                  "-c", self.work, shell)
        self.tmux("set-option", "-t", self.session, "status", "off")
        self.wait_for(lambda s: any(line.startswith("$") for line in s), "no shell prompt")

    def type(self, command):
        self.tmux("send-keys", "-t", self.session, "-l", command)
        self.tmux("send-keys", "-t", self.session, "Enter")

    def screen(self, joined=False):
        """The rows of the pane; joined: with wrapped rows joined into lines."""
        flags = ["-p", "-J"] if joined else ["-p"]
        return self.tmux("capture-pane", *flags, "-t", self.session).split("\n")

    def wait_for(self, ready, what, timeout=20.0):
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if ready(screen):
                return screen
            if time.monotonic() > deadline:
                expect(False, "timed out: " + what, screen)
            time.sleep(0.05)

    def start(self, command):
        """Types the command, followed by an echo of its status; gives the
        pattern of that status line."""
        self.runs += 1
        self.type('%s; echo "[#%d rc=$?]"' % (command, self.runs))
        return re.compile(r"^\[#%d rc=(\d+)\]$" % self.runs)

    def finish(self, marker, what):
        """Waits for the status line; gives the screen, the status and its row."""
        screen = self.wait_for(lambda s: any(map(marker.match, s)), what)
        row = next(i for i, line in enumerate(screen) if marker.match(line))
        return screen, int(marker.match(screen[row]).group(1)), row

    def run(self, command):
        return self.finish(self.start(command), "no end of " + command)

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)


def banner_row(screen, last=False):
    """The row of the banner's title; the progress line is three rows below it."""
    rows = [i for i, line in enumerate(screen) if line.startswith("KESTA, KESTA Utility")]
    expect(rows, "no banner on the screen", screen)
    row = rows[-1] if last else rows[0]
    expect(screen[row] == TITLE, "the banner title reads %r" % screen[row], screen)
    expect(screen[row + 1] != "" and screen[row + 2] == "",
           "the banner is not two lines and an empty line", screen)
    return row


def progress_rows(screen):
    return [i for i, line in enumerate(screen) if "% Done." in line]


def check_export(term):
    """A finished export: its success line stands where the progress line was."""
    term.open()
    screen, rc, _ = term.run("./kesta -ba vgabios.txt VGABIOS.BIN")
    expect(rc == 0, "the export ended with %d" % rc, screen)
    row = banner_row(screen)
    expect(screen[row + 3] == "VGABIOS.TXT has been successfully exported.",
           "the success line does not stand over the progress line", screen)
    expect(not progress_rows(screen), "progress text was left on the screen", screen)


def check_live_progress(term):
    """An export into a pipe that is read slowly: while it is held up the screen
    shows one progress line below the banner, and every value shown stands on
    that same line; at the end the success line replaces it."""
    fifo = os.path.join(term.work, "live.txt")
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        fcntl.fcntl(reader, F_SETPIPE_SZ, 4096)
        term.open()
        marker = term.start("./kesta -ba live.txt VGABIOS.BIN")
        screen = term.wait_for(progress_rows, "no progress line while the export is held up")
        row = banner_row(screen) + 3
        seen, received, ended = [], 0, False
        while not ended:
            screen = term.screen()
            rows = progress_rows(screen)
            if rows:
                expect(rows == [row] and PROGRESS.match(screen[row]),
                       "not one progress line below the banner", screen)
                value = int(screen[row].split("%")[0])
                if not seen or seen[-1] != value:
                    seen.append(value)
            # Let the export write up to its next 64 KB, then wait until it is
            # held up again (the pipe is full) or has closed the file.
            step = 0
            while step < 65536 and not ended:
                ready, _, _ = select.select([reader], [], [], 20)
                expect(ready, "the export stopped writing", term.screen())
                chunk = os.read(reader, 65536)
                ended = not chunk
                step += len(chunk)
            received += step
            deadline = time.monotonic() + 5
            while not ended and time.monotonic() < deadline:
                waiting = bytearray(4)
                fcntl.ioctl(reader, termios.FIONREAD, waiting)
                if int.from_bytes(waiting, sys.byteorder) >= 4096:
                    break
                time.sleep(0.01)
            time.sleep(0.1)
    finally:
        os.close(reader)
    screen, rc, _ = term.finish(marker, "the export did not end")
    expect(rc == 0, "the export into a pipe ended with %d" % rc, screen)
    expect(seen == sorted(seen), "the progress went backwards: %s" % seen, screen)
    if received > 2 * 65536:
        expect(len(seen) >= 2, "the progress line showed only %s" % seen, screen)
    expect(screen[row] == "LIVE.TXT has been successfully exported.",
           "the success line does not replace the progress line", screen)
    expect(not progress_rows(screen), "progress text was left on the screen", screen)
    print("progress seen on row %d: %s (%d bytes exported)" % (row + 1, seen, received))


def check_import(term):
    term.open()
    shutil.copy(os.path.join(term.work, "VGABIOS.BIN"), os.path.join(term.work, "edited.bin"))
    screen, rc, _ = term.run("./kesta -i vgabios.txt edited.bin")
    expect(rc == 0, "the import ended with %d" % rc, screen)
    row = banner_row(screen)
    expect(screen[row + 3] == "EDITED.BIN has been successfully imported.",
           "the import's success line does not stand over the progress line", screen)
    expect(not progress_rows(screen), "progress text was left on the screen", screen)


def broken_data_file(work):
    """The exported data file with a stray item line before its first heading."""
    lines = open(os.path.join(work, "vgabios.txt"), "rb").read().split(b"\r\n")
    first_heading = next(i for i, line in enumerate(lines) if line.startswith(b"%%%"))
    lines.insert(first_heading, b"USER_OPTION_1=[zz]")
    open(os.path.join(work, "broken.txt"), "wb").write(b"\r\n".join(lines))
    return first_heading + 1


def check_failed_import(term, at_bottom):
    """The error message stands on the progress line and the line report under
    it, also when the run starts on the last row and the screen scrolls."""
    line_number = broken_data_file(term.work)
    bios = os.path.join(term.work, "VGABIOS.BIN")
    before = open(bios, "rb").read()
    term.open()
    if at_bottom:
        term.run("seq 40")
    screen, rc, status_row = term.run("./kesta -i broken.txt VGABIOS.BIN")
    expect(rc == 154, "the broken import ended with %d, not 154" % rc, screen)
    row = banner_row(screen, last=at_bottom)
    expect(screen[row + 3] == "Error: Invalid input data.",
           "the error message does not stand on the progress line", screen)
    expect(screen[row + 4] == "Line #%d: USER_OPTION_1=[zz]" % line_number,
           "no line report under the error message", screen)
    expect(screen[row + 5] == "" and status_row == row + 6,
           "the line report is not followed by its empty line", screen)
    expect(not progress_rows(screen), "progress text was left on the screen", screen)
    expect(open(bios, "rb").read() == before, "the failed import changed the BIOS file")


def check_control_bytes(term):
    """A data file line with an escape sequence, a NUL and a CR: on the terminal the line
    report shows ESC and NUL as ^[ and ^@ and the terminal does not act on them (the DOS text
    rule has dropped the CR on reading); piped, the report holds the bytes as they are."""
    lines = open(os.path.join(term.work, "vgabios.txt"), "rb").read().split(b"\r\n")
    first_heading = next(i for i, line in enumerate(lines) if line.startswith(b"%%%"))
    lines.insert(first_heading, b"USER\x1b[2J\x1b[7m\x00\rOPTION=[zz]")
    open(os.path.join(term.work, "control.txt"), "wb").write(b"\r\n".join(lines))
    term.open()
    screen, rc, _ = term.run("./kesta -i control.txt VGABIOS.BIN")
    expect(rc == 154, "the import ended with %d, not 154" % rc, screen)
    row = banner_row(screen)
    expect(screen[row + 3] == "Error: Invalid input data.", "no error message", screen)
    expect(screen[row + 4] == "Line #%d: USER^[[2J^[[7m^@OPTION=[zz]" % (first_heading + 1),
           "the line report does not show the control bytes", screen)
    raw = "USER\x1b[2J\x1b[7m\x00OPTION".encode().hex()
    term.open()
    screen, _, _ = term.run("./kesta -i control.txt VGABIOS.BIN | od -An -tx1 -v | tr -d ' \\n' "
                            "| grep -o %s" % raw)
    expect(raw in screen, "the piped line report does not hold the raw bytes", screen)


def check_piped_banner(term):
    """Through a pipe the beta sign stays the single byte E1h (octal 341)."""
    term.open()
    screen, _, _ = term.run("./kesta | od -c | head -n 3")
    text = "\n".join(screen)
    expect(re.search(r"\b341\s+1\b", text), "the piped banner has no byte E1h", screen)
    expect("303" not in text and "\u00df" not in text,
           "the piped banner holds UTF-8 text", screen)


def check_type_ahead(term):
    """Keys typed while a command is still starting belong to the shell: the
    cursor query must neither eat them nor be spoilt by them."""
    term.open()
    marker = term.start("sleep 1; ./kesta -ba ahead.txt VGABIOS.BIN")
    time.sleep(0.2)
    term.tmux("send-keys", "-t", term.session, "-l", 'echo "typed ahead"')
    screen, rc, _ = term.finish(marker, "the export did not end")
    expect(rc == 0, "the export with keys typed ahead ended with %d" % rc, screen)
    expect(any("AHEAD.TXT has been successfully exported." in line
               for line in term.screen(joined=True)), "no success line", screen)
    term.tmux("send-keys", "-t", term.session, "Enter")
    term.wait_for(lambda s: "typed ahead" in s, "the keys typed ahead were lost")


def check_background(term):
    """A run started as a background job may not touch the terminal's modes,
    or the system stops it."""
    term.open()
    screen, rc, _ = term.run("./kesta -ba bg.txt VGABIOS.BIN & wait $!")
    expect(rc == 0, "the export in the background ended with %d" % rc, screen)
    expect(not any("Stopped" in line for line in screen), "the background export was stopped",
           screen)


def silent_relay(query_log):
    """A terminal that never answers the cursor query: a shell on a
    pseudo-terminal of its own, whose output reaches the tmux pane with every
    query taken out (and counted in query_log), so tmux never sees one."""
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))
    pid, master = pty.fork()
    if pid == 0:
        os.execvp("sh", ["sh"])
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)
    tty.setraw(0)
    held = b""
    while True:
        ready, _, _ = select.select([0, master], [], [])
        if 0 in ready:
            typed = os.read(0, 4096)
            if not typed:
                break
            os.write(master, typed)
        if master in ready:
            try:
                out = os.read(master, 4096)
            except OSError:
                break
            if not out:
                break
            out = held + out
            if CURSOR_QUERY in out:
                with open(query_log, "a") as log:
                    log.write("q" * out.count(CURSOR_QUERY))
                out = out.replace(CURSOR_QUERY, b"")
            # A query split between two reads is held back until it is whole.
            keep = next((k for k in range(len(CURSOR_QUERY) - 1, 0, -1)
                         if out.endswith(CURSOR_QUERY[:k])), 0)
            held = out[len(out) - keep:] if keep else b""
            os.write(1, out[:len(out) - keep])
    return 0


def check_silent_terminal(term, relay_command):
    """Behind a terminal that never answers, the wait costs a run at most
    0.1 s (in a plain build the whole export then stays within 0.1 s of
    `true`; a sanitizer build is slower by itself) and leaves nothing of the
    query on the screen; where the terminal says it is dumb, or the input is
    not a terminal, it is not asked."""
    query_log = os.path.join(term.work, "queries.log")
    open(query_log, "w").close()
    term.open("%s %s" % (relay_command, query_log))

    def queries():
        return len(open(query_log).read())

    def timed(command):
        screen, rc, row = term.run('a=$(date +%%s%%N); %s; b=$(date +%%s%%N); '
                                   'echo "[took $(( (b - a) / 1000 ))]"' % command)
        took = next(int(m.group(1)) for m in map(re.compile(r"^\[took (\d+)\]$").match,
                                                  reversed(screen[:row])) if m)
        return screen, rc, took / 1e6

    # The cost of the silence, against the same export where the terminal is
    # not asked (TERM=dumb), and the whole run against `true`; the least of
    # three tries of each, the machine being shared.
    silent, unasked, true = [], [], []
    for attempt in range(3):
        screen, rc, took = timed("./kesta -ba silent.txt VGABIOS.BIN")
        expect(rc == 0, "the export behind a silent terminal ended with %d" % rc, screen)
        silent.append(took)
        unasked.append(timed("TERM=dumb ./kesta -ba silent.txt VGABIOS.BIN")[2])
        true.append(timed("true")[2])
        term.run("clear")
    expect(queries() == 3, "kesta asked the silent terminal %d times in 3 runs" % queries())
    cost = min(s - u for s, u in zip(silent, unasked))
    print("silent terminal: export %.3f s, unasked %.3f s, true %.3f s: %.3f s more than true, "
          "%.3f s for the silence" % (min(silent), min(unasked), min(true),
                                      min(s - t for s, t in zip(silent, true)), cost))
    expect(cost <= 0.1, "behind a silent terminal the export took %.3f s longer" % cost)

    asked = queries()
    for command in ("TERM=dumb ./kesta -ba dumb.txt VGABIOS.BIN",
                    "./kesta -ba redirected.txt VGABIOS.BIN < /dev/null"):
        screen, rc, _ = term.run(command)
        expect(rc == 0, "%s ended with %d" % (command, rc), screen)
        expect(queries() == asked, "%s asked the terminal where its cursor is" % command, screen)
    screen = term.screen(joined=True)
    expect(any("REDIRECTED.TXT has been successfully exported." in line for line in screen),
           "no success line behind the silent terminal", screen)
    expect(not any(LEFT_OVER.search(line) for line in screen),
           "the cursor query left text on the screen", screen)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--silent-relay":
        return silent_relay(sys.argv[2])
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    kesta, image = (os.path.abspath(p) for p in sys.argv[1:])
    if shutil.which("tmux") is None:
        print("SKIP: tmux is not installed")
        return SKIP
    if not os.path.isfile(image):
        print("FAIL: the sample image %s is missing (target sample_bios)" % image)
        return 1
    work = tempfile.mkdtemp(prefix="kesta-terminal-")
    term = Terminal(work)
    try:
        os.symlink(kesta, os.path.join(work, "kesta"))
        shutil.copy(image, os.path.join(work, "VGABIOS.BIN"))
        check_export(term)
        check_live_progress(term)
        check_import(term)
        check_failed_import(term, at_bottom=False)
        check_failed_import(term, at_bottom=True)
        check_control_bytes(term)
        check_piped_banner(term)
        check_type_ahead(term)
        check_background(term)
        check_silent_terminal(term, "%s %s --silent-relay" % (sys.executable,
                                                              os.path.abspath(__file__)))
    except Failure as failure:
        print("FAIL:", failure)
        return 1
    finally:
        term.close()
        shutil.rmtree(work, ignore_errors=True)
    print("terminal: all screens as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
