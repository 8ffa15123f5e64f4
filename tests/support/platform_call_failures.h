// How each platform call that the extension makes reports a failure, for the sweeps that fail
// those calls one at a time: over the simulated platform on the host, and over the built DLL's
// imports on Windows.
#pragma once

#include "platform/platform.h"

#include <set>
#include <string>

// Calls whose failure is an HRESULT, passed on unchanged.
inline const std::set<std::string> kHResultCalls{
    "IShellItemArray::GetCount",
    "IShellItemArray::GetItemAt",
    "IShellItem::GetAttributes",
    "IShellItem::GetDisplayName",
    "CoCreateGuid",
    "CoCreateInstance",
    "SHStrDupW",
    "IApplicationActivationManager::ActivateApplication",
};

// Calls that return their error code rather than setting the thread's last error, or that
// signal failure by a value alone.
inline const std::set<std::string> kNoLastErrorCalls{
    "SHCreateDirectoryExW", "GetCurrentPackagePath", "GetCurrentPackageFamilyName",
    "StringFromGUID2"};

inline bool UsesLastError(const std::string& call)
{
    return kHResultCalls.count(call) == 0 && kNoLastErrorCalls.count(call) == 0;
}

// What an operation that passes the failure on must return, for a call that failed with
// `lastError` or `result`.
inline HRESULT ExpectedFailure(const std::string& call, DWORD lastError, HRESULT result)
{
    if (kHResultCalls.count(call) != 0) {
        return result;
    }
    if (call == "StringFromGUID2") {
        return E_FAIL;
    }
    return HRESULT_FROM_WIN32(lastError);
}

// The calls of package activation, any failure of which leads to the direct start.
inline bool IsActivationCall(const std::string& call)
{
    return call == "GetCurrentPackageFamilyName" || call == "CoCreateInstance" ||
           call == "IApplicationActivationManager::ActivateApplication";
}
