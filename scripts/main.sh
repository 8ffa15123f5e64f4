#!/bin/sh
# The main job: builds the Windows build and, under Wine, plays Explorer for the extension DLL
# over a small sample tree: the menu it shows for several selections, then two tools invoked,
# and what the application (a stand-in that reports what it received) was handed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

sh scripts/install-dependencies.sh
. "$root/scripts/wine-session.sh"

echo "Building the extension DLL, the Explorer stand-in and the stand-in application..."
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" \
    --target zpt_shell_extension explorer_standin zpt_standin_app >/dev/null
start_wine

bin="$root/build/windows/bin"
samples="$root/build/windows/demo-samples"
rm -rf "$samples"
mkdir -p "$samples/Scans"
for name in "Annual Report 2026.pdf" "Année fiscale – résumé.pdf" "Zoë's scan.pdf" \
    "Scans/page 1.pdf"; do
    printf '%%PDF-1.7\n' >"$samples/$name"
done
echo "just notes" >"$samples/notes.txt"

# Wine sees the Linux file system as drive Z:.
windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
log="$samples/received.log"
export ZPT_STANDIN_APP_LOG="$(windows_path "$log")"

brief=
standin() { wine "$bin/explorer-standin.exe" $brief "$@" </dev/null || true; }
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
    [ "$(grep -c 'received:' "$log" 2>/dev/null || true)" -ge 2 ] && break
    sleep 0.1
done
printf '\n==================== What the application received ====================\n'
cat "$log" 2>/dev/null || echo "(the application reported nothing)"
