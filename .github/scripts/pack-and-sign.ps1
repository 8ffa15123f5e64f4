# Packs the development package that a Windows build laid out (build/<preset>/package/) into
# OUTDIR\<identity name>.msix with makeappx, and signs it with signtool. Where the commit has
# packaging/AppxManifest.sparse.xml, the package with external location is packed and signed
# beside it (OUTDIR\<its identity name>.msix), and again one version higher
# (OUTDIR\<its identity name>.upgrade.msix) for the upgrade test.
#
# The certificate is made here and thrown away with the runner: self-signed, with the manifest's
# Publisher as subject, exported to a .pfx in the runner's temporary folder for as long as this
# script signs, and trusted in the machine's TrustedPeople and Root stores of this runner only
# (OUTDIR\signing-certificate.cer is its public part; unregister-package.ps1 removes it again).
# Package deployment looks for the trust in the local machine's stores, not the user's.
#
# Each signature is timestamped (RFC 3161, /tr and /td SHA256) by the first of the servers below
# that answers signtool within $timestampSeconds, tried on a copy of the package so that a timed
# out attempt leaves nothing half signed. Where the runner reaches none, the package is signed
# without a timestamp and a warning says so: the network's failure never fails the job.
# Usage: pack-and-sign.ps1 -Layout FOLDER -OutDir FOLDER
#
# Windows PowerShell 5.1 (shell: powershell), for the PKI cmdlets.
param(
    [Parameter(Mandatory = $true)][string]$Layout,
    [Parameter(Mandatory = $true)][string]$OutDir
)

$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'windows-sdk.ps1')

# Runs a tool and fails with `Shown` (not the arguments, which may hold the password) when it fails.
function Invoke-Tool([string]$Tool, [string[]]$Arguments, [string]$Shown) {
    Write-Output "> $Shown"
    & $Tool @Arguments
    if ($LASTEXITCODE -ne 0) { throw "$Shown failed with exit code $LASTEXITCODE" }
}

# Runs a tool for at most $Seconds and returns its exit code, or $null when it was stopped for
# taking longer. The arguments are not shown: they may hold the password.
function Invoke-ToolWithin([string]$Tool, [string[]]$Arguments, [int]$Seconds) {
    $start = New-Object Diagnostics.ProcessStartInfo $Tool
    $start.Arguments = ($Arguments | ForEach-Object { '"' + $_ + '"' }) -join ' '
    $start.UseShellExecute = $false
    $process = [Diagnostics.Process]::Start($start)
    if (-not $process.WaitForExit($Seconds * 1000)) {
        # Kill fails only when the tool has ended meanwhile: then there is nothing to stop.
        try { $process.Kill() } catch { Write-Host "$Tool ended before it could be stopped" }
        $process.WaitForExit()
        return $null
    }
    return $process.ExitCode
}

function Read-Identity([string]$Manifest) {
    ([xml](Get-Content -LiteralPath $Manifest -Raw -Encoding UTF8)).Package.Identity
}

$layoutPath = (Resolve-Path -LiteralPath $Layout).Path
$manifest = Join-Path $layoutPath 'AppxManifest.xml'
if (-not (Test-Path -LiteralPath $manifest -PathType Leaf)) {
    throw "$layoutPath holds no AppxManifest.xml: the build laid out no package there."
}
$identity = Read-Identity $manifest
New-Item -ItemType Directory -Force -Path $OutDir | Out-Null
$out = (Resolve-Path -LiteralPath $OutDir).Path
$temp = if ($env:RUNNER_TEMP) { $env:RUNNER_TEMP } else { $env:TEMP }
$timestampServers = New-Object Collections.Generic.List[string]
$timestampServers.AddRange([string[]]@('http://timestamp.digicert.com', 'http://timestamp.acs.microsoft.com'))
$timestampSeconds = 20
$trial = Join-Path $temp 'zpt-timestamp-trial'
$makeappx = Find-SdkTool 'makeappx.exe'
$signtool = Find-SdkTool 'signtool.exe'
Write-Output "makeappx: $makeappx"
Write-Output "signtool: $signtool"
Write-Output "Package $($identity.Name) $($identity.Version) for $($identity.ProcessorArchitecture), publisher '$($identity.Publisher)'"

