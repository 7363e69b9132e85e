#!/usr/bin/env python3
"""Checks the bash completion of the programs: options (kesta's own, and those a companion's
--help names), and the SETTING names of kesta-get and kesta-set from the BIOS on the line.

usage: completion_test.py COMPLETION_SCRIPT BUILD_DIR SAMPLE_BIOS
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def complete(script, build, cwd, words):
    """COMPREPLY for the command line `words`, the last word being completed."""
    line = " ".join(words)
    program = "_kesta" if words[0].endswith("/kesta") else "_kesta_companion"
    quoted = " ".join("'" + w.replace("'", "'\\''") + "'" for w in words)
    code = (f"source '{script}'; COMP_WORDS=({quoted}); COMP_CWORD={len(words) - 1}; "
            f"COMP_LINE='{line}'; COMP_POINT=${{#COMP_LINE}}; {program}; "
            "printf '%s\\n' \"${COMPREPLY[@]}\"")
    env = dict(os.environ, PATH=build + os.pathsep + os.environ.get("PATH", ""))
    out = subprocess.run(["bash", "-c", code], cwd=cwd, env=env, capture_output=True, text=True, check=True)
    return [w for w in out.stdout.split("\n") if w]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    if shutil.which("bash") is None:
        print("no bash: skipped")
        sys.exit(SKIP)
    script, build, sample = (os.path.abspath(a) for a in sys.argv[1:])
    faults = []

    def expect(words, wanted, absent=()):
        got = complete(script, build, work, words)
        for w in wanted:
            if w not in got:
                faults.append(f"{' '.join(words)!r}: {w!r} not offered (got {got[:8]})")
        for w in absent:
            if w in got:
                faults.append(f"{' '.join(words)!r}: {w!r} offered")

    with tempfile.TemporaryDirectory() as work:
        shutil.copy(sample, os.path.join(work, "A.BIN"))
        kesta = os.path.join(build, "kesta")
        get, kset = os.path.join(build, "kesta-get"), os.path.join(build, "kesta-set")
        expect([kesta, "-b"], ["-b", "-bo", "-ba"], ["-i"])
        expect([kset, "--w"], ["--write"])
        expect([kset, "--"], ["--write", "--from", "--json", "--help", "--version"])
        expect([get, "--"], ["--json", "--help"])
        expect([os.path.join(build, "kesta-diff"), "--co"], ["--color"])
        expect([os.path.join(build, "kesta-info"), "--j"], ["--json"])
        expect([kset, "A."], ["A.BIN"])
        expect([kset, "A.BIN", "USER_OPTION_"], ["USER_OPTION_1=", "USER_OPTION_6="], ["READ_DIP_SWITCH="])
        expect([kset, "--write", "A.BIN", "user_option_1"], ["USER_OPTION_1="])
        expect([get, "A.BIN", "PANEL/2/ER3"], ["PANEL/2/ER30", "PANEL/2/ER31"], ["PANEL/1/ER30"])
        expect([get, "A.BIN", "FONT_8X16N/4"], ["FONT_8X16N/41h"])
        expect([kset, "A.BIN", "PARM/mode3/CR0"], ["PARM/mode3/CR0A="])
        # Names that a BIOS gives are quoted as the shell needs: a kesta-get beside the program
        # that lists such names stands in for a BIOS that holds them.
        fake = os.path.join(work, "fake")
        os.mkdir(fake)
        with open(os.path.join(fake, "kesta-get"), "w") as f:
            f.write("#!/bin/sh\nprintf '%s\\n' 'EVIL$(touch PWNED)=[00]' \"EV'IL A;B=[01]\" 'EVEN=[02]'\n")
        os.chmod(os.path.join(fake, "kesta-get"), 0o755)
        shutil.copy(kset, os.path.join(fake, "kesta-set"))
        expect([os.path.join(fake, "kesta-set"), "A.BIN", "EV"],
               ["EVIL\\$\\(touch\\ PWNED\\)=", "EV\\'IL\\ A\\;B=", "EVEN="], ["EVIL$(touch PWNED)="])
        reply = complete(script, build, work, [os.path.join(fake, "kesta-set"), "A.BIN", "EVI"])
        words = subprocess.run(["bash", "-c", "printf '%s\\n' " + " ".join(reply)], cwd=work,
                               capture_output=True, text=True).stdout.split("\n")
        if "EVIL$(touch PWNED)=" not in words or os.path.exists(os.path.join(work, "PWNED")):
            faults.append(f"a quoted name reaches the program as it stands: {reply} -> {words}")
        # After '=', the values of a Y or N field; none where the values are many.
        expect([kset, "A.BIN", "CUSTOMER_SIGN_ON_YN="], ["CUSTOMER_SIGN_ON_YN=Y", "CUSTOMER_SIGN_ON_YN=N"])
        expect([kset, "A.BIN", "customer_sign_on_yn=y"], ["customer_sign_on_yn=Y"], ["customer_sign_on_yn=N"])
        expect([kset, "A.BIN", "USER_OPTION_1="], [], ["USER_OPTION_1=Y", "USER_OPTION_1=N"])
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print("completion holds")


if __name__ == "__main__":
    main()
