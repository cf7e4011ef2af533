#pragma once
// Reload sparks: a short burst of blood drops from a bone of a model. The
// screen-effect module holds twelve and resets them at its start-up.
#include <cstdint>

class CAtMesh;

namespace vor::zodiv {

class CSfxReload {
public:
    static constexpr int32_t BONE_NAME_SIZE = 128;

    CSfxReload() { Reset(); }
    virtual ~CSfxReload() = default;

    // No drops, inactive, no model.
    virtual void Reset() {
        m_dropCount = 0.0f;
        m_active = false;
        m_model = nullptr;
    }

    bool IsActive() const { return m_active; }
    const CAtMesh* GetModel() const { return m_model; }

private:
    float m_offset[16] = {};
    float m_dropCount = 0.0f;
    bool m_active = false;
    int32_t m_delay = 0;
    const CAtMesh* m_model = nullptr;
    char m_boneName[BONE_NAME_SIZE] = {};
};

}  // namespace vor::zodiv
