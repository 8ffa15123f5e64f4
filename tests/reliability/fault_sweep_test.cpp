// Every platform call of each operation made to fail alone, one after the other: the result
// must be the failure or the fallback the operation gives for that call, and nothing may leak.
#include "module/module_state.h"
#include "reliability/scenarios.h"
#include "reliability/sweep.h"
#include "support/hresult_format.h"
#include "support/platform_call_failures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace reliability {
namespace {

// Failing these is not meaningful: their results are never tested, but they still count.
const std::set<std::string> kCleanUpCalls{"CloseHandle", "DeleteFileW", "LocalFree",
                                          "CoTaskMemFree"};

// What an injected failure reports: this last error and the result below. ExpectedFailure gets
// both and says which HRESULT the operation must return for the call in question.
constexpr DWORD kInjectedError = ERROR_WRITE_FAULT;
constexpr HRESULT kInjectedResult = static_cast<HRESULT>(0x8004D00Bu);

class FaultSweepTest : public ::testing::TestWithParam<Scenario>
{
protected:
    void SetUp() override { sim::Reset(); }
    void TearDown() override { sim::Reset(); }
};

// A clean run records the names of the platform calls the operation makes. The scenario is then
// arranged afresh for every one of them, and that call alone is made to fail.
TEST_P(FaultSweepTest, EachPlatformCallFailingAloneGivesItsResultAndLeaksNothing)
{
    const Scenario& scenario = GetParam();

    // The clean run: it succeeds, and its calls are the ones to fail in turn.
    std::vector<std::string> calls;
    std::size_t base = 0;
    {
        Fixture fixture;
        const long before = g_objectCount.load();
        scenario.arrange(fixture);
        // The calls made while arranging come first in the record and must not be failed. With a
        // base of 2, the operation's first call is the third call overall.
        base = sim::Calls().size();
        bool threw = false;
        const HRESULT hr = RunOperation(scenario, fixture, threw);
        // Copied, because each run below resets the simulation.
        calls.assign(sim::Calls().begin() + static_cast<std::ptrdiff_t>(base), sim::Calls().end());
        EXPECT_TRUE(SUCCEEDED(hr)) << HResultText(hr);
        scenario.check(fixture, hr, nullptr, false);
        fixture.Release();
        ExpectNothingLeft(scenario, hr, before);
    }

    unsigned points = 0;
    unsigned runs = 0;
    for (std::size_t k = 1; k <= calls.size(); ++k) {
        const std::string& call = calls[k - 1];
        // Skipped as a fault point only; k still moves past it, so the numbers of the later calls
        // stay right.
        if (kCleanUpCalls.count(call) != 0) {
            continue;
        }
        ++points;
        // Counts the calls of the same name up to and including this one, so it starts at 1: in A,
        // B, A the third call is occurrence 2 of A.
        const auto occurrence = static_cast<unsigned>(
            std::count(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(k), call));
        std::vector<sim::Failure> variants{{kInjectedError, kInjectedResult}};
        // A function can fail and leave no last error. The second run checks that the operation
        // does not turn such a failure into success.
        if (UsesLastError(call)) {
            variants.push_back({ERROR_SUCCESS, kInjectedResult});
        }
        for (const sim::Failure& failure : variants) {
            SCOPED_TRACE("call " + std::to_string(k) + " " + call + " #" +
                         std::to_string(occurrence) + ", last error " +
                         std::to_string(failure.lastError));
            ++runs;
            sim::Reset();
            Fixture fixture;
            const long before = g_objectCount.load();
            scenario.arrange(fixture);
            // Armed after arranging, with the number counted over both parts: base + k.
            sim::FailNthCall(static_cast<unsigned>(base + k), failure);
            bool threw = false;
            const HRESULT hr = RunOperation(scenario, fixture, threw);
            ASSERT_GE(sim::Calls().size(), base + k);
            // The fault must have hit the call it was meant for; otherwise the expectation looked
            // up below would belong to another call.
            ASSERT_EQ(sim::Calls()[base + k - 1], call) << "the calls are not repeatable";

            const InjectedFault fault{call, occurrence, failure};
            // The scenario decides by call name and occurrence. Propagates wants the exact result,
            // except without a last error, where any failure will do; FailsLater accepts any
            // failure, since it comes from a later step.
            switch (scenario.expect(call, occurrence)) {
            case Expect::Propagates:
                if (failure.lastError == ERROR_SUCCESS) {
                    EXPECT_TRUE(FAILED(hr)) << "a failure without last error became success";
                } else {
                    EXPECT_HR(ExpectedFailure(call, failure.lastError, failure.result), hr);
                }
                break;
            case Expect::Succeeds:
                EXPECT_TRUE(SUCCEEDED(hr)) << HResultText(hr);
                break;
            case Expect::FailsLater:
                EXPECT_TRUE(FAILED(hr)) << HResultText(hr);
                break;
            }
            scenario.check(fixture, hr, &fault, false);
            fixture.Release();
            ExpectNothingLeft(scenario, hr, before);
            // Checked after the leak checks, so the output for the broken point is complete.
            if (HasFailure()) {
                return; // one broken point is enough to read
            }
        }
    }
    // Runs exceed points by the number of calls that were also tried without a last error.
    std::printf("[ faults ] %s: %zu platform calls, %u fault points, %u runs\n",
                scenario.name.c_str(), calls.size(), points, runs);
    RecordProperty("fault_points", static_cast<int>(points));
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweepTest, ::testing::ValuesIn(AllScenarios()),
                         [](const auto& info) { return TestName(info.param.name); });

} // namespace
} // namespace reliability
