# SPDX-License-Identifier: MIT
# Says why Explorer may not show the "Zanfor PDF Tools" entry: prints each check with its result,
# one line each (PASS, FAIL, NOTE or SKIP with the reason), and exits with 0 when none failed, 1
# otherwise. It finds by itself which registrations of the class there are for this user (every
# package whose manifest names the class, whatever its name, and the classic registration under
# HKCU), says which one Explorer takes and examines that one: the Windows build, the package's
# status and architecture against the machine's, developer mode where the package needs it, the
# class and the menu extensions, the DLL and the machine type in its PE header, the DLL's version
# against its package's, and whether this session's Explorer started after the registration.
# Then what keeps the entry away on the machine: the classic menu forced back, code-integrity
# events about the DLL (Smart App Control, an application-control policy), Smart App Control's
# state, a policy that refuses packages, and a registration for another account. Last, the
# selections that show no entry by design. The verdicts come from the table in
# diagnose-rules.ps1.
# Usage: powershell -ExecutionPolicy Bypass -File packaging\diagnose.ps1 [-PackageName NAME] [-Layout FOLDER] [-SkipExplorerCheck REASON]
#   -PackageName  the package to examine, in place of the one Explorer takes
#   -Layout       the folder that holds the DLL; by default the package's install folder, or for a
#                 package with external location that location, or the classic registration's
#   -SkipExplorerCheck  for automation that cannot restart Explorer in its session: the
#                 Explorer check is reported as SKIP with this reason instead of judged
#
# Windows PowerShell (powershell.exe), not PowerShell 7: there the Appx cmdlets fail with
# "Operation is not supported on this platform".
#Requires -PSEdition Desktop
param(
    [string]$PackageName = '',
    [string]$Layout = '',
    [string]$SkipExplorerCheck = ''
)

$ErrorActionPreference = 'Stop'
$clsid = '4E6D6149-BAA8-44B2-AE7C-4E5E59569673'
$dllName = 'ZanforPdfTools.ShellExtension.dll'
$script:failures = 0
. (Join-Path $PSScriptRoot 'diagnose-rules.ps1')

function Write-Check([string]$Result, [string]$Check, [string]$Detail) {
    if ($Result -eq 'FAIL') { $script:failures++ }
    Write-Output ('{0,-4}  {1}: {2}' -f $Result, $Check, $Detail)
}

function Write-Verdict([string]$Check, [string]$Observed) {
    $verdict = Get-DiagnoseVerdict $Check (($Observed -replace "`r", '').TrimEnd("`n") + "`n")
    Write-Check $verdict.Result $Check $verdict.Detail
}

# reg.exe's output as it prints it, its error line included: Windows PowerShell turns a native
# program's standard error into errors, which must not stop the diagnosis.
function Invoke-RegQuery([string[]]$Arguments) {
    $ErrorActionPreference = 'Continue'
    (& reg.exe query @Arguments 2>&1 | ForEach-Object { "$_" }) -join "`n"
}

# Every package of this user whose manifest registers the class, whatever the packager named it.
function Get-ClassPackage {
    Get-AppxPackage | Where-Object {
        $_.Name -like 'ZanforPdfTools.*' -or ($_.InstallLocation -and
            (Select-String -LiteralPath (Join-Path $_.InstallLocation 'AppxManifest.xml') -SimpleMatch $clsid -Quiet -ErrorAction SilentlyContinue))
    }
}

