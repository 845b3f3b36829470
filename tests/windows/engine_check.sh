#!/bin/sh
# The Windows build's engine under Wine computes what the native one does,
# byte for byte: the sines and cosines over every argument, and each
# program's frames at retraces of the fade, the flight's start and later
# in it, with julia.8rw (scape_engine_check, tools/engine_check).
#
#   engine_check.sh NATIVE_TOOL WINDOWS_TOOL.exe PREFIX
set -eu
native=$1
windows=$2
WINEPREFIX=$3
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/native" "$tmp/windows"
status=0
# Each run's files in a folder of their own; Wine's Z: drive is /.
check() {
    what=$1
    shift
    rm -rf "$tmp/native/$what" "$tmp/windows/$what"
    mkdir "$tmp/native/$what" "$tmp/windows/$what"
    if [ "$what" = trig ]; then
        "$native" trig "$tmp/native/trig/values.bin"
        wine "$windows" trig "Z:$tmp/windows/trig/values.bin"
    else
        "$native" "$what" "$tmp/native/$what" "$@"
        wine "$windows" "$what" "Z:$tmp/windows/$what" "$@"
    fi
    files=$(ls "$tmp/native/$what" | wc -l)
    if diff -r "$tmp/native/$what" "$tmp/windows/$what" >"$tmp/diff"; then
        echo "$what: the same $files files"
    else
        echo "FAILED: $what differs:"
        cat "$tmp/diff"
        status=1
    fi
}
check trig
check julia 64 128 300 900 2000
check mandel 64 128 300 900 2000
[ -f "$tmp/windows/julia/julia.8rw" ] || { echo "FAILED: no julia.8rw from Windows"; status=1; }
exit $status
