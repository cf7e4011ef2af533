#pragma once
// The 3D host of a script runner, present while the game-play package cache
// exists: it loads actor packages and makes, poses, connects and removes
// actors; loads fields and their lights into the field manager's three
// slots; starts and triggers placements; plays camera clips through its
// script camera, light animations, effects and screen filters; slows the
// game; waits for camera frames and timers; and dispatches the one-word stage
// events. While something it started loads or runs for the script it is busy
// and the script waits.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FieldManager.h"
#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class CCatAsset;
class CSmartCatAsset;
class ScriptCamera;
class TActor;

class TAvs3D : public vor::zodiv::ZodivTask, public avs::avs3DListener, public FieldManagerCallback {
public:
    // Package loads of the host report this code plus the cache slot.
    static constexpr vor::TaskEventCode PACKAGE_LOADED = 0xDAE00;

    // Takes the live field manager (null: no stage) and the game-play packages.
    TAvs3D();
    // Forgets its callback at the field manager and lets go of the camera.
    ~TAvs3D() override;

    int32_t Init() override;
    // The script camera's frame while it plays.
    int32_t Update() override;
    // A nonzero code ends the wait; a package-loaded code also finishes it.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // What the field manager passes back of the fields, lights and placements
    // this host added.
    void OnFieldEvent(vor::TaskEventCode code) override;

    void ActorAsset(const char* actor, const char* operation, const char* asset, const char* folder) override;
    void ActorSet(const char* actor, const char* action, float x, float y, float z, float yawDegrees, float scale,
                  uint32_t mask, int32_t actionFlag, const char* mode) override;
    void ActorConnect(const char* actor, const char* target, const char* bone) override;
    void StageLoad(int32_t key, const char* stage, const char* light, bool on) override;
    void Event(int32_t key, const char* name, const char* mode, int32_t value, float x, float y, float z) override;
    void StageShowAll(bool on) override;
    void StageSwitch(int32_t key, bool on) override;
    void StageClearAll() override;
    void StageRemove(int32_t key) override;
    void HoldDrawing(bool hold) override;
    void PlayCamera(const char* name, const char* clip, float a, float b, float c, bool loop, int32_t startFrame,
                    const char* originMode, float x, float y, float z, float yaw) override;
    void PlayLight(int32_t key, const char* name, const char* parameter) override;
    void SetSlow(float timeMs, float timeScale) override;
    void PlayEffect(const char* name, const char* actor, const char* bone, float x, float y, float z) override;
    void WaitCameraFrame(int32_t frame, int32_t value) override;
    bool IsBusy() override { return m_busy; }

    ScriptCamera* GetScriptCamera() const { return m_camera; }
    bool IsHoldingDrawing() const { return m_hold; }
    // The field manager it was made with, while that is still the live one.
    TFieldManager* GetFieldManager() const;

private:
    // The game-play packages it was made with, while they are the live ones.
    CSmartCatAsset* Assets() const;
    // A game-play package that has loaded (its slot out), else null.
    CCatAsset* FindPackage(const char* name, int32_t* slotOut) const;
    // The actor a script names: "##" the quick-time target, "$var" a
    // character row's actor, else by name; null when none.
    TActor* FindScriptActor(const char* actor) const;
    void LoadPackage(const char* asset, const char* folder);
    // One of the scripts' references less; the camera clip stops first, and
    // the light animations played from the package when it goes. Refused
    // when the scripts hold none; an actor asset built from the package
    // holds a reference of its own.
    void DropPackage(const char* asset);
    void ForgetLoad(int32_t slot);
    void ActorOwnAsset(const char* actor, const char* asset);
    void ActorMotion(const char* actor, const char* asset);
    void ActorCreate(const char* actor, const char* asset);
    void ActorLipSync(const char* actor, const char* asset);
    void PostScriptAction(TActor* actor, const char* action, int32_t flag);
    void Placement(int32_t key, const char* name, const char* mode, int32_t value);
    bool StageEvent(int32_t key, const char* mode, int32_t value);
    bool Skipping() const { return m_skip.Get() != 0; }

    ScriptCamera* m_camera;
    TFieldManager* m_fieldManager;
    CSmartCatAsset* m_assets;
    uint32_t m_assetsSerial;  // a later cache may take the same address
    bool m_busy = false;
    bool m_hold = false;
    VariableHandle m_skip{"$demoskip"};
    // The packages loading for the script, by cache slot.
    std::vector<std::pair<int32_t, std::string>> m_loads;
};

// Makes every script runner made from now on build its 3D host (while the
// game-play package cache exists); the boot calls it.
void InstallAvs3D();
