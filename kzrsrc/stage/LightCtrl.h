#pragma once
// The lights of a field: the field lights, fixed in the stage, and the player
// lights, which follow the controlled heroine at their offset and turn with
// the camera, loaded from the "Light" rows of the light name, with the screen
// parameters ("field_param") and filter texture of its "FieldParam" package.
// At most one light controller is current: the one whose lights, parameters
// and filter are in force; the script's light commands address it.
#include <cstdint>
#include <string>
#include <vector>

#include "FieldLinks.h"
#include "LightAnimation.h"
#include "ZodivArray.h"

namespace Zodiv {
class PCluster;
}
namespace Zodiv::PRendering {
class PLight;
class PTexture2D;
}  // namespace Zodiv::PRendering

enum : int32_t {
    LIGHT_FIELD = 0,
    LIGHT_PLAYER = 1,
};

// One light of a controller: the light, its matrix as loaded (the twelve
// floats of its world matrix) and its kind.
struct LightEntry {
    Zodiv::PRendering::PLight* m_light;
    float m_local[12];
    int32_t m_kind;
};

class TLightCtrl : public FieldLightTask {
public:
    static constexpr vor::TaskEventCode LOADED = 4096;
    static constexpr vor::TaskEventCode LOAD_FAILED = 4097;
    enum : int32_t {
        STEP_LIGHT_PACKAGE = 0,
        STEP_NEXT_ROW = 1,
        STEP_PARAM_PACKAGE = 2,
        STEP_PARAM = 3,
        STEP_DONE = 4,
    };

    TLightCtrl(const char* name, vor::TaskEventCode doneCode);
    // Deactivates itself when active, clears the parameters and filter, gives
    // its packages back; another current controller is put in force again.
    ~TLightCtrl() override;

    // One step per call: 0 go on, 2 wait for a package, 1 loaded.
    int32_t Init() override;
    // The shadow's per-frame state; the light animation while it plays, else
    // the player lights follow the heroine and the camera.
    int32_t Update() override;
    // LOADED (or LOAD_FAILED) sends it back to its loading steps.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Lights into the scene, parameters and filter in force, and current;
    // nothing while active.
    void Activate() override;
    const char* GetLightName() const override { return m_name; }
    // The script's "param_enable" and "param_disable".
    void EnableParam();
    void DisableParam();

    static TLightCtrl* GetCurrent();
    // On the current controller; nothing without one.
    static void DeactivateCurrent();
    static void ActivateCurrent();
    // Lights out of the scene; the cluster's light animation plays: the
    // given clip of the cluster, or its first.
    static void PlayLightAnimation(Zodiv::PCluster* cluster, Zodiv::PAnimation::PAnimationClip* clip = nullptr);
    // The animation stops and the controller's own lights return.
    static void ResetLightAnimation();
    // Every controller whose light animation was set up from the cluster
    // stops it, and an active one's own lights return: the cluster's lights
    // are about to go.
    static void StopLightAnimation(const Zodiv::PCluster* cluster);

    bool IsActive() const { return m_active != 0; }
    int32_t GetStep() const { return m_step; }
    const std::vector<LightEntry>& GetLights() const { return m_lights; }
    const std::vector<int32_t>& GetSlots() const { return m_slots; }
    int32_t GetParamSlot() const { return m_paramSlot; }
    // The "field_param" block (null without one) and the filter texture.
    const uint8_t* GetFieldParam() const { return m_fieldParam; }
    Zodiv::PRendering::PTexture2D* GetFilter() const { return m_filter; }
    const vor::zodiv::LightAnimation& GetAnimation() const { return m_animation; }

    // The split distances a controller sets up its shadow with: 200, 300,
    // 700, 1400 for the one named "menu", else 200, 1000, 1600, 5000.
    static const float* GetSplitDistances(const char* name);

private:
    int32_t StepLightPackage();
    int32_t StepParamPackage();
    void StepParam();
    void CollectLights();
    // A package of the cache into the slot list; -1 when the cache refused it.
    int32_t AddPackage(const char* path, const char* baseName, bool* loadStarted);
    void AddLightsToScene();
    void RemoveLightsFromScene();
    void ApplyParam();
    void Deactivate();
    void PlacePlayerLights();

    uint8_t m_active = 0;
    int32_t m_step = STEP_LIGHT_PACKAGE;
    int32_t m_rowIndex = 0;
    int32_t m_rowCount = 0;
    vor::TaskEventCode m_doneCode;
    char m_name[256] = {};
    const uint8_t* m_fieldParam = nullptr;
    uint32_t m_fieldParamSize = 0;
    int32_t m_paramSlot = -1;
    Zodiv::PRendering::PTexture2D* m_filter = nullptr;
    std::vector<int32_t> m_slots;
    std::vector<LightEntry> m_lights;
    // Used when no game world gives its light list.
    Zodiv::PArray<Zodiv::PRendering::PLight*> m_ownLightList;
    vor::zodiv::LightAnimation m_animation;
    // The base names the slots hold cache references under (the parameter
    // package last when it has one).
    std::vector<std::string> m_heldNames;
    int32_t m_loadingSlot = -1;
};
