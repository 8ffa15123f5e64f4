# Sourced by the tools' test scripts: a Windows program's view of a path, and a failure that is
# reported and remembered in `failed`, so that a script runs every check and exits with it.
if command -v cygpath >/dev/null 2>&1; then
    windows_path() { cygpath -w "$1"; }
else
    # Wine sees the Linux file system as drive Z:.
    windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
fi
failed=0
fail() {
    printf 'FAIL: %s\n' "$1"
    failed=1
}
