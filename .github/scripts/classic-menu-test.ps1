# The classic registration, without a package, as the route for Windows 10 before version 2004
# and for machines that refuse packages: copies the DLL and the stand-in application (as
# "Zanfor PDF Tools.exe") of LAYOUT into INSTALLDIR, registers them with
# packaging/register-classic.ps1, asks the real Shell for the menu of real selections
# (shell-menu-test.ps1 -Classic, where a missing entry fails), runs the diagnosis over it
# (diagnose-package.ps1, which must find the classic registration by itself), removes it with
# packaging/unregister-classic.ps1 and checks that none of its keys is left.
# Usage: classic-menu-test.ps1 -Layout FOLDER -Program PATH -InstallDir FOLDER -ReportDir FOLDER -FixtureDir FOLDER
#
# Windows PowerShell 5.1 (shell: powershell), for the Appx cmdlets.
#Requires -PSEdition Desktop
param(
    [Parameter(Mandatory = $true)][string]$Layout,
    [Parameter(Mandatory = $true)][string]$Program,
    [Parameter(Mandatory = $true)][string]$InstallDir,
    [Parameter(Mandatory = $true)][string]$ReportDir,
    [Parameter(Mandatory = $true)][string]$FixtureDir
)

$ErrorActionPreference = 'Stop'
$root = Join-Path $PSScriptRoot '..\..'
$source = (Resolve-Path -LiteralPath $Layout).Path
Remove-Item -LiteralPath $InstallDir -Recurse -Force -ErrorAction SilentlyContinue
New-Item -ItemType Directory -Force -Path $InstallDir | Out-Null
$install = (Resolve-Path -LiteralPath $InstallDir).Path
foreach ($name in 'ZanforPdfTools.ShellExtension.dll', 'Zanfor PDF Tools.exe') {
    Copy-Item -LiteralPath (Join-Path $source $name) -Destination $install
}
$dll = Join-Path $install 'ZanforPdfTools.ShellExtension.dll'
& (Join-Path $root 'packaging\register-classic.ps1') -Dll $dll
try {
    & (Join-Path $PSScriptRoot 'shell-menu-test.ps1') -Program $Program -Classic -ReportDir (Join-Path $ReportDir 'shell-menu') -FixtureDir $FixtureDir
    & (Join-Path $PSScriptRoot 'diagnose-package.ps1') -ReportDir $ReportDir
} finally {
    & (Join-Path $root 'packaging\unregister-classic.ps1')
}
$left = @('HKCU:\Software\Classes\CLSID\{4E6D6149-BAA8-44B2-AE7C-4E5E59569673}',
    'HKCU:\Software\Classes\SystemFileAssociations\.pdf\shell\ZanforPdfTools',
    'HKCU:\Software\Classes\Directory\shell\ZanforPdfTools') | Where-Object { Test-Path -LiteralPath $_ }
if ($left) { throw "FAIL: left after unregister-classic.ps1: $($left -join ', ')" }
Write-Output 'PASS: the classic registration is gone, every key of it'
