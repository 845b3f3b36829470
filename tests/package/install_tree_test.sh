#!/bin/sh
# make install, as `cmake --install BUILD --prefix PREFIX` with DESTDIR set:
# every file in its place under PREFIX inside DESTDIR and nothing outside,
# the menu entries naming the launcher under PREFIX.
#
#   install_tree_test.sh BUILD BINDIR LIBDIR
set -eu
build=$1
bindir=$2
libdir=$3
. "$(cd "$(dirname "$0")" && pwd)/package_support.sh"

need ffprobe ffmpeg
scratch
stage=$tmp/stage
prefix=/opt/scape-test
DESTDIR=$stage cmake --install "$build" --prefix $prefix >"$tmp/log" || {
    cat "$tmp/log"
    fail "cmake --install failed"
}

(cd "$stage" && find . ! -type d | sed 's/^\.//' | sort) >"$tmp/listed"
expected_files $prefix "$bindir" "$libdir" | sort >"$tmp/expected"
diff -u "$tmp/expected" "$tmp/listed" || fail "other files installed than expected"
for program in juliascape mandelscape; do
    [ -x "$stage$prefix/$bindir/$program" ] || fail "$program is not executable"
    gzip -t "$stage$prefix/share/man/man6/$program.6.gz" || fail "$program.6.gz is not gzip"
done
check_icons "$stage$prefix"
# The installed programs find their module in the installed tree.
check_recording "$stage$prefix/$bindir/juliascape"
check_menu_entries "$stage" $prefix
# The launcher finds the programs in the installed tree, which it reaches
# by the way from its own folder: it runs the installed juliascape without a
# window in the user's folder.
mkdir "$tmp/home"
env -i HOME="$tmp/home" PATH=/usr/bin:/bin "$stage$prefix/libexec/scape/menu-launcher" juliascape \
    --headless --frames=5 >"$tmp/log" 2>&1 || {
    cat "$tmp/log"
    fail "the installed launcher did not run the installed juliascape"
}
[ -f "$tmp/home/.local/share/juliascape/julia.8rw" ] || fail "the launcher's juliascape left no julia.8rw"
echo "installed $(wc -l <"$tmp/listed") files under DESTDIR$prefix, as expected"
