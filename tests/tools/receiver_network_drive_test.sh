#!/bin/sh
# The reference receiver with its temporary folder on a network drive, as Wine makes one: a
# drive whose dosdevices link leads into the work folder and whose type in Wine's registry is
# "network". Wine's mount manager reads drive types when its server starts, so the test has a
# prefix of its own, whose server it restarts, and leaves the shared one alone. The request there
# must be refused (11) and kept.
# Usage: receiver_network_drive_test.sh RUNNER RECEIVER_EXE WORK_DIR
set -u
runner=$1 receiver=$2 work=$3
if command -v cygpath >/dev/null 2>&1; then
    echo "skipped on Windows: the network drive is made through Wine's registry"
    exit 0
fi
rm -rf "$work"
mkdir -p "$work/network/temp/ZanforPdfTools/shell-launch"
prefix="$work/prefix"
trap 'WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT
sh "$runner" "$prefix" cmd /c exit >/dev/null 2>&1
ln -s "$work/network" "$prefix/dosdevices/n:"
sh "$runner" "$prefix" reg add 'HKLM\Software\Wine\Drives' /v n: /d network /f >/dev/null 2>&1
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1
cp "$receiver" "$prefix/drive_c/receiver.exe"

name=shell-0F8FAD5B-D9CB-469F-A165-70867728950E.json
request='{"Version":1,"ToolKey":"merge","ItemKind":"Files","Paths":["C:\\a.pdf","C:\\b.pdf"]}'
printf '%s' "$request" >"$work/network/temp/ZanforPdfTools/shell-launch/$name"
sh "$runner" "$prefix" cmd /c "set TMP=N:\\temp&& set TEMP=N:\\temp&& set \
ZPT_STANDIN_APP_LOG=C:\\report.log&& C:\\receiver.exe --shell-request \
N:\\temp\\ZanforPdfTools\\shell-launch\\$name" >/dev/null 2>&1
report="$prefix/drive_c/report.log"
failed=0
if ! grep -q -x -F "exit code: 11" "$report" 2>/dev/null ||
    ! grep -q -x -F "result: refused: the shell-launch folder is not on a local drive" "$report"; then
    printf 'FAIL: a request on a network drive: expected exit code 11, the report says:\n'
    sed 's/^/    /' "$report" 2>/dev/null
    failed=1
fi
if [ "$(cat "$work/network/temp/ZanforPdfTools/shell-launch/$name" 2>/dev/null)" != "$request" ]; then
    printf 'FAIL: the request on the network drive was not kept as it was\n'
    failed=1
fi
[ "$failed" -eq 0 ] && printf 'ok: a request on a network drive is refused and kept\n'
exit "$failed"
