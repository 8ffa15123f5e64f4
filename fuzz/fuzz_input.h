// Turns a fuzzer's bytes into the texts the targets need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Reads the bytes as little-endian UTF-16 code units and cuts them into texts at U+FFFF, which
// no target treats as special. A trailing odd byte is dropped.
inline std::vector<std::wstring> SplitTexts(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::wstring> texts(1);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0xFFFF) {
            texts.emplace_back();
        } else {
            texts.back().push_back(unit);
        }
    }
    return texts;
}

inline bool HasUnpairedSurrogate(const std::wstring& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<std::uint32_t>(text[i]) & 0xFFFF;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const bool paired = i + 1 < text.size() &&
                                (static_cast<std::uint32_t>(text[i + 1]) & 0xFFFF) >= 0xDC00 &&
                                (static_cast<std::uint32_t>(text[i + 1]) & 0xFFFF) <= 0xDFFF;
            if (!paired) {
                return true;
            }
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

} // namespace fuzz
