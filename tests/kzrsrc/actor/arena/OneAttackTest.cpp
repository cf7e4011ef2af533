// One attack, end to end: the player's heroine, driven only by a log of the
// player's pad, slashes an enemy in the test arena. Frame by frame the trace
// follows the attack through the game: the pad's press becomes a combo
// request, the slash's attack line registers the attack in the enemy's
// table, the game's late task finds the contact, the enemy takes the damage
// record and its state reacts, the attacker's side hears of the hit and
// gets its hit stop, the spark and the blood come through the effect kit
// and the hit sound through the audio loopback. The trace and pictures of
// the fight before, at and after the hit (the actors' models drawn through
// the lit effect, the kit's effects over them) are written to the build's
// tests/arena folder. A second fight runs under the heads-up display, whose
// hit counter, point plate and boss bar are drawn over it.
#include <algorithm>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../../../duzidorodir/Engine/SceneTestSupport.h"
#include "../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "../../../zodiv/graphic/GraphicTestSupport.h"
#include "../../sound/SoundFixture.h"
#include "../HitArena.h"
#include "../PadLog.h"
#include "AcnData.h"
#include "ActorPackageWriter.h"
#include "AttackHit.h"
#include "BisManager.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "CustomData.h"
#include "DamageInfo.h"
#include "EffectKitWriter.h"
#include "EffectRequest.h"
#include "EnemySpawn.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "PackageWriter.h"
#include "PolyBase.h"
#include "SampleData.h"
#include "ShaderCtrl.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "HudDisplay.h"
#include "HudRecord.h"
#include "HudScore.h"
#include "HeroineFigure.h"
#include "OptionSettings.h"
#include "Pad.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivAssetReference.h"
#include "TAcrModel.h"
#include "TestSupport.h"
#include "ZodivEffectWriter.h"
#include "ZodivPreprocessRingBuffer.h"
#include "ZodivSceneWriter.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"
#include "TAcrAction.h"
#include "TAcrStrategy.h"
#include "TAvsRun.h"
#include "THUD.h"
#include "TUpdate.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"

#ifndef KZR_ARENA_OUT_DIR
#define KZR_ARENA_OUT_DIR "arena"
#endif

namespace arenatest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
namespace kit = platform::effectkit;
using padlog::PadHold;
using padlog::PadLog;
using padlog::operator+;

constexpr float kArenaFrame = 1.0f / 60.0f;

// The heroine: a slash on square (#5EF2D4C8, square pressed) whose sword
// (Collision key 1, enemies' groups 2 and 3) is out from frame 2 to 8, with
// 5 damage of reaction kind 2, weapon type 1 (a sword's hit sound), a hit
// stop of scale 0.1 for 6 frames and the spark "hit_spark". Her model is the
// rigged heroine's (a green body, blue hair, a yellow skirt).
std::string ArenaHeroine() {
    return "chunk Param\nrecord Param\nrow 0 40 170 1 1\nrow 87 40|- 85|- 0|- 0|- 1\nrecord Groups\nrow 85 0 1\n"
           "chunk Collision\nrecord body 100\nrow 34 1 0 40 0.0 20.0 0.0 0 0 0.0 140.0 0.0 0\n"
           "record sword 1\nrow 85 0 2\nrow 85 0 3\nrow 34 1 0 30 0.0 100.0 30.0 0 0 0.0 100.0 150.0 1\n"
           "chunk Action\nrecord slash\n" +
           HitArenaRow(35, {{0, "2"},
                            {1, "8"},
                            {2, "1"},
                            {3, "1"},
                            {4, "5.0"},
                            {8, "2"},
                            {12, "0.1"},
                            {13, "0.1"},
                            {14, "6"},
                            {15, "6"},
                            {22, "hit_spark"}}) +
           "chunk Combo\ngroup\nbranch\nstep #5EF2D4C8 END slash\n";
}

// An enemy of kind 5 in hit group 2 with a body capsule 80 wide; its model
// is the rigged figure too (the kit's spark shows at its bones).
const char* const kArenaEnemy =
    "chunk Param\nrecord Param\nrow 0 80 240 2 5\nrow 87 80|- 120|- 0|- 0|- 2\nrecord Groups\nrow 85 0 2\n"
    "chunk Collision\nrecord body 100\nrow 34 1 0 80 0.0 40.0 0.0 0 0 0.0 200.0 0.0 0\n";

constexpr int kArenaWidth = 128;
constexpr int kArenaHeight = 72;

