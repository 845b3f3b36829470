#!/bin/sh
# The menu's launcher: the folder each user setting gives, made when
# missing; the program run in it with --directory naming it and the rest of
# the options after; refusals. The programs are stand-ins that record where
# they ran and with what.
#
#   launcher_test.sh LAUNCHER BINDIR
set -eu
launcher=$1
bindir=$2
. "$(cd "$(dirname "$0")" && pwd)/package_support.sh"

scratch
mkdir -p "$tmp/prefix/libexec/scape" "$tmp/prefix/$bindir"
cp "$launcher" "$tmp/prefix/libexec/scape/menu-launcher"
chmod 755 "$tmp/prefix/libexec/scape/menu-launcher"
for program in juliascape mandelscape; do
    cat >"$tmp/prefix/$bindir/$program" <<'STAND_IN'
#!/bin/sh
{ pwd; for a in "$@"; do printf '%s\n' "$a"; done; } >"$RECORD"
STAND_IN
    chmod +x "$tmp/prefix/$bindir/$program"
done

cases=0
# launch NAME SETUP EXPECTED_FOLDER PROGRAM [OPTION]...: in a fresh home,
# SETUP (shell code, with $home and $root) prepares it and sets the
# environment; the launcher must run PROGRAM in EXPECTED_FOLDER (shell
# code too) with --directory and the options.
launch() {
    name=$1 setup=$2 expected=$3
    shift 3
    cases=$((cases + 1))
    root=$tmp/case$cases
    home=$root/home
    mkdir -p "$home"
    record=$root/record
    status=0
    # Only what a desktop session sets: HOME, PATH and what SETUP adds.
    env -i HOME="$home" PATH=/usr/bin:/bin RECORD="$record" root="$root" home="$home" \
        sh -c "$setup"'
            exec "$0" "$@"' "$tmp/prefix/libexec/scape/menu-launcher" "$@" \
        >"$root/out" 2>&1 || status=$?
    folder=$(root=$root home=$home sh -c "printf '%s' \"$expected\"")
    [ $status -eq 0 ] || { cat "$root/out"; fail "$name: exit status $status"; }
    [ -d "$folder" ] || fail "$name: $folder was not made"
    program=$1
    shift
    printf '%s\n' "$folder" "--directory=$folder" "$@" >"$root/expected"
    diff -u "$root/expected" "$record" || fail "$name: $program ran elsewhere or otherwise"
}

launch "no folder set" : '$home/.local/share/juliascape' juliascape
launch "XDG_DATA_HOME" 'export XDG_DATA_HOME=$root/data' '$root/data/juliascape' juliascape
launch "a relative XDG_DATA_HOME is ignored" 'export XDG_DATA_HOME=data' \
    '$home/.local/share/juliascape' juliascape
launch "a folder name with spaces" 'export XDG_DATA_HOME="$root/my data/"' \
    '$root/my data/mandelscape' mandelscape
launch "the pictures folder of user-dirs.dirs" \
    'mkdir -p $home/.config && echo "XDG_PICTURES_DIR=\"\$HOME/Bilder\"" >$home/.config/user-dirs.dirs' \
    '$home/Bilder/juliascape' juliascape
launch "user-dirs.dirs in XDG_CONFIG_HOME" \
    'export XDG_CONFIG_HOME=$root/config; mkdir -p $XDG_CONFIG_HOME $home/.config
     echo "XDG_PICTURES_DIR=\"\$HOME/Pictures\"" >$XDG_CONFIG_HOME/user-dirs.dirs
     echo "XDG_PICTURES_DIR=\"\$HOME/Other\"" >$home/.config/user-dirs.dirs' \
    '$home/Pictures/mandelscape' mandelscape
launch "a pictures folder that is the home folder means none" \
    'mkdir -p $home/.config && echo "XDG_PICTURES_DIR=\"\$HOME/\"" >$home/.config/user-dirs.dirs' \
    '$home/.local/share/juliascape' juliascape
launch "XDG_PICTURES_DIR set outright comes first" \
    'export XDG_PICTURES_DIR=$root/pics
     mkdir -p $home/.config && echo "XDG_PICTURES_DIR=\"\$HOME/Bilder\"" >$home/.config/user-dirs.dirs' \
    '$root/pics/juliascape' juliascape
launch "options after the program's name are passed on" : '$home/.local/share/mandelscape' \
    mandelscape --fullscreen "--window=640x480" --frames=5

# Refusals: nothing is started and no folder is made.
home=$tmp/refused/home
mkdir -p "$home"
status=0
env -i HOME="$home" PATH=/usr/bin:/bin RECORD="$tmp/refused/record" \
    "$tmp/prefix/libexec/scape/menu-launcher" nethack >"$tmp/refused/out" 2>&1 || status=$?
[ $status -eq 2 ] || fail "an unknown program: exit status $status"
grep -q "usage: .*juliascape|mandelscape" "$tmp/refused/out" || fail "an unknown program: no usage"
[ ! -e "$tmp/refused/record" ] && [ -z "$(ls -A "$home")" ] || fail "an unknown program ran"
: >"$home/.local"
status=0
env -i HOME="$home" PATH=/usr/bin:/bin RECORD="$tmp/refused/record" \
    "$tmp/prefix/libexec/scape/menu-launcher" juliascape >"$tmp/refused/out" 2>&1 || status=$?
[ $status -ne 0 ] || fail "a folder that cannot be made: exit status 0"
[ ! -e "$tmp/refused/record" ] || fail "the program ran without its folder"
echo "$cases folders as expected, and both refusals"
