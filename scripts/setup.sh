#!/bin/sh
# Installs the Debian packages that a make target needs, each only its own;
# what to install is said by what it is for, one or more of:
#
#   --run          building and running the programs (the default): the
#                  compiler, CMake, SDL2, libpng, and FFmpeg's libraries
#                  and libdeflate, with which the recorder's module is built
#   --check        make check: those, GoogleTest, clang-format for the check
#                  of the layout, ffmpeg to take the README's pictures out
#   --bench        make bench: those of --run and Google Benchmark
#   --web          make web: those of --run (the icons are made natively),
#                  emscripten, Node.js and npm, and the web build's npm
#                  package
#   --package      make deb: those of --run, dpkg-dev (dpkg-shlibdeps finds
#                  the packages' dependencies) and file
#   --windows      make windows and make windows-dist: those of --run (the
#                  icons are made natively), mingw-w64's g++ with std::thread
#                  and its zlib, GoogleTest's sources (the unit tests built
#                  for Windows), Wine to run the programs in, zip
#   --performance  make performance: those of --bench, an X server to run
#                  the window in, xdotool, and perl, with which
#                  scripts/measure_window.sh times a program's start
#   --tests        make test, the whole suite: all of the above, and strace,
#                  Valgrind, Chromium and the browser test's npm package,
#                  the ffmpeg and ffprobe programs to read recordings back,
#                  and the checks of the packages: lintian,
#                  desktop-file-validate, appstreamcli, man
#
# Does nothing when every package is already present; uses sudo when not
# root.
set -eu

run="g++ cmake make pkg-config libsdl2-dev libx11-dev libinih-dev libpng-dev libavformat-dev libavcodec-dev libavutil-dev
libswscale-dev libdeflate-dev"
check="libgtest-dev libgmock-dev clang-format ffmpeg"
bench="libbenchmark-dev"
web="emscripten nodejs"
package="dpkg-dev file"
window="xvfb xauth xdotool perl"
windows="g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 zip"
tests="strace valgrind chromium lintian desktop-file-utils appstream man-db"

packages=$run
web_packages=no      # the web build's npm package
browser_test=no      # the browser test's
[ $# -gt 0 ] || set -- --run
for what in "$@"; do
    case $what in
        --run) ;;
        --check) packages="$packages $check" ;;
        --bench) packages="$packages $bench" ;;
        --web) packages="$packages $web" web_packages=yes ;;
        --package) packages="$packages $package" ;;
        --performance) packages="$packages $bench $window" ;;
        --windows) packages="$packages $windows" ;;
        --tests)
            packages="$packages $check $bench $web $package $window $windows $tests"
            web_packages=yes browser_test=yes ;;
        *)
            echo "usage: $0 [--run] [--check] [--bench] [--web] [--package] [--windows] [--performance]" \
                "[--tests]" >&2
            exit 2 ;;
    esac
done

# Another install may hold the package manager's locks: apt-get waits for
# them up to this long (seconds; SETUP_LOCK_WAIT), then setup gives up with
# one clear line.
lock_wait=${SETUP_LOCK_WAIT:-600}

# apt-get as root, waiting for a busy package manager. apt-get waits for the
# dpkg lock itself (DPkg::Lock::Timeout) but not for the lock of its package
# lists, so a failure that names a lock is tried again until the time is up.
# Its error lines are kept to tell that failure from the others.
apt_get() {
    errors=$(mktemp)
    deadline=$(($(date +%s) + lock_wait))
    while :; do
        left=$((deadline - $(date +%s)))
        [ $left -gt 0 ] || left=1
        if $as_root apt-get -o DPkg::Lock::Timeout=$left "$@" 2>"$errors"; then
            cat "$errors" >&2
            rm -f "$errors"
            return 0
        fi
        cat "$errors" >&2
        if ! grep -q -e 'Could not get lock' -e 'Unable to acquire the dpkg frontend lock' \
            -e 'Unable to lock' "$errors"; then
            rm -f "$errors"
            return 1
        fi
        if [ "$(date +%s)" -ge $deadline ]; then
            rm -f "$errors"
            echo "setup: gave up after ${lock_wait} s: the package manager is busy with another" \
                "install (it holds the lock named above); run this again when that has finished" >&2
            exit 1
        fi
        echo "setup: the package manager is busy with another install; waiting for it" >&2
        sleep 5
    done
}

missing=""
# Each package once, whichever groups named it.
packages=$(printf '%s\n' $packages | awk '!seen[$0]++')
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
# Some Node.js packages bring npm themselves (NodeSource's provides it and
# conflicts with Debian's), so Debian's is wanted only when there is none.
if [ $web_packages = yes ]; then
    command -v npm >/dev/null 2>&1 || missing="$missing npm"
fi

if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    if [ "$(id -u)" -eq 0 ]; then
        as_root=""
    else
        as_root="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt_get update -q
    # shellcheck disable=SC2086
    apt_get install -y -q --no-install-recommends $missing
fi

# npm ci in a folder (its package-lock.json pins what it installs) unless
# the package named is already there at the version pinned.
npm_ci() {
    folder=$1
    package=$2
    pinned=$(node -e 'const [lock, name] = process.argv.slice(1);
        console.log(require(lock).packages["node_modules/" + name].version)' \
        "$folder/package-lock.json" "$package")
    installed=$(node -e 'try { console.log(require(process.argv[1]).version) } catch {}' \
        "$folder/node_modules/$package/package.json")
    [ "$installed" = "$pinned" ] && return 0
    echo "setup: npm ci in $folder"
    (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
}

here=$(cd "$(dirname "$0")/.." && pwd)
# The web build's muxer for its recordings, which it copies into the site
# (web/CMakeLists.txt).
[ $web_packages = no ] || npm_ci "$here/web" mediabunny
# The browser test's playwright-core. It drives the Chromium installed above
# and never downloads one.
[ $browser_test = no ] || npm_ci "$here/tests/web" playwright-core
