#!/bin/sh
# Builds what the benchmarks need (the optimised host build, and the Windows build by the shipped
# DLL's compiler), runs them (the host one natively, the Windows one under Wine) and prints one
# combined table, after the verdict lines for a user that bench/user_verdict.cpp reads from it.
# Ratios compare each measurement with its baseline from the same run, round by round; every
# Wine comparison has an A/A row (its baseline timed against itself). Cases whose A/A did not
# come within 3% of 1 in their time are left out of the table and listed after it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

sh scripts/install-dependencies.sh >&2
. "$root/scripts/wine-session.sh"

jobs=$(nproc)
{
    cmake --preset host-release
    cmake --build --preset host-release -j "$jobs" --target zpt_bench_host zpt_bench_verdict
    cmake --preset windows-bench
    cmake --build --preset windows-bench -j "$jobs" --target zpt_bench_wine
} >&2

rows=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$rows" "$errors"' EXIT
build/host-release/bench/zpt_bench_host >>"$rows"
start_wine >&2
# start_wine replaces the trap: keep removing the temporary files as well.
trap 'rm -f "$rows" "$errors"; wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
# A failure in the harness is reported, after the table of what it did measure.
status=0
run_wine build/windows-bench/bench/bin/zpt_bench_wine.exe </dev/null >>"$rows" 2>"$errors" || status=$?
tr -d '\r' <"$errors" | grep -v '^left out: ' >&2 || true

table() {
    echo "| Build | Comparison | Case | Extension | Baseline | Ratio | Spread | Notes |"
    echo "|---|---|---|---|---|---|---|---|"
    tr -d '\r' <"$rows"
}
table | build/host-release/bench/zpt_bench_verdict
echo
table
if grep -q '^left out: ' "$errors"; then
    echo
    echo "Left out: an A/A ratio not within 3% of 1 in the time the case was given, or a run failed."
    echo
    tr -d '\r' <"$errors" | sed -n 's/^left out: /- /p'
fi
exit $status
