// Declarations of the Windows types, constants, interfaces and functions that the extension
// uses, spelled as the platform spells them, for the host build. The functions are provided by
// the simulated platform (platform/sim).
#pragma once

#include "platform/host/com.h"
#include "platform/host/file_io.h"
#include "platform/host/kernel.h"
#include "platform/host/process.h"
#include "platform/host/shell.h"
#include "platform/host/win_types.h"
