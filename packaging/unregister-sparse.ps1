# SPDX-License-Identifier: MIT
# Removes the package with external location that register-sparse.ps1 registered, for the user
# who runs it, as the application's uninstaller does, and the copies of the DLL that
# upgrade-sparse.ps1 set aside in the install folder once no process holds them. The install
# folder is the installer's and otherwise stays as it is. Explorer is restarted only when asked
# (-RestartExplorer), and then only this user's in this session; otherwise the script says to.
# Usage: powershell -ExecutionPolicy Bypass -File packaging\unregister-sparse.ps1 [-PackageName NAME] [-ExternalLocation FOLDER] [-RestartExplorer]
#   -PackageName  the manifest's Identity Name, when the packager changed it
#
# Windows PowerShell (powershell.exe), not PowerShell 7: there the Appx cmdlets fail with
# "Operation is not supported on this platform".
#Requires -PSEdition Desktop
param(
    [string]$PackageName = 'ZanforPdfTools.ShellExtension.Sparse',
    [string]$ExternalLocation = '',
    [switch]$RestartExplorer
)

$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'registration-account.ps1')
Assert-RegistrationAccount "remove $PackageName"
$registered = @(Get-AppxPackage -Name $PackageName)
if ($registered.Count -eq 0) {
    $ours = @(Get-AppxPackage -Name 'ZanforPdfTools.*' | ForEach-Object { $_.Name })
    $hint = if ($ours.Count -gt 0) { " Registered for this user: $($ours -join ', ')." } else { '' }
    Write-Output "$PackageName is not registered for this user: nothing removed.$hint"
} else {
    foreach ($package in $registered) {
        Write-Output "Removing $($package.PackageFullName)"
        Remove-AppxPackage -Package $package.PackageFullName
    }
}
if ($ExternalLocation -and (Test-Path -LiteralPath $ExternalLocation -PathType Container)) {
    $aside = Get-ChildItem -LiteralPath $ExternalLocation -Filter 'ZanforPdfTools.ShellExtension.dll.*.old' -File
    foreach ($file in $aside) {
        try {
            Remove-Item -LiteralPath $file.FullName -Force
            Write-Output "Removed $($file.FullName)"
        } catch {
            Write-Output "$($file.FullName) is still loaded: it can go once the process that holds it ends."
        }
    }
}
if ($RestartExplorer) { Restart-UserExplorer } else { Write-RestartAdvice }
