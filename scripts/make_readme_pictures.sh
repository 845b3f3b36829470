#!/bin/sh
# The README's pictures, docs/juliascape.png and docs/mandelscape.png, made
# by the programs themselves: each flown without a window (--headless), its
# clock set so that the sky is always the same, to a chosen frame of the
# automatic pilot's flight, and recorded losslessly (--record=FILE.mkv).
# The recording's frames are the program's own palette PNGs (the
# 320x200 picture in the colours of its refresh; docs/recording.md); the
# last one, the flight's frame N, is copied out of the file byte for byte
# by ffmpeg, nothing decoded or made again.
#
#   scripts/make_readme_pictures.sh [build_dir]          writes them into docs/
#   scripts/make_readme_pictures.sh --check [build_dir]  compares them
#
# --check (the test docs.readme_pictures) makes them in a temporary folder
# and fails, naming the picture and this script, when a checked-in one does
# not show what the program makes now, pixel for pixel in the same colours
# (the pictures are compared decoded, so that another build of the deflater
# that packs the same picture into other bytes is no failure). Exits 77 when ffmpeg is
# not installed (scripts/setup.sh --tests installs it).
set -eu
check=
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)

# The time of day, and the frame of the flight each picture shows: one
# with the sky, the banner and the land near and far.
clock=12:34:56.78
frame_juliascape=2890
frame_mandelscape=2190

if ! command -v ffmpeg >/dev/null 2>&1; then
    echo "readme pictures: ffmpeg is not installed (scripts/setup.sh --tests installs it)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for program in juliascape mandelscape; do
    eval frame=\$frame_$program
    "$build_dir/$program" --headless --clock=$clock --frames="$frame" \
        --directory="$work" --record="$work/$program.mkv" >/dev/null
    # Stream copy: each packet is one frame's PNG as the program wrote it;
    # -update 1 keeps writing the one file, which ends as the last frame.
    ffmpeg -nostdin -loglevel error -i "$work/$program.mkv" -map 0:v:0 -c:v copy \
        -f image2 -update 1 "$work/$program.png"
    if [ -z "$check" ]; then
        cp "$work/$program.png" "$source_dir/docs/$program.png"
        echo "readme pictures: docs/$program.png, frame $frame of the flight"
    elif ffmpeg -nostdin -loglevel error -i "$work/$program.png" -f rawvideo -pix_fmt rgb24 - \
            >"$work/made.rgb" &&
        ffmpeg -nostdin -loglevel error -i "$source_dir/docs/$program.png" -f rawvideo \
            -pix_fmt rgb24 - >"$work/kept.rgb" &&
        [ -s "$work/made.rgb" ] && cmp -s "$work/made.rgb" "$work/kept.rgb"; then
        echo "readme pictures: docs/$program.png is what $program makes"
    else
        echo "readme pictures: docs/$program.png is not what $program makes now (frame $frame" \
            "of the flight at $clock); scripts/make_readme_pictures.sh makes it again"
        status=1
    fi
done
exit $status
