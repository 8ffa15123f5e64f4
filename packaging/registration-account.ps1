# SPDX-License-Identifier: MIT
# Dot-sourced by the register and unregister scripts beside it. Add-AppxPackage and
# Remove-AppxPackage act for the account that runs them, and so do the per-user registry keys of
# the classic registration: run as SYSTEM or a service account, or elevated as another
# administrator than the one signed in, they register for an account whose Explorer never shows
# the menu. Assert-RegistrationAccount refuses the service accounts, refuses an elevated run
# whose account is not the one that owns this session's Explorer, and says for whom it acts.
#
# Windows PowerShell 5.1.

# Local System, Local Service, Network Service: accounts without a desktop of their own.
$serviceAccountSids = @('S-1-5-18', 'S-1-5-19', 'S-1-5-20')

function Get-SessionExplorerOwnerSid {
    $session = (Get-Process -Id $PID).SessionId
    $explorer = Get-CimInstance -ClassName Win32_Process -Filter "Name = 'explorer.exe'" -ErrorAction SilentlyContinue |
        Where-Object { $_.SessionId -eq $session } | Select-Object -First 1
    if (-not $explorer) { return '' }
    $owner = Invoke-CimMethod -InputObject $explorer -MethodName GetOwnerSid -ErrorAction SilentlyContinue
    if ($owner -and $owner.ReturnValue -eq 0) { return $owner.Sid }
    return ''
}

function Assert-RegistrationAccount([string]$Action) {
    $identity = [Security.Principal.WindowsIdentity]::GetCurrent()
    $sid = $identity.User.Value
    if ($serviceAccountSids -contains $sid) {
        throw "Refusing to $Action as $($identity.Name) ($sid): it would be done for that account, whose Explorer shows no menu. Run this script as the user who uses the application (an installer: in a per-user install, in a custom action that runs as that user, or from the application's first run)."
    }
    $elevated = (New-Object Security.Principal.WindowsPrincipal $identity).IsInRole(
        [Security.Principal.WindowsBuiltInRole]::Administrator)
    $owner = Get-SessionExplorerOwnerSid
    if ($elevated -and $owner -and $owner -ne $sid) {
        throw "Refusing to $Action as $($identity.Name) ($sid): this session's Explorer runs as $owner, for whom it would not be done. Run this script without elevation, as that user."
    }
    Write-Output "About to $Action for $($identity.Name) ($sid) only: each user who wants the menu needs it done in their own account."
}

# Stops this user's Explorer in this session alone, never another user's, and starts it again
# when Windows does not.
function Restart-UserExplorer {
    $session = (Get-Process -Id $PID).SessionId
    $sid = [Security.Principal.WindowsIdentity]::GetCurrent().User.Value
    $mine = @(Get-CimInstance -ClassName Win32_Process -Filter "Name = 'explorer.exe'" -ErrorAction SilentlyContinue |
        Where-Object { $_.SessionId -eq $session } |
        Where-Object { (Invoke-CimMethod -InputObject $_ -MethodName GetOwnerSid).Sid -eq $sid })
    foreach ($process in $mine) {
        Write-Output "Restarting Explorer (process $($process.ProcessId)) of $sid in session $session"
        Stop-Process -Id $process.ProcessId -Force -ErrorAction SilentlyContinue
    }
    Start-Sleep -Seconds 3
    $running = Get-Process -Name explorer -ErrorAction SilentlyContinue | Where-Object { $_.SessionId -eq $session }
    if ($mine.Count -gt 0 -and -not $running) { Start-Process explorer.exe }
}

function Write-RestartAdvice {
    Write-Output 'Explorer keeps the DLL it has loaded, and reads registrations when it starts: sign out and in, or restart explorer.exe in Task Manager (or run this script with -RestartExplorer).'
}
