#pragma once
// A field of a stage: its scenery, gimmicks, lights and placement. What the
// actors ask of it so far is its point data: the points the AI of some
// enemies leaps between (a field without point data has none to offer).
#include <cstdint>
#include <string>
#include <vector>

#include "ZodivTask.h"

class TField : public vor::zodiv::ZodivTask {
public:
    explicit TField(const char* name);
    const char* GetName() const { return m_name.c_str(); }

    // The field's point data, count points of three floats; a count of 0
    // leaves the field with point data but no points.
    void SetPoints(const float* xyz, int32_t count);
    void ClearPoints();
    bool HasPointData() const { return m_hasPoints; }

    // The number of the field's points within the radius of the position;
    // -1 when the field (or null) has no point data.
    static int32_t FindPoints(const TField* field, float radius, const float position[3]);

private:
    std::string m_name;
    std::vector<float> m_points;
    bool m_hasPoints = false;
};
