// The stand-in application's file writes: its launch report and the self-test's files.
#pragma once

#include "platform/platform.h"
#include "platform/unique_handle.h"

#include <string>

// Writes all of `bytes` to the file at `path`, opened with `access`, `share` and `creation`.
inline bool WriteToFile(const std::wstring& path, const std::string& bytes, DWORD access,
                        DWORD share, DWORD creation)
{
    const HANDLE opened =
        CreateFileW(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    const UniqueHandle file(opened);
    DWORD written = 0;
    return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}
