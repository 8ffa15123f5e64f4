#!/bin/sh
# Makes the release archive a second time, with cpack from the second build of the tree that
# tests/dll/check_reproducible.sh leaves in REPRODUCIBLE_DIR (a copy in another, longer folder),
# under another umask, time zone and locale, and compares it byte for byte with ARCHIVE; on a
# difference it names the entries that differ and how. Every entry of ARCHIVE must carry the time
# that cmake/write-release-zip.cmake gives it: SOURCE_DATE_EPOCH when set, else the time of the
# last commit of SOURCE_DIR's checkout, else 1980-01-01 00:00:00 UTC.
# Usage: check_archive_reproducible.sh CPACK SOURCE_DIR ARCHIVE REPRODUCIBLE_DIR WORK_DIR
set -eu
cpack=$1
source_dir=$2
archive=$3
second_build=$4/a-second-copy-of-the-source-tree-in-a-longer-folder/build/second
work_dir=$5

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    epoch=$SOURCE_DATE_EPOCH
elif [ -e "$source_dir/.git" ] && command -v git >/dev/null 2>&1; then
    epoch=$(git -C "$source_dir" log -1 --format=%ct)
else
    epoch=315532800
fi

rm -rf "$work_dir"
# The copy is no checkout, so it is given the time. The time zone is 14 hours east of UTC.
echo "making the archive again from $second_build"
(
    umask 077
    SOURCE_DATE_EPOCH=$epoch TZ=XST-14 LC_ALL=C LANG=C \
        "$cpack" --config "$second_build/CPackConfig.cmake" -B "$work_dir" >/dev/null
)
python3 "$(dirname "$0")/compare_archives.py" "$archive" "$work_dir/$(basename "$archive")" "$epoch"
