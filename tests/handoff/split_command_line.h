// Splits a command line the way the application does, with CommandLineToArgvW.
#pragma once

#include "platform/platform.h"

#include <string>
#include <vector>

inline std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine)
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(commandLine.c_str(), &count);
    if (arguments == nullptr) {
        return {};
    }
    std::vector<std::wstring> result(arguments, arguments + count);
    LocalFree(arguments);
    return result;
}
