# Dot-sourced by the scripts that register a signed package. The runner images turn developer
# mode on, and users' machines mostly have it off: a signed package must register without it.
#   Invoke-WithoutDeveloperMode { ... }   runs the block with developer mode off, as the Settings
#                                          page turns it off, and restores it afterwards
function Invoke-WithoutDeveloperMode([scriptblock]$Action) {
    $unlock = 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\AppModelUnlock'
    $name = 'AllowDevelopmentWithoutDevLicense'
    $before = (Get-ItemProperty -LiteralPath $unlock -Name $name -ErrorAction SilentlyContinue).$name
    if ($before -eq 1) {
        Set-ItemProperty -LiteralPath $unlock -Name $name -Value 0 -Type DWord
        Write-Host "Developer mode turned off for the registration ($name 1 -> 0)"
    } else {
        Write-Host "Developer mode is off already ($name = '$before')"
    }
    try {
        & $Action
    } finally {
        if ($before -eq 1) {
            Set-ItemProperty -LiteralPath $unlock -Name $name -Value 1 -Type DWord
            Write-Host "Developer mode restored ($name 0 -> 1)"
        }
    }
}
