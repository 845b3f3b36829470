#!/bin/sh
# Checks the picture of src/: every quoted include runs down the layers or
# stays in its own folder, no file reaches itself through its includes, and
# no folder holds more than a fifth of the lines. The layers follow the
# folders alone (HACKING.md), from the top:
#
#   driver                  the two entry points and the course of a run
#   render fractal world    the parts of a frame and the precalculation
#   vga                     palettes, fades, outlined text
#   shared                  the files at the top of src/: the seam platform.h
#                           (the machine as the engine sees it), shared_state.h
#                           and run_error.h, owned by no part
#
# and beside the engine, never included by it, the machine:
#
#   host/window host/win32 host/web host/scripted   one folder a host
#   host/window/input                    what of the window needs no window
#   host/options                         the options of both window hosts
#   host/window/x11                      what of the window the X server is
#                                        asked directly, beside SDL
#   host/recorder                        the recordings and their module
#   host/elf                             a shared object checked before it is loaded
#   host/monitor                         the picture as a VGA monitor showed it
#   host/picture                         the picture composed and scaled
#   host/pc                              what the PC was
#
# A host sees of the engine only the shared files. It prints the lines of
# each folder and its share, the includes, and the layers.
set -eu
cd "$(dirname "$0")/.."

# The largest share of src/'s lines one folder may hold, in per cent.
MaxShare=20
# Data, not code: the ROM font's bitmaps are counted in no folder.
Data=src/host/pc/rom_font.cpp

layer() {
    case "$1" in
        src/host/*/*) echo "host-$(dirname "${1#src/host/}" | tr / -)" ;;
        src/*/*) echo "$1" | cut -d/ -f2 ;;
        src/*) echo shared ;;
        *) echo unknown ;;
    esac
}

# What a layer may include besides its own folder.
allowed() {
    case "$1" in
        driver) echo "render fractal world vga shared" ;;
        render | fractal | world) echo "vga shared" ;;
        vga) echo "shared" ;;
        shared) echo "" ;;
        host-pc) echo "shared" ;;
        host-picture) echo "host-pc shared" ;;
        host-monitor) echo "host-picture host-pc shared" ;;
        host-recorder) echo "host-elf host-monitor host-picture host-pc shared" ;;
        host-elf) echo "" ;;
        host-window) echo "host-window-input host-window-x11 host-options host-recorder host-monitor host-picture host-pc shared" ;;
        host-win32) echo "host-options host-monitor host-picture host-pc shared" ;;
        host-options) echo "host-recorder host-monitor host-picture host-pc shared" ;;
        host-window-x11) echo "" ;;
        host-window-input) echo "host-options host-recorder host-monitor host-picture host-pc shared" ;;
        host-web | host-scripted) echo "host-recorder host-monitor host-picture host-pc shared" ;;
        *) echo "" ;;
    esac
}

status=0
edges=$(mktemp)
lines=$(mktemp)
trap 'rm -f "$edges" "$edges.loops" "$lines"' EXIT
includes=0
for file in $(find src -name '*.cpp' -o -name '*.h' | sort); do
    from=$(layer "$file")
    folder=$(dirname "$file")
    for name in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
        includes=$((includes + 1))
        target="src/$name"
        [ -f "$target" ] || target="$folder/$name"
        if [ ! -f "$target" ]; then
            echo "$file: includes \"$name\", which is not in src/"
            status=1
            continue
        fi
        echo "$file $target" >>"$edges"
        [ "$(dirname "$target")" = "$folder" ] && continue
        to=$(layer "$target")
        case " $(allowed "$from") " in
            *" $to "*) ;;
            *)
                echo "$file ($from) includes $name ($to): not a layer below it"
                status=1
                ;;
        esac
    done
done
if [ -s "$edges" ] && ! tsort "$edges" >/dev/null 2>"$edges.loops"; then
    echo "includes run in a circle:"
    cat "$edges.loops"
    status=1
fi

# The lines of every file of src/ but the data, by folder.
for file in $(find src -type f | sort); do
    [ "$file" = "$Data" ] && continue
    echo "$(dirname "$file") $(wc -l <"$file")" >>"$lines"
done
total=$(awk '{ n += $2 } END { print n + 0 }' "$lines")
echo "lines by folder of src/ ($total in all, $Data aside):"
awk -v total="$total" '{ n[$1] += $2 } END {
        for (f in n) printf "  %-20s %6d  %5.1f %%\n", f, n[f], 100 * n[f] / total
    }' "$lines" | sort
over=$(awk -v total="$total" -v max="$MaxShare" '{ n[$1] += $2 } END {
        for (f in n) if (100 * n[f] > max * total) print f
    }' "$lines")
for folder in $over; do
    echo "$folder holds more than $MaxShare % of src/'s lines: split it by concern"
    status=1
done

layers=$(for file in $(find src -type f -name '*.cpp' -o -type f -name '*.h'); do layer "$file"; done |
    sort -u | wc -l)
echo "includes: $includes, layers: $layers"
[ $status -eq 0 ] && echo "layers: every include runs down the layers, none in a circle, no folder over $MaxShare %"
exit $status