// A dot of the colour that lives 20 frames.
kit::EffectDescription ArenaEffect(const char* name, float size, float r, float g, float b) {
    kit::EffectDescription effect;
    effect.name = name;
    kit::NodeDescription node;
    node.emitFrames = 0;
    node.particleFrames = 20;
    node.startSize = node.endSize = size;
    const float colour[4] = {r, g, b, 1.0f};
    for (int i = 0; i < 4; ++i) node.startColour[i] = node.endColour[i] = colour[i];
    node.flags = kit::NODE_TWO_SIDED;
    effect.nodes = {node};
    return effect;
}

// The live kit instances of that effect.
int32_t LiveKitEffects(const char* name) {
    const CBisManager* manager = CBisManager::GetInstance();
    int32_t count = 0;
    for (int64_t id = 1; id < 2048; ++id) {
        const CBisInstance* instance = manager->FindInstance(id);
        if (instance == nullptr || instance->m_state != 1 || instance->m_kit.description == nullptr) continue;
        count += instance->m_kit.description->name == name ? 1 : 0;
    }
    return count;
}

// The attacker's side of the hit: the damage record as the attacker hears
// of it, then the entity's own answer (gauges, hit stop).
class TracingStrategy : public TAcrStrategy {
public:
    using TAcrStrategy::TAcrStrategy;
    void OnHitGiven(TAcrCoreChara* defender, const CDamageInfo* hit) override {
        m_records.push_back({hit->GetKind(), hit->GetDamage(), defender});
        TAcrStrategy::OnHitGiven(defender, hit);
    }
    struct Record {
        int32_t m_kind;
        float m_damage;
        TAcrCoreChara* m_defender;
    };
    std::vector<Record> m_records;
};

