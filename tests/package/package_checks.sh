#!/bin/sh
# The checks of the packages that make_package.sh made in DIR, each a test:
#
#   package_checks.sh DIR lintian|contents|dependencies|menu-entries|metainfo|manual-pages
#
# Skipped (77), saying why, when a tool is missing or no package was made.
set -eu
dir=$1
check=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/package_support.sh"

# The programs' package and the recorder's.
deb=$(ls "$dir"/scape_*.deb 2>/dev/null | head -n 1 || true)
recorder=$(ls "$dir"/scape-recorder_*.deb 2>/dev/null | head -n 1 || true)
[ -n "$deb" ] && [ -n "$recorder" ] || skip "no packages were made (see the test package.make)"
root=$dir/root

case $check in
lintian)
    need lintian lintian
    # An error or a warning fails the test; notes are shown.
    lintian --fail-on error,warning --display-info "$deb" "$recorder"
    ;;
contents)
    # Each package exactly the files of its part of the layout, owned by
    # root, with the programs and the launcher executable and nothing else
    # (not the module either).
    for package in "$deb" "$recorder"; do
        name=$(dpkg-deb -f "$package" Package)
        dpkg-deb -c "$package" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort >"$dir/listed"
        expected_files /usr games "lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" "$name" |
            sort >"$dir/expected"
        diff -u "$dir/expected" "$dir/listed" || fail "$name holds other files than expected"
        owners=$(dpkg-deb -c "$package" | awk '$2 != "root/root"')
        [ -z "$owners" ] || fail "$name: not owned by root: $owners"
        modes=$(dpkg-deb -c "$package" | awk '
            $1 ~ /^d/ { if ($1 != "drwxr-xr-x") print; next }
            $6 ~ /^\.\/usr\/(games|libexec)\// { if ($1 != "-rwxr-xr-x") print; next }
            { if ($1 != "-rw-r--r--") print }')
        [ -z "$modes" ] || fail "$name: wrong permissions: $modes"
        echo "$name holds the $(wc -l <"$dir/listed") files expected"
    done
    check_icons "$root/usr"
    ;;
dependencies)
    # dpkg-shlibdeps saw each package's own files: the programs' package
    # depends on SDL2 and libpng and on nothing of FFmpeg's, which only the
    # module links, nor libdeflate, and only recommends the recorder's; that
    # depends on those libraries and on the programs of its own version.
    # field PACKAGE FIELD: the field's entries, one a line.
    field() { dpkg-deb -f "$1" "$2" | tr ',' '\n' | sed 's/^ *//'; }
    version=$(dpkg-deb -f "$deb" Version)
    ffmpeg="libavformat libavcodec libavutil libswscale libdeflate"
    depends=$(field "$deb" Depends)
    for library in libsdl2 libpng16; do
        printf '%s\n' "$depends" | grep -q "^$library" || fail "scape: no dependency on $library: $depends"
    done
    for library in $ffmpeg scape-recorder; do
        ! printf '%s\n' "$depends" | grep -q "^$library" || fail "scape depends on $library: $depends"
    done
    field "$deb" Recommends | grep -qx "scape-recorder (= $version)" ||
        fail "scape does not recommend scape-recorder $version: $(dpkg-deb -f "$deb" Recommends)"
    recorder_depends=$(field "$recorder" Depends)
    for library in $ffmpeg; do
        printf '%s\n' "$recorder_depends" | grep -q "^$library" ||
            fail "scape-recorder: no dependency on $library: $recorder_depends"
    done
    printf '%s\n' "$recorder_depends" | grep -qx "scape (= $version)" ||
        fail "scape-recorder does not depend on scape $version: $recorder_depends"
    ! printf '%s\n' "$recorder_depends" | grep -q -e "^libsdl2" -e "^libpng" ||
        fail "scape-recorder depends on the programs' libraries: $recorder_depends"
    echo "scape depends on $(dpkg-deb -f "$deb" Depends); recommends $(dpkg-deb -f "$deb" Recommends)"
    echo "scape-recorder depends on $(dpkg-deb -f "$recorder" Depends)"
    ;;
menu-entries)
    need desktop-file-validate desktop-file-utils
    for entry in "$root"/usr/share/applications/*.desktop; do
        desktop-file-validate "$entry" || fail "$entry is not a valid desktop entry"
    done
    check_menu_entries "$root" /usr
    echo "the menu entries are valid and start the installed launcher"
    ;;
metainfo)
    need appstreamcli appstream
    # --no-net: the addresses are not fetched; notes (I:) do not fail it.
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
    for info in "$root"/usr/share/metainfo/*.metainfo.xml; do
        id=$(basename "$info" .metainfo.xml)
        [ -f "$root/usr/share/applications/$id.desktop" ] ||
            fail "$id names a desktop entry that is not installed"
    done
    ;;
manual-pages)
    need man man-db
    for program in juliascape mandelscape; do
        page=$root/usr/share/man/man6/$program.6.gz
        # man reports what it cannot set; a page without faults says nothing.
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$program.6: $warnings"
        text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | col -b)
        for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "GAME CONTROLLER" FILES \
            ENVIRONMENT "EXIT STATUS" DIAGNOSTICS "SEE ALSO"; do
            printf '%s\n' "$text" | grep -qx "$section" || fail "$program.6 has no $section"
        done
        for word in --help --version --fullscreen --window= --scaling= --aspect= --present= \
            --clock= --frames= --directory= --screenshot=enlarged Pause F11 Alt+Enter F12 \
            "Runtime error" 203 "$program-NNNN.png"; do
            printf '%s\n' "$text" | grep -qF -- "$word" || fail "$program.6 does not tell of $word"
        done
        # Every option the program's --help names, and the window's keys and
        # every exit status: the page is where they are told in full.
        options=$("$root/usr/games/$program" --help | grep -o -- '--[a-z][a-z]*' | sort -u)
        [ -n "$options" ] || fail "$program --help names no option"
        for word in $options Shift+F12 Ctrl+Break "game controller"; do
            printf '%s\n' "$text" | grep -qF -- "$word" || fail "$program.6 does not tell of $word"
        done
        status=$(printf '%s\n' "$text" | sed -n '/^EXIT STATUS$/,/^DIAGNOSTICS$/p')
        for code in 0 1 2 255 203; do
            printf '%s\n' "$status" | grep -qE "^ +([0-9]+, )*$code( |,|$)" || fail "$program.6 has no exit status $code"
        done
        # Only juliascape writes julia.8rw and has its file errors.
        if [ $program = juliascape ]; then
            printf '%s\n' "$text" | grep -qF "0004:0002" || fail "juliascape.6 lacks the file errors"
        elif printf '%s\n' "$text" | grep -qF -e julia.8rw -e 0004:0002; then
            fail "mandelscape.6 tells of julia.8rw"
        fi
    done
    echo "both manual pages are set without warnings and tell of everything"
    ;;
*)
    fail "no such check: $check"
    ;;
esac
