// The application's command line: quoting of one argument, and the two argument forms. Pure
// text composition; may throw std::bad_alloc, which the interface methods catch.
#pragma once

#include <string>

inline constexpr wchar_t kToolOption[] = L"--tool ";
inline constexpr wchar_t kFileOption[] = L" --file ";
inline constexpr wchar_t kShellRequestOption[] = L"--shell-request ";

// Encloses the argument in double quotes so that the Windows command-line split gives it back
// unchanged, as one argument.
std::wstring QuoteCommandLineArgument(const std::wstring& arg);
// "--tool <key> --file <quoted path>"; the key is one of the catalogue's and goes in verbatim.
std::wstring BuildFileArguments(const std::wstring& toolKey, const std::wstring& path);
// "--shell-request <quoted path>".
std::wstring BuildShellRequestArguments(const std::wstring& requestPath);