class OneAttack : public soundtest::SoundFixture {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(InitializeEngine(), PE_NOERR); }
    static void TearDownTestSuite() { TerminateEngine(); }

    // The effect packages (a cyan spark under a magenta splash of blood, and
    // the kit's programs) in the file-name table.
    void PublishEffects() {
        zodivtools::FnameWriter table;
        auto add = [&](const zodivtools::PackageWriter& package, const char* file, const char* type) {
            const std::string path = (m_effectDir.path() / file).string();
            ASSERT_TRUE(zodivtools::WriteBytes(path, package.write({})));
            table.add("SYSTEM", "Bishamon", type, path);
        };
        zodivtools::PackageWriter resident;
        for (const kit::EffectDescription& effect :
             {ArenaEffect("hit_spark", 60.0f, 0.0f, 1.0f, 1.0f), ArenaEffect("blood_hit00_red", 20.0f, 1.0f, 0.0f, 1.0f)})
            resident.addFile(9, tools::effectkit::WriteEffectDescription(effect), effect.name.c_str());
        add(resident, "resident.cat", "resident");
        zodivtools::PackageWriter shader;
        tools::effectkit::AddKitPrograms(
            [&shader](int32_t type, const std::vector<uint8_t>& bytes) { shader.addFile(type, bytes); });
        add(shader, "shader.cat", "shader");
        const std::vector<uint8_t> bytes = table.write();
        FnameTable::Clear();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "effect.fnm"), PE_NOERR);
    }

    void SetUp() override {
        SoundFixture::SetUp();
        // The effects first: their table replaces the file-name table, the
        // cue sheets join it.
        ASSERT_NO_FATAL_FAILURE(PublishEffects());
        m_description.m_window = renderingtest::OpenTestWindow("OneAttack", kArenaWidth, kArenaHeight);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
        ASSERT_EQ(PRenderThread::GetInstance().initialize(), PE_NOERR);
        m_storage = AllocateAlignedMemory(1572864, 16);
        ASSERT_EQ(m_renderer.initializeRings(m_storage, 1048576, 524288), PE_NOERR);
        m_preprocess = AllocateAlignedMemory(PPreprocessRingBuffer::DEFAULT_SIZE, 16);
        ASSERT_EQ(PPreprocessRingBuffer::GetInstance()->setMemory(m_preprocess, PPreprocessRingBuffer::DEFAULT_SIZE),
                  PE_NOERR);
        // The lit effect the models' materials import, and the light of the
        // writer's sample scene, the one light of the renderer's context.
        std::vector<uint8_t> effect, scene;
        ASSERT_EQ(zodivtools::WriteLitEffectCluster(effect), PE_NOERR);
        ASSERT_EQ(zodivtools::WriteSceneCluster(zodivtools::MakeSampleScene(), scene), PE_NOERR);
        ASSERT_EQ(scenetest::LoadCluster(effect, m_litEffect), PE_NOERR);
        ASSERT_EQ(scenetest::LoadCluster(scene, m_scene), PE_NOERR);
        PCluster* clusters[] = {m_litEffect.get(), m_scene.get()};
        ASSERT_EQ(PFramework::ResolveLoadedClusters(clusters, 2), PE_NOERR);
        m_light = scenetest::FirstOf<PLight>(*m_scene);
        ASSERT_NE(m_light, nullptr);
        m_caster = m_light->m_shadowCaster;
        m_light->m_shadowCaster = nullptr;
        ASSERT_EQ(m_settings.m_activeLights.resize(1), PE_NOERR);
        m_settings.m_activeLights[0] = m_light;
        std::fill(std::begin(m_settings.m_globalAmbientColor), std::end(m_settings.m_globalAmbientColor), 0.25f);
        // The camera at (400, 0, -160) looks along -x across the fight: the
        // heroine on the right, the enemy on the left.
        m_shotEye.setMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(300.0f, -40.0f, 250.0f)) *
                            Vectormath::Aos::Matrix4::rotationY(0.6435011f));
        m_camera.m_localToWorldMatrix = &m_shotEye;
        m_camera.m_aspect = float(kArenaWidth) / float(kArenaHeight);
        m_camera.updateProjectionMatrix();
        m_camera.updateViewMatrices();
        SetOptionVoiceLanguage(1);
        SetOptionBloodColor(0);
        ResetHitBloodCounter();
        ResetSeRequests();
        ResetHitTables();
        ForgetCameraMatrix();
        ASSERT_NO_FATAL_FAILURE(soundtest::ListSheets({"SYSTEM", "GAME_SE"}));
        CreateManager();
        Register(SHEET_EFFECT, Sheet({{0, "124_hit_sword1", "long.flac", false, 1000, 2},
                                      {1, "182_blood_splash", "beep.wav", false, 100, 2}}));
        CBisManager::Create();
        ASSERT_NE(CBisManager::GetInstance(), nullptr);
        auto* loading = new testsupport::EventRecorder;
        for (int32_t kind : {0, 4}) loading->AddChild(CBisManager::LoadPackage(kind, kind));
        ASSERT_GE(testsupport::RunFramesUntil(loading, [&] { return loading->m_events.size() == 2; }), 0);
        for (vor::TaskEventCode code : loading->m_events) {
            ASSERT_GE(code, 0);
            CBisManager::FinishPackage(code);
        }
        delete loading;
        m_root = new testsupport::EventRecorder;
        m_root->AddChild(new TEffectReqManager);
        m_root->RunRoot(0.0f);
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            m_savedParty[i] = handle.Get();
            handle.Set(i == 0 ? 0 : -1);
        }
        ResetCustomData();
        CGameControl::InitParty();
        // The listener stands where the pictures are taken from.
        m_world = std::make_unique<CGameWorld>();
        m_world->m_camera.m_localToWorldMatrix = &m_shotEye;
        // The models: the rigged figure for both.
        ASSERT_EQ(m_packages.Resize(2), PE_NOERR);
        m_figureSlot = LoadPackage("figure", MakeSampleRiggedHeroine());
        m_enemySlot = LoadPackage("arena_foe", MakeSampleRiggedHeroine());
        ASSERT_GE(m_figureSlot, 0);
        ASSERT_GE(m_enemySlot, 0);
    }
    int32_t LoadPackage(const char* name, const ActorPackageSource& source) {
        m_images.push_back(std::make_unique<std::vector<uint8_t>>(WriteActorPackage(source, false)));
        std::vector<uint8_t>& image = *m_images.back();
        CCatAsset* at = m_packages.AcquireAsset(name);
        EXPECT_EQ(CatContainer::Open(image.data(), image.size(), name), PE_NOERR);
        EXPECT_EQ(CCatAssetManager::RegisterCat(at, image.data(), name), PE_NOERR);
        EXPECT_EQ(CCatAssetManager::FinishAsset(at), PE_NOERR);
        return m_packages.FindAsset(name);
    }
    void TearDown() override {
        m_renderer.waitForRenderThread();
        m_arena.reset();
        m_kinds.clear();
        m_packages.ReleaseAll();
        delete m_root;
        m_world.reset();
        CBisManager::Destroy();
        EXPECT_EQ(kit::testing::LiveInstanceCount(), 0);
        m_renderer.terminate();
        if (m_light != nullptr) m_light->m_shadowCaster = m_caster;
        m_scene.reset();  // its materials import the effect's variant
        m_litEffect.reset();
        PPreprocessRingBuffer::GetInstance()->detachMemory();
        FreeMemory(m_preprocess);
        FreeMemory(m_storage);
        PRenderThread::GetInstance().terminate();
        PRenderInterface::GetInstance().terminate();
        platform::win32::testing::ResetWindows();
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            handle.Set(m_savedParty[i]);
        }
        CGameControl::InitParty();
        m_hud.Set(m_savedHud);
        ForgetCameraMatrix();
        ResetHitTables();
        ResetSeRequests();
        FnameTable::Free();
        SoundFixture::TearDown();
    }

    // The fight of one frame drawn by the render thread: the characters'
    // models where they stand, then the kit's effects (the kit steps them as
    // it draws), then, as the game's render phase does, the 2D walk of the
    // task tree over it when asked; read back.
    void DrawFrame(std::initializer_list<TAcrCoreChara*> characters, bool taskTree = false) {
        CBisManager::SetTimeStep(kArenaFrame, kArenaFrame);
        ASSERT_EQ(m_renderer.setClearColor(0.0f, 0.0f, 0.0f, 0.0f), PE_NOERR);
        m_renderer.setCamera(&m_camera);
        m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
        ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        for (TAcrCoreChara* chara : characters) {
            TAcrModel* model = chara->GetModel();
            ASSERT_NE(model, nullptr);
            chara->GetActor()->UpdateTransform();
            ASSERT_GT(model->GetMeshInstanceCount(), 0);
            for (int32_t i = 0; i < model->GetMeshInstanceCount(); ++i) {
                PMeshInstance* shown = model->GetMeshInstance(i);
                ASSERT_EQ(m_renderer.renderMeshInstance(shown, shown->m_materialSet, nullptr, m_renderer.getFrameCounter()),
                          PE_NOERR);
            }
        }
        ASSERT_EQ(m_renderer.insertCallback(CBisManager::RenderCallback, &m_camera), PE_NOERR);
        ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
        if (taskTree) {
            ASSERT_EQ(m_renderer.beginScene(PCLEAR_DEPTH), PE_NOERR);
            vor::Task::DrawTree(m_root, &m_renderer);
            ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
        }
        ASSERT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
        PRenderContextLock lock;
        m_pixels = renderingtest::ReadBackBuffer(PRenderInterface::GetInstance());
        ASSERT_EQ(m_pixels.size() % size_t(kArenaHeight), 0u);
        m_pitch = m_pixels.size() / size_t(kArenaHeight);
    }
    // The picture column of a world point.
    float Column(const float point[3]) const {
        const Vectormath::Aos::Vector4 clip =
            m_camera.m_viewProjectionMatrix * Vectormath::Aos::Vector4(point[0], point[1], point[2], 1.0f);
        return (clip.getX() / clip.getW() + 1.0f) * 0.5f * float(kArenaWidth);
    }
    // Pixels by what shows there: only green (a figure's body: the
    // heroine's left of the split column, the enemy's right of it), green
    // and blue (the spark), red and blue (the blood).
    struct Seen {
        int32_t m_heroine = 0, m_enemy = 0, m_spark = 0, m_blood = 0;
    };
    Seen Look(float split) const {
        Seen seen;
        for (int y = 0; y < kArenaHeight; ++y)
            for (int x = 0; x < kArenaWidth; ++x) {
                const uint8_t* p = &m_pixels[size_t(y) * m_pitch + size_t(x) * 4];
                const bool r = p[0] > 0x20, g = p[1] > 0x20, b = p[2] > 0x20;
                if (g && !r && !b) ++(float(x) < split ? seen.m_heroine : seen.m_enemy);
                seen.m_spark += g && b && !r && p[1] > 200 && p[2] > 200 ? 1 : 0;
                seen.m_blood += r && b && !g && p[0] > 200 && p[2] > 200 ? 1 : 0;
            }
        return seen;
    }

    // The heroine and the enemy face to face across the camera's line of
    // sight, the sword at its height; she is the pad's, her strategy traces
    // the hits she gives, and the enemy has health a hit of 5 visibly takes from.
    struct Fighters {
        HitArenaKind* m_heroineKind = nullptr;
        TAcrCoreChara* m_heroine = nullptr;
        TAcrCoreChara* m_enemy = nullptr;
        TracingStrategy* m_strategy = nullptr;
        EnemySpawnRecord* m_spawn = nullptr;
    };
    void PlaceFighters(Fighters& f) {
        f.m_heroineKind = m_kinds
                              .emplace_back(std::make_unique<HitArenaKind>("arena_heroine", ArenaHeroine(), &m_packages,
                                                                           m_figureSlot))
                              .get();
        HitArenaKind& enemyKind =
            *m_kinds.emplace_back(std::make_unique<HitArenaKind>("arena_enemy", kArenaEnemy, &m_packages, m_enemySlot));
        const std::string name = CCharaRef(CGameControl::GetPartyCharaId(0)).GetActorName();
        f.m_heroine = m_arena->Place(*f.m_heroineKind, 1, 0.0f, -100.0f, -100.0f, 3.1415927f, true, name.c_str());
        f.m_enemy = m_arena->Place(enemyKind, 2, 0.0f, -100.0f, -220.0f, 0.0f, true, "arena_enemy");
        PlayerStatus* status = CGameControl::GetPartyStatus(0);
        ASSERT_NE(status, nullptr);
        f.m_heroine->GetState()->BindPlayerStatus(status);
        f.m_heroine->GetState()->SetSwitchedOut(false);
        // A full weapon gauge lets the hit stop of the attack row through.
        // A base power of 3 leaves her weapon a power rate of 1 at that gauge.
        for (WeaponSlot& slot : status->m_weapons) {
            slot.m_gauge = 1.0f;
            slot.m_parameter = 3.0f;
        }
        f.m_heroine->SetControlPhase(CONTROL_PAD);
        f.m_strategy = new TracingStrategy(f.m_heroine->GetActor());
        f.m_heroine->SetStrategy(f.m_strategy);  // the entity keeps it as a child task
        f.m_spawn = static_cast<EnemySpawnRecord*>(f.m_enemy->GetSpawnRecord());
        ASSERT_NE(f.m_spawn, nullptr);
        f.m_spawn->m_hp = f.m_spawn->m_maxHp = 1000.0f;
    }

    testsupport::TempDir m_effectDir;
    PRenderWindowDescription m_description;
    void* m_storage = nullptr;
    void* m_preprocess = nullptr;
    std::unique_ptr<PCluster> m_litEffect;
    std::unique_ptr<PCluster> m_scene;
    PLight* m_light = nullptr;
    PShadowCaster* m_caster = nullptr;
    PSceneWideSettings m_settings;  // the renderer's owner context: the active light
    PRenderer m_renderer{&m_settings};
    CCatAssetManager m_packages;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_images;  // the packages read in place
    int32_t m_figureSlot = -1;
    int32_t m_enemySlot = -1;
    std::vector<std::unique_ptr<HitArenaKind>> m_kinds;
    PCameraPerspective m_camera;
    Zodiv::PWorldMatrix m_shotEye;
    std::vector<uint8_t> m_pixels;
    size_t m_pitch = 0;
    testsupport::EventRecorder* m_root = nullptr;
    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>(true);
    std::unique_ptr<CGameWorld> m_world;
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
    int32_t m_savedParty[4] = {};
};

