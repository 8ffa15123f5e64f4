# Registers a signed package (pack-and-sign.ps1) for the runner's user: trusted through its
# certificate, so without developer mode, which the runner images turn on and which is turned
# off here for the registration (developer-mode.ps1). Prints what the runner allows first, as
# evidence when the registration fails, and the registration after.
# Usage: register-package.ps1 -Package PATH.msix -PackageName NAME
#
# Windows PowerShell 5.1 (shell: powershell): in PowerShell 7 the Appx cmdlets fail with
# "Operation is not supported on this platform".
#Requires -PSEdition Desktop
param(
    [Parameter(Mandatory = $true)][string]$Package,
    [Parameter(Mandatory = $true)][string]$PackageName
)

$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'developer-mode.ps1')
$os = Get-CimInstance -ClassName Win32_OperatingSystem
Write-Output "Windows: $($os.Caption), build $($os.BuildNumber), $env:PROCESSOR_ARCHITECTURE"
$unlock = 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\AppModelUnlock'
$allowed = Get-ItemProperty -LiteralPath $unlock -ErrorAction SilentlyContinue
Write-Output "AppModelUnlock: AllowAllTrustedApps=$($allowed.AllowAllTrustedApps), AllowDevelopmentWithoutDevLicense=$($allowed.AllowDevelopmentWithoutDevLicense) (developer mode)"
# Installing signed, trusted packages ("sideloading") is on by default since Windows 10 2004;
# where the image turned it off, this runner turns it on for itself.
if ($allowed.AllowAllTrustedApps -ne 1) {
    if (-not (Test-Path -LiteralPath $unlock)) { New-Item -Path $unlock -Force | Out-Null }
    Set-ItemProperty -LiteralPath $unlock -Name AllowAllTrustedApps -Value 1 -Type DWord
    Write-Output 'AppModelUnlock: AllowAllTrustedApps set to 1 on this runner'
}

$path = (Resolve-Path -LiteralPath $Package).Path
$stale = Get-AppxPackage -Name $PackageName
if ($stale) {
    Write-Output "Removing the registered $($stale.PackageFullName) first"
    $stale | Remove-AppxPackage
}
try {
    Invoke-WithoutDeveloperMode { Add-AppxPackage -Path $path }
} catch {
    # The deployment's own log says why; its error names the activity.
    if ($_.Exception.Message -match 'ActivityI[Dd][^0-9a-fA-F]*([0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12})') {
        Write-Output "Get-AppPackageLog -ActivityID $($Matches[1]):"
        Get-AppPackageLog -ActivityID $Matches[1] | Format-List | Out-String -Width 200 | Write-Output
    }
    throw "Add-AppxPackage $path failed: $($_.Exception.Message)"
}
$registered = Get-AppxPackage -Name $PackageName
if (-not $registered) {
    throw "Add-AppxPackage returned, but Get-AppxPackage lists no $PackageName"
}
$shown = @('Name', 'PackageFullName', 'PackageFamilyName', 'Architecture', 'Version',
    'InstallLocation', 'SignatureKind', 'IsDevelopmentMode', 'Status')
$registered | Format-List -Property $shown | Out-String -Width 200 | Write-Output
if ($registered.IsDevelopmentMode) {
    throw "$($registered.PackageFullName) is registered in developer mode, not as the signed package"
}
