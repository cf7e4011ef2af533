// The effect manager: its packages loaded through the file-name tables,
// effects started by name with the blood-colour and screen rules, ids that
// count from 1, the three-step removal of killed and finished effects, the
// world and screen steps, the effect texture table, and a manager that is
// not there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "BisManager.h"
#include "CCatAssetManager.h"
#include "CPostProcessCtrl.h"
#include "EffectKitWriter.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "OptionSettings.h"
#include "PackageWriter.h"
#include "Particle/ZodivParticleSimulation.h"
#include "ZodivParticleSamples.h"
#include "PictureWriter.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using platform::effectkit::EffectDescription;
namespace w32 = platform::win32;
namespace kit = platform::effectkit;

// The translation of these 16-float matrices sits in elements 12 to 14, which is why the SetMatrix
// check further down reads element 13 for y.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Builds an effect of a single node. An effect is over only once emission has ended and the last
// particle has lived out its life, so both numbers together decide how many frames a test must
// run.
EffectDescription Effect(const char* name, int32_t emit, int32_t life) {
    EffectDescription effect;
    effect.name = name;
    platform::effectkit::NodeDescription node;
    node.emitFrames = emit;
    node.particleFrames = life;
    effect.nodes = {node};
    return effect;
}

// The engine, window, render interface and package files are made once for the suite, while the
// manager is made anew for each test. Ids therefore start from 1 again in every test, and a test
// that swaps the file-name table has to put the shared one back.
class BisManagerTest : public ::testing::Test {
protected:
    // The order matters: the window must exist before the render interface is initialized from it,
    // and the interface must be up before SetUp creates a manager, which hands its device and
    // context to the kit.
    static void SetUpTestSuite() {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        s_description.m_window = renderingtest::OpenTestWindow("EffectScreen", 64, 36);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&s_description), PE_NOERR);
        s_dir = new testsupport::TempDir;
        WritePackages(s_dir->path());
    }
    // Takes things down in reverse, with the render interface ended before the engine it was
    // started on.
    static void TearDownTestSuite() {
        FnameTable::Free();
        delete s_dir;
        PRenderInterface::GetInstance().terminate();
        w32::testing::ResetWindows();
        TerminateEngine();
    }

    // The resident package with a few effects, the trail package with two of
    // the table's textures, and the other three with nothing in them.
    static void WritePackages(const std::filesystem::path& dir) {
        zodivtools::FnameWriter table;
        // Writes one package file and lists it under its name and type. An ASSERT inside a lambda
        // returns from the lambda only, so after a failed write the table lacks that entry but the
        // remaining packages are still written.
        auto add = [&](const zodivtools::PackageWriter& package, const char* file, const char* name, const char* type) {
            const std::string path = (dir / file).string();
            ASSERT_TRUE(zodivtools::WriteBytes(path, package.write({})));
            table.add("SYSTEM", name, type, path);
        };
        zodivtools::PackageWriter resident;
        // The blood effects and the flash are short so that a test can watch them end. The 600
        // emission frames of vs_barrier outlast every test here, so it goes away only when killed
        // or stopped.
        for (const EffectDescription& effect :
             {Effect("blood_hit00_red", 3, 5), Effect("blood_hit00_white", 3, 5), Effect("2d_flash", 0, 10),
              Effect("vs_barrier", 600, 30)}) {
            resident.addFile(9, tools::effectkit::WriteEffectDescription(effect), effect.name.c_str());
        }
        // The file has a name that can be looked up but no readable description, so Play gets past
        // the lookup and has to fail on the contents.
        resident.addFile(9, {1, 2, 3, 4}, "broken");
        add(resident, "resident.cat", "Bishamon", "resident");
        zodivtools::PackageWriter kiseki;
        for (const auto& [name, red] : {std::pair{"kiseki_pl0_00", 10}, std::pair{"blood_01_white", 200}}) {
            std::vector<uint8_t> file;
            // The red value goes into the low byte under full alpha, so 10 gives 0xFF00000A and
            // 200 gives 0xFF0000C8. The 2 by 2 size is what the texture test checks later.
            ASSERT_EQ(zodivtools::WriteSolidPictureCluster(2, 2, 0xFF000000u | uint32_t(red), file), PE_NOERR);
            kiseki.addFile(3, file, name);
        }
        add(kiseki, "kiseki.cat", "Kiseki", "cat");
        // One writer with a type but no files serves three table entries, so these kinds load
        // without adding any effect or texture.
        zodivtools::PackageWriter empty;
        empty.addType(8);
        add(empty, "disposable.cat", "Bishamon", "disposable");
        add(empty, "shader.cat", "Bishamon", "shader");
        add(empty, "yajirushi.cat", "yajirushi", "cat");
        const std::vector<uint8_t> bytes = table.write();
        // The old entries have to go first, because this also runs in the middle of the suite to
        // replace the table of the refused-package test.
        FnameTable::Clear();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "effect.fnm"), PE_NOERR);
    }

    void SetUp() override {
        // The option is global and outlives the manager, so each test starts from 0 whatever the
        // one before left behind.
        SetOptionBloodColor(0);
        CBisManager::Create();
        ASSERT_NE(CBisManager::GetInstance(), nullptr);
    }
    void TearDown() override {
        // The manager and the effect textures go first; only then do the live counts show whether
        // the test left a kit instance or device behind.
        CBisManager::Destroy();
        ClearEffectTextures();
        EXPECT_EQ(kit::testing::LiveInstanceCount(), 0);
        EXPECT_EQ(kit::testing::LiveDeviceCount(), 0);
    }

    // Loads the kinds' packages as the title set-up does, finishing each.
    static void Load(std::initializer_list<int32_t> kinds) {
        auto* root = new testsupport::EventRecorder;
        for (int32_t kind : kinds) {
            // The kind is passed as the second argument too, so that the event code coming back
            // names the package and can be handed straight to FinishPackage. Loaders may finish in
            // any order without mixing up the kinds.
            vor::zodiv::TLoadCatAsset* loader = CBisManager::LoadPackage(kind, kind);
            ASSERT_NE(loader, nullptr);
            root->AddChild(loader);
        }
        // Waits for one event per loader. A negative result means the events did not all arrive,
        // and a negative code below means that loader failed.
        ASSERT_GE(testsupport::RunFramesUntil(root, [&] { return root->m_events.size() == kinds.size(); }), 0);
        for (vor::TaskEventCode code : root->m_events) {
            ASSERT_GE(code, 0) << "a package did not load";
            CBisManager::FinishPackage(code);
        }
        delete root;
    }

    // One frame as the game runs it: the update with the world step, then
    // the drawing.
    static void Frame(float worldStep, float screenStep = 1.0f / 60.0f) {
        // The update comes before the drawing, so an effect that is killed or finishes is marked
        // by one frame's drawing and released by the next frame's update. Tests therefore need one
        // more frame after an effect has ended before it leaves the list.
        CBisManager::SetTimeStep(worldStep, screenStep);
        CBisManager::Update(worldStep);
        CBisManager::Draw(nullptr);
    }

    static inline PRenderWindowDescription s_description;
    static inline testsupport::TempDir* s_dir = nullptr;
};

