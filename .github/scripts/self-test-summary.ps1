# Dot-sourced by the scripts that start the stand-in application's self-test
# (tools/standin_app/self_test.h) and judge its summary, REPORTDIR\self-test.txt.
#   Wait-SelfTestSummary PATH SECONDS   the summary once its result line is written, or $null
#   Assert-SelfTestPassed TEXT          prints it; fails unless no check failed, and warns for
#                                       the checks it skipped
function Wait-SelfTestSummary([string]$Path, [int]$TimeoutSeconds) {
    $deadline = (Get-Date).AddSeconds($TimeoutSeconds)
    while ((Get-Date) -lt $deadline) {
        if (Test-Path -LiteralPath $Path) {
            $text = Get-Content -LiteralPath $Path -Raw -Encoding UTF8
            if ($text -match '(?m)^result: ') { return $text }
        }
        Start-Sleep -Seconds 1
    }
    return $null
}

function Assert-SelfTestPassed([string]$Text) {
    Write-Output $Text
    if ($Text -notmatch '(?m)^result: passed(, (\d+) of \d+ checks skipped)?\r?$') {
        throw 'The self-test failed: see the FAIL lines above.'
    }
    if ($Matches[2]) {
        Write-Output "::warning::The self-test passed with $($Matches[2]) checks skipped (their SKIPPED lines above say why)"
    }
}
