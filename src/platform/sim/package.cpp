// The module paths and the package identity that the loader and the package services report.
#include "platform/sim/sim_state.h"

#include <algorithm>
#include <map>

namespace sim {
namespace {

const wchar_t kExplorerPath[] = L"C:\\Windows\\explorer.exe";

// As after Reset, also for tests that never reset the simulation.
std::map<HMODULE, std::wstring> g_modulePaths{{nullptr, kExplorerPath}};
// Gains the nSize of each GetModuleFileNameW call that no simulated failure stopped, so a test can
// follow how a caller grows its buffer.
std::vector<DWORD> g_moduleBufferLengths;
// Empty means that the process runs without a package, which both package queries answer with
// APPMODEL_ERROR_NO_PACKAGE.
std::optional<PackageIdentity> g_package;

// The two package queries answer alike: the text with its NUL, or the length it needs.
LONG CopyPackageText(const std::wstring& text, UINT32* length, PWSTR buffer)
{
    // A null buffer is accepted only together with a length of 0; that pair is the way to ask for
    // the size.
    if (length == nullptr || (buffer == nullptr && *length != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    // The NUL counts: the text "abc" needs 4, so a length of 3 copies nothing, sets the length to
    // 4 and returns ERROR_INSUFFICIENT_BUFFER.
    const auto needed = static_cast<UINT32>(text.size() + 1);
    if (buffer == nullptr || *length < needed) {
        *length = needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = L'\0';
    *length = needed;
    return ERROR_SUCCESS;
}

} // namespace

void ResetModulesAndPackage()
{
    g_modulePaths.clear();
    // The null key stands for the process's own executable. Clearing the map removed it too, and
    // without it a GetModuleFileNameW call for the null module would fail with
    // ERROR_MOD_NOT_FOUND.
    g_modulePaths[nullptr] = kExplorerPath;
    g_moduleBufferLengths.clear();
    g_package.reset();
}

void SetModulePath(HMODULE module, std::wstring path)
{
    std::lock_guard lock(StateMutex());
    g_modulePaths[module] = std::move(path);
}

std::vector<DWORD> ModuleFileNameBufferLengths()
{
    std::lock_guard lock(StateMutex());
    return g_moduleBufferLengths;
}

std::wstring ProcessExecutablePath()
{
    std::lock_guard lock(StateMutex());
    const auto it = g_modulePaths.find(nullptr);
    return it == g_modulePaths.end() ? std::wstring() : it->second;
}

void SetPackageIdentity(std::optional<PackageIdentity> identity)
{
    std::lock_guard lock(StateMutex());
    g_package = std::move(identity);
}

} // namespace sim

// As since Windows Vista: a path cut short is still terminated, and the answer is then nSize.
extern "C" DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("GetModuleFileNameW")) {
        sim::SetFailureLastError(*failure);
        return 0;
    }
    std::lock_guard lock(sim::StateMutex());
    // Recorded before the module and buffer checks, so calls that fail there are listed as well.
    sim::g_moduleBufferLengths.push_back(nSize);
    const auto it = sim::g_modulePaths.find(hModule);
    if (it == sim::g_modulePaths.end()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (nSize == 0 || lpFilename == nullptr) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::wstring& path = it->second;
    // Strictly less, to leave room for the NUL. The default path has 23 characters: an nSize of 24
    // takes it whole and returns 23, while an nSize of 23 takes 22 characters and the NUL and also
    // returns 23. A caller must therefore compare the result with nSize to notice the cut.
    if (path.size() < nSize) {
        std::copy(path.begin(), path.end(), lpFilename);
        lpFilename[path.size()] = L'\0';
        return static_cast<DWORD>(path.size());
    }
    std::copy_n(path.begin(), nSize - 1, lpFilename);
    lpFilename[nSize - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}

extern "C" LONG GetCurrentPackageFamilyName(UINT32* packageFamilyNameLength,
                                            PWSTR packageFamilyName)
{
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("GetCurrentPackageFamilyName")) {
        // The package queries hand their error back as the result and leave the last error alone.
        return static_cast<LONG>(failure->lastError);
    }
    std::lock_guard lock(sim::StateMutex());
    // Comes before the argument checks in CopyPackageText, so without a package even a null length
    // gets this answer.
    if (!sim::g_package) {
        return APPMODEL_ERROR_NO_PACKAGE;
    }
    return sim::CopyPackageText(sim::g_package->familyName, packageFamilyNameLength,
                                packageFamilyName);
}

extern "C" LONG GetCurrentPackagePath(UINT32* pathLength, PWSTR path)
{
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("GetCurrentPackagePath")) {
        return static_cast<LONG>(failure->lastError);
    }
    std::lock_guard lock(sim::StateMutex());
    if (!sim::g_package) {
        return APPMODEL_ERROR_NO_PACKAGE;
    }
    return sim::CopyPackageText(sim::g_package->installPath, pathLength, path);
}
