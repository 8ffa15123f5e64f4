#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time, starting from the
# seed corpus in fuzz/corpus/<target>/. Usage: sh scripts/fuzz.sh [seconds per target]
# (default 20). New inputs go to build/fuzz/corpus-work/, failing ones to build/fuzz/artifacts/;
# the seeds in the repository are only read.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-20}

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

mkdir -p build/fuzz/artifacts
status=0
for target in shell_request_document_fuzzer launch_arguments_fuzzer selection_classifier_fuzzer; do
    work="build/fuzz/corpus-work/$target"
    mkdir -p "$work"
    log="build/fuzz/$target.log"
    echo "== $target for ${seconds} s"
    if ./build/fuzz/fuzz/"$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        -artifact_prefix=build/fuzz/artifacts/"$target"- "$work" "fuzz/corpus/$target" \
        >"$log" 2>&1; then
        grep -E "^Done [0-9]+ runs" "$log" || true
    else
        echo "$target found a failing input:"
        tail -n 30 "$log"
        status=1
    fi
done
exit $status
