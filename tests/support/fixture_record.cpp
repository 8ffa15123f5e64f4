#include "support/fixture_record.h"

#include "support/windows_files.h"

#include <cstring>

// Waits, within a bound, until the fixture's output can be read; the fixture renames it into
// place once it is whole. The new name shows while the rename still holds the file open with
// delete access, and until it lets go an open that does not share deletion gets a sharing
// violation.
bool ReadFixtureRecord(const std::wstring& path, FixtureRecord& record)
{
    std::string bytes;
    for (int attempt = 0; attempt < 3000 && bytes.empty(); ++attempt) {
        if (attempt > 0) {
            Sleep(20);
        }
        bytes = ReadFileBytes(path);
    }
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
