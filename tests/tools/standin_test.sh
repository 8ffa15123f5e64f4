#!/bin/sh
# The Explorer stand-in's answers and exit codes, run as a script would run it: under Wine, or
# on Windows itself with a RUNNER that ignores PREFIX (scripts/run-windows-tests.sh); and the
# limits that only a whole selection shows: paths beyond MAX_PATH, 10000 items and the largest
# request document, read from a path list, and a temporary folder too long for the request's
# folder.
# Usage: standin_test.sh RUNNER PREFIX STANDIN_EXE DLL RECEIVER_EXE
#   RECEIVER_EXE  a program that ends at once without touching its arguments' files; it stands
#                 beside a copy of the DLL as the application
set -u
runner=$1 prefix=$2 standin=$3 dll=$4 receiver=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%%PDF-1.7\n' >"$work/report one.pdf"
. "$(dirname "$0")/script_checks.sh"
pdf=$(windows_path "$work/report one.pdf")
dll_unix=$dll
dll=$(windows_path "$dll")

# expect CODE PATTERN ARG...: the stand-in exits with CODE and prints a line matching PATTERN.
expect() {
    code=$1 pattern=$2
    shift 2
    output=$(sh "$runner" "$prefix" "$standin" "$@" 2>&1)
    status=$?
    if [ "$status" -ne "$code" ] || ! printf '%s' "$output" | grep -q -- "$pattern"; then
        fail "$* -> exit $status (expected $code, output matching '$pattern'):"
        printf '%s\n' "$output" | sed 's/^/    /' | head -40
    else
        printf 'ok: %s -> exit %s\n' "$(printf '%s' "$*" | cut -c1-150)" "$status"
    fi
}

expect 0 "Usage: explorer-standin" --help
expect 0 "Zanfor PDF Tools   enabled" --dll "$dll" --brief "$pdf"
expect 0 "Zanfor PDF Tools   disabled" --dll "$dll" --brief
expect 2 "unknown or incomplete option" --frobnicate
expect 3 "does not exist" --dll "$dll" "$(windows_path "$work/missing.pdf")"
expect 3 "cannot read the path list" --dll "$dll" --paths-from "$(windows_path "$work/none.txt")"
expect 4 "cannot load" --dll "$(windows_path "$work/nothing.dll")" "$pdf"
expect 5 "does not export DllGetClassObject" --dll 'C:\windows\system32\kernel32.dll' "$pdf"
expect 6 "does not serve the class" --dll 'C:\windows\system32\shell32.dll' "$pdf"
expect 6 "COM does not serve" --clsid '{0E6CB3E4-5B5C-4C3E-9D56-3E4B1A6E7F01}' "$pdf"
expect 7 "unknown tool key" --dll "$dll" --invoke shred "$pdf"

# The full menu: one line per entry, each with its state, flags and canonical name; the icon and
# tooltip that all entries share once below.
output=$(sh "$runner" "$prefix" "$standin" --dll "$dll" "$pdf" 2>&1 | tr -d '\r')
entries=$(printf '%s\n' "$output" | grep -c -E '(enabled|disabled|hidden) +flags [01]  \{[0-9A-F-]{36}\}$')
[ "$entries" -eq 9 ] || fail "the full menu has $entries entry lines, not 9:
$output"
printf '%s\n' "$output" | grep -q '^  Zanfor PDF Tools .* flags 1  {4E6D6149-BAA8-44B2-AE7C-4E5E59569673}$' ||
    fail "the root's line lacks its flags or class identifier"
[ "$(printf '%s\n' "$output" | grep -c 'icon:')" -eq 1 ] || fail "the shared icon is not shown once"

# A file list in UTF-8, CR LF line ends and a blank line included, gives the same selection as
# the arguments, in order.
printf '%%PDF-1.7\n' >"$work/Année résumé.pdf"
printf '%s\r\n\r\n%s\r\n' "$pdf" "$(windows_path "$work/Année résumé.pdf")" >"$work/list.txt"
expect 0 "Année résumé.pdf" --dll "$dll" --brief --paths-from "$(windows_path "$work/list.txt")"
expect 0 "Compress           enabled" --dll "$dll" --brief --paths-from "$(windows_path "$work/list.txt")"
expect 0 "Selection: 2 items" --dll "$dll" --brief --paths-from "$(windows_path "$work/list.txt")"

