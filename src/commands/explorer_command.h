// The Explorer command object: the root entry "Zanfor PDF Tools" or one of its tool entries.
#pragma once

#include "commands/tool_catalogue.h"

// A new command with one reference owned by the caller: the root command when `tool` is null,
// otherwise the command of that catalogue row. Null when memory is exhausted.
IExplorerCommand* NewExplorerCommand(const ToolDescriptor* tool) noexcept;
