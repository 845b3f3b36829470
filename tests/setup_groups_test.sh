#!/bin/sh
# scripts/setup.sh installs what each make target needs and nothing more:
# each option's packages, on a machine where none is installed, and the npm
# folders it fills; and each make target asks setup for its own (make -n
# shows what it would run). apt-get, dpkg-query, sudo, node and npm are
# stand-ins: nothing is installed.
#
#   setup_groups_test.sh SOURCE_DIR
set -eu
source_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "FAILED: $*"
    exit 1
}

# setup.sh in a tree of its own, whose npm folders pin one package each.
mkdir -p "$tmp/tree/scripts" "$tmp/tree/web" "$tmp/tree/tests/web" "$tmp/bin"
cp "$source_dir/scripts/setup.sh" "$tmp/tree/scripts/"
: >"$tmp/tree/web/package-lock.json"
: >"$tmp/tree/tests/web/package-lock.json"
# Nothing is installed, so that setup wants every package it needs.
printf '#!/bin/sh\nexit 1\n' >"$tmp/bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$tmp/bin/sudo"
# apt-get records each call.
printf '#!/bin/sh\necho "$*" >>"$STATE/apt-get"\n' >"$tmp/bin/apt-get"
# node reads a version 1.0.0 from every lock file and finds no package
# installed, so that each npm folder setup fills is filled; npm records
# where it ran.
cat >"$tmp/bin/node" <<'STAND_IN'
#!/bin/sh
case $3 in *package-lock.json) echo 1.0.0 ;; esac
STAND_IN
printf '#!/bin/sh\necho "$(pwd) $*" >>"$STATE/npm"\n' >"$tmp/bin/npm"
chmod +x "$tmp/bin/"*

# setup OPTION...: its status; the packages it installed, one a line, in
# $tmp/installed; the folders it ran npm ci in, in $tmp/npm_folders.
setup() {
    : >"$tmp/apt-get"
    : >"$tmp/npm"
    status=0
    env -i PATH="$tmp/bin:/usr/bin:/bin" STATE="$tmp" \
        sh "$tmp/tree/scripts/setup.sh" "$@" >"$tmp/out" 2>&1 || status=$?
    sed -n 's/.* install -y -q --no-install-recommends //p' "$tmp/apt-get" | tr ' ' '\n' |
        sed '/^$/d' | sort >"$tmp/installed"
    sed -n "s|^$tmp/tree/\\(.*\\) ci .*|\\1|p" "$tmp/npm" | sort | tr '\n' ' ' >"$tmp/npm_folders"
}

build="g++ cmake make pkg-config libsdl2-dev libpng-dev libavformat-dev libavcodec-dev libavutil-dev
libswscale-dev libdeflate-dev"
check="libgtest-dev libgmock-dev clang-format ffmpeg"
web="emscripten nodejs"
window="xvfb xauth xdotool perl"
windows="g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 zip"
suite="strace valgrind chromium lintian desktop-file-utils appstream man-db"

cases=0
# wants "OPTIONS" "PACKAGES WANTED" "PACKAGES NOT WANTED" "NPM FOLDERS": setup
# with the options installs every package wanted and none of the others,
# and runs npm ci in exactly those folders.
wants() {
    cases=$((cases + 1))
    # shellcheck disable=SC2086 # the options are words
    setup $1
    [ $status -eq 0 ] || fail "setup $1: status $status: $(cat "$tmp/out")"
    for p in $2; do
        grep -qx -- "$p" "$tmp/installed" || fail "setup $1 does not install $p"
    done
    for p in $3; do
        ! grep -qx -- "$p" "$tmp/installed" || fail "setup $1 installs $p"
    done
    [ "$(cat "$tmp/npm_folders")" = "$4" ] ||
        fail "setup $1 ran npm ci in '$(cat "$tmp/npm_folders")', not '$4'"
    [ "$(sort -u "$tmp/installed" | wc -l)" -eq "$(wc -l <"$tmp/installed")" ] ||
        fail "setup $1 names a package twice"
}

nothing_else="libgtest-dev libgmock-dev libbenchmark-dev emscripten nodejs npm dpkg-dev $window $windows
$suite"
wants "" "$build" "$nothing_else" ""
wants "--run" "$build" "$nothing_else" ""
wants "--check" "$build $check" "libbenchmark-dev $web dpkg-dev $window $suite $windows" ""
wants "--bench" "$build libbenchmark-dev" "$check $web dpkg-dev $window $suite $windows" ""
wants "--web" "$build $web" "$check libbenchmark-dev dpkg-dev $window $suite $windows" "web "
wants "--package" "$build dpkg-dev file" "$check libbenchmark-dev $web $window $suite $windows" ""
wants "--performance" "$build libbenchmark-dev $window" "$check $web dpkg-dev $suite $windows" ""
wants "--run --package --web" "$build dpkg-dev file $web" "$check libbenchmark-dev $window $suite $windows" \
    "web "
wants "--windows" "$build $windows" "$check libbenchmark-dev $web dpkg-dev $window $suite" ""
wants "--tests" "$build $check libbenchmark-dev $web dpkg-dev file $window $windows $suite" "" \
    "tests/web web "

# An option it does not know: the usage, and nothing installed.
setup --everything
[ $status -eq 2 ] || fail "an unknown option: status $status"
grep -q "^usage: .*--run.*--tests" "$tmp/out" || fail "an unknown option: no usage: $(cat "$tmp/out")"
[ ! -s "$tmp/apt-get" ] || fail "an unknown option installed something"

# Each make target asks setup for its own: TARGET and the setup options it
# runs, in order (make -n prints the commands without running them).
targets=0
asks() {
    targets=$((targets + 1))
    target=$1
    shift
    asked=$(make -s -n -C "$source_dir" "$target" JOBS=1 |
        sed -n 's|^\./scripts/setup\.sh\(.*\)$|\1|p' | tr '\n' ';')
    [ "$asked" = "$*" ] || fail "make $target runs setup with '$asked', not '$*'"
}
asks run " --run;"
asks mandelscape " --run;"
asks build " --run;"
asks check " --check; --run;"
asks bench " --bench; --run;"
asks web " --web; --run;"
asks deb " --package;"
asks performance " --performance; --run;"
asks windows " --windows; --run;"
asks windows-dist " --windows; --run;"
asks test " --tests; --run; --web; --windows;"
echo "$cases sets of options install what they name and nothing else; $targets make targets ask for their own"