// A trace line: the frame and what happened.
struct ArenaEvent {
    int32_t m_frame;
    std::string m_what;
};

TEST_F(OneAttack, APressOfSquareSlashesTheEnemyAndEveryStepOfTheHitFollowsInOrder) {
    Fighters f;
    ASSERT_NO_FATAL_FAILURE(PlaceFighters(f));
    TAcrCoreChara* heroine = f.m_heroine;
    TAcrCoreChara* enemy = f.m_enemy;
    TracingStrategy* strategy = f.m_strategy;
    const float enemyHp = enemy->GetState()->GetHp();
    const uint8_t* slash = f.m_heroineKind->FindRow("slash", 35);
    ASSERT_NE(slash, nullptr);

    padlog::PadLogPlayer pad;
    const PadLog log = PadHold(0, 10) + PadHold(vor::PAD_SQUARE, 2) + PadHold(0, 30);
    TUpdate late;
    std::vector<ArenaEvent> trace;
    auto note = [&trace](int32_t frame, const std::string& what) { trace.push_back({frame, what}); };
    std::vector<std::vector<uint8_t>> pictures;
    bool registered = false, hit = false, sound = false;
    int32_t hitFrame = -1;
    for (int32_t frame = 0; frame < static_cast<int32_t>(log.size()); ++frame) {
        pad.Apply(log[static_cast<size_t>(frame)]);
        // The frame: the tree's tasks (the effect request areas), the
        // actors' logic (state, pad controller, actions), then the game's
        // late task (camera, action objects, hit pass, sounds).
        m_root->RunRoot(kArenaFrame);
        heroine->RunLogicSequence();
        enemy->RunLogicSequence();
        if (!registered && FindAttackTable(enemy) != nullptr) {
            const CAttackTable* table = FindAttackTable(enemy);
            for (int32_t i = table->NextLive(0); i < ATTACK_ENTRIES; i = table->NextLive(i + 1))
                for (const CAttackHitSlot& s : table->GetEntry(i).m_slots)
                    registered |= table->GetEntry(i).m_attacker == heroine && s.m_source == slash;
            if (registered) note(frame, "attack registered in the enemy's table");
        }
        const size_t records = strategy->m_records.size();
        const int32_t* motionNow = enemy->GetState()->GetDamageMotion();
        const int32_t motionBefore = motionNow != nullptr ? motionNow[0] : 0;
        const float hitStop = heroine->GetState()->GetHitStopScale();
        late.Update();
        ASSERT_NO_FATAL_FAILURE(DrawFrame({heroine, enemy}));
        pictures.push_back(m_pixels);
        if (!hit && enemy->WasHit()) {
            hit = true;
            hitFrame = frame;
            note(frame, "contact: the sword's capsule touches the enemy's body");
            if (strategy->m_records.size() > records) {
                const TracingStrategy::Record& r = strategy->m_records.back();
                char text[96];
                std::snprintf(text, sizeof(text), "damage record: kind %d, damage %.1f, defender the enemy: %s", r.m_kind,
                              r.m_damage, r.m_defender == enemy ? "yes" : "no");
                note(frame, text);
            }
            if (enemy->GetState()->GetHp() < enemyHp) note(frame, "the enemy's state took the damage");
            // The state's reaction picks the damage motion the enemy plays next.
            const int32_t* motion = enemy->GetState()->GetDamageMotion();
            if (motion != nullptr && motion[0] != 0 && motionBefore == 0) {
                char text[96];
                std::snprintf(text, sizeof(text), "the enemy's reaction: damage motion of kind %d, direction %d",
                              motion[0], motion[2]);
                note(frame, text);
            }
            if (heroine->GetState()->GetHitStopScale() < hitStop) note(frame, "the attacker's hit stop");
            if (LiveKitEffects("hit_spark") > 0) note(frame, "spark through the effect kit");
            if (LiveKitEffects("blood_hit00_red") > 0) note(frame, "blood through the effect kit");
        }
        // The sound manager mixes what the late task started.
        const std::vector<float> mixed = soundtest::Steps(1);
        if (!sound && soundtest::RmsAll(mixed) > 1e-3) {
            sound = true;
            note(frame, "hit sound through the audio loopback");
        }
    }

    ASSERT_TRUE(hit);
    ASSERT_LT(static_cast<size_t>(hitFrame + 25), pictures.size());
    // Pictures before, at and after the hit: the two fighters, the heroine
    // left of the enemy as the camera sees them; at the hit the cyan spark at
    // the enemy and the magenta splash, gone once they have faded.
    const struct {
        const char* m_file;
        int32_t m_frame;
        bool m_shows;
    } shots[] = {{"one_attack_before.bmp", hitFrame - 1, false},
                 {"one_attack_at.bmp", hitFrame, true},
                 {"one_attack_after.bmp", hitFrame + 25, false}};
    std::filesystem::create_directories(KZR_ARENA_OUT_DIR);
    float heroineAt[3], enemyAt[3];
    heroine->GetAimPoint(heroineAt);
    enemy->GetAimPoint(enemyAt);
    ASSERT_LT(Column(heroineAt) + 8.0f, Column(enemyAt));
    const float split = 0.5f * (Column(heroineAt) + Column(enemyAt));
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.m_file);
        m_pixels = pictures[static_cast<size_t>(shot.m_frame)];
        const Seen seen = Look(split);
        EXPECT_GT(seen.m_heroine, 50) << "her model";
        EXPECT_GT(seen.m_enemy, 50) << "the enemy's model";
        if (shot.m_shows) {
            EXPECT_GT(seen.m_spark, 0);
            EXPECT_GT(seen.m_blood, 0);
        } else {
            EXPECT_EQ(seen.m_spark, 0);
            EXPECT_EQ(seen.m_blood, 0);
        }
        EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_ARENA_OUT_DIR) + "/" + shot.m_file, m_pixels.data(),
                                            kArenaWidth, kArenaHeight, m_pitch));
        char text[128];
        std::snprintf(text, sizeof(text), "picture %s: %d heroine, %d enemy, %d spark and %d blood pixels",
                      shot.m_file, seen.m_heroine, seen.m_enemy, seen.m_spark, seen.m_blood);
        note(shot.m_frame, text);
    }
    std::ofstream out(std::string(KZR_ARENA_OUT_DIR) + "/one_attack_trace.txt");
    for (const ArenaEvent& e : trace) out << "frame " << e.m_frame << ": " << e.m_what << "\n";
    out.close();
    trace.resize(trace.size() - 3);

    std::vector<std::string> order;
    for (const ArenaEvent& e : trace) order.push_back(e.m_what.substr(0, 12));
    const std::vector<std::string> expected = {"attack regis", "contact: the", "damage recor", "the enemy's ",
                                               "the enemy's ", "the attacker", "spark throug", "blood throug",
                                               "hit sound th"};
    EXPECT_EQ(order, expected);
    // Pressed on frame 10, the slash begins on that frame; its sword is out
    // from frame 2 to 8 of the slash, and the first pass after it lands.
    EXPECT_GE(hitFrame, 10);
    EXPECT_LE(hitFrame, 14);
    for (const ArenaEvent& e : trace) {
        if (e.m_what.rfind("attack registered", 0) != 0) {
            EXPECT_EQ(e.m_frame, hitFrame) << e.m_what;
        }
    }
    EXPECT_EQ(strategy->m_records.size(), 1u) << "the slash hits once";
}


