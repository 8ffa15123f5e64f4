// Turns Explorer's selection into the file-system paths of one PDF file, several PDF files or
// one folder.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <vector>

enum class SelectionKind : std::uint32_t
{
    None = 0,
    SingleFile = 1,
    MultipleFiles = 2,
    Folder = 3,
};

struct ShellSelection
{
    SelectionKind kind = SelectionKind::None;
    std::vector<std::wstring> paths; // in the order of Explorer's item array
};

inline constexpr DWORD kMaxSelectionItems = 10000;

// Classifies `items` into `out`. Fails with E_INVALIDARG for a null argument, and otherwise with
// an HRESULT that says why the selection does not qualify; after a failure `out->kind` is None.
// May throw std::bad_alloc; the interface methods that call it catch it.
HRESULT ClassifySelection(IShellItemArray* items, ShellSelection* out);
