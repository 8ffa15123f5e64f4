#!/bin/sh
# The stand-in application's self-test where the process has no package identity, as under
# Wine: the DLL falls back to starting the application directly, which the self-test must report
# as a failure of the activation route (and of the identity), while the application still takes
# every path exactly and deletes each request file.
# Usage: self_test_test.sh RUNNER PREFIX STANDIN_APP WORK_DIR
set -u
runner=$1 prefix=$2 app=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
. "$(dirname "$0")/script_checks.sh"

output=$(sh "$runner" "$prefix" "$app" --self-test "$(windows_path "$work/report")" 2>&1)
status=$?
[ "$status" -eq 2 ] || fail "--self-test without FIXTURE_DIR exits with $status, expected 2 (usage)"

# As a launcher may pass it: the program's path split at its blanks before the options.
output=$(sh "$runner" "$prefix" "$app" 'C:\Program' 'Files\Zanfor' PDF Tools.exe \
    --self-test "$(windows_path "$work/report")" "$(windows_path "$work/fixtures")" 2>&1)
status=$?
printf '%s\n' "$output" | sed 's/^/    /'
[ "$status" -eq 1 ] || fail "the self-test exits with $status, expected 1 (a check failed)"
summary=$work/report/self-test.txt
[ -f "$summary" ] || fail "no summary in $summary"

# Every check in order, with its verdict.
expected='identity FAIL
icon PASS
merge.invoke PASS
merge.activation-route FAIL
merge.application PASS
merge.received PASS
merge.request-deleted PASS
split.invoke PASS
split.activation-route FAIL
split.application PASS
split.received PASS
ocr.invoke PASS
ocr.activation-route FAIL
ocr.application PASS
ocr.received PASS
ocr.request-deleted PASS'
actual=$(sed -n 's/^\([a-z.-]*\): \(PASS\|FAIL\|SKIPPED\) - .*/\1 \2/p' "$summary" 2>/dev/null)
if [ "$actual" != "$expected" ]; then
    fail "the checks and their verdicts differ from the expected ones:"
    printf '%s\n' "$expected" >"$work/expected"
    printf '%s\n' "$actual" | diff "$work/expected" - | sed 's/^/    /'
fi
reason='the DLL started the application directly (CreateProcessW called 1 time)'
for name in merge split ocr; do
    grep -qxF "$name.activation-route: FAIL - $reason" "$summary" 2>/dev/null ||
        fail "$name: the direct start is not named as the reason"
done
grep -q '^result: failed, 4 of 16 checks$' "$summary" 2>/dev/null || fail "no 'result: failed' line"

# What the application reported, read here too: Explorer's order of the two files.
receiver=$work/report/merge-receiver.txt
fixtures=$(windows_path "$work/fixtures")
for line in "path[0]: $fixtures\\b & c [2].pdf" \
    "path[1]: $fixtures\\Année résumé, part 1.pdf" "request file: deleted"; do
    grep -qxF "$line" "$receiver" 2>/dev/null || fail "$receiver lacks the line '$line'"
done
# The icon and the application, both found beside the DLL without a package.
grep -qxF "icon: PASS - $(windows_path "$(dirname "$app")")\\Zanfor PDF Tools.exe,0" "$summary" ||
    fail "the icon is not the executable beside the DLL"
request=$(sed -n 's/^request: //p' "$receiver" 2>/dev/null)
[ -n "$request" ] || fail "$receiver names no request file"

[ "$failed" -eq 0 ] && printf 'ok: without identity the self-test fails the activation route alone\n'
exit "$failed"
