# The upgrade of the package with external location while a process holds the registered DLL
# loaded, as an installer meets it when Explorer holds it: a holder (dll-holder.ps1, standing for
# Explorer) loads the DLL from the install folder that sparse-self-test.ps1 registered; the DLL's
# copy with its file version one higher (in VS_FIXEDFILEINFO) and the package one version higher
# (pack-and-sign.ps1's .upgrade.msix) are installed with packaging/upgrade-sparse.ps1. Passes when
# the upgrade succeeds, the package is at the new version, a process started afterwards loads
# the new DLL (the loaded image's version resource says so), and the holder goes on getting the
# class factory from the old one, which stays set aside until it ends. Where the holder cannot
# load the DLL on this runner (a PowerShell of another architecture), that part is SKIPPED with
# a warning and the holder's report. REPORTDIR receives the holders' reports.
# Usage: upgrade-test.ps1 -Layout FOLDER -Package NEW.msix -ExternalLocation FOLDER -ReportDir FOLDER [-PackageName NAME]
#
# Windows PowerShell 5.1 (shell: powershell), for the Appx cmdlets.
#Requires -PSEdition Desktop
param(
    [Parameter(Mandatory = $true)][string]$Layout,
    [Parameter(Mandatory = $true)][string]$Package,
    [Parameter(Mandatory = $true)][string]$ExternalLocation,
    [Parameter(Mandatory = $true)][string]$ReportDir,
    [string]$PackageName = 'ZanforPdfTools.ShellExtension.Sparse'
)

$ErrorActionPreference = 'Stop'
$root = Join-Path $PSScriptRoot '..\..'
$dllName = 'ZanforPdfTools.ShellExtension.dll'
New-Item -ItemType Directory -Force -Path $ReportDir | Out-Null
$report = (Resolve-Path -LiteralPath $ReportDir).Path
$external = (Resolve-Path -LiteralPath $ExternalLocation).Path
$installed = Join-Path $external $dllName
$before = Get-AppxPackage -Name $PackageName
if (-not $before) { throw "$PackageName is not registered: the step before registers it." }

# The new DLL: the same image with the revision of its fixed file and product versions one higher.
$bytes = [IO.File]::ReadAllBytes((Join-Path (Resolve-Path -LiteralPath $Layout).Path $dllName))
$at = -1
for ($i = 0; $i + 24 -le $bytes.Length; $i += 4) {
    if ([BitConverter]::ToUInt32($bytes, $i) -eq 0xFEEF04BD) { $at = $i; break }
}
if ($at -lt 0) { throw "$dllName has no VS_FIXEDFILEINFO" }
foreach ($offset in 12, 20) {
    $value = [BitConverter]::ToUInt32($bytes, $at + $offset) + 1
    [BitConverter]::GetBytes([uint32]$value).CopyTo($bytes, $at + $offset)
}
$ms = [BitConverter]::ToUInt32($bytes, $at + 8)
$ls = [BitConverter]::ToUInt32($bytes, $at + 12)
$newVersion = '{0}.{1}.{2}.{3}' -f ($ms -shr 16), ($ms -band 0xFFFF), ($ls -shr 16), ($ls -band 0xFFFF)
$newDll = Join-Path $report "new\$dllName"
New-Item -ItemType Directory -Force -Path (Split-Path -Parent $newDll) | Out-Null
[IO.File]::WriteAllBytes($newDll, $bytes)
Write-Output "The new DLL, file version $newVersion: $newDll"

# The holder, standing for Explorer.
$oldReport = Join-Path $report 'holder-old.txt'
$newReport = Join-Path $report 'holder-new.txt'
$stop = Join-Path $report 'holder-stop'
Remove-Item -LiteralPath $oldReport, $newReport, $stop -Force -ErrorAction SilentlyContinue
$holderScript = Join-Path $PSScriptRoot 'dll-holder.ps1'
$holder = Start-Process -FilePath powershell.exe -PassThru -NoNewWindow -ArgumentList @(
    '-NoProfile', '-ExecutionPolicy', 'Bypass', '-File', "`"$holderScript`"",
    '-Dll', "`"$installed`"", '-Report', "`"$oldReport`"", '-StopFile', "`"$stop`"")
$deadline = (Get-Date).AddSeconds(60)
while (-not (Test-Path -LiteralPath $oldReport) -and -not $holder.HasExited -and (Get-Date) -lt $deadline) {
    Start-Sleep -Milliseconds 250
}
$held = (Test-Path -LiteralPath $oldReport) -and ((Get-Content -LiteralPath $oldReport -Raw) -match '^loaded: ')
if ($held) {
    Write-Output "Holder: $((Get-Content -LiteralPath $oldReport -Raw).Trim())"
} else {
    $said = if (Test-Path -LiteralPath $oldReport) { (Get-Content -LiteralPath $oldReport -Raw).Trim() } else { 'nothing within 60 s' }
    if ($said -match '^load failed: 193 ') {
        Write-Output "::warning::SKIPPED: the holder's PowerShell cannot load the DLL on this runner ($said): the upgrade runs with no process holding it."
    } else {
        throw "The holder did not load $installed`: $said"
    }
}

try {
    & (Join-Path $root 'packaging\upgrade-sparse.ps1') -Package $Package -Dll $newDll -ExternalLocation $external -PackageName $PackageName
    $after = Get-AppxPackage -Name $PackageName
    if ([version]$after.Version -le [version]$before.Version) {
        throw "FAIL: $PackageName is at $($after.Version) after the upgrade from $($before.Version)"
    }
    Write-Output "PASS: the package went from $($before.Version) to $($after.Version)"

    & powershell.exe -NoProfile -ExecutionPolicy Bypass -File $holderScript -Dll $installed -Report $newReport -Once
    $fresh = if (Test-Path -LiteralPath $newReport) { (Get-Content -LiteralPath $newReport -Raw).Trim() } else { '' }
    if ($fresh -match '^load failed: 193 ') {
        Write-Output "::warning::SKIPPED: which DLL a new process loads ($fresh)"
    } elseif ($fresh -notmatch "loaded version $([regex]::Escape($newVersion)), class factory 0x00000000") {
        throw "FAIL: a process started after the upgrade did not load the new DLL ($newVersion): $fresh"
    } else {
        Write-Output "PASS: a process started after the upgrade loads the new DLL: $fresh"
    }

    if ($held) {
        $aside = @(Get-ChildItem -LiteralPath $external -Filter "$dllName.*.old" -File)
        if ($aside.Count -ne 1) { throw "FAIL: $($aside.Count) copies set aside in $external, expected the one held" }
        Write-Output "PASS: the held DLL is set aside as $($aside[0].FullName)"
    }
} finally {
    New-Item -ItemType File -Force -Path $stop | Out-Null
    if (-not $holder.WaitForExit(60000)) { $holder | Stop-Process -Force }
}
if ($held) {
    $lines = @(Get-Content -LiteralPath $oldReport)
    $loaded = ($lines[0] -split 'loaded version ')[1] -replace ',.*$', ''
    $last = $lines[-1]
    if ($last -notmatch '^after: ' -or $last -notmatch "loaded version $([regex]::Escape($loaded)), class factory 0x00000000") {
        throw "FAIL: the holder did not go on working with the old DLL ($loaded): $last"
    }
    Write-Output "PASS: the holder went on working with the old DLL: $last"
}
