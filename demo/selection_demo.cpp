// Shows, for a few sample selections of real files, how the extension classifies them and which
// tools it would offer. Runs on Windows and under Wine.
#include "commands/tool_catalogue.h"
#include "platform/com_ptr.h"
#include "selection/selection_classifier.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The folder of the sample files. CreateSampleTree sets it, and Sample builds every path from it,
// so the tree has to be created first.
std::wstring g_root;

std::wstring Sample(const std::wstring& name)
{
    return g_root + L"\\" + name;
}

void CreateSampleTree()
{
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW ends its path with a backslash, so the folder name follows directly.
    g_root = std::wstring(temp) + L"ZanforPdfTools-demo";
    // The results are not looked at: on a second run the folders already exist, the calls fail and
    // the old folders serve again.
    CreateDirectoryW(g_root.c_str(), nullptr);
    CreateDirectoryW(Sample(L"Scans").c_str(), nullptr);
    // All three files get the same nine bytes, a PDF header, so notes.txt differs from the others
    // only in its name. CREATE_ALWAYS empties a file left from an earlier run.
    for (const wchar_t* name : {L"Annual Report 2026.pdf", L"r\u00E9sum\u00E9.pdf", L"notes.txt"}) {
        HANDLE file = CreateFileW(Sample(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, "%PDF-1.7\n", 9, &written, nullptr);
            CloseHandle(file);
        }
    }
}

ComPtr<IShellItemArray> MakeSelection(const std::vector<std::wstring>& paths)
{
    std::vector<PIDLIST_ABSOLUTE> idLists;
    for (const std::wstring& path : paths) {
        PIDLIST_ABSOLUTE idList = nullptr;
        // A path that the shell cannot parse, such as that of a file that was not created, is left
        // out, so the array can hold fewer items than `paths`.
        if (SUCCEEDED(SHParseDisplayName(path.c_str(), nullptr, &idList, 0, nullptr))) {
            idLists.push_back(idList);
        }
    }
    ComPtr<IShellItemArray> array;
    SHCreateShellItemArrayFromIDLists(static_cast<UINT>(idLists.size()),
                                      const_cast<PCIDLIST_ABSOLUTE_ARRAY>(idLists.data()),
                                      array.Put());
    // The ID lists belong to the caller of SHParseDisplayName and are freed only after the call
    // that reads them.
    for (PIDLIST_ABSOLUTE idList : idLists) {
        CoTaskMemFree(idList);
    }
    return array;
}

// The console's code page is not UTF-8 under every host; the bytes are.
std::string Utf8(const std::wstring& text)
{
    // The first call only measures. Empty text or a failure gives 0 or less, which becomes an
    // empty string. With no flags set, an unpaired surrogate is replaced instead of making the
    // call fail.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

const char* KindName(SelectionKind kind)
{
    switch (kind) {
    case SelectionKind::SingleFile:
        return "one PDF file";
    case SelectionKind::MultipleFiles:
        return "several PDF files";
    case SelectionKind::Folder:
        return "one folder";
    default:
        return "not classified";
    }
}

// Takes names relative to the sample folder. The list printed is the one passed in, so a name that
// MakeSelection left out still appears. The item array is released on return, which for every call
// in main comes before CoUninitialize.
void Show(const char* title, const std::vector<std::wstring>& names)
{
    std::vector<std::wstring> paths;
    for (const std::wstring& name : names) {
        paths.push_back(Sample(name));
    }
    const ComPtr<IShellItemArray> items = MakeSelection(paths);
    ShellSelection selection;
    const HRESULT hr = ClassifySelection(items.Get(), &selection);
    std::printf("%s\n", title);
    for (const std::wstring& name : names) {
        std::printf("    %s\n", Utf8(name).c_str());
    }
    if (FAILED(hr)) {
        std::printf("  -> refused (0x%08lX): the menu entry is hidden\n\n",
                    static_cast<unsigned long>(hr));
        return;
    }
    std::string offered;
    for (const ToolDescriptor& tool : kTools) {
        // Each tool is asked about the kind alone, so two selections of the same kind are offered
        // the same tools.
        if (ToolAppliesTo(tool, selection.kind)) {
            offered += (offered.empty() ? "" : ", ") + Utf8(tool.title);
        }
    }
    std::printf("  -> %s; tools offered: %s\n\n", KindName(selection.kind), offered.c_str());
}

} // namespace

int main()
{
    // The shell functions need COM on this thread. If it cannot be set up, the program ends before
    // it creates any file.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return 1;
    }
    CreateSampleTree();
    std::printf("Sample files in %s\n\n", Utf8(g_root).c_str());
    Show("One PDF file:", {L"Annual Report 2026.pdf"});
    Show("Several PDF files:", {L"Annual Report 2026.pdf", L"r\u00E9sum\u00E9.pdf"});
    Show("One folder:", {L"Scans"});
    Show("A PDF file and a folder:", {L"Annual Report 2026.pdf", L"Scans"});
    Show("A text file:", {L"notes.txt"});
    CoUninitialize();
    return 0;
}
