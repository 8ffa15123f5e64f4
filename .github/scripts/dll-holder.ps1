# Stands for Explorer in the upgrade test: loads the DLL from PATH as Explorer loads it, asks it
# for its class factory (DllGetClassObject), and reports the file the module was loaded from and
# the file version in the version resource of the loaded image itself, not of the file now at
# that path. Without -Once it then holds the DLL until STOPFILE exists, asks for the class
# factory again and reports once more, so that the report says whether the old DLL went on
# working after the upgrade. One line each, to REPORT.
# Usage: dll-holder.ps1 -Dll PATH -Report FILE [-StopFile FILE] [-Once]
#
# Windows PowerShell 5.1.
param(
    [Parameter(Mandatory = $true)][string]$Dll,
    [Parameter(Mandatory = $true)][string]$Report,
    [string]$StopFile = '',
    [switch]$Once
)

$ErrorActionPreference = 'Stop'
Add-Type -TypeDefinition @'
using System;
using System.ComponentModel;
using System.Runtime.InteropServices;
using System.Text;

public static class ZptDllHolder
{
    [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
    static extern IntPtr LoadLibraryW(string path);
    [DllImport("kernel32.dll", CharSet = CharSet.Unicode)]
    static extern uint GetModuleFileNameW(IntPtr module, StringBuilder buffer, uint size);
    [DllImport("kernel32.dll", CharSet = CharSet.Ansi)]
    static extern IntPtr GetProcAddress(IntPtr module, string name);
    [DllImport("kernel32.dll")]
    static extern IntPtr FindResourceW(IntPtr module, IntPtr name, IntPtr type);
    [DllImport("kernel32.dll")]
    static extern IntPtr LoadResource(IntPtr module, IntPtr resource);
    [DllImport("kernel32.dll")]
    static extern IntPtr LockResource(IntPtr data);
    [DllImport("kernel32.dll")]
    static extern uint SizeofResource(IntPtr module, IntPtr resource);

    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    delegate int GetClassObject(ref Guid clsid, ref Guid iid, out IntPtr factory);

    public static IntPtr Load(string path)
    {
        IntPtr module = LoadLibraryW(path);
        if (module == IntPtr.Zero) throw new Win32Exception(Marshal.GetLastWin32Error());
        return module;
    }

    public static string FileName(IntPtr module)
    {
        var buffer = new StringBuilder(32768);
        GetModuleFileNameW(module, buffer, (uint)buffer.Capacity);
        return buffer.ToString();
    }

    // VS_FIXEDFILEINFO's file version, from resource 1 of type RT_VERSION in the mapped image.
    public static string LoadedVersion(IntPtr module)
    {
        IntPtr resource = FindResourceW(module, new IntPtr(1), new IntPtr(16));
        if (resource == IntPtr.Zero) return "none";
        int size = (int)SizeofResource(module, resource);
        var bytes = new byte[size];
        Marshal.Copy(LockResource(LoadResource(module, resource)), bytes, 0, size);
        for (int i = 0; i + 16 <= size; i += 4) {
            if (BitConverter.ToUInt32(bytes, i) != 0xFEEF04BD) continue;
            uint ms = BitConverter.ToUInt32(bytes, i + 8), ls = BitConverter.ToUInt32(bytes, i + 12);
            return string.Format("{0}.{1}.{2}.{3}", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
        }
        return "none";
    }

    public static int ClassFactory(IntPtr module, Guid clsid)
    {
        var entry = (GetClassObject)Marshal.GetDelegateForFunctionPointer(
            GetProcAddress(module, "DllGetClassObject"), typeof(GetClassObject));
        Guid classFactory = new Guid("00000001-0000-0000-C000-000000000046");
        IntPtr factory;
        int hr = entry(ref clsid, ref classFactory, out factory);
        if (factory != IntPtr.Zero) Marshal.Release(factory);
        return hr;
    }
}
'@

$clsid = [Guid]'4E6D6149-BAA8-44B2-AE7C-4E5E59569673'
function Write-Report([string]$Line) {
    Add-Content -LiteralPath $Report -Value $Line -Encoding UTF8
}
function Write-State([string]$When, [IntPtr]$Module) {
    $hr = [ZptDllHolder]::ClassFactory($Module, $clsid)
    Write-Report ("{0}: process {1}, module {2}, loaded version {3}, class factory 0x{4:X8}" -f $When, $PID,
        [ZptDllHolder]::FileName($Module), [ZptDllHolder]::LoadedVersion($Module), $hr)
}

try {
    $module = [ZptDllHolder]::Load((Resolve-Path -LiteralPath $Dll).Path)
} catch {
    Write-Report "load failed: $($_.Exception.InnerException.NativeErrorCode) $($_.Exception.Message)"
    exit 1
}
Write-State 'loaded' $module
if ($Once) { exit 0 }
while (-not (Test-Path -LiteralPath $StopFile)) { Start-Sleep -Milliseconds 250 }
Write-State 'after' $module
