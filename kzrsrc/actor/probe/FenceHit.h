#pragma once
// A line against the stage's standing fences: where it first crosses a
// fence edge whose height window holds the line's end, and the edge's
// normal toward the line's start.
#include <cstdint>

#include "ZodivVectormath.h"

class CFenceHit {
public:
    // True when the segment crosses an active fence; the crossing, normal and
    // edge are then in the record. window: the height given to the fences' bounds test.
    bool TestSegment(const Vectormath::Aos::Vector3& from, const Vectormath::Aos::Vector3& to, float window);

    Vectormath::Aos::Vector3 m_crossing{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 m_normal{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 m_edgeStart{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 m_edgeEnd{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 m_segmentStart{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 m_segmentEnd{0.0f, 0.0f, 0.0f};
    float m_distance = -1.0f;  // -1: no crossing
    float m_window = 0.0f;
    uint32_t m_flags = 0;      // bit 0: a fence was crossed

private:
    // One edge with its end post's window (top, bottom above the edge's points).
    void TestEdge(const Vectormath::Aos::Vector3& a, const Vectormath::Aos::Vector3& b, float top, float bottom);
};
