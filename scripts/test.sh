#!/bin/sh
# Builds both builds from scratch if needed and runs every test: the host build natively (with
# the fault and allocation sweeps), again under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, the concurrency tests under ThreadSanitizer, each fuzzer for a short while, the
# Windows build under Wine, and the checks of what runs only on Windows.
#
# The steps run side by side, each as soon as the steps it comes after have passed. Each step's
# output goes to build/test-logs/<step>.log and is shown only when the step fails; a line per
# step appears as it ends, and the run ends with the summary of every step and the count of
# tests passed and failed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

jobs=$(nproc)
# The Windows build and its tests take longest: they get every core, the builds beside them a
# share each. On a machine of few cores, builds side by side cost more CPU time than they save
# (each compiler loses its caches at every switch): there the Windows build goes first, alone,
# and the host builds follow it one after another, beside the Windows tests, which wait on Wine
# more than they compute.
if [ "$jobs" -ge 8 ]; then
    share=$(((jobs + 3) / 4))
    host_after="" asan_after="" tsan_after="" fuzzers_after="" sdk_after=""
else
    share=$jobs
    host_after="--later windows-build" asan_after="--later host" tsan_after="--later asan"
    fuzzers_after="--later tsan" sdk_after="--later windows"
fi
fuzz_seconds=${ZPT_FUZZ_SECONDS:-20}
logs="$root/build/test-logs"
state="$logs/.steps"

preset() {
    name=$1 preset_jobs=$2
    shift 2
    cmake --preset "$name" "$@"
    cmake --build --preset "$name" -j "$preset_jobs"
    ctest --preset "$name" -j "$preset_jobs" --output-on-failure
}

windows_build() {
    cmake --preset windows -DZPT_BUILD_TESTS=ON
    cmake --build --preset windows -j "$jobs"
}

windows_tests() {
    start_wine
    ctest --preset windows -j "$jobs" --output-on-failure
}

# step NAME TITLE [--after STEP | --later STEP]... COMMAND...: one line of the summary, in this
# order. COMMAND runs with its output in NAME.log, stopping at its first failing command, once
# every STEP it comes --after has passed and every STEP it runs --later than has ended.
steps() {
    step dependencies "what the builds and tests need" sh scripts/install-dependencies.sh
    step windows-build "Windows build (mingw-w64)" --after dependencies windows_build
    step windows "the Windows build's tests under Wine" --after windows-build windows_tests
    # shellcheck disable=SC2086 # each *_after is empty or "--later STEP"
    step host "host build (Linux, simulated platform)" --after dependencies $host_after \
        preset host "$share" -DZPT_BUILD_TESTS=ON
    # shellcheck disable=SC2086
    step asan "host build under AddressSanitizer, UndefinedBehaviorSanitizer, LeakSanitizer" \
        --after dependencies $asan_after preset host-asan "$share"
    # shellcheck disable=SC2086
    step tsan "concurrency tests under ThreadSanitizer" --after dependencies $tsan_after \
        preset host-tsan "$share"
    # shellcheck disable=SC2086
    step fuzzers "each fuzzer for ${fuzz_seconds} s, side by side" --after dependencies \
        $fuzzers_after env ZPT_JOBS="$share" sh scripts/fuzz.sh "$fuzz_seconds"
    # shellcheck disable=SC2086
    step sdk-macros "the Windows build's sources under the Windows SDK's own macros" \
        --after windows-build $sdk_after \
        cmake -D COMPILE_COMMANDS=build/windows/compile_commands.json -D SOURCE_DIR="$root" \
        -D WORK_DIR=build/windows/sdk-macros -D JOBS="$jobs" -P tests/ci/check_sdk_macros.cmake
}

