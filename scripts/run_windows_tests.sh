#!/bin/sh
# Runs a GoogleTest program built for Windows under Wine, each test in a
# process of its own as the native tree's tests run (gtest_discover_tests),
# so that every test starts with the engine's globals zero. Two run at
# once. Fails when any test fails, naming each.
#
#   run_windows_tests.sh PREFIX PROGRAM.exe
set -eu
[ $# -eq 2 ] || { echo "usage: $0 PREFIX PROGRAM.exe" >&2; exit 2; }
WINEPREFIX=$1
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
program=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Suite.Test names from the listing: a suite line ends with '.', its tests
# are indented below it (a comment after '#' dropped).
wine "$program" --gtest_list_tests | tr -d '\r' | awk '
    /^[^ ]/ { suite = $1; next }
    /^  / { print suite $1 }' >"$tmp/tests"
count=$(wc -l <"$tmp/tests")
[ "$count" -gt 0 ] || { echo "no tests listed by $program" >&2; exit 1; }
export program tmp
xargs -P 2 -I TEST sh -c '
    if wine "$program" --gtest_filter="TEST" >"$tmp/TEST.log" 2>&1; then
        echo "passed: TEST"
    else
        echo "FAILED: TEST"; tr -d "\r" <"$tmp/TEST.log"
    fi' <"$tmp/tests" | tee "$tmp/results" | grep -v "^passed: " || true
failed=$(grep -c "^FAILED: " "$tmp/results" || true)
echo "$count tests under Wine, $failed failed"
[ "$failed" -eq 0 ]
