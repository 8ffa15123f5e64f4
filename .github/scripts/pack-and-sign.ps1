# Packs the development package that a Windows build laid out (build/<preset>/package/) into
# OUTDIR\<identity name>.msix with makeappx, and signs it with signtool. Where the commit has
# packaging/AppxManifest.sparse.xml, the package with external location is packed and signed
# beside it (OUTDIR\<its identity name>.msix).
#
# The certificate is made here and thrown away with the runner: self-signed, with the manifest's
# Publisher as subject, exported to a .pfx in the runner's temporary folder for as long as this
# script signs, and trusted in the machine's TrustedPeople and Root stores of this runner only
# (OUTDIR\signing-certificate.cer is its public part; unregister-package.ps1 removes it again).
# Package deployment looks for the trust in the local machine's stores, not the user's.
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

    # Packs FOLDER into PACKAGE, signs it and verifies the signature against the trusted root.
    function Publish-Package([string]$Folder, [string]$Package, [string[]]$PackOptions) {
        Invoke-Tool $makeappx (@('pack', '/o', '/d', $Folder, '/p', $Package) + $PackOptions) `
            "makeappx pack /o /d $Folder /p $Package $($PackOptions -join ' ')"
        Invoke-Tool $signtool @('sign', '/fd', 'SHA256', '/f', $pfx, '/p', $password, $Package) `
            "signtool sign /fd SHA256 /f $pfx /p *** $Package"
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
} finally {
    Remove-Item -LiteralPath $pfx -Force -ErrorAction SilentlyContinue
    Remove-Item -LiteralPath "Cert:\CurrentUser\My\$($certificate.Thumbprint)" -DeleteKey -ErrorAction SilentlyContinue
}
