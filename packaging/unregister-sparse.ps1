# SPDX-License-Identifier: MIT
# Removes the package with external location that register-sparse.ps1 registered, as the
# application's uninstaller does, then restarts Explorer so that it lets go of the DLL. The
# install folder is the installer's and stays as it is.
# Usage: powershell -ExecutionPolicy Bypass -File packaging\unregister-sparse.ps1
#
# Windows PowerShell (powershell.exe), not PowerShell 7: there the Appx cmdlets fail with
# "Operation is not supported on this platform".
#Requires -PSEdition Desktop

$ErrorActionPreference = 'Stop'
Get-AppxPackage -Name 'ZanforPdfTools.ShellExtension.Sparse' | Remove-AppxPackage
Stop-Process -Name explorer -Force -ErrorAction SilentlyContinue
Start-Sleep -Seconds 3
if (-not (Get-Process -Name explorer -ErrorAction SilentlyContinue)) {
    Start-Process explorer.exe
}