# The limits below are Wine's to play: their paths pass MAX_PATH, which a process on Windows
# reaches only with the system's long-path setting and a long-path-aware manifest, and they
# point TMP at a folder of their own through Wine's cmd. ZPT_STANDIN_WITHOUT_WINE_LIMITS=1 leaves
# them out under Wine too, for a run that stands in for the Windows job's.
skipped=
if command -v cygpath >/dev/null 2>&1; then
    skipped="skipped on Windows"
elif [ "${ZPT_STANDIN_WITHOUT_WINE_LIMITS:-}" = 1 ]; then
    skipped="skipped as on Windows"
fi
if [ -n "$skipped" ]; then
    for case in "paths of 260 characters or more" "10000 paths in a request of 8388608 bytes" \
        "one byte more" "10001 items" "a temporary folder beyond MAX_PATH"; do
        echo "$skipped: $case (needs Wine: paths beyond MAX_PATH); the Linux job runs it"
    done
    exit $failed
fi

# A copy of the DLL with the receiver beside it as the application, so that a hand-off can be
# looked at in a temporary folder of the test's own.
ext="$work/ext"
mkdir -p "$ext"
cp "$dll_unix" "$ext/"
cp "$receiver" "$ext/Zanfor PDF Tools.exe"
ext_dll=$(windows_path "$ext/$(basename "$dll_unix")")
standin_w=$(windows_path "$standin")
# with_temp FOLDER ARG...: the stand-in with TMP and TEMP pointing at FOLDER (Wine takes both
# from its registry, not from the caller's environment, so cmd sets them).
with_temp() {
    folder=$1
    shift
    sh "$runner" "$prefix" cmd /c "set TMP=$(windows_path "$folder")&& set TEMP=$(windows_path \
"$folder")&& $standin_w --dll $ext_dll $*" 2>&1
}

# --application: the DLL's direct start runs the program named there, with its own argument and
# then the DLL's; the fixture writes down what it received.
received="$work/received.bin"
output=$(ZPT_FIXTURE_OUTPUT=$(windows_path "$received") sh "$runner" "$prefix" "$standin" \
    --dll "$ext_dll" --application "\"$(windows_path "$receiver")\" --own-argument" --brief \
    --invoke split "$pdf" 2>&1)
