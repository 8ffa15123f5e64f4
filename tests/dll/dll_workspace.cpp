#include "dll/dll_workspace.h"

#include "dll/injected_faults.h"

const wchar_t kFamilyName[] = L"ZanforPdfTools.Test_0123456789abc";

namespace {

std::wstring CurrentDirectory()
{
    wchar_t path[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, path);
    return path;
}

} // namespace

DllWorkspace::DllWorkspace()
{
    documents.AddFile(L"a.pdf");
    documents.AddFile(L"b.pdf");
    documents.AddFile(L"c.pdf");
    documents.AddFolder(L"Scans");
    documents.AddFile(L"Scans\\page 1.pdf");
    m_savedDirectory = CurrentDirectory();
    tempOverride.emplace(temp.Path());
    SetCurrentDirectoryW(emptyFolder.Path().c_str());
    shellLaunchFolder = temp / L"ZanforPdfTools\\shell-launch";
    injected::State& state = injected::Current();
    state.failure = {};
    state.behaviour = {};
    dll = std::make_unique<LoadedDll>();
}

DllWorkspace::~DllWorkspace()
{
    injected::State& state = injected::Current();
    state.failure = {};
    state.behaviour = {};
    state.packageFamilyName.clear();
    state.packagePath.clear();
    dll.reset();
    WaitForStartedProcesses();
    SetCurrentDirectoryW(m_savedDirectory.c_str());
    tempOverride.reset();
}

void DllWorkspace::SetPackaged(bool packaged)
{
    injected::State& state = injected::Current();
    state.packageFamilyName = packaged ? std::wstring(kFamilyName) : std::wstring();
    state.packagePath = packaged && dll ? dll->install.Path() : std::wstring();
}

std::vector<std::wstring> DllWorkspace::ShellLaunchFiles() const
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileW((shellLaunchFolder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.push_back(data.cFileName);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

void DllWorkspace::KeepStartedProcesses()
{
    const std::vector<DWORD>& ids = injected::Current().startedProcessIds;
    m_startedProcesses.insert(m_startedProcesses.end(), ids.begin(), ids.end());
}

void DllWorkspace::WaitForStartedProcesses()
{
    for (const DWORD id : m_startedProcesses) {
        const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
        if (process != nullptr) {
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
    }
    m_startedProcesses.clear();
}
