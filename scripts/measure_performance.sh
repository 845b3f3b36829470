#!/bin/sh
# Measures this machine and writes the figures into docs/performance.md,
# between its "measured" markers, with the machine and the date:
#
#   scripts/measure_performance.sh [build_dir]      (make performance)
#
# The benchmark's medians and its ratios timed in turns (make bench), and a
# flight of each program in a window under Xvfb (scripts/measure_window.sh)
# at two sizes. Everything outside the markers is prose and stays as it is.
set -eu
cd "$(dirname "$0")/.."
build_dir=${1:-build}
doc=docs/performance.md
bench="$build_dir/bench/scape_bench"
[ -x "$bench" ] || { echo "measure_performance: no $bench (make bench or make performance builds it)"; exit 1; }

figures=$(mktemp)
trap 'rm -f "$figures" "$figures.bench" "$figures.new"' EXIT

# Google Benchmark colours its console table; the codes are taken out.
"$bench" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' >"$figures.bench"

median() {  # median() NAME: the median real time, with its unit
    awk -v n="$1" '$1 ~ "^" n "/repeats:[0-9]+_median$" { print $2 " " ($3 == "us" ? "µs" : $3); exit }' "$figures.bench"
}
ratio() {  # ratio() NAME: how many times faster than its baseline, [the pairs' quartiles]
    awk -v n="$1" '$1 == n && /faster/ {
        sub(/x$/, "", $7); q = $9; gsub(/[(,]/, "", q); sub(/-/, "–", q)
        print $7 "× [" q "]"; exit }' "$figures.bench"
}

recorded() {  # recorded() NAME: a recorded run's row: time, times real time, KB a frame
    awk -v n="$1" '$1 == n "/iterations:1/real_time" {
        x = $NF; sub(/\/s$/, "", x); if (x ~ /k$/) { sub(/k$/, "", x); x *= 1000 }; x += 0
        printf "%s %s | %s× | %s |\n", $2, $3, sprintf(x < 10 ? "%.1f" : "%.0f", x),
            (NF >= 9 ? sprintf("%.1f", $7) : "—"); exit }' "$figures.bench"
}

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
compiler=$(c++ --version | head -n 1)
{
    echo "<!-- measured: begin (scripts/measure_performance.sh writes this part) -->"
    echo "Measured on $(date -u +%Y-%m-%d): $cpu, $(nproc) processors available, one used;"
    echo "$compiler, Release (-O3)."
    echo
    echo "| | juliascape | mandelscape |"
    echo "|---|---|---|"
    echo "| whole frame | $(median frame/julia) ($(ratio frame/julia) the plain baseline's $(median frame_baseline/julia)) | $(median frame/mandel) ($(ratio frame/mandel) the plain baseline's $(median frame_baseline/mandel)) |"
    echo "| voxel caster, the one chosen here | $(median caster/julia) ($(ratio caster/julia)) | $(median caster/mandel) ($(ratio caster/mandel)) |"
    echo "| voxel caster, SSE4.1 | $(median caster_sse41/julia) | $(median caster_sse41/mandel) |"
    echo "| voxel caster, portable (column pairs) | $(median caster_pairs/julia) | $(median caster_pairs/mandel) |"
    echo "| voxel caster, plain baseline | $(median caster_baseline/julia) | $(median caster_baseline/mandel) |"
    echo
    echo "Each × is the median of pairs of batches of the two timed in turns, the pairs' quartiles in brackets."
    echo
    echo "| | median |"
    echo "|---|---|"
    echo "| sky plane, the one chosen here | $(median sky) ($(ratio sky) the plain baseline's $(median sky_baseline)) |"
    echo "| sky plane, portable (rows) | $(median sky_rows) |"
    echo "| title strip | $(median title_strip) |"
    echo "| ray table (in every figure above) | $(median ray_table) |"
    echo "| Julia map and its file | $(median 'precalc/julia_map\+file') |"
    echo "| Mandelbrot map | $(median precalc/mandelbrot_map) |"
    echo "| colour map | $(median precalc/colour_map) |"
    echo "| cloud texture | $(median precalc/cloud_texture) |"
    echo "| projection table | $(median precalc/projection_table) |"
    echo "| title strip's build | $(median precalc/title_strip) |"
    echo
    echo "Presenting one picture in the window (composing its palettes and scaling):"
    echo
    echo "| | 960×720 | 1920×1080 |"
    echo "|---|---|---|"
    echo "| the window's way, every row changed | $(median present/960x720) ($(ratio present/960x720) the old way's $(median present_baseline/960x720)) | $(median present/1920x1080) ($(ratio present/1920x1080) the old way's $(median present_baseline/1920x1080)) |"
    echo "| drawn whole (after a resize) | $(median present_whole/960x720) | $(median present_whole/1920x1080) |"
    echo "| portable path | $(median present_portable/960x720) | $(median present_portable/1920x1080) |"
    echo
    echo "Recording a headless run of juliascape, every refresh, $(nproc) processors (docs/recording.md):"
    echo
    echo "| | time | × real time | KB a frame |"
    echo "|---|---|---|---|"
    echo "| the autopilot's cycle (36128 refreshes), not recorded | $(recorded record/none/cycle)"
    echo "| the cycle as .mkv, on one core | $(recorded record/mkv/one_core/cycle)"
    echo "| the cycle as .mkv, on all cores | $(recorded record/mkv/all_cores/cycle)"
    echo "| 20 s of flight (1528 refreshes) as .mp4, on all cores | $(recorded record/mp4/all_cores/1400)"
    echo
    echo "A flight in a window under Xvfb, 10 s (scripts/measure_window.sh):"
    echo
    echo '```'
    for size in 960x720 fullscreen; do
        scripts/measure_window.sh "$build_dir" juliascape "$size" || true
    done
    echo '```'
    echo
    echo "The same flight at 960×720 recording every refresh into an .mkv:"
    echo
    echo '```'
    PROGRAM_ARGS=--record=flight.mkv scripts/measure_window.sh "$build_dir" juliascape 960x720 || true
    echo '```'
    echo "<!-- measured: end -->"
} >"$figures"

# The part between the markers is replaced; a document without them gets
# the figures at its end.
if grep -q '^<!-- measured: begin' "$doc" 2>/dev/null; then
    awk -v figures="$figures" '
        /^<!-- measured: begin/ { while ((getline line < figures) > 0) print line; skip = 1; next }
        /^<!-- measured: end/ { skip = 0; next }
        !skip { print }' "$doc" >"$figures.new"
else
    { [ -f "$doc" ] && cat "$doc" && echo; cat "$figures"; } >"$figures.new"
fi
mv "$figures.new" "$doc"
echo "measure_performance: wrote $doc"
