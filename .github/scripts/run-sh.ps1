# Runs one of the project's POSIX shell scripts with Git for Windows' sh from PowerShell, and
# fails unless it exits with 0 and its last line that is not blank begins with "ok:". On
# windows-11-arm, steps with "shell: bash" have been seen to print nothing and exit with 0; the
# ok line shows that the script itself ran to its end.
# Usage: run-sh.ps1 -Script PATH [-Arguments ARG...]
param(
    [Parameter(Mandatory = $true)][string]$Script,
    [string[]]$Arguments = @()
)

$ErrorActionPreference = 'Stop'
$sh = @((Join-Path $env:ProgramFiles 'Git\bin\sh.exe'), (Join-Path $env:ProgramFiles 'Git\usr\bin\sh.exe')) |
    Where-Object { Test-Path -LiteralPath $_ -PathType Leaf } | Select-Object -First 1
if (-not $sh) { throw "Git for Windows' sh.exe is not in $env:ProgramFiles\Git: the runner has no Git Bash" }
Write-Output "> $sh $Script $($Arguments -join ' ')"
$lines = New-Object Collections.Generic.List[string]
# The script's standard error is part of its output, not a failure of this step.
$ErrorActionPreference = 'Continue'
& $sh $Script @Arguments 2>&1 | ForEach-Object {
    $line = "$_"
    $lines.Add($line)
    Write-Output $line
}
$status = $LASTEXITCODE
$ErrorActionPreference = 'Stop'
$last = $lines | Where-Object { $_.Trim() -ne '' } | Select-Object -Last 1
if ($status -ne 0) { throw "$Script exited with $status" }
if (-not $last -or -not $last.StartsWith('ok:')) {
    throw "$Script exited with 0, but its last line is '$last', not an 'ok:' line: it did not run to its end"
}
