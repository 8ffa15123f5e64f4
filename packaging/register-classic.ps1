# SPDX-License-Identifier: MIT
# Registers the DLL the classic way, without a package, for the user who runs it: the class under
# HKCU\Software\Classes\CLSID, and a verb for PDF files and one for folders whose
# ExplorerCommandHandler names the class. For Windows 10 before version 2004, which registers no
# package with a context menu, and for machines whose policy refuses packages. Without package
# identity the DLL starts "Zanfor PDF Tools.exe" from its own folder and shows that executable's
# icon, so the DLL goes beside the executable. On Windows 11 the entry is in "Show more options",
# not on the first level of the menu, which is for packages alone. Register either this or a
# package, not both: both register the same class. Refuses to run as SYSTEM or elevated as
# another user (registration-account.ps1).
# Usage: powershell -ExecutionPolicy Bypass -File packaging\register-classic.ps1 -Dll "C:\Program Files\Zanfor PDF Tools\ZanforPdfTools.ShellExtension.dll"
#
# Windows PowerShell 5.1.
#Requires -PSEdition Desktop
param([Parameter(Mandatory = $true)][string]$Dll)

$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'registration-account.ps1')
. (Join-Path $PSScriptRoot 'classic-registration.ps1')
$path = (Resolve-Path -LiteralPath $Dll).Path
$folder = Split-Path -Parent $path
if (-not (Test-Path -LiteralPath (Join-Path $folder 'Zanfor PDF Tools.exe') -PathType Leaf)) {
    throw "$folder lacks Zanfor PDF Tools.exe, which the DLL starts from its own folder when it has no package."
}
$packages = @(Get-AppxPackage -Name 'ZanforPdfTools.*')
if ($packages.Count -gt 0) {
    throw "$(($packages | ForEach-Object { $_.PackageFullName }) -join ', ') registers the class already: remove it first (unregister-sparse.ps1 or unregister-dev.ps1)."
}
Assert-RegistrationAccount 'register the DLL the classic way'
$class = "HKCU:\Software\Classes\CLSID\$classicClsid"
New-Item -Path "$class\InprocServer32" -Force | Out-Null
Set-Item -LiteralPath $class -Value 'Zanfor PDF Tools Explorer command extension'
Set-Item -LiteralPath "$class\InprocServer32" -Value $path
Set-ItemProperty -LiteralPath "$class\InprocServer32" -Name ThreadingModel -Value 'Apartment'
foreach ($verb in $classicVerbKeys) {
    New-Item -Path "HKCU:\$verb" -Force | Out-Null
    Set-ItemProperty -LiteralPath "HKCU:\$verb" -Name ExplorerCommandHandler -Value $classicClsid
    # Every selected item, not the first 15: the DLL itself sets the limit.
    Set-ItemProperty -LiteralPath "HKCU:\$verb" -Name MultiSelectModel -Value 'Player'
    Write-Output "Registered HKCU\$verb"
}
Write-Output "Registered HKCU\Software\Classes\CLSID\$classicClsid for $path"
Send-AssociationChanged
