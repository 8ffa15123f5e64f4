// The shell request: the JSON document through which several PDF files or one folder reach the
// application, and its UTF-8 form.
#pragma once

#include "commands/tool_catalogue.h"
#include "platform/platform.h"
#include "selection/selection_classifier.h"

#include <cstddef>
#include <string>

inline constexpr std::size_t kMaxShellRequestPaths = 10000;
inline constexpr std::size_t kMaxShellRequestBytes = 8388608;

// The JSON string content for `text`, without the enclosing quotation marks. Works on UTF-16
// code units: surrogates, paired or not, pass unchanged.
std::wstring EscapeJsonString(const std::wstring& text);

// {"Version":1,"ToolKey":...,"ItemKind":"Files"|"Folder","Paths":[...]} with no whitespace.
// Expects a MultipleFiles or Folder selection of 1 to kMaxShellRequestPaths paths.
std::wstring BuildShellRequestJson(const ToolDescriptor& tool, const ShellSelection& selection);

// The UTF-8 form of `json`, without byte-order mark or NUL. Fails for an unpaired surrogate and
// with HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE) above kMaxShellRequestBytes; `bytes` is then
// empty.
HRESULT EncodeShellRequestUtf8(const std::wstring& json, std::string& bytes);
