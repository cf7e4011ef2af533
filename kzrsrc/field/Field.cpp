#include "Field.h"

TField::TField(const char* name) : m_name(name != nullptr ? name : "") {}

void TField::SetPoints(const float* xyz, int32_t count) {
    m_points.assign(xyz, xyz + (count > 0 && xyz != nullptr ? count * 3 : 0));
    m_hasPoints = true;
}

void TField::ClearPoints() {
    m_points.clear();
    m_hasPoints = false;
}

int32_t TField::FindPoints(const TField* field, float radius, const float position[3]) {
    if (field == nullptr || !field->m_hasPoints) return -1;
    const float r2 = radius * radius;
    int32_t found = 0;
    for (size_t i = 0; i + 2 < field->m_points.size(); i += 3) {
        const float dx = field->m_points[i] - position[0];
        const float dy = field->m_points[i + 1] - position[1];
        const float dz = field->m_points[i + 2] - position[2];
        if (dx * dx + dy * dy + dz * dz <= r2) ++found;
    }
    return found;
}
