#!/bin/sh
# Checks that every C++ file of the tree is as .clang-format lays it out;
# names the files that are not (clang-format -i FILE mends one).
set -eu
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
    echo "format: clang-format is not installed (scripts/setup.sh --tests installs it)"
    exit 77
fi
files=$(find src tests bench tools -name node_modules -prune -o \( -name '*.cpp' -o -name '*.h' \) -print 2>/dev/null | sort)
status=0
for file in $files; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        echo "format: $file is not formatted (clang-format -i $file)"
        status=1
    fi
done
[ $status -eq 0 ] && echo "format: every file is formatted"
exit $status
