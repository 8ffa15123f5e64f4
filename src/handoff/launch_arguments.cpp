#include "handoff/launch_arguments.h"

std::wstring QuoteCommandLineArgument(const std::wstring& arg)
{
    std::wstring quoted;
    quoted.reserve(arg.size() + 4);
    quoted.push_back(L'"');
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Every pending backslash doubled, and one more that escapes the quote.
            quoted.append(2 * backslashes + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        quoted.push_back(c);
        backslashes = 0;
    }
    // Doubled, so that the closing quote stays a closing quote.
    quoted.append(2 * backslashes, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring BuildFileArguments(const std::wstring& toolKey, const std::wstring& path)
{
    const std::wstring quotedPath = QuoteCommandLineArgument(path);
    std::wstring arguments;
    arguments.reserve(std::size(kToolOption) + toolKey.size() + std::size(kFileOption) +
                      quotedPath.size());
    arguments += kToolOption;
    arguments += toolKey;
    arguments += kFileOption;
    arguments += quotedPath;
    return arguments;
}

std::wstring BuildShellRequestArguments(const std::wstring& requestPath)
{
    const std::wstring quotedPath = QuoteCommandLineArgument(requestPath);
    std::wstring arguments;
    arguments.reserve(std::size(kShellRequestOption) + quotedPath.size());
    arguments += kShellRequestOption;
    arguments += quotedPath;
    return arguments;
}
