# SPDX-License-Identifier: MIT
# Registers the package with external location (AppxManifest.sparse.xml, packed with makeappx and
# signed) for the user who runs it, with the application's install folder as its external
# location, as the application's installer does. The folder must hold "Zanfor PDF Tools.exe", whose
# side-by-side manifest names the package (ZanforPdfTools.exe.manifest), the DLL and the Assets
# folder that the manifest names; Windows looks up every file there. The package's signature must
# be trusted: package deployment looks in the local machine's stores, so for a self-signed test
# certificate its public part goes into Cert:\LocalMachine\TrustedPeople (as an administrator).
# Refuses to run as SYSTEM or elevated as another user (registration-account.ps1). For a newer
# version over a registered one while Explorer holds the DLL, use upgrade-sparse.ps1.
# Usage: powershell -ExecutionPolicy Bypass -File packaging\register-sparse.ps1 -Package PATH.msix -ExternalLocation FOLDER [-PackageName NAME] [-RestartExplorer]
#   -PackageName  the manifest's Identity Name, when the packager changed it
#
# Windows PowerShell (powershell.exe), not PowerShell 7: there the Appx cmdlets fail with
# "Operation is not supported on this platform".
#Requires -PSEdition Desktop
param(
    [Parameter(Mandatory = $true)][string]$Package,
    [Parameter(Mandatory = $true)][string]$ExternalLocation,
    [string]$PackageName = 'ZanforPdfTools.ShellExtension.Sparse',
    [switch]$RestartExplorer
)

$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'registration-account.ps1')
Assert-RegistrationAccount "register $PackageName"
# Add-AppxPackage takes both as absolute paths; the external location without a file name.
$packagePath = (Resolve-Path -LiteralPath $Package).Path
$location = (Resolve-Path -LiteralPath $ExternalLocation).Path.TrimEnd('\')
foreach ($name in 'Zanfor PDF Tools.exe', 'ZanforPdfTools.ShellExtension.dll', 'Assets\StoreLogo.png') {
    if (-not (Test-Path -LiteralPath (Join-Path $location $name) -PathType Leaf)) {
        throw "$location lacks $name, which the package's manifest names there."
    }
}
# The same version cannot be registered twice: a stale registration goes first.
$registered = Get-AppxPackage -Name $PackageName
if ($registered) {
    Write-Output "Removing the registered $($registered.PackageFullName) first."
    $registered | Remove-AppxPackage
}
Add-AppxPackage -Path $packagePath -ExternalLocation $location
$added = Get-AppxPackage -Name $PackageName
if (-not $added) {
    throw "Add-AppxPackage returned, but no package $PackageName is registered: is it the Identity Name of $packagePath? Pass it with -PackageName."
}
$added
if ($RestartExplorer) { Restart-UserExplorer } else { Write-RestartAdvice }
