#!/usr/bin/env bash
# End-to-end tests of the Windows build under wine, against the Linux build.
#
#   tests/wine/run.sh WIN_BUILD LINUX_BUILD
#
# WIN_BUILD holds kesta.exe, tools/make_sample_bios.exe and platform_check.exe
# (cross-built); LINUX_BUILD holds kesta and VGABIOS.BIN (native). Each case
# runs both programs in twin directories with the same files and arguments
# and compares exit status, console output and the files left behind; the
# data file's CREATED AT line is the only line allowed to differ. Cases that
# only Windows has (case-insensitive names, NUL, the ANSI code page, the exit
# status a batch file sees, the console API) are checked on their own.
set -uo pipefail

WIN_BUILD=$(cd "$1" && pwd)
LIN_BUILD=$(cd "$2" && pwd)
WIN_EXE=$WIN_BUILD/kesta.exe
LIN_EXE=$LIN_BUILD/kesta
SAMPLE=$LIN_BUILD/VGABIOS.BIN

WINE=${WINE:-}
if [[ -z $WINE ]]; then
  for candidate in /usr/lib/wine/wine64 wine64 wine; do
    if command -v "$candidate" >/dev/null 2>&1; then WINE=$(command -v "$candidate"); break; fi
  done
fi
WINESERVER=$(command -v /usr/lib/wine/wineserver64 wineserver 2>/dev/null | head -n 1)
[[ -n $WINE ]] || { echo "wine not found" >&2; exit 2; }

SCRATCH=$(mktemp -d /tmp/kesta-wine.XXXXXX)
export WINEPREFIX=$SCRATCH/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY KESTA_ROM_SOURCE
# Wine takes file names from the locale: UTF-8 names on the Linux side, the
# ANSI code page (1252) on the Windows side.
export LC_ALL=C.UTF-8
TMUX_SOCKET=kesta-wine-$$