TEST_F(BisManagerTest, CreateSetsItsRangeAndHandsTheDeviceToTheKit) {
    CBisManager& manager = *CBisManager::GetInstance();
    EXPECT_FLOAT_EQ(manager.GetNear(), 0.1f);
    EXPECT_FLOAT_EQ(manager.GetFar(), 10000000.0f);
    EXPECT_EQ(kit::testing::LiveDeviceCount(), 1);
    const kit::gxd::DeviceSettings* settings = kit::gxd::GetDeviceSettings(manager.GetDevice());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->device, PRenderInterface::GetInstance().getDevice());
    EXPECT_EQ(settings->context, PRenderInterface::GetInstance().getContext());
    EXPECT_EQ(settings->value, 1);
    EXPECT_EQ(settings->firstSurface, GetEffectKitSurfaceFirst());
    // Kinds run from 0 to 4, so 5 and -1 are the nearest numbers on either side that must give no
    // loader.
    EXPECT_EQ(manager.GetPackages().GetSlotCount(), 5);
    EXPECT_EQ(CBisManager::LoadPackage(5, 0), nullptr);
    EXPECT_EQ(CBisManager::LoadPackage(-1, 0), nullptr);
}

TEST_F(BisManagerTest, EffectsStartByNameWithIdsFromOne) {
    Load({0, 1, 4});
    // The three refused calls return 0 and use up no id, which is why the first effect that does
    // start still gets 1.
    EXPECT_EQ(CBisManager::Play("no_such_effect", kIdentity), 0);
    EXPECT_EQ(CBisManager::Play("broken", kIdentity), 0);  // data the kit cannot read
    EXPECT_EQ(CBisManager::Play(nullptr, kIdentity), 0);
    EXPECT_EQ(CBisManager::Play("vs_barrier", kIdentity), 1);
    EXPECT_EQ(CBisManager::Play("vs_barrier", kIdentity), 2);
    EXPECT_EQ(CBisManager::GetInstance()->GetInstanceCount(), 2);
    EXPECT_FALSE(CBisManager::IsEnd(1));
    // An id that is not listed counts as ended, whether it is the 0 of a failed Play or a number
    // never given out.
    EXPECT_TRUE(CBisManager::IsEnd(0));
    EXPECT_TRUE(CBisManager::IsEnd(7));
    // Lookups go by the low 32 bits.
    EXPECT_FALSE(CBisManager::IsEnd(int64_t(1) | (int64_t(5) << 32)));
    // The translation is (3, 4, 5), so element 13 becomes 4 for effect 2, while effect 1 keeps its
    // 0 and shows that only the named instance was changed.
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    CBisManager::SetMatrix(2, moved);
    EXPECT_FLOAT_EQ(CBisManager::GetInstance()->FindInstance(2)->m_matrix[13], 4.0f);
    EXPECT_FLOAT_EQ(CBisManager::GetInstance()->FindInstance(1)->m_matrix[13], 0.0f);
}

