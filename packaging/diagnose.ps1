# SPDX-License-Identifier: MIT
# Says why Explorer may not show the "Zanfor PDF Tools" entry: prints each check with its result,
# one line each (PASS, FAIL or SKIP with the reason), and exits with 0 when none failed, 1
# otherwise. Checks the Windows build, the package's registration and its architecture against
# the machine's, developer mode where the package needs it, the class and the menu extensions in
# the registered manifest, the DLL and the machine type in its PE header, other packages of the
# extension that register the same class, and whether this session's Explorer started after the
# registration.
# Usage: powershell -ExecutionPolicy Bypass -File packaging\diagnose.ps1 [-PackageName NAME] [-Layout FOLDER] [-SkipExplorerCheck REASON]
#   -PackageName  the package to look at; by default the development package (register-dev.ps1),
#                 ZanforPdfTools.ShellExtension.Sparse for the one register-sparse.ps1 registers
#   -Layout       the folder that holds the DLL; by default the package's install folder, or for a
#                 package with external location that location
#   -SkipExplorerCheck  for automation that cannot restart Explorer in its session: the
#                 Explorer check is reported as SKIP with this reason instead of judged
#
# Windows PowerShell (powershell.exe), not PowerShell 7: there the Appx cmdlets fail with
# "Operation is not supported on this platform".
#Requires -PSEdition Desktop
param(
    [string]$PackageName = 'ZanforPdfTools.ShellExtension.Development',
    [string]$Layout = '',
    [string]$SkipExplorerCheck = ''
)

$ErrorActionPreference = 'Stop'
$clsid = '4E6D6149-BAA8-44B2-AE7C-4E5E59569673'
$dllName = 'ZanforPdfTools.ShellExtension.dll'
$script:failures = 0

function Write-Check([string]$Result, [string]$Check, [string]$Detail) {
    if ($Result -eq 'FAIL') { $script:failures++ }
    Write-Output ('{0,-4}  {1}: {2}' -f $Result, $Check, $Detail)
}

function Get-MachineArchitecture {
    # The processor's own architecture, also from a PowerShell that runs emulated on ARM64; the
    # process's where the processor cannot be asked.
    $processor = Get-CimInstance -ClassName Win32_Processor -ErrorAction SilentlyContinue | Select-Object -First 1
    if (-not $processor) {
        if ($env:PROCESSOR_ARCHITECTURE -eq 'ARM64') { return 'arm64' } else { return 'x64' }
    }
    switch ($processor.Architecture) {
        9 { 'x64' }
        12 { 'arm64' }
        0 { 'x86' }
        5 { 'arm' }
        default { "unknown ($_)" }
    }
}

function Get-PeMachine([string]$Path) {
    # The machine field of the PE file header, two bytes after the "PE\0\0" signature that the
    # DOS header's e_lfanew (at 0x3C) points to.
    $bytes = [IO.File]::ReadAllBytes($Path)
    if ($bytes.Length -lt 64 -or $bytes[0] -ne 0x4D -or $bytes[1] -ne 0x5A) { return 'not a PE file' }
    $header = [BitConverter]::ToInt32($bytes, 0x3C)
    if ($header -lt 0 -or $header + 6 -gt $bytes.Length -or
        [Text.Encoding]::ASCII.GetString($bytes, $header, 4) -ne "PE`0`0") { return 'not a PE file' }
    switch ([BitConverter]::ToUInt16($bytes, $header + 4)) {
        0x8664 { 'x64' }
        0xAA64 { 'arm64' }
        0x014C { 'x86' }
        default { 'machine 0x{0:X4}' -f $_ }
    }
}

function Get-WinRtPackage([string]$FullName) {
    # The package as the deployment API sees it, for what Get-AppxPackage does not show: the
    # external location and the date of installation.
    $type = [Type]::GetType('Windows.Management.Deployment.PackageManager, Windows.Management.Deployment, ContentType=WindowsRuntime', $true)
    [Activator]::CreateInstance($type).FindPackageForUser('', $FullName)
}

