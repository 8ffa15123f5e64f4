// The request document against a real JSON parser: a well-formed input must come back exactly,
// field by field and in the parser's own compact form; an unpaired surrogate anywhere must be
// refused with nothing produced.
#include "fuzz/fuzz_input.h"
#include "handoff/shell_request_document.h"
#include "handoff/utf8_text.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "oracle disagrees: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    // The first text is the tool key, the rest are the paths; the first byte picks the kind.
    const bool folder = (data[0] & 1) != 0;
    std::vector<std::wstring> texts = fuzz::SplitTexts(data + 1, size - 1);
    const std::wstring key = texts.front();
    std::vector<std::wstring> paths(texts.begin() + 1, texts.end());
    if (paths.empty() || key.find(L'\0') != std::wstring::npos) {
        return 0; // the key is a C string; a request holds at least one path
    }
    const ToolDescriptor tool{key.c_str(), L"Fuzzed", {}};
    const ShellSelection selection{folder ? SelectionKind::Folder : SelectionKind::MultipleFiles,
                                   paths};

    bool unpaired = fuzz::HasUnpairedSurrogate(key);
    for (const std::wstring& path : paths) {
        unpaired = unpaired || fuzz::HasUnpairedSurrogate(path);
    }

    std::string bytes = "left over";
    const HRESULT hr = EncodeShellRequestUtf8(BuildShellRequestJson(tool, selection), bytes);
    if (unpaired) {
        if (hr != HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION) || !bytes.empty()) {
            Fail("an unpaired surrogate was not refused");
        }
        return 0;
    }
    if (hr != S_OK) {
        Fail("a well-formed document was refused");
    }

    // Parsed in insertion order: members in their fixed order, no whitespace and the shortest
    // escapes are what the parser writes back for the same document.
    nlohmann::ordered_json document;
    try {
        document = nlohmann::ordered_json::parse(bytes);
    } catch (const nlohmann::json::exception&) {
        Fail("the document is not JSON");
    }
    if (!document.is_object() || document.size() != 4) {
        Fail("not an object of four members");
    }
    if (document.dump() != bytes) {
        Fail("the document is not in compact canonical form");
    }
    if (document["Version"] != 1 || document["ToolKey"] != Utf8(key) ||
        document["ItemKind"] != (folder ? "Folder" : "Files")) {
        Fail("a member differs");
    }
    const nlohmann::ordered_json& list = document["Paths"];
    if (!list.is_array() || list.size() != paths.size()) {
        Fail("the path list differs in length");
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (list[i] != Utf8(paths[i])) {
            Fail("a path differs");
        }
    }
    return 0;
}
