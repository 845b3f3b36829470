#!/bin/sh
# Runs the whole test suite of each build tree given (default: build) under
# a private X server, so that the tests of the real programs in a window run
# the same on a desktop, over ssh and in CI. Fails when any tree fails.
set -eu
[ $# -gt 0 ] || set -- build
# A sanitizer report ends the test that made it, with a failure.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=99
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for tree in "$@"; do
    echo "== tests in $tree"
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        ctest --test-dir "$tree" --output-on-failure -j "$(nproc)" || status=1
done
exit $status
