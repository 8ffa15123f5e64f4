#!/bin/sh
# scripts/test.sh's runner, in a copy of the script whose table of steps is swapped for small
# ones: steps run side by side (two that each wait for the other), a step after another waits
# for it and is not run when it failed, a step stops at its first failing command, a step that
# dies is reported, ctest's counts are summed, a failing step's log is shown, and the run fails.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/cmake"
cp "$root/scripts/wine-session.sh" "$work/scripts/"
cp "$root/cmake/wine-no-randomize.sh" "$root/cmake/wine-utf8-locale.sh" "$work/cmake/"

cat >"$work/steps" <<'EOF'
steps() {
    step passes "a passing step" sh -c 'echo "100% tests passed, 0 tests failed out of 3"'
    step fails "a failing step" --after passes \
        sh -c 'echo "the cause"; echo "75% tests passed, 1 tests failed out of 4"; touch fails.ended; exit 8'
    step after-failed "a step after the failing one" --after fails touch never-run
    step later-than-failed "a step later than the failing one" --later fails \
        sh -c 'test -f fails.ended'
    step stops "a step that stops at its first failure" stops_at_first_failure
    step dies "a step whose runner dies" sh -c 'kill -9 $PPID'
    step meet-a "meets meet-b" meet a b
    step meet-b "meets meet-a" meet b a
}
stops_at_first_failure() {
    false
    echo "after the failure"
}
# meet ME OTHER: both steps run at once, or neither ends well.
meet() {
    touch "$1.started"
    for _ in $(seq 200); do
        [ -f "$2.started" ] && return 0
        sleep 0.1
    done
    return 1
}
EOF
awk -v table="$work/steps" '
    /^steps\(\) \{$/ { while ((getline line < table) > 0) print line; skip = 1; next }
    skip && /^}$/ { skip = 0; next }
    !skip' "$root/scripts/test.sh" >"$work/scripts/test.sh"

cd "$work" || exit 1
output=$(sh scripts/test.sh 2>&1)
status=$?
failed=0
if [ "$status" -ne 1 ]; then
    echo "FAIL: the run ended with $status, not 1"
    failed=1
fi
# Lines the output must hold, as extended regular expressions.
while IFS= read -r pattern; do
    if ! printf '%s\n' "$output" | grep -Eq -- "$pattern"; then
        echo "FAIL: no line matches: $pattern"
        failed=1
    fi
done <<'EOF'
^passes +ok \([0-9]+ s, 3 tests passed, 0 failed\)$
^fails +FAILED \(exit 8 after [0-9]+ s, 3 tests passed, 1 failed\)$
^after-failed +FAILED \(not run: fails failed\)$
^later-than-failed +ok \([0-9]+ s\)$
^stops +FAILED \(exit 1 after [0-9]+ s\)$
^dies +FAILED \(ended with exit 137 before its result\)$
^meet-a +ok \([0-9]+ s\)$
^meet-b +ok \([0-9]+ s\)$
^---- .*/fails\.log \(last 300 of 2 lines\) ----$
^the cause$
^test\.sh: 6 passed, 3 failed$
EOF
for unwanted in "after the failure" never-run; do
    if grep -rq "$unwanted" build/test-logs || [ -e "$unwanted" ]; then
        echo "FAIL: '$unwanted' ran"
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "The run printed:"
    printf '%s\n' "$output" | sed 's/^/    /'
    exit 1
fi
echo "ok: the runner's lines, counts, order and failures"
