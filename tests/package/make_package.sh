#!/bin/sh
# The package tests' fixture: makes the Debian package as `make deb` does,
# in DIR/tree, and unpacks it into DIR/root, as installing it would lay it
# out under /.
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
deb=$(JOBS=${JOBS:-$(nproc)} "$(dirname "$0")/../../scripts/make_deb.sh" "$dir/tree")
cp "$deb" "$dir/"
dpkg-deb -x "$deb" "$dir/root"
echo "made $(basename "$deb") and unpacked it into $dir/root"
