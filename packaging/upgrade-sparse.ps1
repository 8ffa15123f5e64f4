# SPDX-License-Identifier: MIT
# Upgrades the package with external location to a newer version while Explorer still holds the
# registered DLL loaded, as the application's installer does: Windows refuses to overwrite or
# delete a loaded DLL, but lets it be renamed. So the DLL in the install folder is renamed aside
# (ZanforPdfTools.ShellExtension.dll.<time>.old), the new DLL copied in its place, and the newer
# package registered over the old one with the same external location. A process that holds the
# old DLL keeps it; every process that loads the DLL afterwards gets the new one. Copies set aside
# by an earlier upgrade are deleted first where no process holds them any more;
# unregister-sparse.ps1 -ExternalLocation deletes the last. When the registration fails, the old
# DLL is put back.
# Usage: powershell -ExecutionPolicy Bypass -File packaging\upgrade-sparse.ps1 -Package NEW.msix -Dll NEW.dll -ExternalLocation FOLDER [-PackageName NAME] [-RestartExplorer]
#
# Windows PowerShell (powershell.exe), not PowerShell 7: there the Appx cmdlets fail with
# "Operation is not supported on this platform".
#Requires -PSEdition Desktop
param(
    [Parameter(Mandatory = $true)][string]$Package,
    [Parameter(Mandatory = $true)][string]$Dll,
    [Parameter(Mandatory = $true)][string]$ExternalLocation,
    [string]$PackageName = 'ZanforPdfTools.ShellExtension.Sparse',
    [switch]$RestartExplorer
)

$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'registration-account.ps1')
Assert-RegistrationAccount "upgrade $PackageName"
$dllName = 'ZanforPdfTools.ShellExtension.dll'
$packagePath = (Resolve-Path -LiteralPath $Package).Path
$newDll = (Resolve-Path -LiteralPath $Dll).Path
$location = (Resolve-Path -LiteralPath $ExternalLocation).Path.TrimEnd('\')
$installed = Join-Path $location $dllName
$before = Get-AppxPackage -Name $PackageName
if (-not $before) {
    throw "$PackageName is not registered for this user: register it with register-sparse.ps1."
}
Write-Output "Registered: $($before.PackageFullName)"

foreach ($old in @(Get-ChildItem -LiteralPath $location -Filter "$dllName.*.old" -File)) {
    try {
        Remove-Item -LiteralPath $old.FullName -Force
        Write-Output "Removed $($old.FullName), which no process holds any more"
    } catch {
        Write-Output "$($old.FullName) is still loaded: it stays until the next upgrade or the uninstall"
    }
}

$aside = ''
if (Test-Path -LiteralPath $installed -PathType Leaf) {
    $aside = "$installed.$((Get-Date).ToUniversalTime().ToString('yyyyMMddHHmmssfff')).old"
    Rename-Item -LiteralPath $installed -NewName (Split-Path -Leaf $aside)
    Write-Output "Set aside $installed as $aside"
}
try {
    Copy-Item -LiteralPath $newDll -Destination $installed
    # A higher version over the registered one is an update of that package: no removal first,
    # so that the user's menu is never without the entry.
    Add-AppxPackage -Path $packagePath -ExternalLocation $location
} catch {
    $reason = $_.Exception.Message
    Remove-Item -LiteralPath $installed -Force -ErrorAction SilentlyContinue
    if ($aside) { Rename-Item -LiteralPath $aside -NewName $dllName }
    $hint = ''
    if ($reason -match '80073D02') {
        $hint = ' 0x80073D02: a process of the package (the application started with its identity) is running: close the application, or let the installer ask for it.'
    }
    throw "The upgrade failed and the old DLL is back in place: $reason$hint"
}
$after = Get-AppxPackage -Name $PackageName
Write-Output "Registered now: $($after.PackageFullName)"
if ($after.Version -eq $before.Version) {
    throw "$PackageName is still at $($before.Version): $packagePath is not a newer version of it."
}
Write-Output 'Processes that hold the old DLL, Explorer among them, keep it until they end; those started from now on load the new one.'
if ($RestartExplorer) { Restart-UserExplorer } else { Write-RestartAdvice }
