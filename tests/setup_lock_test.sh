#!/bin/sh
# scripts/setup.sh with a busy package manager: it waits for the lock and
# goes on, gives up with one clear line when the lock stays, and stops at
# once on any other failure. apt-get, dpkg-query, sudo and sleep are
# stand-ins: nothing is installed and no lock is really taken.
#
#   setup_lock_test.sh SETUP_SCRIPT
set -eu
setup=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "FAILED: $*"
    exit 1
}

mkdir "$tmp/bin"
# Nothing is installed, so that setup wants every package.
printf '#!/bin/sh\nexit 1\n' >"$tmp/bin/dpkg-query"
# sudo runs the command as it is; sleep returns at once.
printf '#!/bin/sh\nexec "$@"\n' >"$tmp/bin/sudo"
printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/sleep"
# apt-get records each call; while $tmp/busy holds a number above 0 it
# counts it down and fails as apt-get does on a held lock; $tmp/broken makes
# it fail otherwise.
cat >"$tmp/bin/apt-get" <<'STAND_IN'
#!/bin/sh
echo "$*" >>"$STATE/calls"
if [ -f "$STATE/broken" ]; then
    echo "E: Unable to locate package g++" >&2
    exit 100
fi
busy=$(cat "$STATE/busy" 2>/dev/null || echo 0)
if [ "$busy" -gt 0 ]; then
    echo $((busy - 1)) >"$STATE/busy"
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
    exit 100
fi
STAND_IN
chmod +x "$tmp/bin/"*

# run WAIT: setup with the stand-ins first on the path; its status, its
# output in $tmp/out and $tmp/err.
run() {
    : >"$tmp/calls"
    status=0
    env -i PATH="$tmp/bin:/usr/bin:/bin" STATE="$tmp" SETUP_LOCK_WAIT="$1" \
        sh "$setup" >"$tmp/out" 2>"$tmp/err" || status=$?
}
calls() { wc -l <"$tmp/calls"; }

# Busy for two tries: setup waits, then installs.
echo 2 >"$tmp/busy"
run 600
[ $status -eq 0 ] || fail "a lock that goes: status $status, $(cat "$tmp/err")"
[ "$(calls)" -eq 4 ] || fail "a lock that goes: $(calls) calls of apt-get, not 4"
grep -q 'DPkg::Lock::Timeout=[0-9]* update ' "$tmp/calls" || fail "no update: $(cat "$tmp/calls")"
grep -q 'DPkg::Lock::Timeout=[0-9]* install ' "$tmp/calls" ||
    fail "install does not wait for the dpkg lock: $(cat "$tmp/calls")"
grep -q '^setup: the package manager is busy with another install; waiting for it$' "$tmp/err" ||
    fail "no line says that setup waits: $(cat "$tmp/err")"

# Busy for good: setup gives up with its line once the time is up.
echo 1000 >"$tmp/busy"
run 0
[ $status -eq 1 ] || fail "a lock that stays: status $status"
[ "$(tail -n 1 "$tmp/err")" = "setup: gave up after 0 s: the package manager is busy with another install (it holds the lock named above); run this again when that has finished" ] ||
    fail "a lock that stays: the last line is $(tail -n 1 "$tmp/err")"
grep -q 'Could not get lock' "$tmp/err" || fail "apt-get's own lines are not shown"

# Any other failure stops setup at once, without waiting.
echo 0 >"$tmp/busy"
touch "$tmp/broken"
run 600
[ $status -ne 0 ] || fail "a failed install: status 0"
[ "$(calls)" -eq 1 ] || fail "a failed update was tried $(calls) times"
! grep -q '^setup: the package manager is busy' "$tmp/err" || fail "a failed update was waited for"
grep -q 'Unable to locate package' "$tmp/err" || fail "apt-get's error is not shown"

echo "setup: waits for a busy package manager, gives up in one line, stops on other failures"
