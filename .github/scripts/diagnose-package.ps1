# Runs packaging/diagnose.ps1 as a user whose menu entry is missing would: over the package it
# names, or without -PackageName over the registration that the diagnosis finds itself, and keeps what it printed in REPORTDIR\diagnose.txt. Fails when any of its checks failed,
# and with a clear message when this commit has no diagnose.ps1.
#
# Explorer reads package registrations when it starts, and on a runner it started at boot, before
# the package was registered. As the guide tells users, this script first restarts the Explorer
# of its own session (Windows starts the shell again when it ends; else this script does). Where
# that leaves no Explorer started after the registration, the diagnosis's Explorer check is
# skipped with the reason: the state is the runner's, not the package's.
# Usage: diagnose-package.ps1 [-PackageName NAME] -ReportDir FOLDER
param(
    [string]$PackageName = '',
    [Parameter(Mandatory = $true)][string]$ReportDir
)

$ErrorActionPreference = 'Stop'
$diagnose = Join-Path $PSScriptRoot '..\..\packaging\diagnose.ps1'
if (-not (Test-Path -LiteralPath $diagnose -PathType Leaf)) {
    throw 'packaging/diagnose.ps1 is missing from this commit: the diagnosis of the registered package cannot run.'
}
New-Item -ItemType Directory -Force -Path $ReportDir | Out-Null
$log = Join-Path (Resolve-Path -LiteralPath $ReportDir).Path 'diagnose.txt'

function Get-SessionExplorer([int]$Session) {
    @(Get-Process -Name explorer -ErrorAction SilentlyContinue | Where-Object { $_.SessionId -eq $Session })
}
$session = (Get-Process -Id $PID).SessionId
$restartedAfter = Get-Date
$skip = ''
$old = Get-SessionExplorer $session
if ($old.Count -eq 0) {
    Write-Output "No Explorer runs in session ${session}: nothing to restart"
} else {
    Write-Output "Restarting Explorer in session $session (started $(($old | ForEach-Object { $_.StartTime }) -join ', '))"
    $old | Stop-Process -Force -ErrorAction Continue
    $new = @()
    foreach ($attempt in 1..2) {
        $deadline = (Get-Date).AddSeconds(15)
        while ($new.Count -eq 0 -and (Get-Date) -lt $deadline) {
            Start-Sleep -Seconds 1
            $new = @(Get-SessionExplorer $session | Where-Object { $_.StartTime -ge $restartedAfter })
        }
        if ($new.Count -gt 0 -or $attempt -eq 2) { break }
        Write-Output 'Windows did not start the shell again: starting explorer.exe'
        Start-Process -FilePath (Join-Path $env:WINDIR 'explorer.exe')
    }
    if ($new.Count -gt 0) {
        Write-Output "Explorer runs again in session $session since $($new[0].StartTime)"
    } else {
        $skip = "Explorer in session $session was stopped so that it reads the registration, and did not start again on this runner"
    }
    $left = @(Get-SessionExplorer $session | Where-Object { $_.StartTime -lt $restartedAfter })
    if ($left.Count -gt 0) {
        $skip = "Explorer in session $session started before the registration and could not be stopped on this runner"
    }
}

# Its own process, as the guide tells users to start it.
$arguments = @('-NoProfile', '-ExecutionPolicy', 'Bypass', '-File', $diagnose)
if ($PackageName) { $arguments += @('-PackageName', $PackageName) }
if ($skip) {
    Write-Output "::warning::$skip"
    $arguments += @('-SkipExplorerCheck', $skip)
}
& powershell.exe @arguments | Tee-Object -FilePath $log
$status = $LASTEXITCODE
if ($status -ne 0) {
    throw "packaging/diagnose.ps1 $PackageName exited with ${status}: a check failed (above, and in $log)"
}