$certificate = New-SelfSignedCertificate -Type Custom -Subject $identity.Publisher `
    -KeyUsage DigitalSignature -FriendlyName 'Zanfor PDF Tools CI, thrown away with the runner' `
    -CertStoreLocation 'Cert:\CurrentUser\My' -NotAfter (Get-Date).AddDays(2) `
    -TextExtension @('2.5.29.37={text}1.3.6.1.5.5.7.3.3', '2.5.29.19={text}')
$pfx = Join-Path $temp 'zpt-ci-signing.pfx'
$password = [guid]::NewGuid().ToString('N')
try {
    Export-PfxCertificate -Cert $certificate -FilePath $pfx `
        -Password (ConvertTo-SecureString -String $password -Force -AsPlainText) | Out-Null
    $cer = Join-Path $out 'signing-certificate.cer'
    Export-Certificate -Cert $certificate -FilePath $cer | Out-Null
    foreach ($store in 'Cert:\LocalMachine\TrustedPeople', 'Cert:\LocalMachine\Root') {
        Import-Certificate -FilePath $cer -CertStoreLocation $store | Out-Null
    }
    Write-Output "Certificate $($certificate.Thumbprint), trusted in LocalMachine\TrustedPeople and LocalMachine\Root of this runner"

    New-Item -ItemType Directory -Force -Path $trial | Out-Null

    # Signs PACKAGE, timestamped by the first server that answers; a server that does not is
    # not tried again for the next package. Without any, signs it untimestamped and warns.
    function Set-PackageSignature([string]$Package) {
        $sign = @('sign', '/fd', 'SHA256', '/f', $pfx, '/p', $password)
        $shown = "signtool sign /fd SHA256 /f $pfx /p ***"
        $copy = Join-Path $trial (Split-Path -Leaf $Package)
        while ($timestampServers.Count -gt 0) {
            $server = $timestampServers[0]
            Copy-Item -LiteralPath $Package -Destination $copy -Force
            Write-Output "> $shown /tr $server /td SHA256 $Package (on a copy, for at most $timestampSeconds s)"
            $status = Invoke-ToolWithin $signtool ($sign + @('/tr', $server, '/td', 'SHA256', $copy)) $timestampSeconds
            if ($status -eq 0) {
                Copy-Item -LiteralPath $copy -Destination $Package -Force
                Remove-Item -LiteralPath $copy -Force
                Write-Output "Signed and timestamped by $server"
                return
            }
            Remove-Item -LiteralPath $copy -Force -ErrorAction SilentlyContinue
            $reason = if ($null -eq $status) { "no answer within $timestampSeconds s" } else { "signtool exit code $status" }
            Write-Output "The timestamp server $server could not timestamp: $reason"
            $timestampServers.RemoveAt(0)
        }
        Write-Output "::warning::No RFC 3161 timestamp server timestamped for this runner ($timestampSeconds s each): $Package is signed without a timestamp, so its signature holds only while the throw-away certificate is valid."
        Invoke-Tool $signtool ($sign + @($Package)) "$shown $Package"
    }

    # Packs FOLDER into PACKAGE, signs it and verifies the signature against the trusted root.
    function Publish-Package([string]$Folder, [string]$Package, [string[]]$PackOptions) {
        Invoke-Tool $makeappx (@('pack', '/o', '/d', $Folder, '/p', $Package) + $PackOptions) `
            "makeappx pack /o /d $Folder /p $Package $($PackOptions -join ' ')"
        Set-PackageSignature $Package
        Invoke-Tool $signtool @('verify', '/pa', $Package) "signtool verify /pa $Package"
    }

    Publish-Package $layoutPath (Join-Path $out "$($identity.Name).msix") @()

    $template = Join-Path $PSScriptRoot '..\..\packaging\AppxManifest.sparse.xml'
    if (-not (Test-Path -LiteralPath $template -PathType Leaf)) {
        Write-Output 'SKIPPED: the package with external location: packaging/AppxManifest.sparse.xml does not exist in this commit.'
        return
    }
    # The build lays out what makeappx packs, the manifest alone, in sparse-package\msix beside
    # the full package; the mingw-w64 job has only the full package from the Linux job, so there
    # the template is filled in from the full package's identity.
    $sparse = Join-Path (Split-Path -Parent $layoutPath) 'sparse-package\msix'
    if (-not (Test-Path -LiteralPath (Join-Path $sparse 'AppxManifest.xml') -PathType Leaf)) {
        $sparse = Join-Path $temp 'zpt-sparse-package'
        Remove-Item -LiteralPath $sparse -Recurse -Force -ErrorAction SilentlyContinue
        New-Item -ItemType Directory -Path $sparse | Out-Null
        $text = [IO.File]::ReadAllText((Resolve-Path -LiteralPath $template).Path)
        $text = $text.Replace('@ZPT_PACKAGE_ARCHITECTURE@', $identity.ProcessorArchitecture)
        $text = [regex]::Replace($text, '@[A-Z_]*VERSION[A-Z_]*@', $identity.Version)
        $left = [regex]::Matches($text, '@[A-Za-z_]+@') | ForEach-Object { $_.Value } | Select-Object -Unique
        if ($left) { throw "packaging/AppxManifest.sparse.xml has placeholders this script cannot fill in: $($left -join ', ')" }
        [IO.File]::WriteAllText((Join-Path $sparse 'AppxManifest.xml'), $text, (New-Object Text.UTF8Encoding $false))
        Write-Output "The package with external location laid out from the template in $sparse"
    }
    $sparseIdentity = Read-Identity (Join-Path $sparse 'AppxManifest.xml')
    if ($sparseIdentity.Publisher -ne $identity.Publisher) {
        throw "The package with external location has the publisher '$($sparseIdentity.Publisher)', the certificate '$($identity.Publisher)'."
    }
    # Its manifest names files that lie in the external location, not in the package: /nv.
    Publish-Package $sparse (Join-Path $out "$($sparseIdentity.Name).msix") @('/nv')

    # The same package one version higher, for the upgrade over it (upgrade-test.ps1).
    $next = Join-Path $temp 'zpt-sparse-package-upgrade'
    Remove-Item -LiteralPath $next -Recurse -Force -ErrorAction SilentlyContinue
    New-Item -ItemType Directory -Path $next | Out-Null
    $nextManifest = [xml](Get-Content -LiteralPath (Join-Path $sparse 'AppxManifest.xml') -Raw -Encoding UTF8)
    $version = [version]$nextManifest.Package.Identity.Version
    $nextVersion = New-Object Version $version.Major, $version.Minor, $version.Build, ($version.Revision + 1)
    $nextManifest.Package.Identity.Version = "$nextVersion"
    $nextManifest.Save((Join-Path $next 'AppxManifest.xml'))
    Write-Output "The package with external location at $nextVersion, for the upgrade from $version"
    Publish-Package $next (Join-Path $out "$($sparseIdentity.Name).upgrade.msix") @('/nv')
} finally {
    Remove-Item -LiteralPath $pfx -Force -ErrorAction SilentlyContinue
    Remove-Item -LiteralPath $trial -Recurse -Force -ErrorAction SilentlyContinue
    Remove-Item -LiteralPath "Cert:\CurrentUser\My\$($certificate.Thumbprint)" -DeleteKey -ErrorAction SilentlyContinue
}
