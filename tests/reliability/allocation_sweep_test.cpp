// Each heap allocation of each operation made to fail in turn, in both the throwing and the
// nothrow forms: no exception leaves an interface method or export, the result is out of
// memory or the fallback the operation allows, and nothing leaks.
#include "commands/explorer_command.h"
#include "module/module_state.h"
#include "reliability/allocation_faults.h"
#include "reliability/scenarios.h"
#include "reliability/sweep.h"
#include "support/hresult_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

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

// The catalogue rows that an enumerator lists, in the order it lists them.
std::vector<std::size_t> ListedRows(IEnumExplorerCommand* enumerator)
{
    std::vector<std::size_t> rows;
    ComPtr<IExplorerCommand> command;
    while (enumerator->Next(1, command.Put(), nullptr) == S_OK) {
        GUID name{};
        command->GetCanonicalName(&name);
        std::size_t row = 0;
        while (row < kTools.size() && !IsEqualGUID(kTools[row].canonicalName, name)) {
            ++row;
        }
        rows.push_back(row);
    }
    return rows;
}

// The subcommands are made in catalogue order, so the n-th command allocation that fails is
// the n-th row's: that entry, and only that one, is missing. The call fails only when the
// enumerator or its list cannot be had, before any command is made.
TEST(EnumSubCommandsOutOfMemory, LeavesOutExactlyTheCommandThatCouldNotBeAllocated)
{
    sim::Reset();
    const long before = g_objectCount.load();
    const auto root = ComPtr<IExplorerCommand>::Adopt(NewExplorerCommand(nullptr));
    unsigned refused = 0;
    std::vector<std::size_t> leftOut;
    for (unsigned n = 1; n <= kMaxAllocationPoints; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        auto* const sentinel = reinterpret_cast<IEnumExplorerCommand*>(std::uintptr_t{1});
        IEnumExplorerCommand* raw = sentinel;
        allocation_faults::Arm(n);
        const HRESULT hr = root->EnumSubCommands(&raw);
        allocation_faults::Disarm();
        ASSERT_NE(raw, sentinel) << "the out-value was not cleared";
        if (hr == E_OUTOFMEMORY) {
            EXPECT_EQ(raw, nullptr);
            EXPECT_TRUE(leftOut.empty()) << "refused after a command was made";
            ++refused;
            continue;
        }
        ASSERT_HR(S_OK, hr);
        ASSERT_NE(raw, nullptr);
        const auto enumerator = ComPtr<IEnumExplorerCommand>::Adopt(raw);
        std::vector<std::size_t> rows = ListedRows(enumerator.Get());
        if (!allocation_faults::Fired()) {
            EXPECT_EQ(rows, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
            break;
        }
        ASSERT_EQ(rows.size(), kTools.size() - 1) << "more than the one entry left out";
        std::size_t missing = 0;
        while (missing < rows.size() && rows[missing] == missing) {
            ++missing;
        }
        for (std::size_t i = missing; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i], i + 1) << "the entries after the missing one";
        }
        leftOut.push_back(missing);
    }
    EXPECT_EQ(refused, 2u) << "the enumerator and its list";
    EXPECT_EQ(leftOut, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}))
        << "each failed command allocation leaves out its own row";
    EXPECT_EQ(g_objectCount.load(), before + 1) << "only the root is alive";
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
