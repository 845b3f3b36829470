#!/bin/sh
# Measures the browser edition beside the native build, in one run:
#   - the frame (ray table, caster, sky, title strip) timed by
#     bench/frame_timing.cpp natively, in WebAssembly under Node and in
#     WebAssembly in a page of headless Chromium, and the ratio of each
#     WebAssembly frame to the native one;
#   - the processor time of all of Chromium's processes over 10 s of a
#     flight, at a desktop page, a full-HD page and a phone's;
#   - a recording of the page at those sizes: its cost, its rate and how
#     close its frames come to the canvas.
#
#   scripts/measure_web.sh [build_dir] [web_build_dir]
#
# Builds nothing: make build and make web first.
set -eu
build_dir=$(cd "${1:-build}" && pwd)
web_dir=$(cd "${2:-build-web}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Three rounds, the three ways in turn; each figure is the least of its
# three medians, so that other work on the machine during one round does
# not count against one way only.
echo "== the frame, medians in microseconds (the least of three rounds)"
for round in 1 2 3; do
    "$build_dir/bench/scape_frame_timing" >> "$work/native"
    node "$web_dir/web/scape_frame_timing.js" >> "$work/node"
    (cd "$here/tests/web" && node measure_page.mjs frame "$web_dir") >> "$work/chromium"
done
awk '
    FNR == 1 { file++ }
    {
        if (!((file, $1) in value) || $2 < value[file, $1]) value[file, $1] = $2
        if (file == 1 && !($1 in seen)) { seen[$1] = 1; names[++n] = $1 }
    }
    END {
        printf "%-14s %9s %9s %9s %7s %7s\n", "", "native", "node", "chromium", "node/n", "chr/n"
        for (i = 1; i <= n; i++) {
            k = names[i]
            printf "%-14s %9.2f %9.2f %9.2f %7.2f %7.2f\n", k, value[1, k], value[2, k], value[3, k],
                   value[2, k] / value[1, k], value[3, k] / value[1, k]
        }
    }' "$work/native" "$work/node" "$work/chromium"

echo "== the page's processor time over 10 s of flight in headless Chromium"
cd "$here/tests/web"
for size in 1280x800 1920x1080 390x844@3+touch; do
    node measure_page.mjs cpu "$web_dir" "$size" 10
done

echo "== recording the page (the page's rate; the PSNR of held frames against the canvas)"
for size in 1280x800 1920x1080 390x844@3+touch; do
    node measure_page.mjs record "$web_dir" "$size" 6
done