// The heads-up display over the fight, from the sample data's layouts and
// pictures: the slash's hit reaches the hit counter through the game's own
// path, nine more make ten and award the first point plate, and the enemy,
// registered as a boss, has its bar. Pictures of each go beside the trace.
class DisplayOverArena : public OneAttack {
protected:
    void SetUp() override {
        OneAttack::SetUp();
        if (HasFatalFailure()) return;
        m_previous = std::filesystem::current_path();
        sampledata::DataFolder folder(m_data.path());
        sampledata::WriteEventScriptPackages(folder);
        sampledata::WriteHudPictures(folder);
        folder.writeFnameTables();
        ASSERT_TRUE(folder.failures().empty());
        // Picture packages are read by their paths in the data folder.
        std::filesystem::current_path(m_data.path());
        std::ifstream file("Fnames/2D.fnm", std::ios::binary);
        const std::vector<uint8_t> table{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        ASSERT_EQ(FnameTable::Parse(table.data(), table.size(), "2D.fnm"), PE_NOERR);
        graphictest::NameShaderSet(m_data.path(), vor::zodiv::SHADER_SET_SIZE, false);
        graphictest::BootShaderSet();
        vor::zodiv::SetPolyScreenMetrics(float(kArenaWidth), float(kArenaHeight),
                                         float(kArenaWidth) / float(kArenaHeight), 1.0f);
        auto* loading = new testsupport::EventRecorder;
        loading->AddChild(LoadScriptPackage());
        ASSERT_GE(testsupport::RunFramesUntil(loading, [&] { return !loading->m_events.empty(); }), 0);
        delete loading;
        m_ready = true;
    }
    void TearDown() override {
        if (m_display) {
            m_display->SetState(vor::TASK_FINISHED);
            m_root->RunRoot(kArenaFrame);
        }
        if (m_ready) {
            m_renderer.waitForRenderThread();
            TAvsRun::UnloadAsset("hud");
            vor::zodiv::TShaderCtrl::ReleaseShaderSet();
            vor::zodiv::SetPolyScreenMetrics(1280.0f, 720.0f, 1280.0f / 720.0f, 0.0f);
        }
        if (!m_previous.empty()) std::filesystem::current_path(m_previous);
        ClearHudBosses();
        OneAttack::TearDown();
    }
    // The display, made as the stage makes it once "hud_load" has brought the
    // pictures in, with a score display asked for beforehand; its layout up.
    void StartDisplay() {
        TAvsRun* load = nullptr;
        m_root->AddChild(new TAvsRun("make_data/AvsScript/Q5/game", "hud_load", &load));
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return load == nullptr; }), 0);
        m_hud.Set(0);
        THUD::SetScoreDisp(0);
        m_display = static_cast<THUD*>(m_root->AddChild(new THUD));
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] {
                      const THudScore* score = m_display->GetImpl()->m_scoreDisplay;
                      return m_hud.Get() != 0 && score != nullptr && score->IsActive();
                  }),
                  0);
    }
    // Mean colour of a box of pixels (x0..x1, y0..y1 inclusive).
    std::array<int, 3> Mean(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1) const {
        long sum[3] = {};
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (int c = 0; c < 3; ++c) sum[c] += pixels[size_t(y) * m_pitch + size_t(x) * 4 + size_t(c)];
        const long n = long(x1 - x0 + 1) * (y1 - y0 + 1);
        return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
    }

    // The brightest grey of a box: the count's digits are strokes, not blocks.
    int Brightest(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1) const {
        int best = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const uint8_t* p = &pixels[size_t(y) * m_pitch + size_t(x) * 4];
                best = std::max(best, int(std::min({p[0], p[1], p[2]})));
            }
        return best;
    }

    testsupport::TempDir m_data;
    std::filesystem::path m_previous;
    THUD* m_display = nullptr;
    bool m_ready = false;
};

