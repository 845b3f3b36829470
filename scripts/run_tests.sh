#!/bin/sh
# Runs the whole test suite of each build tree given (default: build) under
# a private X server, so that the tests of the real programs in a window run
# the same on a desktop, over ssh and in CI. Fails when any tree fails.
#
# JOBS (default: every processor) tests run at once. The tests that time
# the programs or take every core they get (the windows, the browser, the
# package's build) are marked to run alone, so that a small or busy
# machine starves none of them; the rest share the processors.
# CTEST_ARGS, words without spaces, are passed on to ctest: "-L browser"
# or "-R ^e2e\.Pause" runs one group.
set -eu
[ $# -gt 0 ] || set -- build
JOBS=${JOBS:-$(nproc)}
export JOBS
# A sanitizer report ends the test that made it, with a failure.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=99
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for tree in "$@"; do
    echo "== tests in $tree"
    # shellcheck disable=SC2086 # CTEST_ARGS are split into words
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        ctest --test-dir "$tree" --output-on-failure -j "$JOBS" ${CTEST_ARGS:-} || status=1
done
exit $status
