// Shell requests that say which writer made them, and the exact bytes each must hold, spelled
// out here rather than taken from the document builder.
#pragma once

#include "commands/tool_catalogue.h"
#include "selection/selection_classifier.h"

#include <string>

namespace reliability {

// "t3" and the like; appended, since "t" + std::to_string(n) trips a false -Wrestrict in g++ 12.
inline std::string WriterName(const char* prefix, int number)
{
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

inline ShellSelection WriterSelection(const std::string& writer, int index)
{
    const std::wstring folder =
        L"C:\\" + std::wstring(writer.begin(), writer.end()) + L"\\" + std::to_wstring(index);
    return {SelectionKind::MultipleFiles, {folder + L"\\a.pdf", folder + L"\\b.pdf"}};
}

inline std::string WriterRequestBytes(const std::string& writer, int index)
{
    const std::string folder = "C:\\\\" + writer + "\\\\" + std::to_string(index);
    return R"({"Version":1,"ToolKey":"merge","ItemKind":"Files","Paths":[")" + folder +
           R"(\\a.pdf",")" + folder + R"(\\b.pdf"]})";
}

} // namespace reliability
