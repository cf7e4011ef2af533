#pragma once
// Splines: smooth curves through control points in their own space, placed
// in the world by a world-matrix object. Scripts ask for the length, the
// point or the whole frame at a distance along the curve; a table of samples
// at equal distances (written with the curve) makes every query cost the same.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivMatrix.h"
#include "ZodivReflect.h"
#include "ZodivVectormath.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv {
class PWorldMatrix;
}

namespace Zodiv::PGameplay {

// The curve at one distance: segment, parameter and orientation (x, y, z, w).
struct PSplineDistanceSample : public PBase {
    ZODIV_CLASS(PSplineDistanceSample);

    uint32_t m_segmentIndex = 0;
    float m_t = 0.0f;
    float m_reserved = 0.0f;  // read by nothing
    float m_rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};
static_assert(sizeof(PSplineDistanceSample) == 28, "a distance sample is seven words");

class PSpline : public PBase {
    ZODIV_CLASS(PSpline);

public:
    PSpline() = default;
    // Arrays copied into new storage, every other field as it is.
    PSpline(const PSpline& other) = default;
    PSpline& operator=(const PSpline& other) = default;
    virtual ~PSpline() = default;

    // Script methods; distances in local units along the curve from its start.
    float approxLength() const;
    float getLength() const { return m_totalLength; }
    float lengthOfSegment(uint32_t segment) const;
    bool getIsLooped() const { return m_isLoop; }
    uint32_t getControlPointCount() const { return m_controlPoints.getCount(); }
    uint32_t getSegmentCount() const;
    // The whole frame at the distance: axes in columns 0-2, world position in 3.
    void getSplinePointAndRotation(float distance, Vectormath::Aos::Matrix4& matrix, bool keepUpright) const;
    // The world position at the distance into the translation only.
    void getSplinePoint(float distance, Vectormath::Aos::Matrix4& matrix) const;
    PWorldMatrix* getLocalToWorldMatrix() const { return m_localToWorldMatrix; }

    // One segment's four control points read once: its ends, the tangents at
    // them and its chord, evaluated at as many parameters as needed.
    struct Segment {
        Vectormath::Aos::Vector3 m_start, m_end, m_startTangent, m_endTangent;
        float m_chord;
        Vectormath::Aos::Vector3 point(float t) const;
        // Towards t + 0.01, normalised (zero where it stands still).
        Vectormath::Aos::Vector3 direction(float t) const;
    };

    // The curve's evaluation, in local space. Open curves mirror a phantom
    // point past each end; looped ones wrap.
    Vectormath::Aos::Vector3 getControlPoint(int32_t index) const;
    Vectormath::Aos::Vector3 getTangent(int32_t index) const;
    Segment getSegment(int32_t segment) const;
    Vectormath::Aos::Vector3 getSegmentPoint(int32_t segment, float t) const;
    // Towards t + 0.01 on the same segment, normalised (zero where it stands still).
    Vectormath::Aos::Vector3 getSegmentDirection(int32_t segment, float t) const;
    // From the table at a distance: the position, the direction (not
    // renormalised) and the first column of the interpolated rotation; the
    // last two only when asked for.
    void lookUp(float distance, Vectormath::Aos::Vector3* position, Vectormath::Aos::Vector3* direction,
                Vectormath::Aos::Vector3* rotationColumn0) const;
    // The placement; identity without a world matrix.
    Vectormath::Aos::Matrix4 getWorldMatrix() const;

    PArray<Vectormath::Aos::Vector3> m_controlPoints;
    PArray<Vectormath::Aos::Vector3> m_eulers;
    PWorldMatrix* m_localToWorldMatrix = nullptr;  // not owned
    bool m_isLoop = false;
    float m_tension = 0.0f;
    // Stored with the curve but hidden from scripts.
    float m_totalLength = 0.0f;
    PArray<PSplineDistanceSample> m_distanceTable;
};

}  // namespace Zodiv::PGameplay
