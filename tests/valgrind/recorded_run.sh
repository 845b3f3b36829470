#!/bin/sh
# A program's headless run recording every refresh into an .mkv, under
# Valgrind's memcheck: no error and no block lost, on the program's thread
# or the recorder's. The program ends with _exit, so its globals and the
# libraries' are still reachable then; those are not counted.
#
#   recorded_run.sh VALGRIND PROGRAM
set -eu
valgrind=$1
program=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$valgrind" --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,possible \
    --suppressions="$here/dlopen.supp" \
    "$program" --headless --frames=100 --record=run.mkv >/dev/null
# The run's 100 flight frames and the fades before them.
[ -s run.mkv ] || { echo "recorded_run: no recording was left"; exit 1; }
