// The enumerator through which Explorer walks the root command's subcommands.
#pragma once

#include "platform/com_ptr.h"

// A new enumerator with its cursor at the start and no commands, with one reference owned by
// the caller. Null when memory is exhausted.
IEnumExplorerCommand* NewEnumExplorerCommand() noexcept;

// Appends a command to an enumerator made by NewEnumExplorerCommand that nobody else has seen
// yet; the enumerator takes over the reference. May throw std::bad_alloc, in which case
// `command` keeps its reference.
void AppendCommand(IEnumExplorerCommand* enumerator, ComPtr<IExplorerCommand>&& command);
