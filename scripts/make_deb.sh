#!/bin/sh
# Builds the Debian packages in a tree of their own (default build-deb) and
# prints their paths: the programs built for /usr, in /usr/games as Debian's
# games are, packed by CPack into scape and the recorder's module into
# scape-recorder. WERROR and JOBS as for make.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
tree=${1:-$source_dir/build-deb}
mkdir -p "$tree"
tree=$(cd "$tree" && pwd)
cmake -S "$source_dir" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DSCAPE_WERROR="${WERROR:-OFF}" \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
    -DSCAPE_TESTS=OFF -DSCAPE_BENCH=OFF -DSCAPE_E2E=OFF >/dev/null
cmake --build "$tree" -j "${JOBS:-$(nproc)}" >/dev/null
rm -f "$tree"/scape*.deb
if ! (cd "$tree" && cpack -G DEB >"$tree/cpack.log" 2>&1); then
    cat "$tree/cpack.log" >&2
    exit 1
fi
ls "$tree"/scape*.deb
