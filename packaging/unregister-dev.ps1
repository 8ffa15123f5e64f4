# Removes the development package that register-dev.ps1 registered, then restarts Explorer so
# that it lets go of the DLL.
# Usage: powershell -ExecutionPolicy Bypass -File packaging\unregister-dev.ps1

$ErrorActionPreference = 'Stop'
Get-AppxPackage -Name 'ZanforPdfTools.ShellExtension.Development' | Remove-AppxPackage
Stop-Process -Name explorer -Force -ErrorAction SilentlyContinue
Start-Sleep -Seconds 3
if (-not (Get-Process -Name explorer -ErrorAction SilentlyContinue)) {
    Start-Process explorer.exe
}
