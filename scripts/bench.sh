#!/bin/sh
# Builds what the benchmarks need (the optimised host build and the Windows build), runs them
# (the host one natively, the Windows one under Wine) and prints one combined table.
# Ratios compare each measurement with its baseline from the same run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

sh scripts/install-dependencies.sh >&2
. "$root/scripts/wine-session.sh"

jobs=$(nproc)
{
    cmake --preset host-release
    cmake --build --preset host-release -j "$jobs" --target zpt_bench_host
    cmake --preset windows
    cmake --build --preset windows -j "$jobs" --target zpt_bench_wine
} >&2

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
build/host-release/bench/zpt_bench_host >>"$rows"
start_wine >&2
# start_wine replaces the trap: keep removing the rows file as well.
trap 'rm -f "$rows"; wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
wine build/windows/bench/bin/zpt_bench_wine.exe </dev/null >>"$rows"

echo "| Build | Comparison | Case | Extension | Baseline | Ratio | Notes |"
echo "|---|---|---|---|---|---|---|"
tr -d '\r' <"$rows"
