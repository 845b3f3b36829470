#!/bin/sh
# The checks of the package that make_package.sh made in DIR, each a test:
#
#   package_checks.sh DIR lintian|contents|dependencies|menu-entries|metainfo|manual-pages
#
# Skipped (77), saying why, when a tool is missing or no package was made.
set -eu
dir=$1
check=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/package_support.sh"

deb=$(ls "$dir"/scape_*.deb 2>/dev/null | head -n 1 || true)
[ -n "$deb" ] || skip "no package was made (see the test package.make)"
root=$dir/root

case $check in
lintian)
    need lintian lintian
    # An error fails the test; warnings and notes are shown.
    lintian --fail-on error --display-info "$deb"
    ;;
contents)
    # Exactly the files of the layout, owned by root, with the programs and
    # the launcher executable and nothing else (not the module either).
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort >"$dir/listed"
    expected_files /usr games "lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" | sort >"$dir/expected"
    diff -u "$dir/expected" "$dir/listed" || fail "the package holds other files than expected"
    owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')
    [ -z "$owners" ] || fail "not owned by root: $owners"
    modes=$(dpkg-deb -c "$deb" | awk '
        $1 ~ /^d/ { if ($1 != "drwxr-xr-x") print; next }
        $6 ~ /^\.\/usr\/(games|libexec)\// { if ($1 != "-rwxr-xr-x") print; next }
        { if ($1 != "-rw-r--r--") print }')
    [ -z "$modes" ] || fail "wrong permissions: $modes"
    check_icons "$root/usr"
    echo "the package holds the $(wc -l <"$dir/listed") files expected"
    ;;
dependencies)
    # dpkg-shlibdeps saw the programs and the module: the package depends
    # on the libraries of both, FFmpeg's, which only the module links,
    # among them.
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libsdl2 libpng16 libavformat libavcodec libavutil libswscale; do
        printf '%s\n' "$depends" | grep -q "\b$library" || fail "no dependency on $library: $depends"
    done
    echo "the package depends on: $depends"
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
