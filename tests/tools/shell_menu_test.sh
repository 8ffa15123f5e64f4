#!/bin/sh
# shell-menu-test.exe under Wine, whose Shell builds a default context menu but knows nothing of
# packages: the program must make its fixtures, have the Shell build and walk the menu of each
# selection (the one of a folder, of two files and of one file each as Wine makes it), find no
# packaged verb, and report every check as skipped with what the menu showed, exiting with 3.
# Usage: shell_menu_test.sh RUNNER PREFIX SHELL_MENU_TEST WORK_DIR
set -u
runner=$1 prefix=$2 program=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
. "$(dirname "$0")/script_checks.sh"

for arguments in '' 'only-one' 'a b c' 'a b --receiver-log' 'a b --unknown'; do
    # shellcheck disable=SC2086 # split on purpose: each case is a list of arguments
    sh "$runner" "$prefix" "$program" $arguments >"$work/usage.txt" 2>&1
    status=$?
    [ "$status" -eq 2 ] || fail "with arguments '$arguments' it exits with $status, expected 2 (usage)"
    grep -q '^Usage: shell-menu-test.exe FIXTURE_DIR REPORT_DIR' "$work/usage.txt" ||
        fail "with arguments '$arguments' it prints no usage"
done

fixtures=$work/fixtures
report=$work/report
output=$(sh "$runner" "$prefix" "$program" "$(windows_path "$fixtures")" "$(windows_path "$report")" \
    --receiver-log "$(windows_path "$work/other receiver.log")" 2>&1)
status=$?
printf '%s\n' "$output" | sed 's/^/    /'
[ "$status" -eq 3 ] || fail "the run exits with $status, expected 3 (skipped)"
summary=$report/shell-menu.txt
[ -f "$summary" ] || fail "no summary in $summary"
printf '%s\n' "$output" | tr -d '\r' >"$work/printed"
tr -d '\r' <"$summary" 2>/dev/null | cmp -s "$work/printed" - ||
    fail "the summary is not what the program printed"

# The fixtures, with the names and the content the selections need.
for file in 'Année résumé 1.pdf' 'b & c über [2].pdf' 'Scans été 2026/page 1.pdf'; do
    [ "$(cat "$fixtures/$file" 2>/dev/null)" = '%PDF-1.7' ] || fail "no PDF fixture $file"
done
[ -s "$fixtures/notes.txt" ] || fail "no text fixture notes.txt"

# Each menu as Wine's Shell builds it: a real walk, with the verbs that GetCommandString gave.
# Only the folder's menu offers to explore it, and Rename is greyed for two files alone.
menu_of() {
    awk -v heading="the Shell's menu of $1, " '
        index($0, heading) == 1 { inside = 1; next }
        inside && /^    / { print; next }
        { inside = 0 }' "$summary" 2>/dev/null
}
for selection in 'one PDF file' 'two PDF files' 'a folder' 'a PDF file and a text file'; do
    menu=$(menu_of "$selection")
    for line in "'&Open' verb 'open'" "'&Copy' verb 'copy'" "'&Properties' verb 'properties'"; do
        printf '%s\n' "$menu" | grep -qF "$line" || fail "the menu of $selection lacks $line"
    done
    case $selection in
    'a folder') printf '%s\n' "$menu" | grep -qF "'E&xplore' verb 'explore'" ||
        fail "the menu of a folder does not offer to explore it" ;;
    *) printf '%s\n' "$menu" | grep -qF "verb 'explore'" &&
        fail "the menu of $selection offers to explore a file" ;;
    esac
    rename=$(printf '%s\n' "$menu" | grep -F "'&Rename' verb 'rename'")
    case $selection:$rename in
    'one PDF file:'*disabled* | 'a folder:'*disabled*) fail "Rename is greyed for $selection" ;;
    'one PDF file:'?* | 'a folder:'?* | 'two PDF files:'*disabled* | \
        'a PDF file and a text file:'*disabled*) ;;
    *) fail "Rename is missing, or not greyed for $selection: '$rename'" ;;
    esac
done

# Every check skipped, in order, with what the menu of one PDF file showed instead.
expected='menu.one-pdf
menu.two-pdfs
menu.folder
menu.mixed
merge.invoke
merge.received
merge.request-deleted'
actual=$(sed -n 's/^\([a-z.-]*\): SKIPPED - .*/\1/p' "$summary" 2>/dev/null)
if [ "$actual" != "$expected" ]; then
    fail "the skipped checks differ from the expected ones:"
    printf '%s\n' "$expected" >"$work/expected"
    printf '%s\n' "$actual" | diff "$work/expected" - | sed 's/^/    /'
fi
grep -Eq '^[a-z.-]+: (PASS|FAIL) - ' "$summary" 2>/dev/null && fail "a check passed or failed"
# What the menu of one PDF file showed, read from its walk: each item's verb, or its title.
shown=$(menu_of 'one PDF file' | grep -v '^ *\[-\] ----$' |
    sed -e "s/.* verb '\([^']*\)'.*/\1/" -e "s/^ *\[[^]]*\] '\(.*\)' (no verb).*/\1/" -e 's/&//g' |
    paste -s -d , - | sed 's/,/, /g')
case $shown in
*open*properties*) ;;
*) fail "the walk of the menu of one PDF file shows no verbs: '$shown'" ;;
esac
grep -qxF "menu.one-pdf: SKIPPED - no packaged verb: the Shell's menu of one PDF file has no 'Zanfor PDF Tools' entry; it showed: $shown" \
    "$summary" 2>/dev/null || fail "the skip does not say what the menu showed"
grep -qxF "result: skipped, 7 of 7 checks: the Shell showed no packaged verb; its menu of one PDF file showed: $shown" \
    "$summary" 2>/dev/null || fail "no 'result: skipped' line naming the verbs shown"
[ "$(grep -c '^result: ' "$summary" 2>/dev/null)" -eq 1 ] || fail "not exactly one result line"
tail -n 1 "$summary" 2>/dev/null | grep -q '^result: ' || fail "the summary does not end with its result"

[ "$failed" -eq 0 ] && printf "ok: Wine's own menus were walked, and every check skipped\n"
exit "$failed"
