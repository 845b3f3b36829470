#!/bin/sh
# Checks the picture of the includes under src/: every quoted include runs
# down the layers or stays in its own folder, and no file reaches itself
# through its includes. The layers, from the top (HACKING.md):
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
#   host/window host/web host/scripted   one folder a host
#   host/recorder                        the recordings and their module
#   host/picture                         the picture composed and scaled
#   host/pc                              what the PC was
#
# A host sees of the engine only the seam and the shared header.
set -eu
cd "$(dirname "$0")/.."

layer() {
    case "$1" in
        src/host/*/*) echo "host-$(echo "$1" | cut -d/ -f3)" ;;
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
        host-recorder) echo "host-picture host-pc shared" ;;
        host-*) echo "host-recorder host-picture host-pc shared" ;;
        *) echo "" ;;
    esac
}

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for file in $(find src -name '*.cpp' -o -name '*.h' | sort); do
    from=$(layer "$file")
    folder=$(dirname "$file")
    for name in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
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
if ! tsort "$edges" >/dev/null 2>"$edges.loops"; then
    echo "includes run in a circle:"
    cat "$edges.loops"
    status=1
fi
rm -f "$edges.loops"
[ $status -eq 0 ] && echo "layers: every include runs down the layers, none in a circle"
exit $status
