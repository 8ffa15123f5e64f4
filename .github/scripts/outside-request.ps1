# The question the self-test cannot answer, as its DLL runs inside the package: can the packaged
# application read and delete a request that a process without package identity, as Explorer
# is, wrote into its own temporary folder? This script is that process: it writes a Merge
# request for two fixture PDF files into %TEMP%\ZanforPdfTools\shell-launch, as the DLL does,
# activates the registered package's application with "--shell-request PATH", and checks its
# report: it ran with the package's identity, took both paths exactly, and deleted the file,
# which must be gone from the real folder, not only from the package's view of it. One line per
# check goes to REPORTDIR\outside-request.txt; the script fails when a check failed. Where the
# session cannot activate a packaged application (no Explorer in it, an elevated caller, an
# elevation refusal), every check is SKIPPED with the evidence and a warning; a refusal that
# the session does not explain fails.
# Usage: outside-request.ps1 -PackageName NAME -ReportDir FOLDER -FixtureDir FOLDER [-TimeoutSeconds N]
#
# Windows PowerShell 5.1 (shell: powershell), for the Appx cmdlets.
#Requires -PSEdition Desktop
param(
    [Parameter(Mandatory = $true)][string]$PackageName,
    [Parameter(Mandatory = $true)][string]$ReportDir,
    [Parameter(Mandatory = $true)][string]$FixtureDir,
    [int]$TimeoutSeconds = 60
)

$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'activation-manager.ps1')
$package = Get-AppxPackage -Name $PackageName
if (-not $package) { throw "$PackageName is not registered: run register-package.ps1 first." }
$aumid = "$($package.PackageFamilyName)!App"
Write-ActivationContext

$results = New-Object Collections.Generic.List[string]
function Add-Check([string]$Name, [bool]$Passed, [string]$Detail) {
    $verdict = if ($Passed) { 'PASS' } else { 'FAIL' }
    $results.Add("outside.${Name}: $verdict - $Detail")
}
# Adds the result line, writes the checks to the report and here; returns how many failed.
function Save-Results {
    $failed = @($results | Where-Object { $_ -match ': FAIL - ' }).Count
    $skipped = @($results | Where-Object { $_ -match ': SKIPPED - ' }).Count
    $results.Add($(if ($failed -ne 0) { "result: failed, $failed of $($results.Count) checks" }
                   elseif ($skipped -ne 0) { "result: passed, $skipped of $($results.Count) checks skipped" }
                   else { 'result: passed' }))
    $results | Set-Content -LiteralPath (Join-Path $report 'outside-request.txt') -Encoding UTF8
    $results | Write-Host
    return $failed
}

New-Item -ItemType Directory -Force -Path $ReportDir, $FixtureDir | Out-Null
$report = (Resolve-Path -LiteralPath $ReportDir).Path
$fixtures = (Resolve-Path -LiteralPath $FixtureDir).Path
# A blank and a letter beyond ASCII (this file itself stays ASCII for Windows PowerShell).
$paths = @((Join-Path $fixtures 'outside one.pdf'), (Join-Path $fixtures "Zo$([char]0x00EB) outside.pdf"))
foreach ($path in $paths) { [IO.File]::WriteAllText($path, "%PDF-1.7`n") }

$folder = Join-Path ([IO.Path]::GetTempPath()) 'ZanforPdfTools\shell-launch'
New-Item -ItemType Directory -Force -Path $folder | Out-Null
$request = Join-Path $folder ('shell-{0}.json' -f ([guid]::NewGuid().ToString().ToUpperInvariant()))
$document = [ordered]@{ Version = 1; ToolKey = 'merge'; ItemKind = 'Files'; Paths = $paths } |
    ConvertTo-Json -Compress
[IO.File]::WriteAllText($request, $document, (New-Object Text.UTF8Encoding $false))
Write-Output "Request written outside the package: $request"

try {
    $processId = Start-PackagedApplication $aumid "--shell-request `"$request`""
} catch {
    $refusal = $_.Exception
    $unavailable = Get-ActivationUnavailable $refusal.HResult (Get-ActivationSession)
    Remove-Item -LiteralPath $request -Force -ErrorAction SilentlyContinue
    if (-not $unavailable) {
        throw ('The activation manager refused {0}, and the session does not explain it: 0x{1:X8} {2}' -f
            $aumid, $refusal.HResult, $refusal.Message)
    }
    foreach ($name in 'report', 'identity', 'received', 'request-deleted') {
        $results.Add("outside.${name}: SKIPPED - $unavailable")
    }
    Save-Results | Out-Null
    Write-Output "::warning::$unavailable`: the request written outside the package was not handed over"
    return
}
Write-Output "Activated $aumid (process $processId)"

# Its report, from whichever report file the package's view of AppData sent it to.
$found = $null
$deadline = (Get-Date).AddSeconds($TimeoutSeconds)
while (-not $found -and (Get-Date) -lt $deadline) {
    Start-Sleep -Seconds 1
    foreach ($log in Get-ReceiverLogs $package) {
        # A receiver that is appending holds the file for a moment.
        try { $text = [IO.File]::ReadAllText($log, [Text.Encoding]::UTF8) -replace "`r", '' }
        catch { continue }
        foreach ($entry in $text -split "`n`n") {
            $lines = $entry -split "`n"
            if (($lines -contains "request: $request") -and ($lines -match '^exit code: ')) {
                $found = $lines
                Set-Content -LiteralPath (Join-Path $report 'outside-request-receiver.txt') -Value $entry -Encoding UTF8
                Write-Output "The application's report, in ${log}:"
                Write-Output $entry
            }
        }
    }
}

if (-not $found) {
    Add-Check 'report' $false "no report of the application about $request within $TimeoutSeconds s"
} else {
    $identity = "package: $($package.PackageFamilyName)"
    $said = @($found -match '^package: ') -join ''
    Add-Check 'identity' ($found -contains $identity) "the report says '$said', expected '$identity'"
    $expected = @('form: shell-request', 'tool: merge', 'kind: Files',
        "path[0]: $($paths[0])", "path[1]: $($paths[1])", 'result: taken')
    $missing = @($expected | Where-Object { $found -cnotcontains $_ })
    $extra = @($found -match '^path\[[2-9]')
    $detail = if ($missing.Count + $extra.Count -eq 0) { 'merge, Files, both paths exactly' }
              else { "lacking: '$($missing -join "', '")'; beyond: '$($extra -join "', '")'" }
    Add-Check 'received' ($missing.Count + $extra.Count -eq 0) $detail
    $said = @($found -match '^request file: ') -join ''
    $left = Test-Path -LiteralPath $request
    Add-Check 'request-deleted' (($found -contains 'request file: deleted') -and -not $left) `
        "the report says '$said'; the file is still in the real folder: $left"
}
$failed = Save-Results
Remove-Item -LiteralPath $request -Force -ErrorAction SilentlyContinue
if ($failed -ne 0) { throw 'A request written outside the package did not reach the packaged application as it should.' }