TEST_F(DisplayOverArena, AHitTenHitsAndABossBarShowOverTheFight) {
    Fighters f;
    ASSERT_NO_FATAL_FAILURE(PlaceFighters(f));
    // A living boss, as the enemy control marks one, whose bar the slash's 5
    // damage takes half of.
    f.m_spawn->m_bossMark = 1;
    f.m_spawn->m_state = SPAWN_ALIVE;
    f.m_spawn->m_hp = f.m_spawn->m_maxHp = 10.0f;
    THUD::AddBossRecord(f.m_spawn);
    ASSERT_NO_FATAL_FAILURE(StartDisplay());

    padlog::PadLogPlayer pad;
    const PadLog log = PadHold(0, 10) + PadHold(vor::PAD_SQUARE, 2) + PadHold(0, 40);
    TUpdate late;
    std::vector<std::vector<uint8_t>> pictures;
    int32_t hitFrame = -1;
    for (int32_t frame = 0; frame < static_cast<int32_t>(log.size()); ++frame) {
        pad.Apply(log[static_cast<size_t>(frame)]);
        m_root->RunRoot(kArenaFrame);
        f.m_heroine->RunLogicSequence();
        f.m_enemy->RunLogicSequence();
        late.Update();
        if (hitFrame < 0 && f.m_enemy->WasHit()) {
            hitFrame = frame;
            EXPECT_EQ(THUD::GetHitCount(), 1) << "the slash's hit reached the display";
        }
        // Ten hits 15 frames after the first: the first plate slides in.
        if (hitFrame >= 0 && frame == hitFrame + 15)
            for (int32_t i = 0; i < 9; ++i) THUD::AddHit(0);
        ASSERT_NO_FATAL_FAILURE(DrawFrame({f.m_heroine, f.m_enemy}, true));
        pictures.push_back(m_pixels);
        soundtest::Steps(1);
    }
    ASSERT_GE(hitFrame, 0);
    ASSERT_LT(static_cast<size_t>(hitFrame + 30), pictures.size());
    EXPECT_EQ(THUD::GetHitCount(), 10);
    THudScore* score = m_display->GetImpl()->m_scoreDisplay;
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->GetPlateCount(), 1) << "ten hits, one plate";
    EXPECT_NEAR(f.m_spawn->m_hp, 5.0f, 1e-3f);

    std::filesystem::create_directories(KZR_ARENA_OUT_DIR);
    const struct {
        const char* m_file;
        int32_t m_frame;
    } shots[] = {{"display_before_hit.bmp", hitFrame - 1}, {"display_after_hit.bmp", hitFrame + 5},
                 {"display_ten_hits.bmp", hitFrame + 30}};
    for (const auto& shot : shots)
        EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_ARENA_OUT_DIR) + "/" + shot.m_file,
                                            pictures[size_t(shot.m_frame)].data(), kArenaWidth, kArenaHeight, m_pitch));
    // On the 128 x 72 picture a layout unit is a tenth of a pixel about
    // pixel (64, 36). The hit counter's digits (white) lie in x 102..120,
    // y 14..18; the boss bar's pieces run from x 10 at y 3, its right end at
    // x 118 when full; the first plate (the green of plate kind 0) at
    // x 97..115, y 9..13.
    auto dark = [](const std::array<int, 3>& c) { return c[0] < 60 && c[1] < 60 && c[2] < 60; };
    const std::vector<uint8_t>& before = pictures[size_t(hitFrame - 1)];
    const std::vector<uint8_t>& afterHit = pictures[size_t(hitFrame + 5)];
    const std::vector<uint8_t>& tenHits = pictures[size_t(hitFrame + 30)];
    EXPECT_TRUE(dark(Mean(before, 104, 14, 118, 18))) << "no count before the first hit";
    const int unlit = Brightest(before, 104, 14, 118, 18);
    EXPECT_GT(Brightest(afterHit, 104, 14, 118, 18), unlit + 60) << "the count after it";
    EXPECT_GT(Brightest(tenHits, 104, 14, 118, 18), unlit + 60);
    // The full bar ramps from red to green; the hit takes its right half.
    const std::array<int, 3> left = Mean(before, 16, 3, 20, 3), right = Mean(before, 100, 3, 110, 3);
    EXPECT_GT(left[0], left[1]) << "red at the bar's left end";
    EXPECT_GT(right[1], right[0]) << "green at its right end";
    EXPECT_GT(right[1], 100);
    EXPECT_TRUE(dark(Mean(afterHit, 100, 3, 110, 3))) << "half the bar gone";
    EXPECT_GT(Mean(afterHit, 30, 3, 40, 3)[0], 100) << "the left half stays";
    // The plate of the tenth hit.
    EXPECT_TRUE(dark(Mean(afterHit, 98, 9, 104, 11)));
    const std::array<int, 3> plate = Mean(tenHits, 98, 9, 104, 11);
    EXPECT_NEAR(plate[0], 120, 8);
    EXPECT_NEAR(plate[1], 180, 8);
    EXPECT_NEAR(plate[2], 120, 8);
}

}  // namespace
}  // namespace arenatest
