#pragma once
// The task that runs one event script: story demos, stage scripts, the
// heads-up display and most menu layouts are each a TAvsRun made by the
// screen or controller that needs them. It finds its compiled script by name
// in the script package, runs the engine once a frame and turns the engine's
// results into waits, jumps, choices, child scripts and its own end, when it
// posts event 0 to its parent. The chosen option's offset comes back to it as
// an event code.
#include <cstdint>

#include "ZodivTask.h"

class CCatAssetManager;
class TAvsImage;
struct AvsRunRecord;

namespace avs {
class ScriptEngine;
}

namespace vor::zodiv {
class TLoadCatAsset;
}

class TAvsRun : public vor::zodiv::ZodivTask {
public:
    // folder and name keep at most 255 characters. The owner slot, when
    // given, holds this task until its destruction, then null.
    TAvsRun(const char* folder, const char* name, TAvsRun** owner);
    ~TAvsRun() override;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The picture host of a runner (from its construction on), through which
    // screens find and change the parts its script made; null for no runner.
    static TAvsImage* GetAvsImage(TAvsRun* task);
    // Releases the package of that name from the shared picture packages.
    static void UnloadAsset(const char* name);
    // The picture packages every runner's pictures share (128 slots), made by
    // the first runner and kept for the whole run; null before.
    static CCatAssetManager* GetPictureAssets();
    // The script package managers: "System/AvsScript.cat" is searched,
    // "System/AvsScriptJp.cat" is loaded but never searched.
    static CCatAssetManager& GetScriptPackages();
    static CCatAssetManager& GetScriptPackagesJp();

    // What makes a runner's 3D host: the task (added as the runner's child)
    // that it made the engine's 3D listener. Runners made while the
    // game-play package cache exists call it in their Init; null: no host.
    using Avs3DMaker = vor::zodiv::ZodivTask* (*)(avs::ScriptEngine& engine);
    static void SetAvs3DMaker(Avs3DMaker maker);
    // The 3D host of the runner; null without one.
    vor::zodiv::ZodivTask* GetAvs3D() const;

    // The interpreter, whose listeners the host tasks are.
    avs::ScriptEngine& GetEngine();
    const char* GetFolder() const;
    const char* GetName() const;

private:
    void LoadScript(const char* name);
    void RunClickHandlers();

    AvsRunRecord* m_record;
    int32_t m_guideSetting = 0;  // "$guide_setting" as last seen
};

// The script packages' files.
inline constexpr const char* SCRIPT_PACKAGE_PATH = "System/AvsScript.cat";
inline constexpr const char* SCRIPT_PACKAGE_JP_PATH = "System/AvsScriptJp.cat";

// Loader tasks for the boot sequence: each sizes its manager to one slot and
// loads the package into slot 0, posting 0 on success and
// SCRIPT_PACKAGE_FAILED when the package could not be read; the boot goes on
// either way.
inline constexpr vor::TaskEventCode SCRIPT_PACKAGE_FAILED = -1;
vor::zodiv::TLoadCatAsset* LoadScriptPackage();
vor::zodiv::TLoadCatAsset* LoadScriptPackageJp();
