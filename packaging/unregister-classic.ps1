# SPDX-License-Identifier: MIT
# Removes the classic registration that register-classic.ps1 made for the user who runs it: the
# verbs only where their ExplorerCommandHandler names the class, and the class only where its
# server is the DLL. Explorer keeps a DLL that it loaded until it restarts: it is restarted only
# when asked (-RestartExplorer), and then only this user's; otherwise the script says to.
# Usage: powershell -ExecutionPolicy Bypass -File packaging\unregister-classic.ps1 [-RestartExplorer]
#
# Windows PowerShell 5.1.
#Requires -PSEdition Desktop
param([switch]$RestartExplorer)

$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'registration-account.ps1')
. (Join-Path $PSScriptRoot 'classic-registration.ps1')
Assert-RegistrationAccount 'remove the classic registration'
foreach ($verb in $classicVerbKeys) {
    $handler = (Get-ItemProperty -LiteralPath "HKCU:\$verb" -ErrorAction SilentlyContinue).ExplorerCommandHandler
    if ($handler -eq $classicClsid) {
        Remove-Item -LiteralPath "HKCU:\$verb" -Recurse
        Write-Output "Removed HKCU\$verb"
    } elseif ($handler) {
        Write-Output "HKCU\$verb names $handler, not this class: left as it is"
    }
}
$class = "HKCU:\Software\Classes\CLSID\$classicClsid"
$server = (Get-Item -LiteralPath "$class\InprocServer32" -ErrorAction SilentlyContinue)
if ($server -and "$($server.GetValue(''))" -like '*\ZanforPdfTools.ShellExtension.dll') {
    Remove-Item -LiteralPath $class -Recurse
    Write-Output "Removed HKCU\Software\Classes\CLSID\$classicClsid"
} elseif (Test-Path -LiteralPath $class) {
    Write-Output "HKCU\Software\Classes\CLSID\$classicClsid serves another DLL: left as it is"
} else {
    Write-Output 'No classic registration of the class for this user: nothing removed.'
}
Send-AssociationChanged
if ($RestartExplorer) { Restart-UserExplorer } else { Write-RestartAdvice }
