#!/bin/sh
# The package tests' fixture: makes the Debian packages as `make deb` does,
# in DIR/tree, and unpacks them into DIR/root, as installing both would lay
# them out under /, and the programs' alone into DIR/alone, as installing
# it without the recorder's (which it only recommends) would.
#
#   make_package.sh DIR
#
# Skipped (77), saying why, when a tool that making it needs is missing;
# the tests of the package then skip too.
set -eu
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (scripts/setup.sh --package installs it)"
        exit 77
    fi
done
debs=$(JOBS=${JOBS:-$(nproc)} "$(dirname "$0")/../../scripts/make_deb.sh" "$dir/tree")
for deb in $debs; do
    cp "$deb" "$dir/"
    dpkg-deb -x "$deb" "$dir/root"
done
dpkg-deb -x "$dir"/scape_*.deb "$dir/alone"
echo "made" $(cd "$dir" && ls *.deb) "and unpacked them into $dir/root, the programs' alone" \
    "into $dir/alone"
