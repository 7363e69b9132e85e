#!/usr/bin/env python3
"""Checks the manual pages. kesta's: groff and man render it without a single
warning, every option is described, and its EXIT STATUS list gives each code
the message that the program prints for it. Each companion program's: groff
and man render it without a warning, it has the usual sections, and it
describes every option that the program's --help names.

usage: man_page_test.py MAN_PAGE MESSAGES_CPP [--companion PAGE PROGRAM]...
"""
import os
import re
import shutil
import subprocess
import sys

SKIP = 77
OPTIONS = ["b", "bo", "bp", "bf", "ba", "i", "c", "co", "cp", "cf", "ca",
           "e", "eo", "ep", "ef", "ea"]
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
            "ENVIRONMENT", "EXAMPLES"]
COMPANION_SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                      "EXAMPLES", "SEE ALSO"]


def message_table(source):
    """The program's message texts, index 0 first."""
    body = re.search(r"MessageTable\s*=\s*\{(.*?)\};", source, re.S)
    if not body:
        raise SystemExit("MessageTable not found in the messages source")
    texts = re.findall(r'"((?:[^"\\]|\\.)*)"', body.group(1))
    return [bytes(t, "ascii").decode("unicode_escape") for t in texts]


def code_of_index(index):
    """The error code whose message has this index in the table."""
    if index <= 28:
        return index
    if index <= 47:
        return index + 115
    return index + 208


def plain(roff_line):
    """A line of roff text as it reads, for the escapes the page uses."""
    for escape, text in (("\\(aq", "'"), ("\\-", "-"), ("\\&", ""), ("\\e", "\\")):
        roff_line = roff_line.replace(escape, text)
    return roff_line


def documented_codes(page):
    """{code: first text line} of the entries under EXIT STATUS."""
    section = re.search(r"^\.SH EXIT STATUS\n(.*?)^\.SH ", page, re.S | re.M)
    if not section:
        return {}
    entries = re.findall(r"^\.TP\n\.B (\d+)\n([^\n]*)\n", section.group(1), re.M)
    return {int(code): plain(text) for code, text in entries}


def rendering_warnings(page_path):
    """What groff and man say while rendering the page; empty when all is well."""
    said = []
    run = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page_path],
                         capture_output=True, text=True)
    if run.returncode != 0 or run.stderr:
        said.append("groff warns:\n" + run.stderr)
    if shutil.which("man") is not None:
        env = dict(os.environ, MANPAGER="cat", PAGER="cat", MANWIDTH="80", LC_ALL="C.UTF-8")
        run = subprocess.run(["man", "--warnings", "-l", page_path], capture_output=True,
                             text=True, env=env)
        if run.returncode != 0 or run.stderr or not run.stdout.strip():
            said.append("man -l warns (status %d):\n%s" % (run.returncode, run.stderr))
    return said


def sections_missing(page, names):
    return ["no section " + name for name in names
            if not re.search(r"^\.SH " + name + r"$", page, re.M)]


def check_companion(page_path, program, failures):
    page = open(page_path, encoding="utf-8").read()
    name = os.path.basename(page_path)
    failures += [name + ": " + f for f in rendering_warnings(page_path)]
    failures += [name + ": " + f for f in sections_missing(page, COMPANION_SECTIONS)]
    usage = subprocess.run([program, "--help"], capture_output=True, text=True)
    # The options of kesta itself that a companion's text quotes ("kesta -i") are not its own.
    named = sorted(set(re.findall(r"(?<![\w-])(?<!kesta )(--?[a-z][a-z-]*)", usage.stdout)))
    if usage.returncode != 0 or not named:
        failures.append("%s --help ended with %d and named no option"
                        % (program, usage.returncode))
    options = re.search(r"^\.SH OPTIONS\n(.*?)^\.SH ", page, re.S | re.M)
    for option in named:
        if not options or option.replace("-", "\\-") not in options.group(1):
            failures.append("%s: option %s is not described under OPTIONS" % (name, option))
    return len(named)


def main():
    args = sys.argv[1:]
    if len(args) < 2 or (len(args) - 2) % 3 != 0 or any(
            a != "--companion" for a in args[2::3]):
        print(__doc__)
        return 2
    page_path, messages_path = args[:2]
    companions = [(args[k + 1], args[k + 2]) for k in range(2, len(args), 3)]
    page = open(page_path, encoding="utf-8").read()
    messages = message_table(open(messages_path, encoding="utf-8").read())
    failures = []

    if shutil.which("groff") is None:
        print("SKIP: groff is not installed")
        return SKIP
    if shutil.which("man") is None:
        print("note: man is not installed; only groff renders the pages")
    failures += rendering_warnings(page_path)
    failures += sections_missing(page, SECTIONS)

    options = re.search(r"^\.SH OPTIONS\n(.*?)^\.SH ", page, re.S | re.M)
    for option in OPTIONS:
        if not options or not re.search(r"\\-" + option + r"(?![a-z])", options.group(1)):
            failures.append("option -%s is not described under OPTIONS" % option)

    codes = documented_codes(page)
    for index, text in enumerate(messages):
        if index == 0:
            continue
        code = code_of_index(index)
        if code not in codes:
            failures.append("exit status %d (%r) is missing" % (code, text))
        elif codes[code] != text:
            failures.append("exit status %d reads %r, the program prints %r"
                            % (code, codes[code], text))
    for code in (0, 496):
        if code not in codes:
            failures.append("exit status %d is missing" % code)
    if "KESTA_ROM_SOURCE" not in page:
        failures.append("KESTA_ROM_SOURCE is not described")

    companion_options = [check_companion(p, program, failures) for p, program in companions]

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("manual page: %d messages, %d options checked" % (len(messages) - 1, len(OPTIONS)))
    for (p, _), count in zip(companions, companion_options):
        print("manual page %s: %d options checked" % (os.path.basename(p), count))
    return 0


if __name__ == "__main__":
    sys.exit(main())
