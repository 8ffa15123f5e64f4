// The classifier over random item arrays of the simulated Shell, against the selection rules
// restated here on their own: the same result, the same kind and the same paths, and every
// item and Shell string given back.
#include "platform/com_ptr.h"
#include "platform/sim/sim.h"
#include "selection/selection_classifier.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "oracle disagrees: %s\n", what);
    std::abort();
}

enum class Entry
{
    PdfFile,
    OtherFile,
    Folder,
    ReparseFolder,
    Missing,
};

struct PoolPath
{
    const wchar_t* path;
    Entry entry;
    DWORD attributes; // as put on the simulated disk
};

// What each path is, judged by hand: the extension is what follows the last dot of the last
// component, unless a blank follows that dot; it is compared without regard to case.
const PoolPath kPool[16] = {
    {L"C:\\Docs\\a.pdf", Entry::PdfFile, FILE_ATTRIBUTE_ARCHIVE},
    {L"C:\\Docs\\B.PDF", Entry::PdfFile, FILE_ATTRIBUTE_READONLY},
    {L"C:\\Docs\\mixed.Pdf", Entry::PdfFile, FILE_ATTRIBUTE_ARCHIVE},
    {L"C:\\Docs\\.pdf", Entry::PdfFile, FILE_ATTRIBUTE_ARCHIVE},
    {L"C:\\Docs\\linked.pdf", Entry::PdfFile, FILE_ATTRIBUTE_REPARSE_POINT},
    {L"C:\\Docs\\two words.pdf", Entry::PdfFile, FILE_ATTRIBUTE_ARCHIVE},
    {L"C:\\Docs\\notes.txt", Entry::OtherFile, FILE_ATTRIBUTE_ARCHIVE},
    {L"C:\\Docs\\a.pdf.txt", Entry::OtherFile, FILE_ATTRIBUTE_ARCHIVE},
    {L"C:\\Docs\\archive.pdf x", Entry::OtherFile, FILE_ATTRIBUTE_ARCHIVE},
    {L"C:\\Docs.pdf\\report", Entry::OtherFile, FILE_ATTRIBUTE_ARCHIVE},
    {L"C:\\Docs\\a.pd", Entry::OtherFile, FILE_ATTRIBUTE_ARCHIVE},
    {L"C:\\Docs\\Scans", Entry::Folder, FILE_ATTRIBUTE_DIRECTORY},
    {L"C:\\Docs\\bound.pdf", Entry::Folder, FILE_ATTRIBUTE_DIRECTORY},
    {L"C:\\Docs\\Junction", Entry::ReparseFolder,
     FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
    {L"C:\\Docs\\gone.pdf", Entry::Missing, 0},
    {L"C:\\Docs\\Scans\\gone", Entry::Missing, 0},
};

enum class Variant
{
    FileSystem, // a file-system item with its path
    Virtual,    // outside the file system
    NoPath,     // claims the file system, but has no file-system path
    EmptyPath,  // claims the file system, with an empty path
};

struct Expected
{
    HRESULT result = S_OK;
    SelectionKind kind = SelectionKind::None;
    std::vector<std::wstring> paths;
};

constexpr HRESULT kNotSupported = static_cast<HRESULT>(0x80070032u);

struct ItemPlan
{
    const PoolPath* pool;
    Variant variant;
};

Expected Restate(const std::vector<ItemPlan>& plan)
{
    Expected expected;
    if (plan.empty()) {
        expected.result = static_cast<HRESULT>(0x80070490u);
        return expected;
    }
    bool folderSeen = false;
    bool fileSeen = false;
    for (const ItemPlan& item : plan) {
        switch (item.variant) {
        case Variant::Virtual:
            expected.result = kNotSupported;
            return expected;
        case Variant::NoPath:
            expected.result = E_INVALIDARG;
            return expected;
        case Variant::EmptyPath:
            expected.result = static_cast<HRESULT>(0x8007007Bu);
            return expected;
        case Variant::FileSystem:
            break;
        }
        switch (item.pool->entry) {
        case Entry::Missing:
            expected.result = static_cast<HRESULT>(0x80070000u | ERROR_FILE_NOT_FOUND);
            return expected;
        case Entry::ReparseFolder:
        case Entry::OtherFile:
            expected.result = kNotSupported;
            return expected;
        case Entry::Folder:
            folderSeen = true;
            break;
        case Entry::PdfFile:
            fileSeen = true;
            break;
        }
        expected.paths.push_back(item.pool->path);
    }
    if (!folderSeen) {
        expected.kind =
            expected.paths.size() == 1 ? SelectionKind::SingleFile : SelectionKind::MultipleFiles;
    } else if (!fileSeen && expected.paths.size() == 1) {
        expected.kind = SelectionKind::Folder;
    } else {
        expected.result = kNotSupported;
    }
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sim::Reset();
    sim::AddDirectory(L"C:\\Docs");
    sim::AddDirectory(L"C:\\Docs.pdf");
    for (const PoolPath& pool : kPool) {
        if (pool.entry == Entry::Missing) {
            continue;
        }
        if ((pool.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            sim::AddDirectory(pool.path, pool.attributes);
        } else {
            sim::AddFile(pool.path, "%PDF", pool.attributes);
        }
    }

    // Two bytes 0xFF: an array that reports more items than a selection may hold.
    if (size == 2 && data[0] == 0xFF && data[1] == 0xFF) {
        auto oversized = ComPtr<IShellItemArray>::Adopt(sim::MakeItemArrayOfCount(10001));
        ShellSelection selection{SelectionKind::Folder, {L"stale"}};
        if (ClassifySelection(oversized.Get(), &selection) != static_cast<HRESULT>(0x8007006Fu) ||
            selection.kind != SelectionKind::None || !selection.paths.empty()) {
            Fail("an oversized selection was not refused before any item");
        }
        return 0;
    }

    // Each byte one item: the low four bits pick the path, the next two the kind of item, and
    // the top bits what else the Shell says (SFGAO_FOLDER, which is never tested, and a string
    // handed out along with a failure).
    std::vector<ItemPlan> plan;
    std::vector<IShellItem*> items;
    const std::size_t count = size < 64 ? size : 64;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = data[i];
        const PoolPath& pool = kPool[byte & 0xF];
        const auto variant = static_cast<Variant>((byte >> 4) & 3);
        sim::ShellItemTraits traits;
        traits.attributes = variant == Variant::Virtual ? 0 : SFGAO_FILESYSTEM;
        if ((byte & 0x40) != 0) {
            traits.attributes |= SFGAO_FOLDER;
        }
        if (variant == Variant::FileSystem) {
            traits.fileSystemPath = pool.path;
        } else if (variant == Variant::EmptyPath) {
            traits.fileSystemPath = L"";
        } else if (variant == Variant::Virtual) {
            traits.fileSystemPath = pool.path; // never asked for
        }
        if ((byte & 0x80) != 0 && variant == Variant::NoPath) {
            traits.nameOnFailure = pool.path;
        }
        plan.push_back({&pool, variant});
        items.push_back(sim::MakeItem(traits));
    }
    auto array = ComPtr<IShellItemArray>::Adopt(sim::MakeItemArray(items));
    for (IShellItem* item : items) {
        item->Release();
    }

    ShellSelection selection{SelectionKind::Folder, {L"stale"}};
    const HRESULT hr = ClassifySelection(array.Get(), &selection);
    const Expected expected = Restate(plan);
    if (hr != expected.result) {
        std::fprintf(stderr, "result 0x%08X, expected 0x%08X\n", static_cast<unsigned>(hr),
                     static_cast<unsigned>(expected.result));
        Fail("the result differs");
    }
    if (selection.kind != expected.kind) {
        Fail("the kind differs");
    }
    if (selection.paths != expected.paths) {
        Fail("the paths differ");
    }

    array.Reset();
    if (sim::LiveComObjects() != 0 || sim::OverReleases() != 0) {
        Fail("a Shell item was not released exactly once");
    }
    if (sim::LiveCoTaskMemBlocks() != 0 || sim::BadCoTaskMemFrees() != 0) {
        Fail("a Shell string was not freed exactly once");
    }
    return 0;
}
