#pragma once

#include "platform/host/win_types.h"

extern "C" BOOL CloseHandle(HANDLE hObject);
