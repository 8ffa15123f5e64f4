// How the UTF-8 conversion uses the platform, on the simulated one.
#include "handoff/shell_request_document.h"

#include "support/hresult_format.h"
#include "support/sim_test.h"

namespace {

class EncodeOnTheSimulation : public SimTest
{};

struct ConversionFaultCase
{
    const char* what;
    unsigned failingCall; // of WideCharToMultiByte
    DWORD lastError;
    HRESULT result;
};

TEST_F(EncodeOnTheSimulation, AFailedConversionCallFailsTheConversion)
{
    const ConversionFaultCase cases[] = {
        {"measuring fails", 1, ERROR_NOT_ENOUGH_MEMORY,
         HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY)},
        {"measuring fails without an error code", 1, 0, E_FAIL},
        {"converting fails", 2, ERROR_OUTOFMEMORY, E_OUTOFMEMORY},
        {"converting fails without an error code", 2, 0, E_FAIL},
    };
    for (const ConversionFaultCase& c : cases) {
        sim::Reset();
        sim::FailCall("WideCharToMultiByte", c.failingCall, {c.lastError, E_FAIL});
        std::string bytes;
        EXPECT_HR(c.result, EncodeShellRequestUtf8(L"{\"a\":1}", bytes)) << c.what;
        EXPECT_TRUE(bytes.empty()) << c.what;
        EXPECT_EQ(sim::CallCount("WideCharToMultiByte"), c.failingCall) << c.what;
    }
}

TEST_F(EncodeOnTheSimulation, MeasuresThenConvertsOnce)
{
    std::string bytes;
    ASSERT_HR(S_OK, EncodeShellRequestUtf8(L"{}", bytes));
    EXPECT_EQ(bytes, "{}");
    EXPECT_EQ(sim::Calls(),
              (std::vector<std::string>{"WideCharToMultiByte", "WideCharToMultiByte"}));
}

TEST_F(EncodeOnTheSimulation, AnEmptyTextNeedsNoPlatformCall)
{
    std::string bytes = "stale";
    EXPECT_HR(S_OK, EncodeShellRequestUtf8(L"", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(sim::Calls().empty());
}

} // namespace
