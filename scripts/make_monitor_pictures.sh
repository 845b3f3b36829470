#!/bin/sh
# The pictures of docs/monitor.md, made by the program: juliascape flown on
# the scripted host (tools/monitor's scape_monitor_pictures) to a frame of
# the flight with the sky, the banner and the land, and drawn sharp and with
# each of the monitor's presets at the heights of common 16:9 screens. Each
# picture is a crop of 480 x 360 output pixels at 1:1 (so that lines and
# grille show as they are, not as a viewer scales them), centred on the
# picture's pixel (150, 100): the banner's last letters over the land.
#
#   scripts/make_monitor_pictures.sh [build_dir]          writes them into docs/monitor/
#   scripts/make_monitor_pictures.sh --check [build_dir]  compares them
#
# The tool is built in build_dir (default build/) first.
# --check makes them in a temporary folder and fails, naming the picture
# and this script, when a checked-in one is not what the program makes now,
# byte for byte (the tool writes them with this build's own PNG encoder).
set -eu
check=
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
frame=2890

tool="$build_dir/tools/monitor/scape_monitor_pictures"
# Built every time (nothing to do when it is up to date), so that a tool
# older than the sources does not make or check stale pictures.
cmake --build "$build_dir" --target scape_monitor_pictures >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$tool" julia "$frame" "$work" 480 360 150 100)

status=0
mkdir -p "$source_dir/docs/monitor"
for height in 720 1080 1440 2160; do
    for look in sharp monitor-lines monitor-lightgap monitor-soft; do
        picture=$look-$height.png
        if [ -z "$check" ]; then
            cp "$work/$picture" "$source_dir/docs/monitor/$picture"
        elif ! cmp -s "$work/$picture" "$source_dir/docs/monitor/$picture"; then
            echo "monitor pictures: docs/monitor/$picture is not what the program makes now" \
                "(scripts/make_monitor_pictures.sh makes it again)"
            status=1
        fi
    done
done
if [ -z "$check" ]; then
    echo "monitor pictures: docs/monitor/, frame $frame of the flight"
elif [ $status -eq 0 ]; then
    echo "monitor pictures: docs/monitor/ is what the program makes"
fi
exit $status
