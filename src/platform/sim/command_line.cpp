// Command-line splitting as CommandLineToArgvW does it, and the local memory it hands out.
#include "platform/sim/sim_state.h"

#include <cstdlib>
#include <cstring>
#include <set>

namespace sim {
namespace {

std::set<void*> g_localBlocks;

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// The program name ends at the next double quote when it starts with one, else at the first
// blank; backslashes are plain characters in it.
const wchar_t* ReadProgramName(const wchar_t* s, std::wstring& name)
{
    if (*s == L'"') {
        ++s;
        while (*s != L'\0' && *s != L'"') {
            name.push_back(*s++);
        }
        return *s == L'"' ? s + 1 : s;
    }
    while (*s != L'\0' && !IsBlank(*s)) {
        name.push_back(*s++);
    }
    return s;
}

// One argument after the program name. 2n backslashes and a quote give n backslashes and a quote
// that opens or closes quoting; 2n+1 give n backslashes and a literal quote. Consecutive quotes
// count together: each third one is literal, and a count that ends on two leaves quoting.
const wchar_t* ReadArgument(const wchar_t* s, std::wstring& argument)
{
    int quoteCount = 0; // 1 while inside quotes
    while (*s != L'\0' && (quoteCount != 0 || !IsBlank(*s))) {
        if (*s == L'\\') {
            std::size_t backslashes = 0;
            while (*s == L'\\') {
                ++backslashes;
                ++s;
            }
            if (*s != L'"') {
                argument.append(backslashes, L'\\');
                continue;
            }
            argument.append(backslashes / 2, L'\\');
            if (backslashes % 2 != 0) {
                argument.push_back(L'"');
                ++s;
                if (*s != L'"') {
                    continue;
                }
            }
        } else if (*s != L'"') {
            argument.push_back(*s++);
            continue;
        }
        while (*s == L'"') {
            if (++quoteCount == 3) {
                argument.push_back(L'"');
                quoteCount = 0;
            }
            ++s;
        }
        if (quoteCount == 2) {
            quoteCount = 0;
        }
    }
    return s;
}

} // namespace

std::vector<std::wstring> SplitCommandLine(const wchar_t* line)
{
    if (*line == L'\0') {
        return {ProcessExecutablePath()};
    }
    std::vector<std::wstring> arguments(1);
    const wchar_t* s = ReadProgramName(line, arguments.front());
    for (;;) {
        while (IsBlank(*s)) {
            ++s;
        }
        if (*s == L'\0') {
            return arguments;
        }
        arguments.emplace_back();
        s = ReadArgument(s, arguments.back());
    }
}

void ResetLocalMemory()
{
    // Blocks still held by a test are forgotten, not freed: the test may still free them.
    g_localBlocks.clear();
}

std::size_t LiveLocalBlocks()
{
    std::lock_guard lock(StateMutex());
    return g_localBlocks.size();
}

} // namespace sim

// One block, as Windows allocates it: the pointer array, then the strings it points to.
extern "C" LPWSTR* CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs)
{
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("CommandLineToArgvW")) {
        sim::SetFailureLastError(*failure);
        return nullptr;
    }
    if (pNumArgs == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::vector<std::wstring> arguments = sim::SplitCommandLine(lpCmdLine);
    std::size_t characters = 0;
    for (const std::wstring& argument : arguments) {
        characters += argument.size() + 1;
    }
    const std::size_t pointersSize = (arguments.size() + 1) * sizeof(LPWSTR);
    void* block = std::malloc(pointersSize + characters * sizeof(wchar_t));
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* pointers = static_cast<LPWSTR*>(block);
    auto* text = reinterpret_cast<wchar_t*>(static_cast<char*>(block) + pointersSize);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        pointers[i] = text;
        std::memcpy(text, arguments[i].c_str(), (arguments[i].size() + 1) * sizeof(wchar_t));
        text += arguments[i].size() + 1;
    }
    pointers[arguments.size()] = nullptr;
    {
        std::lock_guard lock(sim::StateMutex());
        sim::g_localBlocks.insert(block);
    }
    *pNumArgs = static_cast<int>(arguments.size());
    return pointers;
}

extern "C" HLOCAL LocalFree(HLOCAL hMem)
{
    if (hMem == nullptr) {
        return nullptr;
    }
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("LocalFree")) {
        sim::SetFailureLastError(*failure);
        return hMem;
    }
    std::lock_guard lock(sim::StateMutex());
    if (sim::g_localBlocks.erase(hMem) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    std::free(hMem);
    return nullptr;
}