# The program runs on after the stand-in ends.
tries=0
while [ ! -f "$received" ] && [ "$tries" -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
fields=$(iconv -f UTF-16LE -t UTF-8 "$received" 2>/dev/null | tr '\000' '\n' | tail -n 6)
expected=$(printf '%s\n' "$(windows_path "$receiver")" --own-argument --tool split --file "$pdf")
if [ "$fields" != "$expected" ]; then
    fail "--application: the program received
$(printf '%s\n' "$fields" | sed 's/^/    /')
expected
$(printf '%s\n' "$expected" | sed 's/^/    /')
$output"
else
    printf 'ok: --application starts the named program with its own argument and the DLL'"'"'s\n'
fi
expect 2 "needs the DLL loaded here" --clsid '{0E6CB3E4-5B5C-4C3E-9D56-3E4B1A6E7F01}' \
    --application x.exe "$pdf"

# A path of 260 characters or more: the stand-in finds the file, and the DLL classifies it and
# hands it over as it is.
deep="$work/deep"
while [ ${#deep} -lt 300 ]; do
    deep="$deep/$(printf '%050d' 0)"
done
mkdir -p "$deep"
printf '%%PDF-1.7\n' >"$deep/long one.pdf"
printf '%%PDF-1.7\n' >"$deep/long two.pdf"
long_one=$(windows_path "$deep/long one.pdf")
long_two=$(windows_path "$deep/long two.pdf")
expect 0 "Split              enabled" --dll "$dll" --brief "$long_one"
printf '%s\n%s\n' "$long_one" "$long_two" >"$work/long.txt"
temp="$work/temp-long"
mkdir -p "$temp"
output=$(with_temp "$temp" --brief --invoke merge --paths-from "$(windows_path "$work/long.txt")")
request=$(find "$temp" -name 'shell-*.json')
if ! printf '%s' "$output" | grep -q 'result: 0x00000000' || [ -z "$request" ]; then
    fail "Merge over two paths of ${#long_one} characters wrote no request:
$output"
elif ! grep -q -F "$(printf '%s' "$long_two" | sed 's/\\/\\\\/g')" "$request"; then
    fail "the request lacks the long path as the Shell gave it"
else
    printf 'ok: Merge over two paths of %s characters\n' "${#long_one}"
fi

# 10000 files in one deep folder, named so that the request document is exactly the largest
# allowed; then one byte more, and one file more.
limit=8388608 count=10000
header='{"Version":1,"ToolKey":"merge","ItemKind":"Files","Paths":['
many="$work/many"
mkdir -p "$many"
# The folder's escaped length in the document: each backslash is written twice.
folder_w=$(windows_path "$many")
escaped() { printf '%s' "$1" | sed 's/\\/\\\\/g' | wc -c; }
# Document: header, "]}", per path 2 quotes and its escaped text, 9999 commas. Each path is the
# folder, an escaped backslash and a name of 10 characters (f00001.pdf) or 11 (f00001x.pdf).
fixed=$(($(printf '%s' "$header" | wc -c) + 2 + count * 2 + count - 1))
# The folder's escaped text as long as that leaves for each path, built of components of at most
# 200 characters; each adds an escaped backslash (2 bytes) and its characters.
remaining=$(((limit - fixed) / count - 2 - 10 - $(escaped "$folder_w")))
while [ "$remaining" -gt 204 ]; do
    many="$many/$(printf '%0200d' 0 | tr 0 p)"
    remaining=$((remaining - 202))
done
many="$many/$(printf "%0$((remaining - 2))d" 0 | tr 0 p)"
mkdir -p "$many"
folder_w=$(windows_path "$many")
per_path=$(($(escaped "$folder_w") + 2 + 10))
longer=$((limit - fixed - count * per_path))
if [ "$longer" -lt 0 ] || [ "$longer" -gt "$count" ]; then
    fail "cannot lay out the largest request ($longer names one longer)"
fi
i=1
: >"$work/many.txt"
while [ $i -le $count ]; do
    name=$(printf 'f%05d' $i)
    [ $i -le "$longer" ] && name="${name}x"
    : >"$many/$name.pdf"
    printf '%s\\%s.pdf\n' "$folder_w" "$name" >>"$work/many.txt"
    i=$((i + 1))
done

# handoff LIST EXPECTED_RESULT: Merge over the list's paths in a fresh temporary folder.
handoff() {
    temp="$work/temp-$(date +%s%N)"
    mkdir -p "$temp"
    output=$(with_temp "$temp" --brief --invoke merge --paths-from "$(windows_path "$1")")
    request=$(find "$temp" -type f)
    printf '%s' "$output" | grep -q "result: $2" || fail "Merge over $1 did not give $2:
$(printf '%s' "$output" | tail -5)"
}
handoff "$work/many.txt" 0x00000000
size=$(wc -c <"$request" 2>/dev/null || echo none)
[ "$size" = "$limit" ] || fail "the largest request is $size bytes, not $limit"
[ "$size" = "$limit" ] && printf 'ok: %s paths in a request of %s bytes\n' "$count" "$size"

# One byte more: the first name gets a second x; the DLL refuses and writes nothing.
mv "$many/f00001$([ "$longer" -ge 1 ] && echo x).pdf" "$many/f00001xx.pdf"
sed -i "1s/.*/$(printf '%s' "$folder_w" | sed 's/\\/\\\\/g')\\\\f00001xx.pdf/" "$work/many.txt"
handoff "$work/many.txt" 0x800700DF
[ -z "$request" ] || fail "a refused request left $request"
[ -z "$request" ] && printf 'ok: a document of %s bytes is refused and leaves nothing\n' \
    $((limit + 1))

# 10001 items: the entry is hidden and Merge is refused from the count alone.
printf '%s\n' "$long_one" >>"$work/many.txt"
expect 0 "Zanfor PDF Tools   hidden" --dll "$dll" --brief --paths-from "$(windows_path "$work/many.txt")"
handoff "$work/many.txt" 0x8007006F

# A temporary folder so long that the request's folder (30 characters below it) passes MAX_PATH:
# Merge fails and leaves no file behind.
temp="$work/temp-too-long"
while [ ${#temp} -lt 240 ]; do
    temp="$temp/$(printf '%030d' 0)"
done
mkdir -p "$temp"
output=$(with_temp "$temp" --brief --invoke merge "$pdf" "$(windows_path "$work/Année résumé.pdf")")
left=$(find "$temp" -type f)
if printf '%s' "$output" | grep -q 'result: 0x0000' || [ -n "$left" ]; then
    fail "Merge with a temporary folder of $(($(printf '%s' "$temp" | wc -c) + 2)) characters:
$output
left: $left"
else
    printf 'ok: Merge with a temporary folder of %s characters fails and leaves no file\n' \
        $(($(printf '%s' "$temp" | wc -c) + 2))
fi
exit $failed
