// Starts the desktop application with an argument text: through package activation, or by
// starting its executable directly. Neither waits for the application. Both may throw
// std::bad_alloc while composing text; the interface methods that call them catch it.
#pragma once

#include "platform/platform.h"

#include <string>

inline constexpr wchar_t kApplicationId[] = L"App";

// Activates the packaged application under "<family name>!App". Without package identity it
// fails with HRESULT_FROM_WIN32(APPMODEL_ERROR_NO_PACKAGE) and makes no COM call; otherwise it
// returns the activation's HRESULT unchanged, success codes other than S_OK included.
HRESULT ActivatePackagedApplication(const std::wstring& arguments);
// Starts the executable with the quoted executable path, a blank and the arguments as its
// command line. S_OK once the start is accepted; no handle is kept.
HRESULT StartApplicationProcess(const std::wstring& arguments);
