# SPDX-License-Identifier: MIT
# The verdicts of diagnose.ps1 for what it observed, as a table: each rule is a check, its
# verdict (PASS, FAIL, NOTE, which never fails, or SKIP), a .NET regular expression over the
# observed text (multi-line: ^ and $ at each line) and the line to print, where {1}, {2}... are
# the expression's groups. The first rule of the check whose expression matches gives the
# verdict; a text that no rule matches is a FAIL that says so. The observations are command
# outputs as the commands print them (reg.exe query, event lines "ID: MESSAGE"), or one line
# that diagnose.ps1 writes for the check. The expressions use only what .NET and ECMAScript
# read alike, since the repository's tests apply the table to recorded outputs in both.
#
# Windows PowerShell 5.1; dot-sourced by diagnose.ps1.

# Fields are separated by a tab.
$diagnoseRules = @'
registrations	FAIL	^package (\S+) \S+ (?!Ok$)(\S+)$	{1} is registered, but its status is {2}: remove it and register it again
registrations	FAIL	^package (\S+) [\s\S]*^package (\S+) 	{1} and {2} both register the class: Explorer takes one of them, unknown which; remove all but one
registrations	FAIL	^package (\S+) [\s\S]*^classic (.*)$	{1} and the classic registration of {2} both register the class: remove one (unregister-classic.ps1, or the package's unregister script)
registrations	PASS	^package (\S+) (\S+) Ok$	Explorer takes the package {1}, version {2}, the one registration of the class for this user
registrations	PASS	^classic (.*)$	Explorer takes the classic registration, without a package: the class served by {1}
registrations	FAIL	^other (\S+) for (.*)$	{1} is registered for {2}, not for you: an installer that registered it elevated or as SYSTEM did it for another account; register it in your own account (register-sparse.ps1, run as you)
registrations	FAIL	^none$	no package and no classic registration of the class for this user: register one (register-sparse.ps1, register-dev.ps1 or register-classic.ps1)
classic menu	NOTE	^\s+\(Default\)\s+REG_SZ	the classic menu is forced back for this user (HKCU\Software\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\InprocServer32, set by hand or by a tool): Windows 11 shows the classic menu in place of its own, where a package's entry is under the classic entries; remove the key and restart Explorer for the Windows 11 menu
classic menu	PASS	^ERROR: 	not forced back: no HKCU\Software\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\InprocServer32
code integrity	FAIL	^(3033|3077): .*ZanforPdfTools\.ShellExtension\.dll	Windows refused to load the DLL (code-integrity event {1}): Smart App Control or an application-control policy blocks it; sign the DLL with a trusted certificate, or ask the administrator to allow it
code integrity	NOTE	^(3034|3076): .*ZanforPdfTools\.ShellExtension\.dll	an application-control policy in audit mode would block the DLL (code-integrity event {1}): it loads now, and will not once the policy is enforced
code integrity	PASS	^none$	no code-integrity event about the DLL
code integrity	PASS	^\d+: 	code-integrity events, none about the DLL
code integrity	SKIP	^unreadable: (.*)$	the code-integrity log could not be read: {1}
Smart App Control	FAIL	VerifiedAndReputablePolicyState\s+REG_DWORD\s+0x1\s[\s\S]*^signature (?!Valid$)(\S+)$	Smart App Control is on, and blocks a DLL without a valid signature ({1}): sign the DLL (the guide, Signing a release)
Smart App Control	PASS	VerifiedAndReputablePolicyState\s+REG_DWORD\s+0x1\s	on, and the DLL's signature is valid
Smart App Control	NOTE	VerifiedAndReputablePolicyState\s+REG_DWORD\s+0x2\s	evaluating: Windows may turn it on, and it then blocks a DLL without a valid signature
Smart App Control	PASS	VerifiedAndReputablePolicyState\s+REG_DWORD\s+0x0\s	off
Smart App Control	PASS	^ERROR: 	not on this Windows (no VerifiedAndReputablePolicyState)
sideloading	FAIL	AllowAllTrustedApps\s+REG_DWORD\s+0x0\s	a policy refuses packages from outside the Store (AllowAllTrustedApps 0 under HKLM\SOFTWARE\Policies\Microsoft\Windows\Appx): ask the administrator, or use the classic registration (register-classic.ps1)
sideloading	FAIL	BlockNonAdminUserInstall\s+REG_DWORD\s+0x1\s	a policy lets only administrators install packages (BlockNonAdminUserInstall 1 under HKLM\SOFTWARE\Policies\Microsoft\Windows\Appx): the package is installed by an administrator for you, or use the classic registration
sideloading	PASS	^ERROR: 	no policy refuses packages (no HKLM\SOFTWARE\Policies\Microsoft\Windows\Appx)
sideloading	PASS	^HKEY_LOCAL_MACHINE\\	no policy under HKLM\SOFTWARE\Policies\Microsoft\Windows\Appx refuses packages
sideloading	SKIP	^classic$	the classic registration needs no package
DLL version	PASS	^dll (\S+) package \1$	the DLL and its package are both {1}
DLL version	FAIL	^dll (\S+) package (\S+)$	the DLL is {1}, its package {2}: the installer left another DLL than the package's, or an upgrade was left half done; install again (upgrade-sparse.ps1)
DLL version	SKIP	^dll (\S+) classic$	the DLL is {1}; the classic registration has no package version to compare with
DLL version	SKIP	^missing$	no DLL to read
'@

function Get-DiagnoseVerdict([string]$Check, [string]$Observed) {
    $options = [Text.RegularExpressions.RegexOptions]::Multiline
    foreach ($line in ($diagnoseRules -split "`r?`n")) {
        $fields = $line -split "`t"
        if ($fields.Count -ne 4 -or $fields[0] -ne $Check) { continue }
        $match = [regex]::Match($Observed, $fields[2], $options)
        if (-not $match.Success) { continue }
        $detail = $fields[3]
        for ($group = $match.Groups.Count - 1; $group -ge 1; $group--) {
            $detail = $detail.Replace("{$group}", $match.Groups[$group].Value)
        }
        return @{ Result = $fields[1]; Detail = $detail }
    }
    $first = ($Observed -split "`r?`n" | Where-Object { $_.Trim() } | Select-Object -First 1)
    return @{ Result = 'FAIL'; Detail = "no rule for what was observed: $first" }
}
