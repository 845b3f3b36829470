#!/bin/sh
# Measures a recording in the window under a private X server: the flight's
# length by the program's own steady clock (from its first retrace to its
# last) against the refreshes it counted, the retraces it came to late, how
# long finishing took after the flight, the peak resident memory, and the
# frames in the file (ffprobe). The window opens at its own size, 960x720.
#
#   scripts/measure_recording.sh [build_dir] [seconds] [file.mp4 | file.mkv]
#
# Run it under `taskset -c 0,1` to see a small machine. The file is left in
# a temporary directory, which is removed.
set -eu
build_dir=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
name=${3:-flight.mp4}

if [ -z "${MEASURE_RECORDING_INNER:-}" ]; then
    MEASURE_RECORDING_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$build_dir" "$seconds" "$name"
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The wait screen's 127 refreshes come first; then the flight.
refreshes=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 125875 / 1796 + 0.5 }')
flight=$((refreshes - 127))
cd "$dir"
start=$(date +%s.%N)
SCAPE_FRAME_STATS=1 /usr/bin/time -f "peak %M KB" "$build_dir/juliascape" --frames="$flight" \
    --record="$name" >/dev/null 2>stderr.txt
end=$(date +%s.%N)
frames=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$name")
awk -v frames="$frames" -v start="$start" -v end="$end" -v refreshes="$refreshes" '
    /^frame stats: clock/ {
        gsub(/,/, ""); n++; clock[n] = $4; retraces[n] = $6; late[n] = $10
    }
    /finishing/ { finishing++ }
    /^peak/ { peak = $2 }
    END {
        # The last line is written once the flight has ended, before the
        # recording is finished: the flight ran from the first line (at the
        # first retrace) to it.
        span = clock[n] - clock[1]
        expected = (retraces[n] - retraces[1]) * 1796 / 125875
        printf "flight %.3f s for %d refreshes (%.3f s at 70.086 Hz, %+.2f %%)\n", span,
            retraces[n] - retraces[1], expected, (span - expected) / expected * 100
        printf "late retraces %d of %d (%.2f %%)\n", late[n], retraces[n], late[n] / retraces[n] * 100
        printf "whole run %.1f s; finishing lines %d; peak memory %.1f MB\n", end - start,
            finishing, peak / 1024
        printf "frames in the file %d of %d\n", frames, refreshes
    }' stderr.txt
