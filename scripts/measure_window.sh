#!/bin/sh
# Measures the window host under a private X server: how long the program
# takes from its start to its first retrace (the libraries loaded, the
# window made, the heightmap drawn), then over 10 s of flight the retraces
# and pictures a second (70.086 expected), the retraces the program came to
# late (each a frame a VGA would have shown a refresh late), the whole
# program process's processor time as a share of one core, the X server's
# beside it, and the program's peak resident memory.
#
#   [PROGRAM_ARGS=...] scripts/measure_window.sh [build_dir] [program] [WxH | fullscreen]
#
# A size resizes the window to it once the flight runs (default: the
# window as it opens, 960x720); fullscreen presses F11 then, on a screen of
# 1920x1080 unless SCREEN (WxHxD) says otherwise. The program runs in a
# temporary directory (it writes julia.8rw there) with SCAPE_FRAME_STATS
# set, which makes the window host print its counts once a second, the
# first time at its first retrace; perl notes the steady clock just before
# it starts the program (the same clock as the counts' lines). Exits 1
# when the rate is off by more than 0.5 % or the program's share is 10 % or
# more.
set -eu
build_dir=${1:-build}
program=${2:-juliascape}
size=${3:-}

if [ -z "${MEASURE_WINDOW_INNER:-}" ]; then
    if [ "$size" = fullscreen ]; then
        screen=${SCREEN:-1920x1080x24}
    else
        screen=${SCREEN:-1280x1024x24}
    fi
    MEASURE_WINDOW_INNER=1 exec xvfb-run -a -s "-screen 0 $screen -nolisten tcp" "$0" "$@"
fi

# xvfb-run starts the X server and this script as its two children.
xserver=""
for child in $(cat /proc/$PPID/task/*/children); do
    if [ "$(cat "/proc/$child/comm" 2>/dev/null)" = Xvfb ]; then xserver=$child; fi
done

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

# PROGRAM_ARGS are given to the program, split at spaces, e.g.
# PROGRAM_ARGS=--record=flight.mkv (a relative name lands in the
# temporary directory).
# shellcheck disable=SC2086
(cd "$work" && SCAPE_FRAME_STATS=1 exec perl -MTime::HiRes=clock_gettime,CLOCK_MONOTONIC -e \
    'printf STDERR "started: clock %.6f s\n", clock_gettime(CLOCK_MONOTONIC); exec @ARGV' \
    "$exe" ${PROGRAM_ARGS:-} >/dev/null 2>"$work/stats") &
pid=$!

# The heightmap, the colour and cloud building and the fades come first.
sleep "${WARMUP:-8}"
window=$(xdotool search --sync --pid "$pid" | head -n 1)
case "$size" in
    "") ;;
    fullscreen)
        # There is no window manager to give a fullscreen window the
        # screen's size, so the window is given it first, as one would.
        xdotool windowsize "$window" $(xdotool getdisplaygeometry)
        sleep 1
        window=$(xdotool search --sync --pid "$pid" | tail -n 1)
        xdotool key --window "$window" F11
        sleep 1 ;;
    *) xdotool windowsize "$window" "${size%x*}" "${size#*x}"; sleep 1 ;;
esac
# Searched again: the window shown may not be the one first made.
window=$(xdotool search --sync --pid "$pid" | tail -n 1)
shown=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }')

# The time every thread of a process has run, in nanoseconds (the first
# field of each thread's schedstat); 0 for a process not found.
cpu_ns() {
    if [ -n "$1" ] && [ -d "/proc/$1/task" ]; then
        cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%.0f", sum }'
    else
        echo 0
    fi
}
stats_lines() { grep -c 'frame stats:' "$work/stats" || true; }
last_stats() { grep 'frame stats:' "$work/stats" | tail -n 1; }
# Waits for the next line of counts, so that the counts and the processor
# times are read together.
next_stats() {
    lines=$(stats_lines)
    while [ "$(stats_lines)" -eq "$lines" ]; do sleep 0.02; done
}

next_stats
cpu1=$(cpu_ns "$pid"); xcpu1=$(cpu_ns "$xserver"); stats1=$(last_stats)
sleep 9.5
next_stats
cpu2=$(cpu_ns "$pid"); xcpu2=$(cpu_ns "$xserver"); stats2=$(last_stats)
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
started=$(awk '/^started:/ { print $3 }' "$work/stats")
first=$(grep 'frame stats:' "$work/stats" | head -n 1 | awk '{ gsub(/,/, ""); print $4 }')

printf '%s\n%s\n' "$stats1" "$stats2" | awk -v t1="$cpu1" -v t2="$cpu2" \
    -v x1="$xcpu1" -v x2="$xcpu2" -v name="$program" \
    -v size="${size:-960x720}" -v shown="$shown" -v peak="$peak_kb" \
    -v started="$started" -v first="$first" '
    { gsub(/,/, ""); clock[NR] = $4; retraces[NR] = $6; pictures[NR] = $8; late[NR] = $10 }
    END {
        span = clock[2] - clock[1]
        rate = (retraces[2] - retraces[1]) / span
        pictures_rate = (pictures[2] - pictures[1]) / span
        expected = 25175000 / (800 * 449)
        off = (rate - expected) / expected * 100
        cpu = (t2 - t1) / 1e9 / span * 100
        xcpu = (x2 - x1) / 1e9 / span * 100
        printf "%s %s (%s) under Xvfb, %.3f s of flight:\n", name, size, shown, span
        printf "  start     %.1f ms to the first retrace\n", (first - started) * 1000
        printf "  retraces  %.3f a second (expected %.3f, %+.4f %%)\n", rate, expected, off
        printf "  pictures  %.3f a second\n", pictures_rate
        printf "  late      %d retraces the program came to after they were due\n", late[2] - late[1]
        printf "  processor %.2f %% of one core, whole process\n", cpu
        printf "  X server  %.2f %% of one core\n", xcpu
        printf "  memory    %.1f MB peak resident, the program\n", peak / 1024
        exit (off < -0.5 || off > 0.5 || cpu >= 10) ? 1 : 0
    }'
