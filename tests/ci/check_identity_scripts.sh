#!/bin/sh
# What can be checked of the Windows jobs' PowerShell scripts without PowerShell: every script
# that a workflow or a script runs or dot-sources exists; the scripts and the self-test skip the
# activation checks for the same refusals of the activation manager; and every place that tells
# where a test certificate is trusted names the local machine's store, which package deployment
# reads, not the user's; and the packaging scripts check the account they act for before they
# change a registration, and stop no Explorer but the user's own.
# Usage: check_identity_scripts.sh SOURCE_DIR
set -u
root=$1
failed=0
fail() {
    printf 'FAIL: %s\n' "$*"
    failed=1
}

# Scripts named by the workflows (./.github/scripts/X.ps1) and by the scripts, dot-sourced from
# their own folder or run from packaging/, and those that the packaging scripts dot-source.
refs=$(mktemp)
trap 'rm -f "$refs"' EXIT
grep -o '\./\.github/scripts/[A-Za-z0-9_-]*\.ps1' "$root"/.github/workflows/*.yml |
    sed 's|^\([^:]*\):\./|\1 |' >>"$refs"
for script in "$root"/.github/scripts/*.ps1; do
    grep -o "Join-Path \$PSScriptRoot '[A-Za-z0-9_-]*\.ps1'" "$script" |
        sed "s|.*'\(.*\)'|$script .github/scripts/\1|" >>"$refs"
    grep -o "Join-Path \$root 'packaging\\\\[A-Za-z0-9_-]*\.ps1'" "$script" |
        sed "s|.*'packaging\\\\\(.*\)'|$script packaging/\1|" >>"$refs"
done
for script in "$root"/packaging/*.ps1; do
    grep -o "Join-Path \$PSScriptRoot '[A-Za-z0-9_-]*\.ps1'" "$script" |
        sed "s|.*'\(.*\)'|$script packaging/\1|" >>"$refs"
done
[ -s "$refs" ] || fail "no script references found: the patterns no longer match the scripts"
while read -r from name; do
    [ -f "$root/$name" ] || fail "${from#"$root"/} runs $name, which does not exist"
done <"$refs"
count=$(wc -l <"$refs")

# The activation manager's elevation refusals, in the script and in the self-test's checks.
codes() { grep -o '0x8027025[0-9A-F]' "$1" | sort -u | tr '\n' ' '; }
script_codes=$(codes "$root/.github/scripts/activation-manager.ps1")
checks_codes=$(codes "$root/tools/standin_app/self_test_checks.cpp")
[ -n "$script_codes" ] || fail "activation-manager.ps1 names no refusal of the activation manager"
[ "$script_codes" = "$checks_codes" ] ||
    fail "activation-manager.ps1 skips for '$script_codes', the self-test for '$checks_codes'"

# Where a test certificate is trusted.
users=$(grep -rn 'CurrentUser\\TrustedPeople' "$root/packaging" "$root/docs" "$root/.github" \
    "$root/README.md")
[ -z "$users" ] || fail "the user's TrustedPeople store is named, which package deployment does not read:
$users"
grep -q "'Cert:\\\\LocalMachine\\\\TrustedPeople'" "$root/.github/scripts/pack-and-sign.ps1" ||
    fail "pack-and-sign.ps1 does not trust its certificate in Cert:\\LocalMachine\\TrustedPeople"
for file in packaging/register-sparse.ps1 docs/integration-guide.md; do
    grep -q 'Cert:\\LocalMachine\\TrustedPeople' "$root/$file" ||
        fail "$file does not say that the certificate goes into Cert:\\LocalMachine\\TrustedPeople"
done

# The packaging scripts that register or remove act for the account that runs them: each checks
# that account before its first change, and none stops an Explorer that it did not ask to.
account=$root/packaging/registration-account.ps1
for sid in S-1-5-18 S-1-5-19 S-1-5-20; do
    grep -q "'$sid'" "$account" || fail "registration-account.ps1 does not refuse the service account $sid"
done
changes='Add-AppxPackage|Remove-AppxPackage|HKCU:'
for script in "$root"/packaging/register-*.ps1 "$root"/packaging/unregister-*.ps1 \
    "$root"/packaging/upgrade-*.ps1; do
    [ -f "$script" ] || continue
    name=${script#"$root"/}
    grep -q "^\. (Join-Path \$PSScriptRoot 'registration-account.ps1')$" "$script" ||
        fail "$name does not dot-source registration-account.ps1"
    check=$(grep -n '^Assert-RegistrationAccount ' "$script" | head -n 1 | cut -d: -f1)
    change=$(grep -nE "^[^#]*($changes)" "$script" | head -n 1 | cut -d: -f1)
    if [ -z "$check" ]; then
        fail "$name never calls Assert-RegistrationAccount"
    elif [ -n "$change" ] && [ "$change" -lt "$check" ]; then
        fail "$name changes a registration (line $change) before it checks the account (line $check)"
    fi
    if grep -nE '^[^#]*Stop-Process -Name explorer' "$script"; then
        fail "$name stops every explorer.exe it can reach"
    fi
done

[ "$failed" -eq 0 ] && printf 'ok: %s script references resolve; refusals %sagree; certificates trusted for the machine\n' \
    "$count" "$script_codes"
exit "$failed"
