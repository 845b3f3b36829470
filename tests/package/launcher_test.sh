#!/bin/sh
# The menu's launcher: the folder each user setting gives, made when
# missing, and the other folder with one line on standard error when the
# pictures folder cannot be had from user-dirs.dirs; the program run in it
# with --directory naming it and the rest of the options after, however the
# launcher was started; refusals. The programs are stand-ins that record
# where they ran and with what.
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
# launch NAME SETUP EXPECTED_FOLDER WARNING PROGRAM [OPTION]...: in a fresh
# home, with $user_dirs (when set) as its ~/.config/user-dirs.dirs, @ROOT@
# in it the case's folder, SETUP (shell code, with $home, $root and $prefix)
# prepares it, sets the environment and may set $start, the way the
# launcher is started (by default its absolute path); the launcher must run
# PROGRAM in EXPECTED_FOLDER (shell code too) with --directory and the
# options, and say nothing on standard error, or, when WARNING is not
# empty, one line that holds WARNING and names the folder it used instead.
launch() {
    name=$1 setup=$2 expected=$3 warning=$4
    shift 4
    cases=$((cases + 1))
    root=$tmp/case$cases
    home=$root/home
    mkdir -p "$home"
    if [ -n "${user_dirs:-}" ]; then
        mkdir -p "$home/.config"
        printf '%s\n' "$user_dirs" | sed "s|@ROOT@|$root|g" >"$home/.config/user-dirs.dirs"
    fi
    record=$root/record
    status=0
    # Only what a desktop session sets: HOME, PATH and what SETUP adds.
    env -i HOME="$home" PATH=/usr/bin:/bin RECORD="$record" root="$root" home="$home" \
        prefix="$tmp/prefix" sh -c "$setup"'
            exec "${start:-$0}" "$@"' "$tmp/prefix/libexec/scape/menu-launcher" "$@" \
        >"$root/out" 2>"$root/err" || status=$?
    folder=$(root=$root home=$home sh -c "printf '%s' \"$expected\"")
    [ $status -eq 0 ] || { cat "$root/out" "$root/err"; fail "$name: exit status $status"; }
    [ -d "$folder" ] || fail "$name: $folder was not made"
    program=$1
    shift
    printf '%s\n' "$folder" "--directory=$folder" "$@" >"$root/expected"
    diff -u "$root/expected" "$record" || fail "$name: $program ran elsewhere or otherwise"
    if [ -z "$warning" ]; then
        [ ! -s "$root/err" ] || fail "$name: said on standard error: $(cat "$root/err")"
    else
        [ "$(wc -l <"$root/err")" -eq 1 ] || fail "$name: not one line on standard error: $(cat "$root/err")"
        grep -qF -- "$warning" "$root/err" || fail "$name: the line does not say '$warning': $(cat "$root/err")"
        grep -qF -- "$folder" "$root/err" || fail "$name: the line does not name $folder: $(cat "$root/err")"
    fi
    user_dirs=""
}

launch "no folder set" : '$home/.local/share/juliascape' "" juliascape
launch "XDG_DATA_HOME" 'export XDG_DATA_HOME=$root/data' '$root/data/juliascape' "" juliascape
launch "a relative XDG_DATA_HOME is ignored" 'export XDG_DATA_HOME=data' \
    '$home/.local/share/juliascape' "" juliascape
launch "a folder name with spaces" 'export XDG_DATA_HOME="$root/my data/"' \
    '$root/my data/mandelscape' "" mandelscape
user_dirs='XDG_PICTURES_DIR="$HOME/Bilder"'
launch "the pictures folder of user-dirs.dirs" : '$home/Bilder/juliascape' "" juliascape
launch "user-dirs.dirs in XDG_CONFIG_HOME" \
    'export XDG_CONFIG_HOME=$root/config; mkdir -p $XDG_CONFIG_HOME $home/.config
     echo "XDG_PICTURES_DIR=\"\$HOME/Pictures\"" >$XDG_CONFIG_HOME/user-dirs.dirs
     echo "XDG_PICTURES_DIR=\"\$HOME/Other\"" >$home/.config/user-dirs.dirs' \
    '$home/Pictures/mandelscape' "" mandelscape
user_dirs='XDG_PICTURES_DIR="$HOME/"'
launch "a pictures folder that is the home folder means none" : '$home/.local/share/juliascape' "" \
    juliascape
user_dirs='XDG_PICTURES_DIR="$HOME/Bilder"'
launch "XDG_PICTURES_DIR set outright comes first" 'export XDG_PICTURES_DIR=$root/pics' \
    '$root/pics/juliascape' "" juliascape
launch "options after the program's name are passed on" : '$home/.local/share/mandelscape' "" \
    mandelscape --fullscreen "--window=640x480" --frames=5

