# Starts the registered package's application, the stand-in application, in its self-test mode
# (tools/standin_app/self_test.h) through the activation manager, so that the self-test
# and the DLL it loads run with the package's identity; waits for its summary and fails unless
# no check failed. Where the activation manager refuses, it says why and starts the self-test
# with Invoke-CommandInDesktopPackage instead, which also gives it the package's identity. Where
# the session explains the refusal (no Explorer in it, an elevated caller, an elevation refusal),
# the self-test, which probes the activation manager itself, skips its activation checks and
# says why; this script warns. A refusal that the session does not explain fails them.
# REPORTDIR receives the summary (self-test.txt), each receiver report, how the self-test was
# started (started.txt) and the receiver's report files found under the user's folders.
# Usage: identity-self-test.ps1 -PackageName NAME -ReportDir FOLDER -FixtureDir FOLDER [-TimeoutSeconds N]
#
# Windows PowerShell 5.1 (shell: powershell), for the Appx cmdlets.
#Requires -PSEdition Desktop
param(
    [Parameter(Mandatory = $true)][string]$PackageName,
    [Parameter(Mandatory = $true)][string]$ReportDir,
    [Parameter(Mandatory = $true)][string]$FixtureDir,
    [int]$TimeoutSeconds = 300
)

$ErrorActionPreference = 'Stop'
$package = Get-AppxPackage -Name $PackageName
if (-not $package) { throw "$PackageName is not registered: run register-package.ps1 first." }
$aumid = "$($package.PackageFamilyName)!App"

foreach ($folder in $ReportDir, $FixtureDir) {
    Remove-Item -LiteralPath $folder -Recurse -Force -ErrorAction SilentlyContinue
    New-Item -ItemType Directory -Force -Path $folder | Out-Null
}
$report = (Resolve-Path -LiteralPath $ReportDir).Path
$fixtures = (Resolve-Path -LiteralPath $FixtureDir).Path
$arguments = "--self-test `"$report`" `"$fixtures`""

. (Join-Path $PSScriptRoot 'activation-manager.ps1')
. (Join-Path $PSScriptRoot 'self-test-summary.ps1')
Write-ActivationContext

$started = $null
try {
    $processId = Start-PackagedApplication $aumid $arguments
    $started = "the activation manager, as $aumid (process $processId)"
} catch {
    $reason = $_.Exception
    Write-Output ('The activation manager refused {0}: 0x{1:X8} {2}' -f $aumid, $reason.HResult, $reason.Message)
    $unavailable = Get-ActivationUnavailable $reason.HResult (Get-ActivationSession)
    if ($unavailable) {
        Write-Output "::warning::$unavailable. The self-test is started with Invoke-CommandInDesktopPackage; the activation checks can only be skipped."
    } else {
        Write-Output "::warning::The self-test is started with Invoke-CommandInDesktopPackage, as the activation manager refused $aumid; the session does not explain it, so the activation checks stay."
    }
    $exe = Join-Path $package.InstallLocation 'Zanfor PDF Tools.exe'
    Invoke-CommandInDesktopPackage -PackageFamilyName $package.PackageFamilyName -AppId 'App' `
        -Command $exe -Args $arguments -PreventBreakaway
    $started = "Invoke-CommandInDesktopPackage (the activation manager refused it: 0x$('{0:X8}' -f $reason.HResult))"
}
Write-Output "Self-test started through $started"
Set-Content -LiteralPath (Join-Path $report 'started.txt') -Value "started through $started" -Encoding UTF8

# The summary is written once, at the end.
$summary = Join-Path $report 'self-test.txt'
$text = Wait-SelfTestSummary $summary $TimeoutSeconds

# The receiver's report files, wherever the package's view of AppData put them.
$index = 0
foreach ($log in Get-ReceiverLogs $package) {
    $index++
    Copy-Item -LiteralPath $log -Destination (Join-Path $report "standin-app-$index.log") -ErrorAction Continue
    Write-Output "Receiver reports found in $log"
}

if (-not $text) {
    throw "The self-test wrote no summary to $summary within $TimeoutSeconds s: it did not start under the package's identity, or it hung."
}
Assert-SelfTestPassed $text
