#!/bin/sh
# Plays Explorer for the extension DLL over a small sample tree: the menu that the Explorer
# stand-in shows for several selections, then Compress and Merge invoked, and what the
# application (the stand-in that reports what it received) was handed. Fails unless the
# application received both hand-offs, each in its form and whole.
#
# Usage: standin-demo.sh BIN SAMPLES [RUNNER...]
#   BIN      the folder with explorer-standin.exe, the DLL and "Zanfor PDF Tools.exe"
#   SAMPLES  a folder to make afresh for the sample tree
#   RUNNER   the command that starts a Windows program, with absolute paths: "wine" under
#            Linux (scripts/main.sh), none on Windows itself (Git Bash, as the CI's Windows
#            job runs it)
set -eu
if [ $# -lt 2 ]; then
    echo "usage: standin-demo.sh BIN SAMPLES [RUNNER...]" >&2
    exit 2
fi
bin=$(cd "$1" && pwd)
samples=$2
shift 2

# The runner's words, each quoted for eval.
quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }
runner=
for word in "$@"; do
    runner="$runner $(quote "$word")"
done

rm -rf "$samples"
mkdir -p "$samples/Scans"
samples=$(cd "$samples" && pwd)
for name in "Annual Report 2026.pdf" "Année fiscale – résumé.pdf" "Zoë's scan.pdf" \
    "Scans/page 1.pdf"; do
    printf '%%PDF-1.7\n' >"$samples/$name"
done
echo "just notes" >"$samples/notes.txt"

if command -v cygpath >/dev/null 2>&1; then
    windows_path() { cygpath -w "$1"; }
else
    # Wine sees the Linux file system as drive Z:.
    windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
fi
log="$samples/received.log"
ZPT_STANDIN_APP_LOG=$(windows_path "$log")
export ZPT_STANDIN_APP_LOG

brief=
standin() {
    line="$runner $(quote "$bin/explorer-standin.exe") $brief"
    for word in "$@"; do
        line="$line $(quote "$word")"
    done
    eval "$line" </dev/null || true
}
show() {
    title=$1
    shift
    printf '\n==================== %s ====================\n' "$title"
    standin "$@"
}

cd "$samples"
show "One PDF file (everything Explorer asks of each entry)" "Annual Report 2026.pdf"
brief=--brief
show "Several PDF files" "Annual Report 2026.pdf" "Année fiscale – résumé.pdf" "Zoë's scan.pdf"
show "One folder" "Scans"
show "A folder and a PDF file" "Scans" "Annual Report 2026.pdf"
show "A text file" "notes.txt"
show "No selection"

show "Invoke Compress on one PDF file" --invoke compress "Année fiscale – résumé.pdf"
show "Invoke Merge on several PDF files" --invoke merge "Annual Report 2026.pdf" "Zoë's scan.pdf"

# The application runs on its own; give it a moment to report both hand-offs.
for _ in $(seq 100); do
    received=$(grep -c 'received:' "$log" 2>/dev/null) || received=0
    [ "$received" -ge 2 ] && break
    sleep 0.1
done
printf '\n==================== What the application received ====================\n'
cat "$log" 2>/dev/null || echo "(the application reported nothing)"

failed=0
for expected in "form: one PDF file for the tool compress" "file: exists" \
    "form: shell request" "tool: merge" "kind: Files" "request: valid"; do
    if ! grep -q -- "$expected" "$log" 2>/dev/null; then
        echo "FAIL: the application's report lacks '$expected'"
        failed=1
    fi
done
if grep -q -e INVALID -e MISSING -e UNKNOWN "$log" 2>/dev/null; then
    echo "FAIL: the application found something wrong with what it received"
    failed=1
fi
[ "$failed" -eq 0 ] && echo "ok: the application received both hand-offs whole"
exit $failed
