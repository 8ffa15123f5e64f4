# SPDX-License-Identifier: MIT
# Dot-sourced by register-classic.ps1 and unregister-classic.ps1: the keys of the classic
# registration below HKCU, and the notice that makes Explorer read them again.
#
# Windows PowerShell 5.1.

$classicClsid = '{4E6D6149-BAA8-44B2-AE7C-4E5E59569673}'
$classicVerbKeys = @(
    'Software\Classes\SystemFileAssociations\.pdf\shell\ZanforPdfTools',
    'Software\Classes\Directory\shell\ZanforPdfTools'
)

function Send-AssociationChanged {
    Add-Type -Namespace ZanforPdfTools -Name Shell -MemberDefinition @'
[DllImport("shell32.dll")]
public static extern void SHChangeNotify(int eventId, uint flags, System.IntPtr item1, System.IntPtr item2);
'@
    # SHCNE_ASSOCCHANGED, SHCNF_IDLIST
    [ZanforPdfTools.Shell]::SHChangeNotify(0x08000000, 0, [IntPtr]::Zero, [IntPtr]::Zero)
}