cleanup() {
  [[ -n $WINESERVER ]] && "$WINESERVER" -k >/dev/null 2>&1
  command -v tmux >/dev/null 2>&1 && tmux -L "$TMUX_SOCKET" kill-server >/dev/null 2>&1
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; }
expect() {  # expect NAME COMMAND...: passes when the command succeeds
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

started=$(date +%s.%N)
"$WINE" wineboot -i >/dev/null 2>&1
booted=$(date +%s.%N)
echo "wineboot: $(awk -v a="$started" -v b="$booted" 'BEGIN { printf "%.1f", b - a }') s"

# ------------------------------------------------------------------ helpers

data_file_text() {  # the data file without its creation time line
  grep -av '^REM	CREATED AT' "$1"
}

# Every file of the Linux twin directory has its equal in the Windows one and
# nothing else is there (no temporary file left over).
same_tree() {
  local lin=$1 win=$2 name
  [[ "$(cd "$lin" && ls -A)" == "$(cd "$win" && ls -A)" ]] || {
    echo "  files differ: $(cd "$lin" && ls -A | tr '\n' ' ')/ $(cd "$win" && ls -A | tr '\n' ' ')"
    return 1
  }
  for name in $(cd "$lin" && ls -A); do
    if [[ -d $lin/$name ]]; then
      [[ -d $win/$name ]] || { echo "  $name is no directory"; return 1; }
    elif [[ $name == *.TXT ]]; then
      cmp -s <(data_file_text "$lin/$name") <(data_file_text "$win/$name") || {
        echo "  $name differs"
        return 1
      }
    else
      cmp -s "$lin/$name" "$win/$name" || { echo "  $name differs"; return 1; }
    fi
  done
}

# twin NAME STATUS SETUP ARGS...: runs both builds in fresh directories that
# SETUP has filled (a function given the directory), expects STATUS from
# both, and compares console output and files.
twin() {
  local name=$1 status=$2 setup=$3
  shift 3
  local base=$SCRATCH/$name
  mkdir -p "$base/lin" "$base/win"
  "$setup" "$base/lin"
  "$setup" "$base/win"
  (cd "$base/lin" && "$LIN_EXE" "$@" >"$base/lin.out" 2>"$base/lin.err" </dev/null)
  local lin_rc=$?
  (cd "$base/win" && "$WINE" "$WIN_EXE" "$@" >"$base/win.out" 2>"$base/win.err" </dev/null)
  local win_rc=$?
  local ok=1
  [[ $lin_rc == "$status" ]] || { echo "  linux status $lin_rc, expected $status"; ok=0; }
  [[ $win_rc == "$status" ]] || { echo "  wine status $win_rc, expected $status"; ok=0; }
  cmp -s "$base/lin.out" "$base/win.out" || { echo "  console output differs"; ok=0; }
  same_tree "$base/lin" "$base/win" || ok=0
  if ((ok)); then pass "$name"; else fail "$name"; fi
}

# solo NAME STATUS SETUP ARGS...: the Windows build alone; leaves its
# directory and output in $SCRATCH/NAME for further checks.
solo() {
  local name=$1 status=$2 setup=$3
  shift 3
  local base=$SCRATCH/$name
  mkdir -p "$base/win"
  "$setup" "$base/win"
  (cd "$base/win" && "$WINE" "$WIN_EXE" "$@" >"$base/win.out" 2>"$base/win.err" </dev/null)
  local rc=$?
  if [[ $rc == "$status" ]]; then pass "$name"; else fail "$name (status $rc, expected $status)"; fi
}

has_line() { grep -aqF -- "$2" "$1" || { echo "  no line '$2' in $1"; return 1; }; }
unchanged() { cmp -s "$SAMPLE" "$1" || { echo "  $1 changed"; return 1; }; }
no_temporary() { ! ls -A "$1" | grep -q '^\.kesta-' || { echo "  temporary file left in $1"; return 1; }; }

# The BIOS file after an import: the configured mark set and the image's
# bytes (byte 2 AND 7Fh times 512 of them) adding up to 0.
marked_and_summed() {
  od -An -tu1 -v "$1" | awk '
    { for (i = 1; i <= NF; i++) b[n++] = $i }
    END {
      size = (b[2] % 128) * 512; if (size == 0) size = 65536
      sum = 0; for (i = 0; i < size; i++) sum += b[i]
      exit !(b[56] >= 128 && sum % 256 == 0)
    }'
}

# --------------------------------------------------------------- the cases

empty() { :; }
sample() { cp "$SAMPLE" "$1/VGABIOS.BIN"; }
reference_text() { # a data file exported by the Linux build
  [[ -f $SCRATCH/REFERENCE.TXT ]] || (cd "$SCRATCH" && cp "$SAMPLE" REF.BIN &&
    "$LIN_EXE" -ba REFERENCE.TXT REF.BIN >/dev/null && rm REF.BIN)
}
edited() {
  sample "$1"
  reference_text
  sed 's/^MOVARA_SIGN_ON_ROW=\[02\]/MOVARA_SIGN_ON_ROW=[05]/' "$SCRATCH/REFERENCE.TXT" >"$1/EDIT.TXT"
}
edited_long_bios() { # a BIOS file with bytes beyond its last whole block
  edited "$1"
  head -c 700 /dev/zero | tr '\0' 'T' >>"$1/VGABIOS.BIN"
}
refused() {
  sample "$1"
  reference_text
  sed 's/^CUSTOMER_SIGN_ON_YN=\[N\]/CUSTOMER_SIGN_ON_YN=[Q]/' "$SCRATCH/REFERENCE.TXT" >"$1/BAD.TXT"
}
truncated() {
  sample "$1"
  reference_text
  head -n 400 "$SCRATCH/REFERENCE.TXT" >"$1/SHORT.TXT"
}
old_data_file() { sample "$1"; printf 'older contents\r\n' >"$1/DATA.TXT"; }
with_directory() { sample "$1"; mkdir "$1/DATA.TXT"; }
rom_dump_c() { head -c $((0xC0000)) /dev/zero >"$1/ROM.DMP"; cat "$SAMPLE" >>"$1/ROM.DMP"; }
rom_dump_e() { head -c $((0xE0000)) /dev/zero >"$1/ROM.DMP"; cat "$SAMPLE" >>"$1/ROM.DMP"; }
non_ascii() { cp "$SAMPLE" "$1/BIOS_é.BIN"; }

echo "cases:"
expect "sample image made under wine is the Linux one" \
  bash -c "cd '$SCRATCH' && '$WINE' '$WIN_BUILD/tools/make_sample_bios.exe' SAMPLE.BIN >/dev/null 2>&1 &&
           cmp -s SAMPLE.BIN '$SAMPLE'"

twin usage 240 empty
expect "usage text shown" has_line "$SCRATCH/usage/win.out" "Usage: KESTA option-1 data-file BIOS-binary-file"
twin bad-option 10 empty -x
expect "bad option reported" has_line "$SCRATCH/bad-option/win.out" "Error: Invalid command line option."
twin export-all 0 sample -ba DATA.TXT VGABIOS.BIN
twin export-oem 0 sample -b DATA.TXT VGABIOS.BIN
twin export-over-old-file 0 old_data_file -bp DATA.TXT VGABIOS.BIN
twin export-to-directory 11 with_directory -ba DATA.TXT VGABIOS.BIN
twin export-onto-bios-file 11 sample -ba ./VGABIOS.BIN VGABIOS.BIN
twin missing-bios-file 12 empty -ba DATA.TXT VGABIOS.BIN
twin import 0 edited -i EDIT.TXT VGABIOS.BIN
expect "import marked the image and repaired its checksum" marked_and_summed "$SCRATCH/import/win/VGABIOS.BIN"
expect "import changed the BIOS file" bash -c "! cmp -s '$SAMPLE' '$SCRATCH/import/win/VGABIOS.BIN'"
twin import-keeps-tail 0 edited_long_bios -i EDIT.TXT VGABIOS.BIN
twin import-refused 157 refused -i BAD.TXT VGABIOS.BIN
expect "refusal reports its line" has_line "$SCRATCH/import-refused/win.out" "Line #117: CUSTOMER_SIGN_ON_YN=[Q]"
expect "refused import leaves the BIOS file" unchanged "$SCRATCH/import-refused/win/VGABIOS.BIN"
twin import-truncated 161 truncated -i SHORT.TXT VGABIOS.BIN
export KESTA_ROM_SOURCE=ROM.DMP
twin rom-c000 0 rom_dump_c -ca DATA.TXT
twin rom-e000 0 rom_dump_e -ea DATA.TXT
twin rom-c000-empty-at-e000 14 rom_dump_c -ea DATA.TXT
unset KESTA_ROM_SOURCE

solo rom-without-source 14 empty -ca DATA.TXT
expect "missing ROM source reported" has_line "$SCRATCH/rom-without-source/win.out" "Error: BIOS binary file read error."
expect "no data file left" bash -c "[[ -z \"\$(ls -A '$SCRATCH/rom-without-source/win')\" ]]"
solo export-onto-bios-file-other-case 11 sample -ba vgabios.bin VGABIOS.BIN
expect "bios file kept under another case" unchanged "$SCRATCH/export-onto-bios-file-other-case/win/VGABIOS.BIN"
solo export-to-nul 0 sample -ba NUL VGABIOS.BIN
expect "nothing but the BIOS file beside NUL" \
  bash -c "[[ \"\$(ls -A '$SCRATCH/export-to-nul/win')\" == VGABIOS.BIN ]]"
solo ansi-code-page-names 0 non_ascii -bo "DATEN_Ä.TXT" "BIOS_é.BIN"
# The data file names the BIOS file as the program got it, in code page 1252.
ansi_export_matches() {
  local dir=$SCRATCH/ansi-code-page-names
  mkdir -p "$dir/lin" && cp "$SAMPLE" "$dir/lin/REF.BIN" &&
    (cd "$dir/lin" && "$LIN_EXE" -bo REF.TXT REF.BIN >/dev/null) &&
    cmp -s <(grep -av '^REM	\(CREATED AT\|OUTPUT DATA FROM\)' "$dir/lin/REF.TXT") \
           <(grep -av '^REM	\(CREATED AT\|OUTPUT DATA FROM\)' "$dir/win/DATEN_Ä.TXT") &&
    LC_ALL=C grep -aq $'^REM\tOUTPUT DATA FROM\t: BIOS_\xe9.BIN\r$' "$dir/win/DATEN_Ä.TXT"
}
expect "ANSI names opened and created" ansi_export_matches
for dir in "$SCRATCH"/*/win; do no_temporary "$dir" || { fail "no temporary file left"; break; }; done

# The exit status as a batch file sees it: the whole code, 256 included, which the Linux build
# ends with 255 (its low 8 bits, 0, would read as success).
mkdir -p "$SCRATCH/batch"
sample "$SCRATCH/batch"
reference_text
sed 's/^PANEL_CONFIG_TABLE:/PANEL_CONFIG_TABLES:/' "$SCRATCH/REFERENCE.TXT" >"$SCRATCH/batch/SUBHEAD.TXT"
printf '@echo off\r\n%s\r\necho usage %%ERRORLEVEL%%\r\n%s -x >NUL\r\necho option %%ERRORLEVEL%%\r\n%s\r\necho subheading %%ERRORLEVEL%%\r\n' \
  "kesta.exe >NUL" "kesta.exe" "kesta.exe -i SUBHEAD.TXT VGABIOS.BIN >NUL" >"$SCRATCH/batch/STATUS.BAT"
cp "$WIN_EXE" "$SCRATCH/batch/"
(cd "$SCRATCH/batch" && "$WINE" cmd /c STATUS.BAT </dev/null 2>/dev/null | tr -d '\r' >status.txt)
expect "batch file sees 496, 10 and 256" \
  bash -c "[[ \"\$(cat '$SCRATCH/batch/status.txt')\" == \$'usage 496\noption 10\nsubheading 256' ]] ||
           { echo \"  saw: \$(tr '\n' ' ' <'$SCRATCH/batch/status.txt')\"; false; }"
expect "batch file's import left the BIOS file" unchanged "$SCRATCH/batch/VGABIOS.BIN"
expect "Linux build ends code 256 with 255" \
  bash -c "cd '$SCRATCH/batch' && '$LIN_EXE' -i SUBHEAD.TXT VGABIOS.BIN >/dev/null; [[ \$? == 255 ]]"

# The Windows-only checks of the platform layer.
if [[ -x $WIN_BUILD/platform_check.exe || -f $WIN_BUILD/platform_check.exe ]]; then
  mkdir -p "$SCRATCH/platform"
  (cd "$SCRATCH/platform" && "$WINE" "$WIN_BUILD/platform_check.exe" >"$SCRATCH/platform.out" 2>&1 </dev/null)
  rc=$?
  sed 's/^/  /' "$SCRATCH/platform.out"
  if [[ $rc == 0 ]]; then pass "platform checks"; else fail "platform checks"; fi
fi

# On a console the progress line is drawn in place through the console API:
# the screen after an export is the one the Linux build leaves on a terminal.
screen_after_export() {  # screen_after_export NAME PROGRAM...
  local name=$1 dir=$SCRATCH/console-$1
  shift
  mkdir -p "$dir"
  cp "$SAMPLE" "$dir/VGABIOS.BIN"
  local command
  printf -v command '%q ' "$@"
  tmux -L "$TMUX_SOCKET" new-session -d -s "$name" -x 100 -y 30 \
    "cd '$dir' && clear && echo before && $command -ba DATA.TXT VGABIOS.BIN; echo status \$?; tmux -L '$TMUX_SOCKET' wait-for -S '$name'; sleep 30"
  timeout 120 tmux -L "$TMUX_SOCKET" wait-for "$name"
  tmux -L "$TMUX_SOCKET" capture-pane -p -t "$name" | sed -e 's/ *$//' -e '/^$/d' >"$SCRATCH/screen-$name.txt"
  tmux -L "$TMUX_SOCKET" kill-session -t "$name"
}
if command -v tmux >/dev/null 2>&1; then
  screen_after_export lin "$LIN_EXE"
  screen_after_export win "$WINE" "$WIN_EXE"
  expect "console screen like the Linux terminal's" \
    bash -c "cmp -s '$SCRATCH/screen-lin.txt' '$SCRATCH/screen-win.txt' &&
             grep -qx 'DATA.TXT has been successfully exported.' '$SCRATCH/screen-win.txt' ||
             { diff '$SCRATCH/screen-lin.txt' '$SCRATCH/screen-win.txt' | sed 's/^/  /'; false; }"
else
  echo "skip console screen (no tmux)"
fi

finished=$(date +%s.%N)
echo "wine tests: $(awk -v a="$started" -v b="$finished" 'BEGIN { printf "%.1f", b - a }') s"
echo "wine: $passed passed, $failed failed"
((failed == 0))
