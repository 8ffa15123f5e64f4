// Running one scenario of the sweeps, with what every run must show afterwards.
#pragma once

#include "reliability/scenarios.h"

#include <gtest/gtest.h>

#include <cctype>
#include <new>
#include <string>

namespace reliability {

// Runs the operation. An exception that leaves an interface method or an export is a fault; a
// logic function's std::bad_alloc is its way of reporting exhausted memory.
inline HRESULT RunOperation(const Scenario& scenario, Fixture& fixture, bool& threwBadAlloc)
{
    threwBadAlloc = false;
    try {
        return scenario.act(fixture);
    } catch (const std::bad_alloc&) {
        if (scenario.comBoundary) {
            ADD_FAILURE() << "std::bad_alloc left " << scenario.name;
        }
        threwBadAlloc = true;
        return E_OUTOFMEMORY;
    } catch (...) {
        ADD_FAILURE() << "an exception left " << scenario.name;
        return E_UNEXPECTED;
    }
}

// A test name from a scenario's name.
inline std::string TestName(const std::string& text)
{
    std::string name;
    for (const char c : text) {
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

} // namespace reliability
