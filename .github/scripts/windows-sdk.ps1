# Dot-sourced by the scripts that need a tool of the Windows SDK (makeappx, signtool, mt).
#   Find-SdkTool NAME   the newest SDK's copy, in the folder for this machine or else for x64
function Find-SdkTool([string]$Name) {
    $root = Join-Path ${env:ProgramFiles(x86)} 'Windows Kits\10\bin'
    $machine = if ($env:PROCESSOR_ARCHITECTURE -eq 'ARM64') { 'arm64' } else { 'x64' }
    $versions = Get-ChildItem -LiteralPath $root -Directory -Filter '10.*' -ErrorAction SilentlyContinue |
        Sort-Object { [version]$_.Name } -Descending
    foreach ($version in $versions) {
        foreach ($folder in @($machine, 'x64') | Select-Object -Unique) {
            $tool = Join-Path $version.FullName "$folder\$Name"
            if (Test-Path -LiteralPath $tool -PathType Leaf) { return $tool }
        }
    }
    throw "$Name not found in $root\<version>\$machine or \x64: the runner has no Windows SDK with it."
}
