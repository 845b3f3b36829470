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
# The launcher finds the programs beside it: the relative way it takes
# leads to them in the installed tree.
way=$(sed -n 's/^programs=\$(dirname "\$0")\/\(.*\)$/\1/p' "$stage$prefix/libexec/scape/menu-launcher")
[ -x "$stage$prefix/libexec/scape/$way/juliascape" ] || fail "the launcher looks in $way"
echo "installed $(wc -l <"$tmp/listed") files under DESTDIR$prefix, as expected"
