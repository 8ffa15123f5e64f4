// The PDB beside the shipped DLL, read as WinDbg and Visual Studio read it: through dbghelp,
// which on Windows is the system's own and under Wine is Wine's. It must be the DLL's own PDB,
// name each function that Explorer's calls pass through by its own name at every address inside
// it, not by the nearest public symbol, and give that address's source line.
#include "support/windows_files.h"

#include <windows.h>

#include <dbghelp.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const wchar_t kDllName[] = L"ZanforPdfTools.ShellExtension.dll";
const wchar_t kPdbName[] = L"ZanforPdfTools.ShellExtension.pdb";
// SymTagFunction of the DIA SDK's cvconst.h, which the platform headers of mingw-w64 lack: a
// function with a body, where a public symbol is SymTagPublicSymbol (10).
constexpr ULONG kSymTagFunction = 5;

bool EndsWith(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// A symbol as dbghelp returns it, with room for a long C++ name.
struct SymbolBuffer
{
    SymbolBuffer()
    {
        info.SizeOfStruct = sizeof(SYMBOL_INFOW);
        info.MaxNameLen = kMaxName;
    }
    static constexpr ULONG kMaxName = 1024;
    SYMBOL_INFOW info{};
    wchar_t room[kMaxName]{};
};

struct Function
{
    std::wstring name;
    DWORD64 address = 0;
    ULONG size = 0;
};

// A dbghelp session over this process with the DLL loaded from this folder as an image, not
// run. The folder is its only symbol path, so no symbol server is asked, whatever
// _NT_SYMBOL_PATH says, and an unmatched PDB is not loaded.
class DllSymbols
{
public:
    DllSymbols()
    {
        SymSetOptions(SYMOPT_UNDNAME | SYMOPT_LOAD_LINES | SYMOPT_EXACT_SYMBOLS |
                      SYMOPT_FAIL_CRITICAL_ERRORS);
        const std::wstring folder = ExecutableFolder();
        if (!SymInitializeW(m_process, folder.c_str(), FALSE)) {
            return;
        }
        m_initialized = true;
        const std::wstring dll = folder + L"\\" + kDllName;
        m_base = SymLoadModuleExW(m_process, nullptr, dll.c_str(), nullptr, 0, 0, nullptr, 0);
    }
    DllSymbols(const DllSymbols&) = delete;
    DllSymbols& operator=(const DllSymbols&) = delete;
    ~DllSymbols()
    {
        if (m_initialized) {
            SymCleanup(m_process);
        }
    }

    DWORD64 Base() const { return m_base; }

    bool ModuleInfo(IMAGEHLP_MODULEW64* info) const
    {
        info->SizeOfStruct = sizeof(*info);
        return SymGetModuleInfoW64(m_process, m_base, info) != FALSE;
    }

    // The function whose name ends in `name`; a public symbol of that name does not count.
    bool FindFunction(const std::wstring& name, Function* found) const
    {
        struct Search
        {
            const std::wstring* name;
            Function* found;
            bool matched;
        } search{&name, found, false};
        const std::wstring mask = L"*" + name;
        const auto visit = [](PSYMBOL_INFOW symbol, ULONG, PVOID context) -> BOOL {
            auto* state = static_cast<Search*>(context);
            std::wstring symbol_name(symbol->Name, symbol->NameLen);
            if (symbol->Tag != kSymTagFunction || !EndsWith(symbol_name, *state->name)) {
                return TRUE;
            }
            *state->found = Function{std::move(symbol_name), symbol->Address, symbol->Size};
            state->matched = true;
            return FALSE;
        };
        SymEnumSymbolsW(m_process, m_base, mask.c_str(), visit, &search);
        return search.matched;
    }

    // The name of the symbol that holds `address`, as a debugger names a stack frame there;
    // empty when there is none.
    std::wstring NameAt(DWORD64 address) const
    {
        SymbolBuffer symbol;
        DWORD64 displacement = 0;
        if (!SymFromAddrW(m_process, address, &displacement, &symbol.info)) {
            return {};
        }
        return std::wstring(symbol.info.Name, symbol.info.NameLen);
    }

    bool LineAt(DWORD64 address, IMAGEHLP_LINEW64* line) const
    {
        DWORD displacement = 0;
        line->SizeOfStruct = sizeof(*line);
        return SymGetLineFromAddrW64(m_process, address, &displacement, line) != FALSE;
    }

private:
    HANDLE m_process = GetCurrentProcess();
    bool m_initialized = false;
    DWORD64 m_base = 0;
};

TEST(DllSymbols, ThePdbBesideTheDllIsItsOwn)
{
    DllSymbols symbols;
    ASSERT_NE(symbols.Base(), 0u) << "dbghelp cannot load " << Narrow(kDllName) << ", error "
                                  << GetLastError();
    IMAGEHLP_MODULEW64 module{};
    ASSERT_TRUE(symbols.ModuleInfo(&module)) << "error " << GetLastError();
    EXPECT_EQ(module.SymType, SymPdb) << "the symbols come from elsewhere than a PDB";
    EXPECT_FALSE(module.PdbUnmatched) << "the PDB's GUID or age is not the DLL's";
    EXPECT_TRUE(EndsWith(module.LoadedPdbName, kPdbName)) << Narrow(module.LoadedPdbName);
}

// Each function, found by its name, at an address halfway into it: the address a return
// address in a stack frame would have.
TEST(DllSymbols, NamesEachFunctionAtItsOwnAddressWithItsLine)
{
    struct Case
    {
        const wchar_t* function;
        const wchar_t* source;
    };
    const Case cases[] = {
        {L"DllGetClassObject", L"src\\module\\class_factory.cpp"},
        {L"DllCanUnloadNow", L"src\\module\\module_state.cpp"},
        {L"ExplorerCommand::GetState", L"src\\commands\\explorer_command.cpp"},
        {L"ExplorerCommand::Invoke", L"src\\commands\\explorer_command.cpp"},
        {L"EnumExplorerCommand::Next", L"src\\commands\\enum_explorer_command.cpp"},
        {L"ClassifySelection", L"src\\selection\\selection_classifier.cpp"},
    };
    DllSymbols symbols;
    ASSERT_NE(symbols.Base(), 0u) << "error " << GetLastError();
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.function));
        Function function;
        ASSERT_TRUE(symbols.FindFunction(c.function, &function)) << "no such function";
        ASSERT_GT(function.size, 0u);
        const DWORD64 inside = function.address + function.size / 2;

        const std::wstring name = symbols.NameAt(inside);
        EXPECT_EQ(name, function.name) << "the address is named '" << Narrow(name) << "'";

        IMAGEHLP_LINEW64 line{};
        ASSERT_TRUE(symbols.LineAt(inside, &line)) << "error " << GetLastError();
        EXPECT_GT(line.LineNumber, 0u);
        EXPECT_TRUE(EndsWith(line.FileName, c.source)) << Narrow(line.FileName);
    }
}

} // namespace
