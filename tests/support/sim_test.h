// Base fixture of the host tests that drive the simulated platform: each test starts on a fresh
// machine and must leave no COM reference, Shell string, open handle or over-release behind.
#pragma once

#include "platform/sim/sim.h"

#include <gtest/gtest.h>

class SimTest : public ::testing::Test
{
protected:
    void SetUp() override { sim::Reset(); }
    void TearDown() override
    {
        EXPECT_EQ(sim::LiveComObjects(), 0) << "simulated COM objects leaked";
        EXPECT_EQ(sim::OverReleases(), 0u) << "a COM object was released too often";
        EXPECT_EQ(sim::LiveCoTaskMemBlocks(), 0u) << "Shell strings leaked";
        EXPECT_EQ(sim::BadCoTaskMemFrees(), 0u) << "a Shell string was freed twice or was stray";
        EXPECT_EQ(sim::OpenHandleCount(), 0u) << "kernel handles left open";
        EXPECT_EQ(sim::BadCloseHandles(), 0u) << "a handle was closed twice or was stray";
        EXPECT_EQ(sim::LiveLocalBlocks(), 0u) << "local memory leaked";
    }
};
