// Each heap allocation of each operation made to fail in turn, in both the throwing and the
// nothrow forms: no exception leaves an interface method or export, the result is out of
// memory or the fallback the operation allows, and nothing leaks.
#include "module/module_state.h"
#include "reliability/allocation_faults.h"
#include "reliability/scenarios.h"
#include "reliability/sweep.h"
#include "support/hresult_format.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace reliability {
namespace {

// A bound far above any operation's count, so that a runaway loop ends.
constexpr unsigned kMaxAllocationPoints = 20000;

class AllocationSweepTest : public ::testing::TestWithParam<Scenario>
{
protected:
    void SetUp() override { sim::Reset(); }
    void TearDown() override
    {
        allocation_faults::Disarm();
        sim::Reset();
    }
};

TEST(AllocationFaults, TheChosenAllocationFailsInEachForm)
{
    struct Form
    {
        const char* name;
        bool (*allocate)(); // true when the allocation failed
    };
    const Form forms[] = {
        {"new",
         [] {
             try {
                 delete new int(1);
                 return false;
             } catch (const std::bad_alloc&) {
                 return true;
             }
         }},
        {"new[]",
         [] {
             try {
                 delete[] new int[3];
                 return false;
             } catch (const std::bad_alloc&) {
                 return true;
             }
         }},
        {"nothrow new",
         [] {
             int* p = new (std::nothrow) int(1);
             delete p;
             return p == nullptr;
         }},
        {"nothrow new[]",
         [] {
             int* p = new (std::nothrow) int[3];
             delete[] p;
             return p == nullptr;
         }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        allocation_faults::Arm(2);
        const bool first = form.allocate();
        const bool second = form.allocate();
        const bool third = form.allocate();
        const unsigned counted = allocation_faults::Disarm();
        EXPECT_FALSE(first);
        EXPECT_TRUE(second);
        EXPECT_FALSE(third);
        EXPECT_EQ(counted, 3u);
        EXPECT_TRUE(allocation_faults::Fired());
    }
}

TEST_P(AllocationSweepTest, EachAllocationFailingAloneIsReportedAndLeaksNothing)
{
    const Scenario& scenario = GetParam();

    unsigned allocations = 0;
    {
        Fixture fixture;
        const long before = g_objectCount.load();
        scenario.arrange(fixture);
        bool threw = false;
        allocation_faults::Arm(0);
        const HRESULT hr = RunOperation(scenario, fixture, threw);
        allocations = allocation_faults::Disarm();
        EXPECT_TRUE(SUCCEEDED(hr)) << HResultText(hr);
        scenario.check(fixture, hr, nullptr, false);
        fixture.Release();
        ExpectNothingLeft(scenario, hr, before);
    }

    unsigned points = 0;
    for (unsigned n = 1; n <= kMaxAllocationPoints; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        sim::Reset();
        Fixture fixture;
        const long before = g_objectCount.load();
        scenario.arrange(fixture);
        bool threw = false;
        allocation_faults::Arm(n);
        const HRESULT hr = RunOperation(scenario, fixture, threw);
        allocation_faults::Disarm();
        const bool fired = allocation_faults::Fired();
        if (fired) {
            ++points;
            if (!scenario.absorbsAllocationFailure) {
                EXPECT_HR(E_OUTOFMEMORY, hr) << "a failed allocation was not reported";
            } else {
                EXPECT_TRUE(hr == E_OUTOFMEMORY || SUCCEEDED(hr)) << HResultText(hr);
            }
        } else {
            EXPECT_TRUE(SUCCEEDED(hr)) << HResultText(hr);
        }
        scenario.check(fixture, hr, nullptr, fired);
        fixture.Release();
        ExpectNothingLeft(scenario, hr, before);
        if (HasFailure() || !fired) {
            break; // past the last allocation, or one broken point is enough to read
        }
    }
    EXPECT_EQ(points, allocations) << "the counted allocations and the swept ones differ";
    std::printf("[ allocations ] %s: %u allocation points\n", scenario.name.c_str(), points);
    RecordProperty("allocation_points", static_cast<int>(points));
}

INSTANTIATE_TEST_SUITE_P(Operations, AllocationSweepTest, ::testing::ValuesIn(AllScenarios()),
                         [](const auto& info) { return TestName(info.param.name); });

} // namespace
} // namespace reliability
