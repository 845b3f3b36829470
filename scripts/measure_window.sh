#!/bin/sh
# Measures the window host under a private X server: over 10 s of flight,
# the retraces and pictures a second (70.086 expected), the whole
# process's processor time as a share of one core, and its peak resident
# memory.
#
#   scripts/measure_window.sh [build_dir] [program] [window WxH]
#
# The program runs in a temporary directory (it writes julia.8rw there) with
# SCAPE_FRAME_STATS set, which makes the window host print its counts once a
# second. Exits 1 when the rate is off by more than 0.5 % or the processor
# share is 10 % or more.
set -eu
build_dir=${1:-build}
program=${2:-juliascape}
size=${3:-}

if [ -z "${MEASURE_WINDOW_INNER:-}" ]; then
    MEASURE_WINDOW_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

exe=$(cd "$build_dir" && pwd)/$program
work=$(mktemp -d)
pid=""
cleanup() {
    status=$?
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

(cd "$work" && SCAPE_FRAME_STATS=1 exec "$exe" >/dev/null 2>"$work/stats") &
pid=$!

# The heightmap, the colour and cloud building and the fades come first.
sleep "${WARMUP:-8}"
if [ -n "$size" ]; then
    xdotool search --sync --pid "$pid" | head -n 1 | xargs -I{} xdotool windowsize {} \
        "${size%x*}" "${size#*x}"
    sleep 1
fi

# utime + stime of every thread, in clock ticks (fields 14 and 15 after the
# parenthesised name).
cpu_ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }
last_stats() { grep 'frame stats:' "$work/stats" | tail -n 1; }

ticks1=$(cpu_ticks); stats1=$(last_stats)
sleep 10
ticks2=$(cpu_ticks); stats2=$(last_stats)
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")

printf '%s\n%s\n' "$stats1" "$stats2" | awk -v t1="$ticks1" -v t2="$ticks2" \
    -v hz="$(getconf CLK_TCK)" -v name="$program" -v size="${size:-960x720}" \
    -v peak="$peak_kb" '
    { gsub(/,/, ""); clock[NR] = $4; retraces[NR] = $6; pictures[NR] = $8 }
    END {
        span = clock[2] - clock[1]
        rate = (retraces[2] - retraces[1]) / span
        shown = (pictures[2] - pictures[1]) / span
        expected = 25175000 / (800 * 449)
        off = (rate - expected) / expected * 100
        cpu = (t2 - t1) / hz / 10 * 100
        printf "%s in a %s window under Xvfb, %.3f s of flight:\n", name, size, span
        printf "  retraces  %.3f a second (expected %.3f, %+.3f %%)\n", rate, expected, off
        printf "  pictures  %.3f a second\n", shown
        printf "  processor %.1f %% of one core, whole process\n", cpu
        printf "  memory    %.1f MB peak resident\n", peak / 1024
        exit (off < -0.5 || off > 0.5 || cpu >= 10) ? 1 : 0
    }'
