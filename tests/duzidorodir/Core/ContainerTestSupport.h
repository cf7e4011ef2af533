#pragma once
// Shared by the container suites: refused allocations and element lifetimes.
#include "TestSupport.h"

namespace containertest {

using testsupport::AddressSpaceCap;

// An 8-byte element that counts its live copies.
struct Tracked {
    static inline int s_live = 0;
    long m_value;
    Tracked() : m_value(0) { ++s_live; }
    Tracked(long value) : m_value(value) { ++s_live; }
    Tracked(const Tracked& other) : m_value(other.m_value) { ++s_live; }
    Tracked& operator=(const Tracked& other) = default;
    ~Tracked() { --s_live; }
};

}  // namespace containertest
