#include "TControl.h"

#include <string>

#include "AccessoryCatalogue.h"
#include "AccessoryData.h"
#include "Achievements.h"
#include "AnimationJobPool.h"
#include "ActorSoundReaders.h"
#include "CDoubleSurface.h"
#include "CharaAttach.h"
#include "CMaterial.h"
#include "CriFileSystem.h"
#include "BisManager.h"
#include "DrawingOptions.h"
#include "EffectReaders.h"
#include "EffectServices.h"
#include "FnameTable.h"
#include "Framework/ZodivFrameworkApplication.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "ItemActors.h"
#include "ItemCtrl.h"
#include "Leaderboards.h"
#include "MenuState.h"
#include "OptionSettings.h"
#include "PadSlot.h"
#include "RecordData.h"
#include "SaveDataUtil.h"
#include "SaveImage.h"
#include "ScoreManager.h"
#include "ScriptVariables.h"
#include "ShaderCtrl.h"
#include "ShadowSetup.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "SubBoneData.h"
#include "TAvs3D.h"
#include "TAvsRun.h"
#include "TExitWin.h"
#include "TFade.h"
#include "TFnamesSetup.h"
#include "TLoadCatAsset.h"
#include "TOption.h"
#include "TSaveIcons.h"
#include "TStartup.h"
#include "TTwinCombination.h"
#include "TTextBankCtrl.h"
#include "Text.h"
#include "ZodivPrint.h"

namespace {

enum : int32_t {
    BOOT_FNAMES = 0,
    BOOT_TEXT_BANK = 1,
    BOOT_ACCESSORIES = 2,
    BOOT_TEXT = 3,
    BOOT_SHADERS = 4,
    BOOT_SUB_BONES = 5,
    BOOT_SCRIPTS = 6,
    BOOT_SCRIPTS_JP = 7,
    BOOT_START_GAME = 8,
};

constexpr int32_t ANY_GAME_PAUSE = 255;

vor::Task* MakeBootChild(int32_t step) {
    switch (step) {
        case BOOT_FNAMES: return new TFnamesSetup();
        case BOOT_TEXT_BANK: return new TTextBankCtrl(0);
        case BOOT_ACCESSORIES: return new TAccessoryData();
        case BOOT_TEXT: return new vor::zodiv::TText();
        case BOOT_SHADERS: return new vor::zodiv::TShaderCtrl();
        case BOOT_SUB_BONES: return new TSubBoneData();
        case BOOT_SCRIPTS: return LoadScriptPackage();
        case BOOT_SCRIPTS_JP: return LoadScriptPackageJp();
        default: return nullptr;
    }
}

// The path the file-name tables give an entry, or what the entry is called
// when the tables name none.
std::string PathOf(const char* group, const char* name) {
    const char* path = FnameTable::GetPath(vor::CalcNameHash(group), vor::CalcNameHash(name), 0, 0);
    return path != nullptr ? path : std::string("the file-name tables' entry ") + group + " " + name;
}

// What a boot step should have read and did not: empty when it did. Its
// child's failure code is the word of the script packages' loaders.
std::string UnreadFileOf(int32_t step, bool reportedFailure) {
    switch (step) {
        case BOOT_FNAMES:
            return FnameTable::GetGroupCount() > 0 ? "" : "Fnames/*.fnm";
        case BOOT_TEXT_BANK: {
            const TTextBankCtrl* bank = TTextBankCtrl::GetInstance();
            return bank != nullptr && bank->GetBanks()[0].m_bytes != nullptr ? "" : PathOf("Text", "TextBank");
        }
        case BOOT_ACCESSORIES:
            // Without the package the base list is missing; additional
            // content may still have added rows.
            return HasAccessoryBaseList() ? "" : ACCESSORY_PACKAGE_PATH;
        case BOOT_TEXT:
            if (vor::zodiv::TText::FontCluster(0) == nullptr) return PathOf("FONT", "SHADER");
            return vor::zodiv::TText::FontCluster(1) != nullptr ? "" : PathOf("FONT", "FGEN");
        case BOOT_SHADERS: {
            const NameHash group = vor::CalcNameHash("BASIC_SHADER");
            for (int32_t i = 0; i < vor::zodiv::SHADER_SET_SIZE; ++i) {
                if (vor::zodiv::TShaderCtrl::GetShaderCluster(i) != nullptr) continue;
                const char* path = FnameTable::GetPathAt(group, i);
                if (path != nullptr) return path;
                if (i == vor::zodiv::SHADER_SET_SIZE - 1) return "the file-name tables' group BASIC_SHADER";
            }
            return "";
        }
        case BOOT_SUB_BONES:
            return TSubBoneData::GetCluster(0) != nullptr ? "" : PathOf("ACTOR", "BASE_BONE");
        case BOOT_SCRIPTS:
            return reportedFailure ? SCRIPT_PACKAGE_PATH : "";
        case BOOT_SCRIPTS_JP:
            return reportedFailure ? SCRIPT_PACKAGE_JP_PATH : "";
        default:
            return "";
    }
}

int64_t StartScreenKitEffect(const char* name, const float* matrix, const float* colour) {
    return colour != nullptr ? CBisManager::PlayColor(name, matrix, colour) : CBisManager::Play(name, matrix);
}

// The score bookkeeping's fight-result script.
vor::Task* MakeScoreScript(const char* folder, const char* name) {
    return new TAvsRun(folder, name, nullptr);
}

}  // namespace

