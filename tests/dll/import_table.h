// Reads and redirects a loaded module's imports: the module calls through its import address
// table, so swapping an entry there reroutes every call that the module makes to that function.
#pragma once

#include "platform/platform.h"

#include <string>
#include <vector>

// The functions the module imports by name, as "DLL!function".
std::vector<std::string> ImportedFunctions(HMODULE module);

// Points the module's import of `function` (by name, from any DLL) at `replacement` and gives
// the address it had in `original`. False when the module does not import it by name.
bool RedirectImport(HMODULE module, const char* function, void* replacement, void** original);
