#!/usr/bin/env python3
"""Checks the manual page: groff renders it without a single warning, every
option is described, and its EXIT STATUS list gives each code the message
that the program prints for it.

usage: man_page_test.py MAN_PAGE MESSAGES_CPP
"""
import re
import shutil
import subprocess
import sys

SKIP = 77
OPTIONS = ["b", "bo", "bp", "bf", "ba", "i", "c", "co", "cp", "cf", "ca",
           "e", "eo", "ep", "ef", "ea"]
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
            "ENVIRONMENT", "EXAMPLES"]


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


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    page_path, messages_path = sys.argv[1:]
    page = open(page_path, encoding="utf-8").read()
    messages = message_table(open(messages_path, encoding="utf-8").read())
    failures = []

    groff = shutil.which("groff")
    if groff is None:
        print("SKIP: groff is not installed")
        return SKIP
    run = subprocess.run([groff, "-man", "-Tutf8", "-ww", "-z", page_path],
                         capture_output=True, text=True)
    if run.returncode != 0 or run.stderr:
        failures.append("groff warns:\n" + run.stderr)

    for name in SECTIONS:
        if not re.search(r"^\.SH " + name + r"$", page, re.M):
            failures.append("no section " + name)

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

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("manual page: %d messages, %d options checked" % (len(messages) - 1, len(OPTIONS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
