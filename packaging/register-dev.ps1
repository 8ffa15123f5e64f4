# Registers the development package that a Windows build laid out (by default build\msvc\package,
# or the folder given), so that Explorer shows the extension. Needs developer mode; registers the
# folder in place, so leave it where it is until unregister-dev.ps1 has run.
# Usage: powershell -ExecutionPolicy Bypass -File packaging\register-dev.ps1 [-Layout FOLDER]
param([string]$Layout = '')

$ErrorActionPreference = 'Stop'
if ($Layout -eq '') {
    $Layout = Join-Path $PSScriptRoot '..\build\msvc\package'
}
$manifest = Resolve-Path (Join-Path $Layout 'AppxManifest.xml')
Add-AppxPackage -Register $manifest.Path
Get-AppxPackage -Name 'ZanforPdfTools.ShellExtension.Development'
