// The enumerator through which Explorer walks the root command's subcommands.
#pragma once

#include "platform/com_ptr.h"

#include <cstddef>

// A new enumerator with its cursor at the start and no commands yet, but its list already
// allocated for `capacity` of them, with one reference owned by the caller. Null when memory is
// exhausted.
IEnumExplorerCommand* NewEnumExplorerCommand(std::size_t capacity) noexcept;

// Appends a command to an enumerator made by NewEnumExplorerCommand that nobody else has seen
// yet; the enumerator takes over the reference. Allocates nothing. False when the list is
// already at its capacity, in which case `command` keeps its reference.
bool AppendCommand(IEnumExplorerCommand* enumerator, ComPtr<IExplorerCommand>&& command) noexcept;
