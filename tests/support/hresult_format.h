// Prints HRESULTs as hexadecimal in test failure messages.
#pragma once

#include "platform/platform.h"

#include <cstdio>
#include <string>

inline std::string HResultText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

#define EXPECT_HR(expected, actual) EXPECT_EQ(HResultText(expected), HResultText(actual))
#define ASSERT_HR(expected, actual) ASSERT_EQ(HResultText(expected), HResultText(actual))