try {
    $machine = Get-MachineArchitecture

    # The package and its registered manifest.
    $packages = @(Get-AppxPackage -Name $PackageName)
    $package = $packages | Select-Object -First 1
    $manifest = $null
    if (-not $package) {
        Write-Check FAIL 'package' "$PackageName is not registered for ${env:USERNAME}: register it (register-dev.ps1 or register-sparse.ps1)"
    } elseif ($package.Status -ne 'Ok') {
        Write-Check FAIL 'package' "$($package.PackageFullName) is registered, but its status is $($package.Status): remove it and register it again"
    } else {
        $mode = if ($package.IsDevelopmentMode) { 'in developer mode' } else { 'signed' }
        Write-Check PASS 'package' "$($package.PackageFullName), registered $mode, in $($package.InstallLocation)"
    }
    if ($package) {
        $manifest = Get-AppxPackageManifest -Package $package.PackageFullName
        $architecture = "$($package.Architecture)".ToLowerInvariant()
        if ($architecture -eq $machine) {
            Write-Check PASS 'architecture' "the package is for $architecture, as this machine and its Explorer"
        } else {
            Write-Check FAIL 'architecture' "the package is for $architecture, but this machine's Explorer runs as $machine and loads only a DLL of its own architecture: register the $machine package"
        }
    } else {
        Write-Check SKIP 'architecture' "no package to compare with this machine ($machine)"
    }

    # Windows and what it shows.
    $version = Get-ItemProperty -LiteralPath 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion'
    $build = [int]$version.CurrentBuildNumber
    $minimum = 19041
    if ($manifest) {
        $family = $manifest.SelectSingleNode("//*[local-name()='TargetDeviceFamily' and @Name='Windows.Desktop']")
        if ($family) { $minimum = ([version]$family.MinVersion).Build }
    }
    $shows = if ($build -ge 22000) {
        'Windows 11: the entry belongs on the first-level menu'
    } else {
        'Windows 10: the entry is in the classic context menu, the only one there is'
    }
    $release = if ($version.DisplayVersion) { $version.DisplayVersion } else { $version.ReleaseId }
    $windows = "10.0.$build.$($version.UBR) ($release)"
    if ($build -ge $minimum) {
        Write-Check PASS 'Windows' "$windows, at least the package's 10.0.$minimum; $shows"
    } else {
        Write-Check FAIL 'Windows' "$windows is older than the package's minimum, 10.0.$minimum"
    }

    # Developer mode: an unsigned development package needs it, a signed one does not.
    $unlock = Get-ItemProperty -LiteralPath 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\AppModelUnlock' -ErrorAction SilentlyContinue
    $developerMode = $unlock -and $unlock.AllowDevelopmentWithoutDevLicense -eq 1
    $needed = if ($package) { $package.IsDevelopmentMode } else { $PackageName -like '*.Development' }
    $state = if ($developerMode) { 'on' } else { 'off' }
    if ($developerMode -or -not $needed) {
        Write-Check PASS 'developer mode' "$state (AllowDevelopmentWithoutDevLicense); needed: $needed"
    } else {
        Write-Check FAIL 'developer mode' "off, but a development package is registered only in developer mode: Settings, For developers, Developer Mode"
    }

    # The class and the menu entries that the registered manifest gives Explorer.
    if ($manifest) {
        $namespaces = New-Object Xml.XmlNamespaceManager $manifest.NameTable
        $namespaces.AddNamespace('com', 'http://schemas.microsoft.com/appx/manifest/com/windows10')
        $namespaces.AddNamespace('desktop4', 'http://schemas.microsoft.com/appx/manifest/desktop/windows10/4')
        $namespaces.AddNamespace('desktop5', 'http://schemas.microsoft.com/appx/manifest/desktop/windows10/5')
        $class = $manifest.SelectSingleNode("//com:ComServer/com:SurrogateServer/com:Class[@Id='$clsid']", $namespaces)
        if ($class -and $class.Path -eq $dllName) {
            Write-Check PASS 'class' "{$clsid} is served by $($class.Path), threading model $($class.ThreadingModel)"
        } elseif ($class) {
            Write-Check FAIL 'class' "{$clsid} names $($class.Path), not $dllName"
        } else {
            Write-Check FAIL 'class' "the registered manifest has no COM class {$clsid}: the DLL serves no other"
        }
        $menus = "//desktop4:Extension[@Category='windows.fileExplorerContextMenus']/desktop4:FileExplorerContextMenus"
        $missing = @('.pdf', 'Directory' | Where-Object {
                -not $manifest.SelectSingleNode("$menus/desktop5:ItemType[@Type='$_']/desktop5:Verb[@Clsid='$clsid']", $namespaces)
            })
        if ($missing.Count -eq 0) {
            Write-Check PASS 'extensions' 'a verb for .pdf and one for Directory, both naming the class'
        } else {
            Write-Check FAIL 'extensions' "no verb naming the class for $($missing -join ' and ')"
        }
    } else {
        Write-Check SKIP 'class' 'no registered manifest to read'
        Write-Check SKIP 'extensions' 'no registered manifest to read'
    }

    # The DLL where Windows looks for it, and its machine type.
    $winRtPackage = $null
    if ($package) {
        try { $winRtPackage = Get-WinRtPackage $package.PackageFullName } catch { $winRtPackage = $null }
    }
    $folder = $Layout
    if ($folder -eq '' -and $package) {
        $external = $manifest.SelectSingleNode("//*[local-name()='AllowExternalContent']")
        if ($external -and $external.InnerText -eq 'true') {
            if ($winRtPackage) { $folder = $winRtPackage.EffectiveExternalPath }
        } else {
            $folder = $package.InstallLocation
        }
    }
    if (-not $folder) {
        Write-Check FAIL 'DLL' 'no folder to look in (no package, or its external location unknown): pass -Layout with the folder that holds the DLL'
    } else {
        $dll = Join-Path $folder $dllName
        if (-not (Test-Path -LiteralPath $dll -PathType Leaf)) {
            Write-Check FAIL 'DLL' "$dll is missing: rebuild the layout, or register the folder that holds the DLL"
        } else {
            $dllMachine = Get-PeMachine $dll
            if ($dllMachine -eq $machine) {
                Write-Check PASS 'DLL' "$dll is a $dllMachine image"
            } else {
                Write-Check FAIL 'DLL' "$dll is $dllMachine, but this machine's Explorer runs as $machine"
            }
        }
    }

    # Another package of the extension that registers the class too.
    $others = @(Get-AppxPackage -Name 'ZanforPdfTools.*' | Where-Object { $_.Name -ne $PackageName })
    if ($others.Count -eq 0) {
        Write-Check PASS 'other registrations' 'no other package of the extension is registered'
    } else {
        Write-Check FAIL 'other registrations' "$(($others | ForEach-Object { $_.PackageFullName }) -join ', ') also registered: two packages for one class, remove one (unregister-dev.ps1 or unregister-sparse.ps1)"
    }

    # Explorer reads the package registrations when it starts; the one that shows this user's
    # menus is the one in this session.
    $session = (Get-Process -Id $PID).SessionId
    $explorer = Get-Process -Name explorer -ErrorAction SilentlyContinue |
        Where-Object { $_.SessionId -eq $session } | Sort-Object StartTime | Select-Object -First 1
    if ($SkipExplorerCheck) {
        Write-Check SKIP 'Explorer' $SkipExplorerCheck
    } elseif (-not $explorer) {
        Write-Check SKIP 'Explorer' "not running in this session ($session); it reads the registration when it starts"
    } elseif (-not $winRtPackage) {
        Write-Check SKIP 'Explorer' "running since $($explorer.StartTime); the package's date of installation is unknown"
    } elseif ($explorer.StartTime -lt $winRtPackage.InstalledDate.LocalDateTime) {
        Write-Check FAIL 'Explorer' "running since $($explorer.StartTime), before the package was registered ($($winRtPackage.InstalledDate.LocalDateTime)): restart explorer.exe (Task Manager, or sign out and in)"
    } else {
        Write-Check PASS 'Explorer' "started $($explorer.StartTime), after the package was registered"
    }
} catch {
    Write-Check FAIL 'diagnosis' "stopped: $($_.Exception.Message)"
}

if ($script:failures -eq 0) {
    Write-Output 'No check failed.'
    exit 0
}
Write-Output "$script:failures check(s) failed."
exit 1
