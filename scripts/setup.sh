#!/bin/sh
# Installs the Debian packages the build, the programs and the tests need.
# Does nothing when every package is already present; uses sudo when not root.
set -eu

packages="g++ cmake make pkg-config libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev
libpng-dev xvfb xauth xdotool valgrind"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "setup: installing$missing"
if [ "$(id -u)" -eq 0 ]; then
    as_root=""
else
    as_root="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -q
# shellcheck disable=SC2086
$as_root apt-get install -y -q --no-install-recommends $missing
