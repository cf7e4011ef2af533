#pragma once
// Small geometric tests between segments and capsules, for hits between
// bodies that the physics world does not hold.
#include "ZodivVectormath.h"

// A segment of two ends with a radius around it.
struct CCapsule {
    Vectormath::Aos::Vector4 m_start;
    Vectormath::Aos::Vector4 m_end;
    float m_radius = 0.0f;
};

// The closest points of two segments (w = 1), their parameters along each
// (0 at the start, 1 at the end) and their distance, which is returned.
// Every output may be null.
float SegmentClosestPoints(const Vectormath::Aos::Vector4& startA, const Vectormath::Aos::Vector4& endA,
                           const Vectormath::Aos::Vector4& startB, const Vectormath::Aos::Vector4& endB,
                           Vectormath::Aos::Vector4* pointA, Vectormath::Aos::Vector4* pointB, float* s, float* t,
                           float* distance);
// True when the capsules' segments are no farther apart than the sum of the radii.
bool CapsuleDistanceTest(const CCapsule& a, const CCapsule& b, Vectormath::Aos::Vector4* pointA = nullptr,
                         Vectormath::Aos::Vector4* pointB = nullptr, float* s = nullptr, float* t = nullptr,
                         float* distance = nullptr);
// The point of the segment closest to the point, w = 1.
void ClosestPointOnSegment(Vectormath::Aos::Vector4& out, const Vectormath::Aos::Vector4& start,
                           const Vectormath::Aos::Vector4& end, const Vectormath::Aos::Vector4& point);
