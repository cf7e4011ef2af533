#pragma once
// Reload sparks: a short burst of blood drops from a bone of a model, each
// with a "blood_reload_red" effect and a small stain. The screen-effect
// module holds twelve, resets them at its start-up and steps them every frame.
#include <cstdint>

class CAtMesh;

namespace vor::zodiv {

// The world matrix (16 floats, columns) of a model's bone; false without it.
// The actor layer installs it: until then no reload finds its bone.
using ModelBoneReader = bool (*)(const CAtMesh* model, const char* bone, float matrix[16]);
void SetModelBoneReader(ModelBoneReader reader);

class CSfxReload {
public:
    static constexpr int32_t BONE_NAME_SIZE = 128;
    static constexpr float DROPS = 3.0f;

    CSfxReload() { Reset(); }
    virtual ~CSfxReload() = default;

    // No drops, inactive, no model.
    virtual void Reset() {
        m_dropCount = 0.0f;
        m_active = false;
        m_model = nullptr;
    }

    // Follows the model's bone (name cut at 127 characters) placed by the
    // offset matrix (16 floats, columns), after `delay` updates.
    void Start(const CAtMesh* model, const char* boneName, const float offset[16], int32_t delay);
    // Once per frame: after the delay, one drop an update until three.
    void Update();

    bool IsActive() const { return m_active; }
    const CAtMesh* GetModel() const { return m_model; }
    float GetDropCount() const { return m_dropCount; }
    int32_t GetDelay() const { return m_delay; }
    const char* GetBoneName() const { return m_boneName; }

private:
    float m_offset[16] = {};
    float m_dropCount = 0.0f;
    bool m_active = false;
    int32_t m_delay = 0;
    const CAtMesh* m_model = nullptr;
    char m_boneName[BONE_NAME_SIZE] = {};
};

}  // namespace vor::zodiv
