#!/bin/sh
# Measures the Windows build under Wine beside the native one, in one run:
#   - the frame (ray table, caster, sky, title strip) timed by
#     bench/frame_timing.cpp natively and cross-built under Wine, both on
#     one processor, in turn, and the ratio of Wine's to the native;
#   - the processor time over 10 s of flight of the Linux window and of
#     the Windows program under Wine (its process, and Wine's server for
#     the prefix beside it), each on a private X server, at 960x720: the
#     Win32 host copying the rows drawn anew with BitBlt, and drawing the
#     whole picture each refresh with StretchDIBits.
#
#   scripts/measure_windows.sh [build_dir] [windows_build_dir]
#
# Builds nothing: make build, make windows and the targets
# scape_frame_timing of both trees first. Exits 1 when Wine's frame is more
# than 1.2 times the native one.
set -eu
if [ -z "${MEASURE_WINDOWS_INNER:-}" ]; then
    MEASURE_WINDOWS_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi
build_dir=$(cd "${1:-build}" && pwd)
win_dir=$(cd "${2:-build-win}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
core=${CORE:-0}
work=$(mktemp -d)
WINEPREFIX=$work/wine-prefix
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
"$here/scripts/wine_prefix.sh" make "$WINEPREFIX" >/dev/null

echo "== the frame, medians in microseconds (the least of three rounds, on processor $core)"
for round in 1 2 3; do
    taskset -c "$core" "$build_dir/bench/scape_frame_timing" >>"$work/native"
    taskset -c "$core" wine "$win_dir/windows/scape_frame_timing.exe" | tr -d '\r' >>"$work/wine"
done
awk '
    FNR == 1 { file++ }
    {
        if (!((file, $1) in value) || $2 < value[file, $1]) value[file, $1] = $2
        if (file == 1 && !($1 in seen)) { seen[$1] = 1; names[++n] = $1 }
    }
    END {
        printf "%-14s %9s %9s %7s\n", "", "native", "wine", "wine/n"
        worst = 0
        for (i = 1; i <= n; i++) {
            k = names[i]
            r = value[2, k] / value[1, k]
            printf "%-14s %9.2f %9.2f %7.2f\n", k, value[1, k], value[2, k], r
            if (k ~ /^frame\// && r > worst) worst = r
        }
        exit worst > 1.2
    }' "$work/native" "$work/wine" || frame_status=1

# The processor seconds (user and system) a process has used so far.
cpu_seconds() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / hz }' "/proc/$1/stat"
}
# Wine's server for the prefix, or nothing.
wine_server() {
    for p in /proc/[0-9]*; do
        case $(cat "$p/comm" 2>/dev/null) in wineserver*) ;; *) continue ;; esac
        tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" &&
            basename "$p" && return 0
    done
    return 0
}
# The X server xvfb-run started beside this script.
xserver=""
for child in $(cat /proc/$PPID/task/*/children); do
    if [ "$(cat "/proc/$child/comm" 2>/dev/null)" = Xvfb ]; then xserver=$child; fi
done

# The retraces the program has counted, from its frame statistics.
retraces() {
    sed -n 's/.*frame stats: clock [0-9.]* s, \([0-9]*\) retraces.*/\1/p' "$1" | tail -1
}

# flight NAME COMMAND...: 10 s of flight, from 3 s into it.
flight() {
    name=$1
    shift
    log=$work/$name.log
    (cd "$work" && SCAPE_FRAME_STATS=1 exec "$@" >/dev/null 2>"$log") &
    # The subshell execs the program (or wine, which execs the program).
    pid=$!
    until [ "$(retraces "$log")" -ge 340 ] 2>/dev/null; do sleep 0.2; done
    server=$(wine_server)
    before=$(cpu_seconds $pid)
    server_before=0
    [ -z "$server" ] || server_before=$(cpu_seconds "$server")
    count_before=$(retraces "$log")
    x_before=$(cpu_seconds "$xserver")
    sleep 10
    x_after=$(cpu_seconds "$xserver")
    after=$(cpu_seconds $pid)
    server_after=0
    [ -z "$server" ] || server_after=$(cpu_seconds "$server")
    count_after=$(retraces "$log")
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    awk -v n="$name" -v a="$before" -v b="$after" -v sa="$server_before" -v sb="$server_after" \
        -v xa="$x_before" -v xb="$x_after" -v r=$((count_after - count_before)) 'BEGIN {
            printf "%-28s %5.1f %% of a core, wineserver %4.1f %%, the X server %4.1f %%, %5.1f retraces/s\n",
                   n, (b - a) * 10, (sb - sa) * 10, (xb - xa) * 10, r / 10 }'
}

echo "== 10 s of flight in a window of 960x720 (processor time, on a private X server)"
flight "linux window" "$build_dir/juliascape"
flight "wine, BitBlt of rows drawn" wine "$win_dir/juliascape.exe"
SCAPE_WIN32_DRAW=stretch flight "wine, StretchDIBits whole" wine "$win_dir/juliascape.exe"
exit ${frame_status:-0}
