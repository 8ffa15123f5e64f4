// The one header through which the logic sees the Windows API. The Windows build gets the
// SDK headers; the host build gets declarations of the same names backed by the simulation
// in sim/.
#pragma once

#ifdef _WIN32
#include "platform/windows/windows_api.h"
#else
#include "platform/host/host_api.h"
#endif

#include "platform/hresult.h"
