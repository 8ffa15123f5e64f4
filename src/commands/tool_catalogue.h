// The fixed description of the context menu: the root entry and its eight tools.
#pragma once

#include "platform/platform.h"
#include "selection/selection_classifier.h"

#include <array>

struct ToolDescriptor
{
    const wchar_t* key; // the tool's identity towards the application
    const wchar_t* title;
    GUID canonicalName;
};

extern const std::array<ToolDescriptor, 8> kTools;

extern const wchar_t kRootTitle[];
extern const wchar_t kCommandToolTip[];

// The COM class under which Explorer creates the root command; also the root's canonical name.
extern const CLSID CLSID_PdfToolsCommand;

// True for the tools that take several PDF files or a folder: merge, compress and OCR.
bool AcceptsMultipleItems(const ToolDescriptor& tool);

// Whether the tool can be used on a selection of this kind.
bool ToolAppliesTo(const ToolDescriptor& tool, SelectionKind kind);
