// Hands a classified selection to the desktop application and starts it.
#pragma once

#include "commands/tool_catalogue.h"
#include "selection/selection_classifier.h"

// One PDF file travels on the command line; anything else through a request file, which is
// deleted again when the application could not be started. May throw std::bad_alloc.
HRESULT LaunchTool(const ToolDescriptor& tool, const ShellSelection& selection);
