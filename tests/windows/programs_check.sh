#!/bin/sh
# The Windows programs as they are shipped: linked statically (no DLL but
# Windows' own beside them), Windows (GUI) programs, with their icon, their
# manifest (aware of each monitor's DPI) and their version; and the zip of
# make windows-dist holding both, the README and the licence.
#
#   programs_check.sh WINDOWS_TREE
set -eu
tree=$1
status=0
fail() {
    echo "FAILED: $*"
    status=1
}
for program in juliascape mandelscape; do
    exe=$tree/$program.exe
    [ -f "$exe" ] || { fail "no $exe"; continue; }
    headers=$(x86_64-w64-mingw32-objdump -p "$exe")
    dlls=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
    for dll in $dlls; do
        case $dll in
            kernel32.dll | user32.dll | gdi32.dll | shell32.dll | msvcrt.dll) ;;
            *) fail "$program.exe needs $dll, which is not Windows' own" ;;
        esac
    done
    echo "$headers" | grep -q "^Subsystem[[:space:]]*00000002" ||
        fail "$program.exe is not a Windows (GUI) program"
    grep -q "PerMonitorV2" "$exe" || fail "$program.exe has no manifest aware of each monitor's DPI"
    # The version's strings are UTF-16 in the resource.
    LC_ALL=C grep -a -q -P 'P\x00r\x00o\x00d\x00u\x00c\x00t\x00V\x00e\x00r\x00s\x00i\x00o\x00n' "$exe" ||
        fail "$program.exe has no version resource"
    # An .ico of PNGs: the 256-pixel one's header among the resources.
    LC_ALL=C grep -a -q -P '\x89PNG' "$exe" || fail "$program.exe has no icon"
    [ $status -eq 0 ] && echo "$program.exe: Windows' own DLLs alone ($dlls), GUI, manifest, version, icon"
done
zip=$(ls "$tree"/scape-windows-*.zip 2>/dev/null | head -1)
if [ -z "$zip" ]; then
    fail "no zip from make windows-dist in $tree"
else
    listed=$(unzip -Z1 "$zip" | sed 's|^[^/]*/||' | sed '/^$/d' | sort | tr '\n' ' ')
    [ "$listed" = "LICENCE.txt README.txt juliascape.exe mandelscape.exe " ] ||
        fail "$zip holds: $listed"
    echo "$(basename "$zip"): $listed"
fi
exit $status