# Each step runs as "test.sh --step NAME" in a session of its own, so that an interrupted run
# can stop it with everything it started. It leaves "STATUS SECONDS" in NAME.result.
if [ "${1:-}" = --step ]; then
    only=$2
    . "$root/scripts/wine-session.sh"
    step() {
        name=$1
        [ "$name" = "$only" ] || return 0
        shift 2
        echo $$ >"$state/$name.pid"
        while [ "${1:-}" = --after ] || [ "${1:-}" = --later ]; do
            while [ ! -f "$state/$2.result" ]; do
                sleep 1
            done
            read -r other_status _ <"$state/$2.result"
            if [ "$1" = --after ] && [ "$other_status" != 0 ]; then
                echo "not run: $2 failed" >"$logs/$name.log"
                echo "skipped $2" >"$state/$name.result.new"
                mv "$state/$name.result.new" "$state/$name.result"
                return 0
            fi
            shift 2
        done
        started=$(date +%s)
        set +e
        (set -e; "$@") >"$logs/$name.log" 2>&1 </dev/null
        status=$?
        set -e
        echo "$status $(($(date +%s) - started))" >"$state/$name.result.new"
        mv "$state/$name.result.new" "$state/$name.result"
    }
    steps
    exit 0
fi

mkdir -p "$logs"
rm -rf "$logs"/*.log "$state"
mkdir -p "$state"
. "$root/scripts/wine-session.sh"
run_started=$(date +%s)

order=""
step() {
    name=$1 title=$2
    shift 2
    while [ "${1:-}" = --after ] || [ "${1:-}" = --later ]; do
        case "$order " in
        *" $2 "*) shift 2 ;;
        *)
            echo "test.sh: step $name comes after $2, which is not a step before it" >&2
            exit 2
            ;;
        esac
    done
    order="$order $name"
    printf '%s' "$title" >"$state/$name.title"
}

stop() {
    trap - INT TERM
    for pid_file in "$state"/*.pid; do
        [ -f "$pid_file" ] && kill -TERM "-$(cat "$pid_file")" 2>/dev/null || true
    done
    wineserver -k </dev/null >/dev/null 2>&1 || true
    echo
    echo "test.sh: interrupted"
    exit 130
}
trap stop INT TERM

passed=0
failed=0

# report NAME: its line, with ctest's own count summed over the step's ctest runs, and on a
# failure the end of its log.
report() {
    name=$1
    log="$logs/$name.log"
    read -r status seconds <"$state/$name.result"
    counts=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\1 \2/p' "$log" 2>/dev/null |
        awk '{ failed += $1; total += $2 } END { if (NR) print total - failed, failed }')
    tests=""
    if [ -n "$counts" ]; then
        passed=$((passed + ${counts% *}))
        failed=$((failed + ${counts#* }))
        tests=", ${counts% *} tests passed, ${counts#* } failed"
    fi
    case $status in
    0) result="ok (${seconds} s$tests)" ;;
    skipped) result="FAILED (not run: $seconds failed)" ;;
    lost)
        result="FAILED (ended with exit $seconds before its result)"
        failed=$((failed + 1))
        ;;
    *)
        result="FAILED (exit $status after ${seconds} s$tests)"
        [ -n "$counts" ] || failed=$((failed + 1))
        ;;
    esac
    printf '%-13s %s ... %s\n' "$name" "$(cat "$state/$name.title")" "$result"
    printf '%s' "$result" >"$state/$name.line"
    if [ "$status" != 0 ] && [ "$status" != skipped ] && [ -f "$log" ]; then
        lines=$(wc -l <"$log")
        echo "---- $log (last 300 of $lines lines) ----"
        tail -n 300 "$log"
        echo "---- end of $log ----"
    fi
}

steps
for name in $order; do
    (
        set +e
        setsid sh "$root/scripts/test.sh" --step "$name" </dev/null >/dev/null 2>&1
        echo $? >"$state/$name.exit"
    ) &
done
# Each line as its step ends; the summary in the steps' order.
pending=$order
while [ -n "$pending" ]; do
    left=""
    for name in $pending; do
        if [ -f "$state/$name.exit" ] && [ ! -f "$state/$name.result" ]; then
            echo "lost $(cat "$state/$name.exit")" >"$state/$name.result"
        fi
        if [ -f "$state/$name.result" ]; then
            report "$name"
        else
            left="$left $name"
        fi
    done
    pending=$left
    [ -z "$pending" ] || sleep 1
done
wait
trap - INT TERM

echo
echo "== Summary (logs in build/test-logs/, $(($(date +%s) - run_started)) s in all)"
for name in $order; do
    printf '%-13s %s\n' "$name" "$(cat "$state/$name.line")"
done
echo "test.sh: $passed passed, $failed failed"
grep -qv '^ok' "$state"/*.line && exit 1
exit 0
