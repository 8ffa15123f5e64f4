// Real files, folders and Shell items for the tests that run on Windows (or Wine).
#pragma once

#include "platform/com_ptr.h"

#include <string>
#include <vector>

// A fresh folder under the temporary directory, removed with everything in it at the end.
class TemporaryFolder
{
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    const std::wstring& Path() const { return m_path; }
    // The full path of `name` inside the folder.
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

    std::wstring AddFile(const std::wstring& name, const std::string& bytes = "%PDF-1.7\n");
    std::wstring AddFolder(const std::wstring& name);

private:
    std::wstring m_path;
};

// The folder of the running test executable, where the build puts the DLL and its fixtures.
std::wstring ExecutableFolder();

// Removes a file or a folder tree; true when nothing remains.
bool RemoveTree(const std::wstring& path);

std::string ReadFileBytes(const std::wstring& path);

// Shell items made the way Explorer makes them, from parsing names.
ComPtr<IShellItemArray> MakeShellItemArray(const std::vector<std::wstring>& parsingNames);
