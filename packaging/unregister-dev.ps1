# Removes the development package that register-dev.ps1 registered, for the user who runs it.
# Explorer is restarted only when asked (-RestartExplorer), and then only this user's in this
# session; otherwise the script says to, so that Explorer lets go of the DLL.
# Usage: powershell -ExecutionPolicy Bypass -File packaging\unregister-dev.ps1 [-PackageName NAME] [-RestartExplorer]
#
# Windows PowerShell (powershell.exe), not PowerShell 7: there the Appx cmdlets fail with
# "Operation is not supported on this platform".
#Requires -PSEdition Desktop
param(
    [string]$PackageName = 'ZanforPdfTools.ShellExtension.Development',
    [switch]$RestartExplorer
)

$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'registration-account.ps1')
Assert-RegistrationAccount "remove $PackageName"
$registered = @(Get-AppxPackage -Name $PackageName)
if ($registered.Count -eq 0) {
    Write-Output "$PackageName is not registered for this user: nothing removed."
}
foreach ($package in $registered) {
    Write-Output "Removing $($package.PackageFullName)"
    Remove-AppxPackage -Package $package.PackageFullName
}
if ($RestartExplorer) { Restart-UserExplorer } else { Write-RestartAdvice }
