# Removes the package that register-package.ps1 registered, checks that Windows lists it no more,
# and, when given, takes the throw-away certificate (pack-and-sign.ps1) out of the stores that
# trusted it: the last of the job's packages to go takes it.
# Usage: unregister-package.ps1 -PackageName NAME [-Certificate PATH.cer]
#
# Windows PowerShell 5.1 (shell: powershell), for the Appx cmdlets.
#Requires -PSEdition Desktop
param(
    [Parameter(Mandatory = $true)][string]$PackageName,
    [string]$Certificate = ''
)

$ErrorActionPreference = 'Stop'
$registered = Get-AppxPackage -Name $PackageName
if ($registered) {
    Write-Output "Removing $($registered.PackageFullName)"
    Remove-AppxPackage -Package $registered.PackageFullName
} else {
    Write-Output "$PackageName is not registered for this user"
}
$left = Get-AppxPackage -Name $PackageName
if ($left) {
    throw "$($left.PackageFullName) is still registered after Remove-AppxPackage"
}
# An administrator sees the other users' registrations too.
try {
    $elsewhere = Get-AppxPackage -AllUsers -Name $PackageName
} catch {
    Write-Output "SKIPPED: the other users' registrations (Get-AppxPackage -AllUsers: $($_.Exception.Message))"
    $elsewhere = $null
}
if ($elsewhere) {
    throw "$PackageName is still registered for another user: $($elsewhere.PackageUserInformation -join '; ')"
}
Write-Output "$PackageName is no longer registered"

if (-not $Certificate) {
    Write-Output 'The certificate stays trusted for the packages still to come'
} elseif (Test-Path -LiteralPath $Certificate -PathType Leaf) {
    $thumbprint = (New-Object Security.Cryptography.X509Certificates.X509Certificate2 (Resolve-Path -LiteralPath $Certificate).Path).Thumbprint
    foreach ($store in 'Cert:\LocalMachine\TrustedPeople', 'Cert:\LocalMachine\Root') {
        Remove-Item -LiteralPath "$store\$thumbprint" -ErrorAction SilentlyContinue
    }
    Write-Output "Certificate $thumbprint no longer trusted on this runner"
} else {
    Write-Output "No certificate at ${Certificate}: nothing to take out of the stores"
}
