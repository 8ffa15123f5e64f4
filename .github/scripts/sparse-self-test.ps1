# The package with external location, registered and run as an application's installer would
# leave it: lays out EXTERNAL with what the installer puts in its install folder (the DLL, the
# images and, as the application, a copy of the stand-in application with
# packaging/ZanforPdfTools.exe.manifest embedded as its manifest, with mt.exe), registers the
# signed package (pack-and-sign.ps1) with that folder as its external location through
# packaging/register-sparse.ps1, with developer mode off, and starts the executable directly:
# no activation manager is needed for it to run with the package's identity. Its self-test
# (tools/standin_app/self_test.h) then checks the identity, the DLL beside it, the icon and the
# application that the DLL finds, and each hand-off; this script fails unless no check failed.
# It also says which folder GetCurrentPackagePath names in such a package. REPORTDIR receives
# the summary (self-test.txt) and package-path.txt; uninstall-check.ps1 removes the package.
# Usage: sparse-self-test.ps1 -Layout FOLDER -Package PATH.msix -ExternalLocation FOLDER
#            -ReportDir FOLDER -FixtureDir FOLDER [-PackageName NAME] [-TimeoutSeconds N]
#   -Layout  the development package that the build laid out (build/<preset>/package/), whose
#            DLL, stand-in application and images are copied
#
# Windows PowerShell 5.1 (shell: powershell), for the Appx cmdlets.
#Requires -PSEdition Desktop
param(
    [Parameter(Mandatory = $true)][string]$Layout,
    [Parameter(Mandatory = $true)][string]$Package,
    [Parameter(Mandatory = $true)][string]$ExternalLocation,
    [Parameter(Mandatory = $true)][string]$ReportDir,
    [Parameter(Mandatory = $true)][string]$FixtureDir,
    [string]$PackageName = 'ZanforPdfTools.ShellExtension.Sparse',
    [int]$TimeoutSeconds = 300
)

$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'windows-sdk.ps1')
. (Join-Path $PSScriptRoot 'developer-mode.ps1')
. (Join-Path $PSScriptRoot 'self-test-summary.ps1')
$root = Join-Path $PSScriptRoot '..\..'
$exeName = 'Zanfor PDF Tools.exe'

$source = (Resolve-Path -LiteralPath $Layout).Path
foreach ($folder in $ExternalLocation, $ReportDir, $FixtureDir) {
    Remove-Item -LiteralPath $folder -Recurse -Force -ErrorAction SilentlyContinue
    New-Item -ItemType Directory -Force -Path $folder | Out-Null
}
$external = (Resolve-Path -LiteralPath $ExternalLocation).Path
$report = (Resolve-Path -LiteralPath $ReportDir).Path
$fixtures = (Resolve-Path -LiteralPath $FixtureDir).Path

# The install folder as the installer leaves it.
Copy-Item -LiteralPath (Join-Path $source 'ZanforPdfTools.ShellExtension.dll') -Destination $external
Copy-Item -LiteralPath (Join-Path $source 'Assets') -Destination $external -Recurse
# mt.exe gets a name without blanks, in the folder it runs in.
$staged = 'zpt-application.exe'
Copy-Item -LiteralPath (Join-Path $source $exeName) -Destination (Join-Path $external $staged)
$mt = Find-SdkTool 'mt.exe'
$sample = (Resolve-Path -LiteralPath (Join-Path $root 'packaging\ZanforPdfTools.exe.manifest')).Path
Write-Output "> mt.exe -nologo -manifest $sample -outputresource:$staged;#1"
Push-Location -LiteralPath $external
try {
    & $mt -nologo -manifest $sample "-outputresource:$staged;#1"
    $status = $LASTEXITCODE
} finally {
    Pop-Location
}
if ($status -ne 0) { throw "mt.exe could not embed $sample into the application (exit code $status)" }
Rename-Item -LiteralPath (Join-Path $external $staged) -NewName $exeName
$exe = Join-Path $external $exeName
Get-ChildItem -LiteralPath $external -Recurse -File | ForEach-Object { Write-Output "  $($_.FullName)" }

# Registered with the script that ships, as the installer would run it.
Invoke-WithoutDeveloperMode {
    & (Join-Path $root 'packaging\register-sparse.ps1') -Package $Package -ExternalLocation $external -PackageName $PackageName
}
$registered = Get-AppxPackage -Name $PackageName
if (-not $registered) { throw "$PackageName is not registered after register-sparse.ps1" }
$shown = @('PackageFullName', 'InstallLocation', 'SignatureKind', 'IsDevelopmentMode', 'Status')
$registered | Format-List -Property $shown | Out-String -Width 200 | Write-Output

# Started directly, as the user starts the installed application.
$arguments = "--self-test `"$report`" `"$fixtures`""
Write-Output "> `"$exe`" $arguments"
$process = Start-Process -FilePath $exe -ArgumentList $arguments -NoNewWindow -PassThru
$summary = Join-Path $report 'self-test.txt'
$text = Wait-SelfTestSummary $summary $TimeoutSeconds
if (-not $text) {
    if (-not $process.HasExited) { $process | Stop-Process -Force -ErrorAction SilentlyContinue }
    throw "The self-test wrote no summary to $summary within $TimeoutSeconds s."
}

# Which folder the package's path is: the answer the guide gives.
$said = ($text -split "`r?`n" | Where-Object { $_ -like 'package path (GetCurrentPackagePath): *' }) -replace '^[^:]*\): ', ''
$which = if (-not $said) { 'nothing: the self-test ran without identity' }
         elseif ($said.TrimEnd('\') -ieq $external.TrimEnd('\')) { "the external location, $said" }
         elseif ($said.TrimEnd('\') -ieq "$($registered.InstallLocation)".TrimEnd('\')) { "the package's own folder, $said" }
         else { "neither the external location nor the package's folder: $said" }
$answer = "In a package with external location, GetCurrentPackagePath names $which"
Write-Output $answer
Set-Content -LiteralPath (Join-Path $report 'package-path.txt') -Value $answer -Encoding UTF8
Assert-SelfTestPassed $text
