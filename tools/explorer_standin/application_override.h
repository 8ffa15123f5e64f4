// --application COMMAND: the program that the DLL starts directly, in place of the executable
// beside it, so that a receiver of one's own (another runtime's program, a script behind its
// interpreter) takes the hand-off. COMMAND is a program and any arguments of its own, quoted as
// on a Windows command line; the DLL's arguments follow them.
#pragma once

#include "platform/platform.h"

#include <string>

// The command line that starts `command` with the arguments of `original`, the DLL's command
// line (its executable, quoted, then its arguments).
std::wstring OverriddenCommandLine(const std::wstring& command, const std::wstring& original);

// Points the DLL's calls of CreateProcessW at `command`. False when the DLL imports no
// CreateProcessW to redirect.
bool StartApplicationAs(HMODULE dll, const std::wstring& command);
