#!/bin/sh
# Builds the shipped DLL a second time, from a copy of the source tree in a folder whose path
# differs in name and length and with another SOURCE_DATE_EPOCH, and compares the DLL and its
# debug file byte for byte with those of this build. On a difference it names the sections that
# differ and how many bytes of each. Where this build made a PDB beside the DLL (lld), the
# second build's PDB is compared byte for byte as well. With --built, it compares another DLL (one
# copied elsewhere) with the second build that an earlier run left in WORK_DIR.
# DLL_TOOLCHAIN names the nested build's toolchain file in cmake/, where it is not the default.
# Usage: check_reproducible.sh SOURCE_DIR WORK_DIR GENERATOR BUILD_TYPE OBJDUMP DLL [DLL_TOOLCHAIN]
#        check_reproducible.sh --built WORK_DIR OBJDUMP DLL
set -eu
if [ "$1" = --built ]; then
    work_dir=$2
    objdump=$3
    dll=$4
else
    source_dir=$1
    work_dir=$2
    generator=$3
    build_type=$4
    objdump=$5
    dll=$6
    dll_toolchain=${7:-}
fi

# tests/release/check_archive_reproducible.sh makes the release archive from this copy's build too.
copy=$work_dir/a-second-copy-of-the-source-tree-in-a-longer-folder
if [ "$1" != --built ]; then
    rm -rf "$work_dir"
    mkdir -p "$copy"
    tar -C "$source_dir" --exclude=./build --exclude='./build-*' --exclude=./.git -cf - . |
        tar -C "$copy" -xf -

    echo "building the DLL again in $copy"
    set --
    [ -z "$dll_toolchain" ] || set -- -DZPT_DLL_TOOLCHAIN_FILE="$copy/cmake/$dll_toolchain"
    SOURCE_DATE_EPOCH=1234567890 cmake -S "$copy" -B "$copy/build/second" -G "$generator" \
        -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/mingw-w64-x86_64.cmake" "$@" \
        -DCMAKE_BUILD_TYPE="$build_type" \
        -DZPT_BUILD_TESTS=OFF -DZPT_BUILD_BENCHMARKS=OFF -DZPT_BUILD_TOOLS=OFF >/dev/null
    SOURCE_DATE_EPOCH=1234567890 cmake --build "$copy/build/second" -j "$(nproc)" \
        --target zpt_shell_extension >/dev/null
fi

# Counts the differing bytes of two files by the section of the first that holds them.
differences() {
    {
        "$objdump" -h "$1" | awk '$1 ~ /^[0-9]+$/ { print $2, $3, $6 }' |
            while read -r name size offset; do
                echo "section $name $((0x$size)) $((0x$offset))"
            done
        cmp -l "$1" "$2" 2>/dev/null | awk '{ print "byte", $1 - 1 }'
    } | awk '
        $1 == "section" { name[n] = $2; size[n] = $3; start[n] = $4; n++; next }
        {
            where = "headers"
            for (i = 0; i < n; i++) {
                if (start[i] > 0 && $2 >= start[i] && $2 < start[i] + size[i]) { where = name[i]; break }
                if (start[i] > 0 && $2 >= start[i] + size[i]) where = "after " name[i]
            }
            count[where]++
        }
        END { for (w in count) printf "  %d bytes in %s\n", count[w], w }' | sort -rn
}

failed=0
pdb=$(basename "$dll" .dll).pdb
[ -f "$(dirname "$dll")/$pdb" ] || pdb=
for name in "$(basename "$dll")" "$(basename "$dll").debug" $pdb; do
    first=$(dirname "$dll")/$name
    second=$copy/build/second/bin/$name
    if [ ! -f "$first" ] || [ ! -f "$second" ]; then
        echo "FAIL: $name is missing from one of the builds"
        failed=1
    elif cmp -s "$first" "$second"; then
        echo "ok: $name is the same, $(wc -c <"$first") bytes"
    else
        echo "FAIL: $name differs from $second ($(wc -c <"$first") and $(wc -c <"$second") bytes):"
        if [ "$name" = "$pdb" ]; then
            echo "  $(cmp -l "$first" "$second" 2>/dev/null | wc -l) bytes"
        else
            differences "$first" "$second"
        fi
        failed=1
    fi
done
exit $failed
