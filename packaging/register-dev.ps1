# Registers the development package that a Windows build laid out, so that Explorer shows the
# extension. Without -Layout it takes the first layout that exists for this machine: on x64
# build\windows\package (the mingw-w64 build, whose DLL ships for x64), then build\msvc\package;
# on ARM64 build\msvc-arm64\package. Needs developer mode; registers the folder in place, so leave
# it where it is until unregister-dev.ps1 has run. Registers for the user who runs it, and refuses
# to run as SYSTEM or elevated as another user (registration-account.ps1).
# Usage: powershell -ExecutionPolicy Bypass -File packaging\register-dev.ps1 [-Layout FOLDER] [-PackageName NAME] [-RestartExplorer]
#
# Windows PowerShell (powershell.exe), not PowerShell 7: there the Appx cmdlets fail with
# "Operation is not supported on this platform".
#Requires -PSEdition Desktop
param(
    [string]$Layout = '',
    [string]$PackageName = 'ZanforPdfTools.ShellExtension.Development',
    [switch]$RestartExplorer
)

$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'registration-account.ps1')
Assert-RegistrationAccount "register $PackageName"
# The Explorer of an ARM64 machine loads only an ARM64 DLL, that of an x64 machine only an x64 one.
$machine = if ($env:PROCESSOR_ARCHITECTURE -eq 'ARM64') { 'arm64' } else { 'x64' }
if ($Layout -eq '') {
    $presets = if ($machine -eq 'arm64') { @('msvc-arm64') } else { @('windows', 'msvc') }
    $candidates = @($presets | ForEach-Object { Join-Path $PSScriptRoot "..\build\$_\package" })
    $Layout = $candidates | Where-Object { Test-Path -LiteralPath (Join-Path $_ 'AppxManifest.xml') } |
        Select-Object -First 1
    if (-not $Layout) {
        throw "No development package for $machine in $($candidates -join ' or '): build one, or pass -Layout."
    }
}
$manifest = Resolve-Path (Join-Path $Layout 'AppxManifest.xml')
Write-Output "Registering the development package in $(Split-Path -Parent $manifest.Path)"
$architecture = ([xml](Get-Content -LiteralPath $manifest.Path)).Package.Identity.ProcessorArchitecture
if ($architecture -ne $machine) {
    throw "$($manifest.Path) is a package for $architecture, but this machine's Explorer runs as $machine and cannot load its DLL: build the matching preset."
}
Add-AppxPackage -Register $manifest.Path
Get-AppxPackage -Name $PackageName
if ($RestartExplorer) { Restart-UserExplorer } else { Write-RestartAdvice }
