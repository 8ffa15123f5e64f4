# Makes the release archive of a Visual Studio build with cpack (the DLL with its PDB; the zip
# written by cmake/write-release-zip.cmake) into the build's release\ folder, and checks it with
# tests/release/check_archive.cmake, as scripts/release.sh does for the mingw-w64 build. Run from
# the top of the tree.
param(
    [Parameter(Mandatory = $true)][string]$Build,
    [Parameter(Mandatory = $true)][ValidateSet('x64', 'arm64')][string]$Arch
)
$ErrorActionPreference = 'Stop'
# CMake's own cpack, beside cmake: Chocolatey puts a program of the same name on the PATH.
$cmake = (Get-Command cmake).Source
$cpack = Join-Path (Split-Path $cmake) 'cpack.exe'
if (-not (Test-Path $cpack)) { throw "no cpack.exe beside $cmake" }
$out = Join-Path $Build 'release'
if (Test-Path $out) { Remove-Item -Recurse -Force $out }
& $cpack --config (Join-Path $Build 'CPackConfig.cmake') -B $out
if ($LASTEXITCODE -ne 0) { throw "cpack failed (exit $LASTEXITCODE)" }
$archives = @(Get-ChildItem -Path $out -Filter '*.zip')
if ($archives.Count -ne 1) { throw "expected one archive in $out, found $($archives.Count)" }
$archive = $archives[0].FullName
& $cmake -D "ARCHIVE=$archive" -D "ARCH=$Arch" -D TOOLCHAIN=msvc -D "WORK_DIR=$out/extracted" `
    -P tests/release/check_archive.cmake
if ($LASTEXITCODE -ne 0) { throw "the archive check failed (exit $LASTEXITCODE)" }
Write-Output "$archive $((Get-FileHash -Algorithm SHA256 $archive).Hash.ToLower())"
