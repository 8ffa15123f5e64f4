// The package identity of the running process, as the stand-in application reports it.
#pragma once

#include <windows.h>

#include <string>

// The process's package family name; empty without package identity, with the reason in `error`
// (APPMODEL_ERROR_NO_PACKAGE, 15700, for a process that has none).
std::wstring CurrentPackageFamilyName(LONG* error = nullptr);

// The package's install folder; empty without package identity.
std::wstring CurrentPackagePath();

// Where GetCurrentPackagePath2 says a package with external location has its files, in UTF-8,
// or why it cannot say.
std::string CurrentPackageEffectiveExternalPath();
