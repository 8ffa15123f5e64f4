#include "commands/tool_catalogue.h"

// These identities are seen by Explorer and registered by the application's package: they never
// change from one version to the next.
const CLSID CLSID_PdfToolsCommand = {
    0x4E6D6149, 0xBAA8, 0x44B2, {0xAE, 0x7C, 0x4E, 0x5E, 0x59, 0x56, 0x96, 0x73}};

const std::array<ToolDescriptor, 8> kTools = {{
    {L"merge",
     L"Merge",
     {0x1AFBB7DE, 0x797F, 0x4F7A, {0xA3, 0xE5, 0xEA, 0xFE, 0xC0, 0x15, 0x84, 0x07}}},
    {L"organize",
     L"Organize",
     {0xB6E545AC, 0xF57F, 0x4B72, {0x9A, 0x31, 0x9F, 0x57, 0xB1, 0x51, 0x11, 0xA3}}},
    {L"split",
     L"Split",
     {0xE8677B3D, 0x015E, 0x4E22, {0xAF, 0x96, 0x18, 0x0F, 0x09, 0xD3, 0xD3, 0x23}}},
    {L"compress",
     L"Compress",
     {0x84D67864, 0x30E4, 0x4F92, {0x89, 0x09, 0xB8, 0x01, 0x8F, 0x7B, 0x87, 0x5E}}},
    {L"convert",
     L"Convert",
     {0x26FE7194, 0x956C, 0x43B3, {0x9D, 0x74, 0x65, 0x5C, 0xF4, 0x6D, 0x94, 0xE2}}},
    {L"ocr",
     L"OCR",
     {0x1D1845EC, 0x2B8A, 0x4B6E, {0xBE, 0xCB, 0xAE, 0xF3, 0x76, 0x80, 0x7F, 0x6D}}},
    {L"sign-watermark",
     L"Sign & Watermark",
     {0x5632EC60, 0xB99D, 0x4BF7, {0x94, 0xE4, 0x3D, 0x47, 0x90, 0x4B, 0x2D, 0xA1}}},
    {L"protect-clean",
     L"Protect & Clean",
     {0xBF0036C9, 0xBA2F, 0x4B72, {0x83, 0x91, 0xB7, 0x14, 0x79, 0x45, 0x9C, 0xB3}}},
}};

const wchar_t kRootTitle[] = L"Zanfor PDF Tools";
const wchar_t kCommandToolTip[] = L"Open the selected PDFs or folder in Zanfor PDF Tools.";

bool AcceptsMultipleItems(const ToolDescriptor& tool)
{
    for (const wchar_t* key : {L"merge", L"compress", L"ocr"}) {
        if (CompareStringOrdinal(tool.key, -1, key, -1, TRUE) == CSTR_EQUAL) {
            return true;
        }
    }
    return false;
}

bool ToolAppliesTo(const ToolDescriptor& tool, SelectionKind kind)
{
    switch (kind) {
    case SelectionKind::SingleFile:
        return true;
    case SelectionKind::MultipleFiles:
    case SelectionKind::Folder:
        return AcceptsMultipleItems(tool);
    default:
        return false;
    }
}
