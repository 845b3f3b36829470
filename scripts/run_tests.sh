#!/bin/sh
# Runs the whole test suite under a private X server, so that the tests of
# the real programs in a window run the same on a desktop, over ssh and in CI.
set -eu
build_dir=${1:-build}
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
