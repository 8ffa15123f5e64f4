# Dot-sourced by the scripts that start the registered package's application as Windows starts
# it from Start or from the DLL: through the activation manager (IApplicationActivationManager).
#   Start-PackagedApplication -AppUserModelId 'FAMILY!App' -Arguments TEXT   returns the process id
# and throws a COMException with the activation's HRESULT when Windows refuses.
Add-Type -TypeDefinition @'
using System;
using System.Runtime.InteropServices;

public static class ZptActivationManager
{
    [ComImport, Guid("2e941141-7f97-4756-ba1d-9decde894a3d"),
     InterfaceType(ComInterfaceType.InterfaceIsIUnknown)]
    interface IApplicationActivationManager
    {
        [PreserveSig]
        int ActivateApplication([MarshalAs(UnmanagedType.LPWStr)] string appUserModelId,
                                [MarshalAs(UnmanagedType.LPWStr)] string arguments, int options,
                                out uint processId);
    }

    [ComImport, Guid("45BA127D-10A8-46EA-8AB7-56EA9078943C")]
    class ApplicationActivationManager
    {
    }

    public static uint Activate(string appUserModelId, string arguments)
    {
        var manager = (IApplicationActivationManager)new ApplicationActivationManager();
        uint processId;
        int hr = manager.ActivateApplication(appUserModelId, arguments, 0, out processId);
        Marshal.ReleaseComObject(manager);
        if (hr < 0)
        {
            throw new COMException("ActivateApplication(" + appUserModelId + ") failed", hr);
        }
        return processId;
    }
}
'@

function Start-PackagedApplication([string]$AppUserModelId, [string]$Arguments) {
    try {
        [ZptActivationManager]::Activate($AppUserModelId, $Arguments)
    } catch {
        # The method call's wrapper hides the COMException and its HRESULT.
        $reason = $_.Exception
        if ($reason.InnerException) { $reason = $reason.InnerException }
        throw $reason
    }
}

# What decides whether Windows activates a packaged application for this process.
function Get-ActivationSession {
    $policies = 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System'
    $system = Get-ItemProperty -LiteralPath $policies -ErrorAction SilentlyContinue
    $session = (Get-Process -Id $PID).SessionId
    $explorer = @(Get-Process -Name explorer -ErrorAction SilentlyContinue |
        Where-Object { $_.SessionId -eq $session })
    $user = [Security.Principal.WindowsIdentity]::GetCurrent()
    $elevated = (New-Object Security.Principal.WindowsPrincipal $user).IsInRole(
        [Security.Principal.WindowsBuiltInRole]::Administrator)
    [pscustomobject]@{
        SessionId = $session
        ExplorerInSession = $explorer.Count -gt 0
        Elevated = $elevated
        User = $user.Name
        EnableLUA = $system.EnableLUA
    }
}

function Write-ActivationContext {
    $s = Get-ActivationSession
    Write-Output ("Session $($s.SessionId), Explorer running in it: $($s.ExplorerInSession), " +
        "user: $($s.User), elevated: $($s.Elevated), EnableLUA: $($s.EnableLUA)")
}

# The activation manager's refusals of an elevated caller: elevated activation not supported,
# UAC disabled, the full (built-in) administrator not supported.
$script:ElevationRefusals = @('0x80270251', '0x80270252', '0x80270253')

# Why this session cannot activate a packaged application, with the evidence; $null when the
# refusal (HRESULT) is not explained by the session, which is then a failure of the package.
# The self-test decides the same way (ActivationUnavailable, tools/standin_app/self_test_checks.h).
function Get-ActivationUnavailable([int]$HResult, $Session) {
    $code = '0x{0:X8}' -f $HResult
    $yes = @{ $true = 'yes'; $false = 'no' }
    $evidence = "session $($Session.SessionId), Explorer in it: $($yes[[bool]$Session.ExplorerInSession]), " +
        "elevated: $($yes[[bool]$Session.Elevated]), activation: $code"
    if ($HResult -ge 0) { return $null }
    if ($script:ElevationRefusals -contains $code) {
        $reason = 'the activation manager refuses an elevated caller'
    } elseif (-not $Session.ExplorerInSession) {
        $reason = 'no Explorer runs in the session'
    } elseif ($Session.Elevated) {
        $reason = 'the activation manager refuses the elevated caller'
    } else {
        return $null
    }
    "this session cannot activate a packaged application: $reason ($evidence)"
}

# The files the packaged stand-in application appends its reports to when nothing names one
# (tools/standin_app/main.cpp): standin-app.log in the user's temporary folder, or where
# the package's view of AppData put it.
function Get-ReceiverLogs($Package) {
    $private = Join-Path $env:LOCALAPPDATA "Packages\$($Package.PackageFamilyName)"
    @(Join-Path ([IO.Path]::GetTempPath()) 'standin-app.log') +
        @(Get-ChildItem -LiteralPath $private -Recurse -Filter 'standin-app.log' -ErrorAction SilentlyContinue |
            ForEach-Object { $_.FullName }) |
        Where-Object { Test-Path -LiteralPath $_ -PathType Leaf }
}
