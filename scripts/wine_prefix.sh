#!/bin/sh
# The Wine prefix the tests run the Windows programs in, made afresh for a
# run of the tests, or ended after it:
#
#   wine_prefix.sh make PREFIX   a new prefix (any old one removed)
#   wine_prefix.sh end PREFIX    its Wine server stopped
#
# Wine says nothing (WINEDEBUG=-all) and is asked for no display while the
# prefix is made.
set -eu
[ $# -eq 2 ] || { echo "usage: $0 make|end PREFIX" >&2; exit 2; }
WINEPREFIX=$2
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
case $1 in
    make)
        [ -d "$WINEPREFIX" ] && { wineserver -k 2>/dev/null || true; }
        rm -rf "$WINEPREFIX"
        mkdir -p "$(dirname "$WINEPREFIX")"
        # No dialog to install Mono or Gecko: the programs need neither.
        WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= wineboot -i >/dev/null 2>&1
        wineserver -w
        [ -f "$WINEPREFIX/system.reg" ] || { echo "wine_prefix: no prefix made in $WINEPREFIX" >&2; exit 1; }
        echo "wine_prefix: made $WINEPREFIX" ;;
    end)
        wineserver -k 2>/dev/null || true ;;
    *)
        echo "usage: $0 make|end PREFIX" >&2
        exit 2 ;;
esac