TControl::TControl(vor::zodiv::CDoubleSurfaceRenderer* surfaces, int32_t surfaceCount,
                   vor::zodiv::CDoubleSurfaceRenderer* smallSurface)
    : m_surfaces(surfaces), m_smallSurface(smallSurface), m_surfaceCount(surfaceCount) {
    InitCriFileSystem();
    FnameTable::Clear();
    InitCriAtomAllocator();
    // The common package manager: the base-bone table's two slots.
    TSubBoneData::InitTable();
    vor::zodiv::InstallAnimationJobPool();
    ResetRankingTables();
    ResetSeRequests();
    InitSaveImageHeader();
    LoadSystemData();
    // No save runs yet: a sibling file left now is from a save that was cut short.
    save_data::util::removeTemporaries();
    vor::SetKeyConfigEnabled(false);
    vor::zodiv::SetDrawingOptionReaders(&GetOptionBrightness, &GetOptionBloodColor);
    // The screen effects' textures, particle effects and pause bits.
    vor::zodiv::SetEffectTextureReader(&GetEffectTexture);
    vor::zodiv::SetEffectStarter(&StartScreenKitEffect);
    vor::zodiv::SetPauseFlagAccess(&CGameControl::SetPauseFlags, &CGameControl::IsPauseFlag);
    InstallActorEffectReaders();
    InstallActorSoundReaders();
    InstallItemActorHooks();
    InstallBerserkLook();
    CGameControl::SetTwinCombinationQuery(&TTwinCombination::IsActive);
    InstallAvs3D();
    SetScoreScriptMaker(&MakeScoreScript);
    // The records' awards unlock achievements; their prizes wait as the menus' notice.
    RecordHooks recordHooks;
    recordHooks.m_awardAchievement = &AwardAchievement;
    recordHooks.m_prizeNotice = &SetPrizeNotice;
    SetRecordHooks(recordHooks);
    TOption::ApplyKeyGuide(GetOptionKeyGuide());
}

TControl::~TControl() {
    // The children first: a stage still running at quit gives its materials
    // and sounds back on its way out, so the services must still be up.
    DeleteChildren();
    AchievementsShutdown();
    ReleaseShadows();
    CSound::Destroy();
    FnameTable::Free();
    FinalizeCriFileSystem();
    vor::zodiv::TText::Release();
    vor::zodiv::TShaderCtrl::ReleaseShaderSet();
    TSubBoneData::ReleaseTable();
}

int32_t TControl::Init() {
    const int32_t step = m_bootStep++;
    if (step > 0 && step <= BOOT_START_GAME) CheckBootStep(step - 1);
    if (step < BOOT_START_GAME) {
        if (AddChild(MakeBootChild(step), 0) != nullptr) return vor::TASK_WAITING;
        // No child, no code to wait for: the step is taken as failed.
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Boot step %d could not start its task\n", int(step));
        m_stepFailed = true;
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

int32_t TControl::OnEvent(vor::TaskEventCode code) {
    // Whatever the code, the next step is taken; a failure is only noted.
    if (code < 0) m_stepFailed = true;
    return vor::TASK_CREATED;
}

void TControl::PreAnimate(TControl*) {
    // Stage materials stand still under any pause.
    if (!CGameControl::IsPauseFlag(ANY_GAME_PAUSE)) vor::zodiv::UpdateMaterialAnimations();
    CSound::Update();
}

void TControl::CheckBootStep(int32_t step) {
    // The boot goes on without what a step could not read, but the run is
    // broken: it says what is missing and ends as a failure.
    const std::string file = UnreadFileOf(step, m_stepFailed);
    m_stepFailed = false;
    if (file.empty()) return;
    Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Boot step %d failed: could not read %s\n", int(step), file.c_str());
    ++m_failedSteps;
    if (Zodiv::PFramework::PApplication* app = Zodiv::PFramework::PApplication::GetApplication()) app->m_exitCode = 1;
}

void TControl::StartGame() {
    for (int32_t i = 0; i < m_surfaceCount; ++i) m_surfaces[i].CreateCopyQuad();
    if (m_smallSurface != nullptr) m_smallSurface->CreateCopyQuad();
    // The flow first, so that the fade and the exit window are drawn over it.
    AddChild(new TStartup(), 0);
    AddChild(new TFade(), 0);
    AddChild(new TIconSaveLoadCheck, 0);
    AddChild(new TExitWin(), 0);
    ApplyPhysicsSettings();
    InitShadows();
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