# Started any way at all, the launcher finds the programs from its own file.
for way in \
    "by a relative path from its folder|cd \$prefix/libexec/scape; start=./menu-launcher" \
    "by a relative path without ./|cd \$prefix/libexec; start=scape/menu-launcher" \
    "by a relative path from another folder|cd \$root; start=../prefix/libexec/scape/menu-launcher" \
    "through a symbolic link elsewhere|ln -s \$prefix/libexec/scape/menu-launcher \$root/play; start=\$root/play" \
    "through a relative link by a relative path|mkdir \$root/bin; cd \$root/bin
        ln -s ../../prefix/libexec/scape/menu-launcher play; ln -s play again; cd ..; start=bin/again" \
    "found on PATH|PATH=\$prefix/libexec/scape:\$PATH; start=menu-launcher"; do
    launch "started ${way%%|*}" "${way#*|}" '$home/.local/share/juliascape' "" juliascape --frames=5
done

# What the desktop reads in user-dirs.dirs, a shell or not: lines a shell
# cannot run do not stop the launcher, and none is run.
for lines in \
    "a line a shell stops at before it|false
XDG_PICTURES_DIR=\"\$HOME/Bilder\"|\$home/Bilder" \
    "an unset variable before it|XDG_DESKTOP_DIR=\"\$NO_SUCH_VARIABLE/Desktop\"
XDG_PICTURES_DIR=\"\$HOME/Bilder\"|\$home/Bilder" \
    "blanks around the =|  XDG_PICTURES_DIR = \"\$HOME/Bilder\"|\$home/Bilder" \
    "a line ending in CR LF|XDG_PICTURES_DIR=\"\$HOME/Bilder\"$(printf '\r')|\$home/Bilder" \
    "an absolute folder|XDG_PICTURES_DIR=\"@ROOT@/pics\"|\$root/pics" \
    "escaped characters|XDG_PICTURES_DIR=\"\$HOME/My \\\"Pics\\\" \\\$5\"|\$home/My \\\"Pics\\\" \\\$5" \
    "the last line counts|XDG_PICTURES_DIR=\"\$HOME/Old\"
XDG_PICTURES_DIR=\"\$HOME/Bilder\"|\$home/Bilder" \
    "only a comment names it|# XDG_PICTURES_DIR=\"\$HOME/Bilder\"|\$home/.local/share"; do
    name=${lines%%|*} rest=${lines#*|}
    user_dirs=${rest%|*}
    launch "user-dirs.dirs: $name" : "${rest##*|}/juliascape" "" juliascape
done
[ ! -e "$tmp/ran" ] || fail "a line of user-dirs.dirs was run"

# Lines that do not name the pictures folder as "$HOME/..." or "/...": the
# other folder, and a line that names the line of the file.
for lines in \
    "unquoted|1|XDG_PICTURES_DIR=\$HOME/Bilder" \
    "in single quotes|1|XDG_PICTURES_DIR='\$HOME/Bilder'" \
    "relative|1|XDG_PICTURES_DIR=\"Bilder\"" \
    "empty|1|XDG_PICTURES_DIR=\"\"" \
    "unclosed|1|XDG_PICTURES_DIR=\"\$HOME/Bilder" \
    "another variable|1|XDG_PICTURES_DIR=\"\$XDG_DATA_HOME/Bilder\"" \
    "HOME in braces|1|XDG_PICTURES_DIR=\"\${HOME}/Bilder\"" \
    "a longer name than HOME|1|XDG_PICTURES_DIR=\"\$HOMEPAGE/Bilder\"" \
    "a command to run|1|XDG_PICTURES_DIR=\"\$(touch $tmp/ran)\"" \
    "a command to run in the path|1|XDG_PICTURES_DIR=\"\$HOME/\$(touch $tmp/ran)\"" \
    "a command in backquotes|1|XDG_PICTURES_DIR=\"\$HOME/\`touch $tmp/ran\`\"" \
    "the last of two lines|3|XDG_PICTURES_DIR=\"\$HOME/Bilder\"
XDG_MUSIC_DIR=\"\$HOME/Musik\"
XDG_PICTURES_DIR=\$HOME/Bilder"; do
    name=${lines%%|*} rest=${lines#*|}
    user_dirs=${rest#*|}
    launch "user-dirs.dirs: $name" : '$home/.local/share/juliascape' \
        "user-dirs.dirs, line ${rest%%|*}," juliascape
done
[ ! -e "$tmp/ran" ] || fail "a line of user-dirs.dirs was run"

# A pictures folder that cannot be had otherwise: the other folder, and a
# line that says why.
launch "user-dirs.dirs a folder" 'mkdir -p $home/.config/user-dirs.dirs' \
    '$home/.local/share/juliascape' "user-dirs.dirs cannot be read" juliascape
user_dirs='XDG_PICTURES_DIR="$HOME/Bilder"'
launch "a pictures folder that cannot be made" ': >$home/Bilder' \
    '$home/.local/share/mandelscape' "the folder $tmp/case$((cases + 1))/home/Bilder/mandelscape cannot be made" \
    mandelscape
if [ "$(id -u)" -ne 0 ]; then
    user_dirs='XDG_PICTURES_DIR="$HOME/Bilder"'
    launch "user-dirs.dirs unreadable" 'chmod 000 $home/.config/user-dirs.dirs' \
        '$home/.local/share/juliascape' "user-dirs.dirs cannot be read" juliascape
fi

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
