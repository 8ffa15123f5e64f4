# The uninstall of the package with external location as the application's uninstaller runs it:
# packaging/unregister-sparse.ps1 with the package's name and the install folder, without
# -RestartExplorer, then the installer's removal of the install folder. Passes when no
# registration of the package is left (unregister-package.ps1 checks this user's and, as an
# administrator, every user's, and distrusts the certificate when given), no copy of the DLL set
# aside by an upgrade is left, no classic registration of the class exists, and the folder can
# be removed with nothing of ours held in it. A copy that Explorer itself still holds is SKIPPED
# with a warning naming the process: only a restart of Explorer lets go of it, as the guide says.
# Usage: uninstall-check.ps1 -PackageName NAME -ExternalLocation FOLDER [-Certificate PATH.cer]
#
# Windows PowerShell 5.1 (shell: powershell), for the Appx cmdlets.
#Requires -PSEdition Desktop
param(
    [Parameter(Mandatory = $true)][string]$PackageName,
    [Parameter(Mandatory = $true)][string]$ExternalLocation,
    [string]$Certificate = ''
)

$ErrorActionPreference = 'Stop'
$root = Join-Path $PSScriptRoot '..\..'
# A folder that the earlier steps never made holds nothing of ours: the checks still run.
New-Item -ItemType Directory -Force -Path $ExternalLocation | Out-Null
$external = (Resolve-Path -LiteralPath $ExternalLocation).Path
& (Join-Path $root 'packaging\unregister-sparse.ps1') -PackageName $PackageName -ExternalLocation $external
& (Join-Path $PSScriptRoot 'unregister-package.ps1') -PackageName $PackageName -Certificate $Certificate

$clsid = '{4E6D6149-BAA8-44B2-AE7C-4E5E59569673}'
foreach ($hive in 'HKCU', 'HKLM') {
    if (Test-Path -LiteralPath "${hive}:\Software\Classes\CLSID\$clsid") {
        throw "FAIL: ${hive}:\Software\Classes\CLSID\$clsid exists: a classic registration is left"
    }
}
Write-Output 'PASS: no classic registration of the class'

function Get-Holder([string]$Path) {
    @(Get-Process | Where-Object {
            try { $_.Modules | Where-Object { $_.FileName -ieq $Path } } catch { $null }
        } | ForEach-Object { "$($_.ProcessName) ($($_.Id))" })
}
# Explorer's hold is the user's to end (a restart); any other is a fault of the uninstall.
function Assert-HeldByExplorerOnly([string]$Path) {
    $holders = Get-Holder $Path
    if ($holders.Count -gt 0 -and @($holders | Where-Object { $_ -notlike 'explorer *' }).Count -eq 0) {
        Write-Output "::warning::SKIPPED: $Path is held by $($holders -join ', '), which lets go of it only when it restarts"
    } else {
        throw "FAIL: $Path is left after the uninstall (held by: $($holders -join ', '))"
    }
}

$aside = @(Get-ChildItem -LiteralPath $external -Filter 'ZanforPdfTools.ShellExtension.dll.*.old' -File)
foreach ($file in $aside) { Assert-HeldByExplorerOnly $file.FullName }
if ($aside.Count -eq 0) { Write-Output 'PASS: no copy of the DLL set aside is left' }

# The installer's part: the install folder goes, which fails while a file of it is held.
if ($aside.Count -eq 0) {
    try {
        Remove-Item -LiteralPath $external -Recurse -Force
    } catch {
        Assert-HeldByExplorerOnly (Join-Path $external 'ZanforPdfTools.ShellExtension.dll')
    }
    if (-not (Test-Path -LiteralPath $external)) {
        Write-Output "PASS: the install folder $external is removed, nothing of ours held in it"
    }
}
