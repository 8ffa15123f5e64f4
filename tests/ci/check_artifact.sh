#!/bin/sh
# The Windows build's tests staged into a folder away from the build tree, as the CI's Linux job
# uploads them, and run from there as the Windows job runs them: the staged tree holds every test
# executable that the build's ctest runs, byte for byte, and each lists there exactly the tests
# that ctest knows of it. The Windows job's script then runs from the staged tree over a subset
# that reaches every executable and every check of the script: the first test of each executable
# (GTEST_FILTER), and the Explorer stand-in without the limits that only Wine can play, which the
# build's own tools.ExplorerStandIn plays. Without the DLL a run of one executable fails and names
# it, so a failure is not lost on the way.
# Usage: check_artifact.sh BUILD WORK RUNNER...
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 work=$2
shift 2
artifact="$work/artifact"
failed=0
fail() {
    echo "FAIL: $1"
    failed=1
}

sh "$root/scripts/stage-windows-artifact.sh" "$build" "$artifact" || exit 1

# "EXECUTABLE TEST" for every GoogleTest case of the build's ctest, executables relative to the
# build tree.
ctest --test-dir "$build" -N -V >"$work/ctest.txt" 2>&1 || {
    fail "ctest cannot list the build's tests:"
    sed 's/^/    /' "$work/ctest.txt"
    exit 1
}
# A test that another ctest test also runs with a filter of its own is one test to run.
sed -n 's|^[0-9]*: Test command: .* "\([^"]*\.exe\)" "--gtest_filter=\([^"]*\)".*|\1 \2|p' \
    "$work/ctest.txt" | while read -r exe test; do
    echo "${exe#"$build"/} $test"
done | sort -u >"$work/expected-tests"
if [ ! -s "$work/expected-tests" ]; then
    fail "no GoogleTest case in the build's ctest"
    exit 1
fi
# Every executable the build hands to GoogleTest's discovery, those with no test here too.
find "$build" -name '*_include.cmake' -exec sed -n 's|.*TEST_EXECUTABLE \[==\[\(.*\)\]==\].*|\1|p' {} + |
    while read -r exe; do
        echo "${exe#"$build"/}"
    done | sort -u >"$work/expected-executables"
(cd "$artifact" && find . -type f -name '*_tests.exe' | sed 's|^\./||' | sort) \
    >"$work/staged-executables"
if ! diff "$work/expected-executables" "$work/staged-executables" >"$work/diff" 2>&1; then
    fail "the staged test executables are not the ones the build's ctest runs (< build, > staged):"
    sed 's/^/    /' "$work/diff"
fi
while read -r exe; do
    cmp -s "$build/$exe" "$artifact/$exe" || fail "the staged $exe differs from the build's"
done <"$work/staged-executables"

# What each executable holds, from its own list of tests run where it was staged, against what
# ctest knows of it.
while read -r exe; do
    (cd "$artifact/$(dirname "$exe")" && "$@" "$artifact/$exe" --gtest_list_tests </dev/null) |
        tr -d '\r' | awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print suite $1 }' | sort >"$work/listed"
    awk -v exe="$exe" '$1 == exe { print $2 }' "$work/expected-tests" | sort >"$work/known"
    if ! diff "$work/known" "$work/listed" >"$work/diff" 2>&1; then
        fail "$(basename "$exe" .exe) does not hold there what ctest knows of it (< ctest, > staged):"
        sed 's/^/    /' "$work/diff"
    fi
done <"$work/staged-executables"
[ "$failed" -ne 0 ] ||
    echo "ok: $(wc -l <"$work/staged-executables") executables hold their $(wc -l <"$work/expected-tests") tests there"

# The first test of each executable; the request samples' first writes a request document, which
# the script's schema check needs.
awk '!seen[$1]++ { print $2 }' "$work/expected-tests" >"$work/subset"
subset_filter=$(paste -s -d : "$work/subset")
if GTEST_FILTER=$subset_filter ZPT_STANDIN_WITHOUT_WINE_LIMITS=1 \
    sh "$root/scripts/run-windows-tests.sh" "$artifact" "$@" >"$work/run.log" 2>&1; then
    echo "ok: the staged tests pass where they were copied, $(wc -l <"$work/subset") of them"
else
    fail "the staged tests fail where they were copied:"
    sed 's/^/    /' "$work/run.log"
fi

# What each executable ran there, from its GoogleTest report: its test of the subset.
while read -r exe; do
    name=$(basename "$exe" .exe)
    sed -n 's|.*<testcase name="\([^"]*\)".* classname="\([^"]*\)".*|\2.\1|p' \
        "$artifact/test-results/$name.xml" 2>/dev/null | sort >"$work/ran"
    awk -v exe="$exe" '$1 == exe { print $2 }' "$work/expected-tests" | grep -F -x -f "$work/subset" |
        sort >"$work/known"
    if ! diff "$work/known" "$work/ran" >"$work/diff" 2>&1; then
        fail "$name did not run there its test of the subset (< expected, > the staged run):"
        sed 's/^/    /' "$work/diff"
    fi
done <"$work/staged-executables"

rm -f "$artifact/bin/ZanforPdfTools.ShellExtension.dll"
if GTEST_FILTER=$subset_filter \
    sh "$root/scripts/run-windows-tests.sh" --only dll_tests "$artifact" "$@" >"$work/broken.log" 2>&1; then
    fail "the run passes without the DLL"
elif ! grep -q '^FAIL: dll_tests (0 passed)$' "$work/broken.log"; then
    fail "the run without the DLL does not name the failed executable:"
    tail -n 5 "$work/broken.log" | sed 's/^/    /'
else
    echo "ok: without the DLL the run fails: $(grep '^FAIL:' "$work/broken.log" | tail -n 1)"
fi
[ "$failed" -ne 0 ] || rm -rf "$work"
exit $failed
