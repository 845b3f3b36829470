# What the tests of `make install`, of the launcher and of the package
# share; sourced: what is installed where, and how a test skips or fails.

# Skipped (exit 77), saying why.
skip() {
    echo "skipped: $*"
    exit 77
}
# need TOOL PACKAGE: skipped unless TOOL is there.
need() {
    command -v "$1" >/dev/null 2>&1 ||
        skip "$1 is not installed (scripts/setup.sh --tests installs $2)"
}
fail() {
    echo "FAILED: $*"
    exit 1
}
# A scratch folder, $tmp, removed when the test ends however it ends.
scratch() {
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
}

icon_sizes="16 22 24 32 48 64 128 256"

# expected_files PREFIX BINDIR LIBDIR [scape|scape-recorder]: every file
# installed, one a line; with a package's name, every file of that package
# (each Debian package has its own copyright and changelog).
expected_files() {
    [ "${4:-scape}" = scape ] || {
        echo "$1/$3/scape/scape-video-encoding.so"
        echo "$1/share/doc/$4/copyright"
        echo "$1/share/doc/$4/changelog.gz"
        return
    }
    for program in juliascape mandelscape; do
        id=org.example.quindravolette.$program
        echo "$1/$2/$program"
        echo "$1/share/man/man6/$program.6.gz"
        echo "$1/share/applications/$id.desktop"
        echo "$1/share/metainfo/$id.metainfo.xml"
        for size in $icon_sizes; do
            echo "$1/share/icons/hicolor/${size}x$size/apps/$program.png"
        done
    done
    [ -n "${4:-}" ] || echo "$1/$3/scape/scape-video-encoding.so"
    echo "$1/libexec/scape/menu-launcher"
    echo "$1/share/doc/scape/copyright"
    echo "$1/share/doc/scape/changelog.gz"
}

# check_recording PROGRAM: the program records a headless run, through
# the module installed with it, into a file that plays: its 127 frames of
# the wait screen and 50 of flight.
check_recording() {
    (cd "$tmp" && "$1" --headless --clock=12:00:00.00 --frames=50 --record=r.mkv >/dev/null) ||
        fail "$1 did not record"
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
        -of default=noprint_wrappers=1:nokey=1 "$tmp/r.mkv")
    [ "$frames" = 177 ] || fail "$1 recorded $frames frames, not 177"
    rm "$tmp/r.mkv"
}

# check_icons TREE: each icon is a PNG of the size of its folder.
check_icons() {
    for png in "$1"/share/icons/hicolor/*/apps/*.png; do
        size=$(basename "$(dirname "$(dirname "$png")")")
        # The PNG signature, then the IHDR chunk: width and height as 32-bit
        # big-endian numbers at bytes 16 and 20.
        signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
        [ "$signature" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
        width=$(od -An -tu1 -j16 -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
        height=$(od -An -tu1 -j20 -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
        [ "${width}x$height" = "$size" ] || fail "$png is ${width}x$height"
    done
}

# check_menu_entries TREE PREFIX: the entries installed in TREE (which is /
# once installed) start the launcher installed under PREFIX with their
# program, and name its icon.
check_menu_entries() {
    for program in juliascape mandelscape; do
        entry=$1$2/share/applications/org.example.quindravolette.$program.desktop
        exec_line=$(grep '^Exec=' "$entry")
        [ "$exec_line" = "Exec=$2/libexec/scape/menu-launcher $program" ] ||
            fail "$entry: $exec_line"
        [ -x "$1$2/libexec/scape/menu-launcher" ] || fail "the launcher is not installed"
        grep -qx "Icon=$program" "$entry" || fail "$entry does not name the icon $program"
    done
}