TEST_F(BisManagerTest, BloodNamesFollowTheOptionAndScreenNamesTakeTheScreenStep) {
    Load({0});
    struct Case {
        int32_t option;
        const char* name;
        bool started;
    };
    // Option 1 plays "white", option 2 "black" (not in the package).
    const Case cases[] = {{0, "blood_hit00_red", true}, {1, "blood_hit00_red", true}, {2, "blood_hit00_red", false},
                          {1, "blood_hit00_white", true}};
    // The refused third case takes no id, so the cases leave effects 1 (red), 2 (white) and 3
    // (white) running and the flash below becomes 4. The checks on ids 1 and 2 rely on this.
    for (const Case& c : cases) {
        SetOptionBloodColor(c.option);
        const int64_t id = CBisManager::Play(c.name, kIdentity);
        EXPECT_EQ(id != 0, c.started) << c.name << " with option " << c.option;
        if (id != 0) {
            // Blood effects belong to the world, so a stopped or slowed world holds them too.
            EXPECT_EQ(CBisManager::GetInstance()->FindInstance(id)->m_screen, 0);
        }
    }
    SetOptionBloodColor(0);
    const float tint[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    const int64_t flash = CBisManager::PlayColor("2d_flash", kIdentity, tint);
    ASSERT_NE(flash, 0);
    EXPECT_EQ(CBisManager::GetInstance()->FindInstance(flash)->m_screen, 1);
    EXPECT_FLOAT_EQ(CBisManager::GetInstance()->FindInstance(flash)->m_colour[1], 0.25f);
    // A screen effect runs on the screen step: ten frames of a tenth of a
    // world step still end its ten-frame life.
    for (int i = 0; i < 10; ++i) Frame(1.0f / 600.0f);
    EXPECT_TRUE(CBisManager::IsEnd(flash));
    // Ten steps of 1/600 add up to 1/60, a single world frame. The blood effects have thus used
    // one frame of their life while the flash has used ten.
    EXPECT_FALSE(CBisManager::IsEnd(1));
    // A world-step effect of five frames' life after three of emission ends
    // after seven world frames, not after a tenth of them.
    EXPECT_FALSE(CBisManager::IsEnd(2));
    // PlayDirect takes the screen flag from its caller instead of from the name, so the same
    // 2d_flash now runs on the world step.
    const int64_t direct = CBisManager::PlayDirect("2d_flash", kIdentity, 0);
    EXPECT_EQ(CBisManager::GetInstance()->FindInstance(direct)->m_screen, 0);
}

TEST_F(BisManagerTest, KilledEffectsGoAfterADrawingAndAnUpdate) {
    Load({0});
    const int64_t a = CBisManager::Play("vs_barrier", kIdentity);
    const int64_t b = CBisManager::Play("vs_barrier", kIdentity);
    CBisManager::Kill(a);
    // Kill only marks the instance. It stays listed, because it may still be needed by a drawing,
    // and leaves in a later update.
    EXPECT_EQ(CBisManager::GetInstance()->FindInstance(a)->m_state, -1);
    // With the world stopped nothing is released, however often it is drawn.
    CBisManager::Draw(nullptr);
    CBisManager::Draw(nullptr);
    CBisManager::Update(0.0f);
    // Each drawing lowers the state of a killed effect by one, so two of them took it from -1 to
    // -3. The update with a zero step then left it in the list.
    EXPECT_EQ(CBisManager::GetInstance()->FindInstance(a)->m_state, -3);
    EXPECT_EQ(CBisManager::GetInstance()->GetInstanceCount(), 2);
    // The update inside this frame has a world step above zero, so it releases the killed effect.
    // The other one was never marked and keeps its running state of 1.
    Frame(1.0f / 60.0f);
    EXPECT_EQ(CBisManager::GetInstance()->FindInstance(a), nullptr);
    EXPECT_TRUE(CBisManager::IsEnd(a));
    EXPECT_EQ(CBisManager::GetInstance()->FindInstance(b)->m_state, 1);
    // The first frame's update finds the state still at -1 and releases nothing; its drawing makes
    // it -2, and the second frame's update can then let it go.
    CBisManager::KillAll();
    Frame(1.0f / 60.0f);  // drawn: -2
    Frame(1.0f / 60.0f);  // released
    EXPECT_EQ(CBisManager::GetInstance()->GetInstanceCount(), 0);
    CBisManager::Kill(a);  // an id no longer listed is nothing
}

TEST_F(BisManagerTest, StoppedEffectsFinishByThemselvesAndAreRemoved) {
    Load({0});
    const int64_t id = CBisManager::Play("vs_barrier", kIdentity);
    // One step of 4/60 moves the effect on by four frames, so particles are alive when it is
    // stopped.
    Frame(4.0f / 60.0f);
    // Stop ends the emission only. Unlike a killed effect, this one is not over until its last
    // particle dies.
    CBisManager::Stop(id);
    EXPECT_FALSE(CBisManager::IsEnd(id));
    // Its particles live thirty frames after the last one was born.
    for (int i = 0; i < 30 && !CBisManager::IsEnd(id); ++i) Frame(1.0f / 60.0f);
    EXPECT_TRUE(CBisManager::IsEnd(id));
    // The effect ended in the update and was drawn in the same frame, so it is already at -2.
    // IsEnd is true although the instance is still listed, and one more update releases it.
    EXPECT_EQ(CBisManager::GetInstance()->FindInstance(id)->m_state, -2);
    Frame(1.0f / 60.0f);
    EXPECT_EQ(CBisManager::GetInstance()->GetInstanceCount(), 0);
}

TEST_F(BisManagerTest, EffectTexturesComeFromTheTrailPackage) {
    Load({2, 3});
    EXPECT_EQ(GetEffectTexture(0), nullptr);  // not set up yet
    EXPECT_NE(CBisManager::FindTextureCluster(CBisManager::KISEKI, "kiseki_pl0_00"), nullptr);
    // The lookup goes by type as well as name, so a texture's name finds no model.
    EXPECT_EQ(CBisManager::FindModelCluster(CBisManager::KISEKI, "kiseki_pl0_00"), nullptr);
    SetupEffectTextures();
    for (int32_t i = 0; i < EFFECT_TEXTURE_COUNT; ++i) {
        const std::string name = GetEffectTextureName(i);
        // Only two of the table's names were written to the package. The others must stay null
        // without stopping the set-up from filling in the rest.
        const bool written = name == "kiseki_pl0_00" || name == "blood_01_white";
        EXPECT_EQ(GetEffectTexture(i) != nullptr, written) << name;
    }
    // Index 39 has to be one of the two written names, since its picture has the width of 2 given
    // in WritePackages.
    EXPECT_EQ(GetEffectTexture(39)->m_width, 2u);
    EXPECT_EQ(GetEffectTexture(EFFECT_TEXTURE_COUNT), nullptr);
    ClearEffectTextures();
    EXPECT_EQ(GetEffectTexture(0), nullptr);
}

// A package refused when it is finished is left out: its effects do not
// start from its raw files, and a later finish keeps the refusal.
TEST_F(BisManagerTest, ARefusedPackageIsLeftOut) {
    // The spoilt cluster holds particle simulation data, so its types must be registered for the
    // refusal to come from the bad offset and not from an unknown type.
    ASSERT_EQ(Zodiv::PParticle::RegisterParticleSimulationTypes(), PE_NOERR);
    std::vector<uint8_t> spoilt;
    ASSERT_EQ(zodivtools::WriteParticleCluster(spoilt, false, zodivtools::PParticleSpoilt::StateObjectsOffset),
              PE_NOERR);
    zodivtools::PackageWriter resident;
    // A good effect sits beside the spoilt cluster. Were the package still used, Play would find
    // it and return an id, so a 0 shows that the whole package is left out.
    resident.addFile(9, tools::effectkit::WriteEffectDescription(Effect("vs_barrier", 600, 30)), "vs_barrier");
    resident.addFile(2, spoilt);
    const std::string path = (s_dir->path() / "refused.cat").string();
    ASSERT_TRUE(zodivtools::WriteBytes(path, resident.write({})));
    zodivtools::FnameWriter table;
    table.add("SYSTEM", "Bishamon", "resident", path);
    const std::vector<uint8_t> bytes = table.write();
    FnameTable::Clear();
    ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "refused.fnm"), PE_NOERR);
    // The capture has to begin before the load, as the message is written while the package is
    // loaded and finished.
    testsupport::CapturedOutput output;
    Load({CBisManager::RESIDENT});
    EXPECT_NE(output.take().find("refused.cat: cluster 0 was refused"), std::string::npos);
    CBisManager& manager = *CBisManager::GetInstance();
    EXPECT_EQ(manager.UsablePackage(CBisManager::RESIDENT), nullptr);
    EXPECT_EQ(CBisManager::Play("vs_barrier", kIdentity), 0);
    // Finishing the same kind again must not bring the refused package back.
    CBisManager::FinishPackage(CBisManager::RESIDENT);
    EXPECT_EQ(CBisManager::Play("vs_barrier", kIdentity), 0);
    EXPECT_EQ(manager.GetInstanceCount(), 0);
    // Puts the shared table back, or later tests would find only the refused package.
    WritePackages(s_dir->path());
}

// Runs without the fixture, so no manager is created. The calls without a result are checked
// merely by returning.
TEST(BisManagerAbsent, EveryCallIsHarmless) {
    ASSERT_EQ(CBisManager::GetInstance(), nullptr);
    EXPECT_EQ(CBisManager::Play("vs_barrier", kIdentity), 0);
    EXPECT_EQ(CBisManager::PlayDirect("vs_barrier", kIdentity, 1), 0);
    CBisManager::Kill(1);
    CBisManager::KillAll();
    CBisManager::Stop(1);
    CBisManager::SetMatrix(1, kIdentity);
    CBisManager::SetTimeStep(1.0f, 1.0f);
    CBisManager::Update(1.0f);
    CBisManager::RenderCallback(nullptr);
    // With no manager every id counts as ended, just as an unlisted id does.
    EXPECT_TRUE(CBisManager::IsEnd(1));
    EXPECT_EQ(CBisManager::LoadPackage(0, 0), nullptr);
    CBisManager::Destroy();
}

}  // namespace
