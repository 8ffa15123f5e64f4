// The test's own Shell item array and activation manager, which the DLL is handed in place of
// the system's: their answers fail when the sweep arms them, and every reference the DLL takes,
// every string it is given and every activation it asks for is counted.
#pragma once

#include "platform/com_ptr.h"

#include <string>
#include <vector>

// Items for real files and folders, in this order.
ComPtr<IShellItemArray> MakeTestShellItemArray(const std::vector<std::wstring>& paths);

ComPtr<IApplicationActivationManager> MakeTestActivationManager();
