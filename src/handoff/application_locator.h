// Finds the desktop application, its package and the menu icon. Every operation asks the
// platform afresh and never fails: the empty string stands for no answer. They may throw
// std::bad_alloc; the interface methods that call them catch it.
#pragma once

#include <string>

inline constexpr wchar_t kApplicationExecutableName[] = L"Zanfor PDF Tools.exe";
inline constexpr wchar_t kContextMenuIconRelativePath[] = L"Assets\\ContextMenuIcon.ico";
inline constexpr wchar_t kIconIndexSuffix[] = L",0";

// Everything before the last backslash or forward slash; empty when there is none.
std::wstring GetParentDirectory(const std::wstring& path);
// The full path of this module file, of any length.
std::wstring GetModuleFilePath();
std::wstring GetCurrentPackageFamilyNameString();
// The package's install folder.
std::wstring GetCurrentPackagePathString();
// The executable in the package folder, else beside this module, else its bare name; never
// empty.
std::wstring GetApplicationExecutablePath();
// The package's menu icon, else the executable's first icon, as "path,0"; never empty.
std::wstring GetContextMenuIconLocation();
