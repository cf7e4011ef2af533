#include "TControl.h"

#include "Achievements.h"
#include "CDoubleSurface.h"
#include "CriFileSystem.h"
#include "FnameTable.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "PadSlot.h"
#include "SaveImage.h"
#include "ScriptVariables.h"
#include "ShaderCtrl.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "SubBoneData.h"
#include "TSaveIcons.h"
#include "TAvsRun.h"
#include "TExitWin.h"
#include "TFade.h"
#include "TFnamesSetup.h"
#include "TTextBankCtrl.h"
#include "TLoadCatAsset.h"
#include "Text.h"

namespace {

enum : int32_t {
    BOOT_FNAMES = 0,
    BOOT_TEXT_BANK = 1,
    BOOT_TEXT = 3,
    BOOT_SHADERS = 4,
    BOOT_SUB_BONES = 5,
    BOOT_SCRIPTS = 6,
    BOOT_SCRIPTS_JP = 7,
    BOOT_START_GAME = 8,
};

}  // namespace

TControl::TControl(vor::zodiv::CDoubleSurfaceRenderer* surfaces, int32_t surfaceCount,
                   vor::zodiv::CDoubleSurfaceRenderer* smallSurface)
    : m_surfaces(surfaces), m_smallSurface(smallSurface), m_surfaceCount(surfaceCount) {
    InitCriFileSystem();
    FnameTable::Clear();
    InitCriAtomAllocator();
    ResetSeRequests();
    InitSaveImageHeader();
    LoadSystemData();
    vor::SetKeyConfigEnabled(false);
    TSubBoneData::InitTable();
}

TControl::~TControl() {
    vor::zodiv::TText::Release();
    AchievementsShutdown();
    CSound::Destroy();
    vor::zodiv::TShaderCtrl::ReleaseShaderSet();
    TSubBoneData::ReleaseTable();
    FnameTable::Free();
    FinalizeCriFileSystem();
    // The task node deletes the children after this body; none of them
    // touches the sound manager or the tables on its way out.
}

int32_t TControl::Init() {
    const int32_t step = m_bootStep++;
    if (step == BOOT_FNAMES) {
        AddChild(new TFnamesSetup(), 0);
        return vor::TASK_WAITING;
    }
    if (step == BOOT_TEXT_BANK) {
        AddChild(new TTextBankCtrl(0), 0);
        return vor::TASK_WAITING;
    }
    if (step == BOOT_TEXT) {
        AddChild(new vor::zodiv::TText(), 0);
        return vor::TASK_WAITING;
    }
    if (step == BOOT_SHADERS) {
        AddChild(new vor::zodiv::TShaderCtrl(), 0);
        return vor::TASK_WAITING;
    }
    if (step == BOOT_SUB_BONES) {
        AddChild(new TSubBoneData(), 0);
        return vor::TASK_WAITING;
    }
    if (step == BOOT_SCRIPTS) {
        AddChild(LoadScriptPackage(), 0);
        return vor::TASK_WAITING;
    }
    if (step == BOOT_SCRIPTS_JP) {
        AddChild(LoadScriptPackageJp(), 0);
        return vor::TASK_WAITING;
    }
    if (step < BOOT_START_GAME) {
        // The boot children of these steps come with their services; until
        // then the boot moves straight on.
        return vor::TASK_CREATED;
    }
    if (step == BOOT_START_GAME) {
        StartGame();
        return vor::TASK_RUNNING;
    }
    return vor::TASK_CREATED;
}

int32_t TControl::Update() {
    static const VariableHandle s_installChunk("$install_chunk");
    static const VariableHandle s_chunk0("$chunk0");
    static const VariableHandle s_elapsedTime("$elapsed_time");
    s_installChunk.Set(1);
    s_chunk0.Set(1);
    s_elapsedTime.Set(static_cast<int32_t>(vor::GetFrameTime() * 1000.0f));
    return vor::TASK_RUNNING;
}

int32_t TControl::OnEvent(vor::TaskEventCode) {
    return vor::TASK_CREATED;
}

void TControl::PreAnimate(TControl*) {
    CSound::Update();
}

void TControl::StartGame() {
    for (int32_t i = 0; i < m_surfaceCount; ++i) m_surfaces[i].CreateCopyQuad();
    if (m_smallSurface != nullptr) m_smallSurface->CreateCopyQuad();
    // After the start-up flow, so that the fade and the exit window are
    // drawn over it.
    AddChild(new TFade(), 0);
    AddChild(new TIconSaveLoadCheck, 0);
    AddChild(new TExitWin(), 0);
    ApplyPhysicsSettings();
}

void TControl::ApplyPhysicsSettings() {
    Zodiv::PPhysics::PPhysicsWorld* world = GetPhysicsWorld();
    if (world == nullptr) return;
    world->setGravity(Vectormath::Aos::Vector3(0.0f, -1960.0f, 0.0f));
    // Group 14 meets only group 1 and itself.
    constexpr int32_t GROUP = 14;
    for (int32_t other = 0; other < 16; ++other) {
        if (other == 1 || other == GROUP) continue;
        world->disableCollisionBetweenGroups(GROUP, other);
    }
    world->m_worldMin = Vectormath::Aos::Vector3(-500000.0f, -500000.0f, -500000.0f);
    world->m_worldMax = Vectormath::Aos::Vector3(500000.0f, 500000.0f, 500000.0f);
}
