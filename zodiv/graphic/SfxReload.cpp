/*
 * Each slot runs one burst: Start() fills it, and every Update() while active either spends a tick
 * of delay, tries one drop or ends the burst. The bone matrix is read afresh for each drop through
 * one function pointer shared by all slots, so the drops follow a moving model. The slot keeps the
 * bare model pointer and hands it to that reader, so the model has to outlive the burst.
 */
#include "SfxReload.h"

#include <cmath>
#include <cstring>

#include "BloodStains.h"
#include "DrawingUtility.h"
#include "EffectServices.h"
#include "ZodivVectormath.h"

namespace vor::zodiv {

namespace {

ModelBoneReader s_modelBoneReader = nullptr;

Vectormath::Aos::Matrix4 MatrixOf(const float m[16]) {
    return Vectormath::Aos::Matrix4(Vectormath::Aos::Vector4(m[0], m[1], m[2], m[3]),
                                    Vectormath::Aos::Vector4(m[4], m[5], m[6], m[7]),
                                    Vectormath::Aos::Vector4(m[8], m[9], m[10], m[11]),
                                    Vectormath::Aos::Vector4(m[12], m[13], m[14], m[15]));
}

void FloatsOf(const Vectormath::Aos::Matrix4& matrix, float out[16]) {
    for (int32_t c = 0; c < 4; ++c) {
        const Vectormath::Aos::Vector4 column = matrix.getCol(c);
        out[c * 4 + 0] = column.getX();
        out[c * 4 + 1] = column.getY();
        out[c * 4 + 2] = column.getZ();
        out[c * 4 + 3] = column.getW();
    }
}

}  // namespace

void SetModelBoneReader(ModelBoneReader reader) { s_modelBoneReader = reader; }

void CSfxReload::Start(const CAtMesh* model, const char* boneName, const float offset[16], int32_t delay) {
    m_model = model;
    m_dropCount = 0.0f;
    std::strncpy(m_boneName, boneName != nullptr ? boneName : "", BONE_NAME_SIZE - 1);
    // strncpy writes no terminator when the name fills all 127 characters, so the last byte is set
    // by hand.
    m_boneName[BONE_NAME_SIZE - 1] = '\0';
    m_active = true;
    std::memcpy(m_offset, offset, sizeof(m_offset));
    m_delay = delay;
}

void CSfxReload::Update() {
    if (!m_active) return;
    // A delay of 2 uses up two updates without a drop; the first attempt comes in the third.
    if (m_delay > 0) {
        --m_delay;
        return;
    }
    // The end is noticed one update after the third attempt, so a slot stays active for delay + 4
    // updates.
    if (m_dropCount >= DROPS) {
        m_active = false;
        return;
    }
    m_dropCount += 1.0f;
    // A model without the bone emits nothing, but the attempt counts.
    float bone[16];
    if (s_modelBoneReader == nullptr || !s_modelBoneReader(m_model, m_boneName, bone)) return;
    // The offset stands on the right, so it acts in the bone's own space; matrix[12] to matrix[14]
    // are then the world position the drop scatters around.
    const Vectormath::Aos::Matrix4 placed = MatrixOf(bone) * MatrixOf(m_offset);
    float matrix[16];
    FloatsOf(placed, matrix);
    StartParticleEffect("blood_reload_red", matrix, nullptr);
    float scatter[4];
    RandDirection(scatter, -1.0f, 1.0f, 0.0f);
    const float drop[4] = {matrix[12] + 0.3f * scatter[0], matrix[13] + 0.3f * scatter[1],
                           matrix[14] + 0.3f * scatter[2], 1.0f};
    float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    static constexpr float WHITE[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    SpawnBloodSplashSized(drop, up, RandRange(20.0f, 40.0f), 0.0f, WHITE);
}

}  // namespace vor::zodiv
