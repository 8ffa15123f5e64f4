#include "support/fixture_record.h"

#include "support/windows_files.h"

#include <cstring>

// Waits, within a bound, for the fixture's output to appear; the fixture renames it into place
// once it is whole.
bool ReadFixtureRecord(const std::wstring& path, FixtureRecord& record)
{
    for (int attempt = 0; attempt < 3000; ++attempt) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            break;
        }
        Sleep(20);
    }
    const std::string bytes = ReadFileBytes(path);
    if (bytes.empty() || bytes.size() % sizeof(wchar_t) != 0) {
        return false;
    }
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), bytes.size());
    std::vector<std::wstring> fields;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find(L'\0', begin)) != std::wstring::npos; begin = end + 1) {
        fields.push_back(text.substr(begin, end - begin));
    }
    if (fields.size() < 4) {
        return false;
    }
    record.processId = static_cast<DWORD>(std::stoul(fields[0]));
    record.threadId = static_cast<DWORD>(std::stoul(fields[1]));
    record.currentDirectory = fields[2];
    record.commandLine = fields[3];
    record.arguments.assign(fields.begin() + 4, fields.end());
    return true;
}
