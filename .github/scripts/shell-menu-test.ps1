# Runs shell-menu-test.exe (tools/shell_menu_test/shell_menu_test.cpp) from this unpackaged
# process: the real Shell builds the context menu of one PDF file, two, a folder and a PDF file
# beside a text file, the program compares the entries under "Zanfor PDF Tools" with those the
# catalogue gives, and invokes Merge on the two PDF files through the Shell's menu. The registered
# package's application may write its report where its package puts the temporary folder, so the
# program watches that file too. Exit 0 passes; exit 3 (the packaged verbs did not appear in the
# Shell's menu on this runner) passes with a warning that names the verbs that did; anything else
# fails. REPORTDIR receives the program's summary (shell-menu.txt) and the application's report.
# With -Classic, for the classic registration (packaging/register-classic.ps1) and no package,
# exit 3 fails: a verb registered in the user's registry is the Shell's own to show, on every
# runner.
# Usage: shell-menu-test.ps1 -Program PATH (-PackageName NAME | -Classic) -ReportDir FOLDER -FixtureDir FOLDER
#
# Windows PowerShell 5.1 (shell: powershell), for the Appx cmdlets.
#Requires -PSEdition Desktop
param(
    [Parameter(Mandatory = $true)][string]$Program,
    [string]$PackageName = '',
    [Parameter(Mandatory = $true)][string]$ReportDir,
    [Parameter(Mandatory = $true)][string]$FixtureDir,
    [switch]$Classic
)

$ErrorActionPreference = 'Stop'
$package = $null
if (-not $Classic) {
    if (-not $PackageName) { throw 'Name the package (-PackageName), or pass -Classic.' }
    $package = Get-AppxPackage -Name $PackageName
    if (-not $package) { throw "$PackageName is not registered: run register-package.ps1 first." }
}
if (-not (Test-Path -LiteralPath $Program -PathType Leaf)) { throw "$Program does not exist: build it first." }
$exe = (Resolve-Path -LiteralPath $Program).Path
New-Item -ItemType Directory -Force -Path $ReportDir, $FixtureDir | Out-Null
$report = (Resolve-Path -LiteralPath $ReportDir).Path
$fixtures = (Resolve-Path -LiteralPath $FixtureDir).Path

# Where the stand-in application appends its report (tools/standin_app/main.cpp) when it is
# activated and so does not inherit the program's ZPT_STANDIN_APP_LOG: the user's temporary
# folder, or the package's private view of it.
$receiverLogs = @(Join-Path ([IO.Path]::GetTempPath()) 'standin-app.log')
if ($package) {
    $receiverLogs += Join-Path $env:LOCALAPPDATA "Packages\$($package.PackageFamilyName)\LocalCache\Local\Temp\standin-app.log"
}
$arguments = @($fixtures, $report)
foreach ($log in $receiverLogs) { $arguments += @('--receiver-log', $log) }

# The program writes UTF-8; the fixtures' names are not ASCII.
[Console]::OutputEncoding = New-Object Text.UTF8Encoding $false
Write-Output "Running $exe $($arguments -join ' ')"
& $exe @arguments
$status = $LASTEXITCODE

$summary = Join-Path $report 'shell-menu.txt'
switch ($status) {
    0 { Write-Output "The Shell's menu showed the packaged verbs, and every check passed." }
    3 {
        if ($Classic) {
            throw "shell-menu-test.exe: the Shell's menu of one PDF file has no 'Zanfor PDF Tools' entry with the classic registration in place: see $summary."
        }
        $shown = "(unknown: $summary has no 'result: skipped' line)"
        if (Test-Path -LiteralPath $summary) {
            $text = Get-Content -LiteralPath $summary -Raw -Encoding UTF8
            if ($text -match '(?m)^result: skipped, .*? showed: (.*?)\r?$') { $shown = $Matches[1] }
        }
        Write-Output "::warning::The packaged verbs did not appear in the Shell's menu on this runner (no 'Zanfor PDF Tools' entry for one PDF file), so every check was skipped; the menu showed: $shown"
    }
    1 { throw ('shell-menu-test.exe: a check failed (exit {0}): see the FAIL lines above and {1}.' -f $status, $summary) }
    2 { throw ('shell-menu-test.exe could not set up its run (exit {0}): see its output above.' -f $status) }
    default { throw ('shell-menu-test.exe ended with exit code {0}.' -f $status) }
}
# The step's shell would otherwise end with the program's exit code.
exit 0
