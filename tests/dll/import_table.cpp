#include "dll/import_table.h"

#include <cstring>
#include <functional>

namespace {

template <class T> T* AtOffset(HMODULE module, ULONG_PTR offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + offset);
}

// Calls `visit` with the DLL name, the function name and the address slot of every import by
// name, until it returns false.
void ForEachImport(HMODULE module,
                   const std::function<bool(const char* dll, const char* name, void** slot)>& visit)
{
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = AtOffset<const IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return;
    }
    for (auto* descriptor = AtOffset<IMAGE_IMPORT_DESCRIPTOR>(module, directory.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        if (descriptor->OriginalFirstThunk == 0) {
            continue; // without the name table the entries cannot be told apart
        }
        const char* dll = AtOffset<const char>(module, descriptor->Name);
        auto* names = AtOffset<IMAGE_THUNK_DATA>(module, descriptor->OriginalFirstThunk);
        auto* addresses = AtOffset<IMAGE_THUNK_DATA>(module, descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName =
                AtOffset<const IMAGE_IMPORT_BY_NAME>(module, names->u1.AddressOfData);
            if (!visit(dll, reinterpret_cast<const char*>(byName->Name),
                       reinterpret_cast<void**>(&addresses->u1.Function))) {
                return;
            }
        }
    }
}

bool WritePointer(void** slot, void* value)
{
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &protection)) {
        return false;
    }
    *slot = value;
    VirtualProtect(slot, sizeof(void*), protection, &protection);
    return true;
}

} // namespace

std::vector<std::string> ImportedFunctions(HMODULE module)
{
    std::vector<std::string> functions;
    ForEachImport(module, [&functions](const char* dll, const char* name, void**) {
        functions.push_back(std::string(dll) + "!" + name);
        return true;
    });
    return functions;
}

bool RedirectImport(HMODULE module, const char* function, void* replacement, void** original)
{
    bool redirected = false;
    ForEachImport(module, [&](const char*, const char* name, void** slot) {
        if (std::strcmp(name, function) != 0) {
            return true;
        }
        *original = *slot;
        redirected = WritePointer(slot, replacement);
        return false;
    });
    return redirected;
}
