// The argument quoting against the Windows command-line split (the simulation's
// CommandLineToArgvW, which the tests hold to the real one): every argument, whatever it holds,
// must come back unchanged and as one argument, behind a quoted program path.
#include "fuzz/fuzz_input.h"
#include "handoff/launch_arguments.h"
#include "platform/platform.h"

#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "oracle disagrees: %s\n", what);
    std::abort();
}

std::vector<std::wstring> Split(const std::wstring& commandLine)
{
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &count);
    if (argv == nullptr) {
        Fail("the split failed");
    }
    std::vector<std::wstring> arguments(argv, argv + count);
    LocalFree(argv);
    return arguments;
}

constexpr wchar_t kProgram[] = L"C:\\Program Files\\Zanfor\\Zanfor PDF Tools.exe";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::wstring> arguments = fuzz::SplitTexts(data, size);
    for (std::wstring& argument : arguments) {
        std::erase(argument, L'\0'); // a command line is a C string
    }

    std::wstring commandLine = QuoteCommandLineArgument(kProgram);
    for (const std::wstring& argument : arguments) {
        commandLine += L' ';
        commandLine += QuoteCommandLineArgument(argument);
    }
    std::vector<std::wstring> expected{kProgram};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    if (Split(commandLine) != expected) {
        Fail("quoted arguments do not split back into themselves");
    }

    // Both argument forms, with the first text as the path.
    const std::wstring& path = arguments.front();
    const std::wstring fileForm =
        QuoteCommandLineArgument(kProgram) + L' ' + BuildFileArguments(L"compress", path);
    if (Split(fileForm) !=
        std::vector<std::wstring>{kProgram, L"--tool", L"compress", L"--file", path}) {
        Fail("the file form does not split into its four arguments");
    }
    const std::wstring requestForm =
        QuoteCommandLineArgument(kProgram) + L' ' + BuildShellRequestArguments(path);
    if (Split(requestForm) != std::vector<std::wstring>{kProgram, L"--shell-request", path}) {
        Fail("the request form does not split into its two arguments");
    }
    return 0;
}