function Get-ClassicServer {
    $server = Get-Item -LiteralPath "HKCU:\Software\Classes\CLSID\{$clsid}\InprocServer32" -ErrorAction SilentlyContinue
    if ($server) { return "$($server.GetValue(''))" }
    return ''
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

    # Which registrations of the class there are, and which one Explorer takes.
    $classPackages = @(Get-ClassPackage)
    if ($PackageName) {
        $classPackages = @(@(Get-AppxPackage -Name $PackageName) + @($classPackages | Where-Object { $_.Name -ne $PackageName }))
    }
    $classic = Get-ClassicServer
    $seen = @($classPackages | ForEach-Object { "package $($_.Name) $($_.Version) $($_.Status)" })
    if ($classic) { $seen += "classic $classic" }
    try {
        $me = [Security.Principal.WindowsIdentity]::GetCurrent().User.Value
        $names = @(@($classPackages | ForEach-Object { $_.Name }) + @('ZanforPdfTools.*') | Select-Object -Unique)
        foreach ($name in $names) {
            foreach ($entry in @(Get-AppxPackage -AllUsers -Name $name -ErrorAction Stop)) {
                foreach ($user in @($entry.PackageUserInformation)) {
                    if ($user.UserSecurityId.Sid -ne $me -and "$($user.InstallState)" -eq 'Installed') {
                        $seen += "other $($entry.Name) for $user"
                    }
                }
            }
        }
    } catch {
        Write-Check SKIP 'other accounts' "their registrations are seen only by an administrator ($($_.Exception.Message))"
    }
    if ($seen.Count -eq 0) { $seen = @('none') }
    Write-Verdict 'registrations' ($seen -join "`n")

    if ($PackageName -and -not ($classPackages | Where-Object { $_.Name -eq $PackageName })) {
        Write-Check FAIL 'package' "$PackageName is not registered for ${env:USERNAME}: register it (register-dev.ps1 or register-sparse.ps1)"
    }
    $package = $classPackages | Select-Object -First 1
    $useClassic = (-not $package) -and $classic
    $manifest = $null
    if ($package) {
        $mode = if ($package.IsDevelopmentMode) { 'in developer mode' } else { 'signed' }
        Write-Check NOTE 'examined' "the package $($package.PackageFullName), registered $mode, in $($package.InstallLocation)"
        $manifest = Get-AppxPackageManifest -Package $package.PackageFullName
        $architecture = "$($package.Architecture)".ToLowerInvariant()
        if ($architecture -eq $machine) {
            Write-Check PASS 'architecture' "the package is for $architecture, as this machine and its Explorer"
        } else {
            Write-Check FAIL 'architecture' "the package is for $architecture, but this machine's Explorer runs as $machine and loads only a DLL of its own architecture: register the $machine package"
        }
    } elseif ($useClassic) {
        Write-Check NOTE 'examined' "the classic registration, HKCU\Software\Classes\CLSID\{$clsid}, served by $classic"
        Write-Check SKIP 'architecture' 'the classic registration has none: the DLL is checked below'
    } else {
        Write-Check SKIP 'architecture' "no registration to compare with this machine ($machine)"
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
    if ($useClassic) {
        $where = if ($build -ge 22000) { 'Windows 11: the entry is under "Show more options", the classic menu' } else { 'Windows 10: the entry is in the context menu' }
        Write-Check PASS 'Windows' "$windows; the classic registration needs no package; $where"
    } elseif ($build -ge $minimum) {
        Write-Check PASS 'Windows' "$windows, at least the package's 10.0.$minimum; $shows"
    } else {
        Write-Check FAIL 'Windows' "$windows is older than the package's minimum, 10.0.$minimum, and shows no package's context menu: use the classic registration (register-classic.ps1)"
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
    } elseif ($useClassic) {
        $threading = (Get-ItemProperty -LiteralPath "HKCU:\Software\Classes\CLSID\{$clsid}\InprocServer32" -ErrorAction SilentlyContinue).ThreadingModel
        if ((Split-Path -Leaf $classic) -eq $dllName -and $threading -eq 'Apartment') {
            Write-Check PASS 'class' "{$clsid} is served by $classic, threading model $threading"
        } else {
            Write-Check FAIL 'class' "{$clsid} is served by $classic, threading model '$threading': register it again (register-classic.ps1)"
        }
        $verbs = @{ '.pdf' = 'SystemFileAssociations\.pdf'; 'Directory' = 'Directory' }
        $missing = @($verbs.Keys | Where-Object {
                (Get-ItemProperty -LiteralPath "HKCU:\Software\Classes\$($verbs[$_])\shell\ZanforPdfTools" -ErrorAction SilentlyContinue).ExplorerCommandHandler -ne "{$clsid}"
            })
        if ($missing.Count -eq 0) {
            Write-Check PASS 'extensions' 'a verb for .pdf and one for Directory, both with the class as ExplorerCommandHandler'
        } else {
            Write-Check FAIL 'extensions' "no verb with the class as ExplorerCommandHandler for $($missing -join ' and '): register it again (register-classic.ps1)"
        }
    } else {
        Write-Check SKIP 'class' 'no registration to read'
        Write-Check SKIP 'extensions' 'no registration to read'
    }

    # The DLL where Windows looks for it, and its machine type.
    $winRtPackage = $null
    if ($package) {
        try { $winRtPackage = Get-WinRtPackage $package.PackageFullName } catch { $winRtPackage = $null }
    }
    $folder = $Layout
    if ($folder -eq '' -and $useClassic) { $folder = Split-Path -Parent $classic }
    if ($folder -eq '' -and $package) {
        $external = $manifest.SelectSingleNode("//*[local-name()='AllowExternalContent']")
        if ($external -and $external.InnerText -eq 'true') {
            if ($winRtPackage) { $folder = $winRtPackage.EffectiveExternalPath }
        } else {
            $folder = $package.InstallLocation
        }
    }
    $dll = ''
    if (-not $folder) {
        Write-Check FAIL 'DLL' 'no folder to look in (no package, or its external location unknown): pass -Layout with the folder that holds the DLL'
    } else {
        $dll = Join-Path $folder $dllName
        if (-not (Test-Path -LiteralPath $dll -PathType Leaf)) {
            Write-Check FAIL 'DLL' "$dll is missing: rebuild the layout, or register the folder that holds the DLL"
            $dll = ''
        } else {
            $dllMachine = Get-PeMachine $dll
            if ($dllMachine -eq $machine) {
                Write-Check PASS 'DLL' "$dll is a $dllMachine image"
            } else {
                Write-Check FAIL 'DLL' "$dll is $dllMachine, but this machine's Explorer runs as $machine"
            }
        }
    }

    # The DLL's own version against its package's.
    if (-not $dll) {
        Write-Verdict 'DLL version' 'missing'
    } else {
        $info = [Diagnostics.FileVersionInfo]::GetVersionInfo($dll)
        $dllVersion = '{0}.{1}.{2}.{3}' -f $info.FileMajorPart, $info.FileMinorPart, $info.FileBuildPart, $info.FilePrivatePart
        $against = if ($package) { "package $($package.Version)" } else { 'classic' }
        Write-Verdict 'DLL version' "dll $dllVersion $against"
    }

    # What keeps the entry away on this machine whatever the registration.
    Write-Verdict 'classic menu' (Invoke-RegQuery @('HKCU\Software\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\InprocServer32', '/ve'))
    try {
        $filter = @{ LogName = 'Microsoft-Windows-CodeIntegrity/Operational'; Id = 3033, 3034, 3076, 3077; StartTime = (Get-Date).AddDays(-30) }
        $events = @(Get-WinEvent -FilterHashtable $filter -MaxEvents 500 -ErrorAction Stop |
            ForEach-Object { "$($_.Id): $($_.Message -replace '\s+', ' ')" })
        $observed = if ($events.Count -gt 0) { $events -join "`n" } else { 'none' }
    } catch {
        $observed = if ($_.FullyQualifiedErrorId -like 'NoMatchingEventsFound*') { 'none' } else { "unreadable: $($_.Exception.Message)" }
    }
    Write-Verdict 'code integrity' $observed
    $signature = if ($dll) { "$((Get-AuthenticodeSignature -LiteralPath $dll).Status)" } else { 'unknown' }
    Write-Verdict 'Smart App Control' ((Invoke-RegQuery @('HKLM\SYSTEM\CurrentControlSet\Control\CI\Policy', '/v', 'VerifiedAndReputablePolicyState')) + "`nsignature $signature")
    if ($useClassic) {
        Write-Verdict 'sideloading' 'classic'
    } else {
        Write-Verdict 'sideloading' (Invoke-RegQuery @('HKLM\SOFTWARE\Policies\Microsoft\Windows\Appx'))
    }

    # Explorer reads the package registrations when it starts; the one that shows this user's
    # menus is the one in this session.
    $session = (Get-Process -Id $PID).SessionId
    $explorer = Get-Process -Name explorer -ErrorAction SilentlyContinue |
        Where-Object { $_.SessionId -eq $session } | Sort-Object StartTime | Select-Object -First 1
    if ($SkipExplorerCheck) {
        Write-Check SKIP 'Explorer' $SkipExplorerCheck
    } elseif ($useClassic) {
        Write-Check SKIP 'Explorer' 'the Shell reads the classic registration when it builds a menu; an Explorer that loaded an older DLL keeps it until it restarts'
    } elseif (-not $explorer) {
        Write-Check SKIP 'Explorer' "not running in this session ($session); it reads the registration when it starts"
    } elseif (-not $winRtPackage) {
        Write-Check SKIP 'Explorer' "running since $($explorer.StartTime); the package's date of installation is unknown"
    } elseif ($explorer.StartTime -lt $winRtPackage.InstalledDate.LocalDateTime) {
        Write-Check FAIL 'Explorer' "running since $($explorer.StartTime), before the package was registered ($($winRtPackage.InstalledDate.LocalDateTime)): restart explorer.exe (Task Manager, or sign out and in)"
    } else {
        Write-Check PASS 'Explorer' "started $($explorer.StartTime), after the package was registered"
    }

    # Selections that show no entry by design, whatever the registration.
    foreach ($selection in @(
            'files and folders selected together, or more than one folder',
            'more than 10000 items selected',
            'items that are no files on disk: a library, a file inside an archive (.zip), a phone or a network location without a drive path',
            "the folder's background (right-click beside the items) or the desktop's",
            'files that are not PDF files')) {
        Write-Check NOTE 'by design' "no entry for $selection"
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
