// Motions on the strip: a clip per motion package, track 0 and track 1
// playing and cross-fading (the pose at known times against the clip's own
// channel), requests that do nothing, restart or blend by the package links,
// queued requests; sub-bones following their base bones; linked meshes
// copying bones and the offset animation taking the root's motion out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "AssetAnim.h"
#include "AtAnimList.h"
#include "AtLinkMesh.h"
#include "AtMesh.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "ModelTestSupport.h"
#include "PackageWriter.h"
#include "ShaderSetWriter.h"
#include "SubBoneData.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "ZodivAnimationWriter.h"

namespace {

using namespace modeltest;
using Zodiv::PAnimation::PAnimationClip;

constexpr float FRAME = 1.0f / 60.0f;

class Motions : public ModelFixture {
protected:
    void SetUp() override {
        m_slot = Load("heroine", MakeSampleHeroine());
        m_motions = Load("motions", MakeSampleMotions());
        BuildModel(MeshOf(m_slot), 1);
        CAcrAsset* asset = MakeAsset(m_slot, 0);
        ASSERT_NE(asset->AddChildAsset(&m_packages, m_motions), nullptr);
        m_mesh = std::make_unique<CAtOrgMesh>(Entry());
        m_list = std::make_unique<CAtAnimList>(asset, m_mesh.get());
        m_tip = m_mesh->FindJoint("Tip");
        ASSERT_EQ(m_tip, 1);
        m_rest = Tip();
    }
    void TearDown() override {
        m_list.reset();
        m_mesh.reset();
    }

    // One frame as the model runs it.
    void Frame(float dt = FRAME) {
        m_list->PreUpdate(dt);
        m_list->EvaluateNow();
        m_list->Update(dt);
    }
    Vector3 Tip() const { return m_instances[0]->m_currentPose[uint32_t(m_tip)].getTranslation(); }

    // The named motion's own value at t seconds from its start.
    Vector3 Expected(const char* motion, float t) const {
        const CAtAnimClip* clip = m_list->GetClip(0);
        const PAnimationClip* found = clip->FindMotion(vor::CalcNameHash(motion));
        float start = 0.0f, end = 0.0f;
        EXPECT_EQ(found->getTimeRange(&start, &end), Zodiv::PE_NOERR);
        float out[16] = {};
        EXPECT_EQ(found->getAnimationChannel(0)->evaluate(start + t, out), Zodiv::PE_NOERR);
        return Vector3(out[0], out[1], out[2]);
    }
    static void ExpectNear(const Vector3& a, const Vector3& b, const char* what, int frame) {
        EXPECT_NEAR(a.getX(), b.getX(), 1e-4f) << what << " frame " << frame;
        EXPECT_NEAR(a.getY(), b.getY(), 1e-4f) << what << " frame " << frame;
        EXPECT_NEAR(a.getZ(), b.getZ(), 1e-4f) << what << " frame " << frame;
    }

    CMotionRequest Request(const CHash* motion0, const CHash* motion1, float blendA = 0.0f, uint8_t flags = 1) {
        CMotionRequest request;
        request.m_motion0 = motion0;
        request.m_motion1 = motion1;
        request.m_blendA = blendA;
        request.m_flags = flags;
        return request;
    }

    int32_t m_slot = -1, m_motions = -1, m_tip = -1;
    std::unique_ptr<CAtMesh> m_mesh;
    std::unique_ptr<CAtAnimList> m_list;
    Vector3 m_rest;
    CHash m_walk{"walk"}, m_run{"run"}, m_sprint{"sprint"}, m_swim{"swim"};
};

TEST_F(Motions, TheAssetsMotionPackageBecomesAClipBoundToTheStrip) {
    ASSERT_NE(m_list->GetClip(0), nullptr);
    EXPECT_TRUE(m_list->GetClip(0)->IsBound());
    EXPECT_EQ(m_list->GetJointCount(), 2);
    EXPECT_TRUE(m_list->IsMotionEnd()) << "nothing plays";
    EXPECT_TRUE(m_list->HasWrapped());
    EXPECT_EQ(m_list->GetEndTime(), -1.0f);
    CMotionRequest none = Request(&m_swim, nullptr);
    EXPECT_FALSE(m_list->Play(none)) << "no clip has it";
    EXPECT_FALSE(m_list->IsTrackStarted(0));
}

TEST_F(Motions, ALoopingMotionPosesTheStripAsItsClipSaysFrameByFrame) {
    CMotionRequest walk = Request(&m_walk, nullptr);
    ASSERT_TRUE(m_list->Play(walk));
    EXPECT_NEAR(walk.m_endFrame, 60.0f, 1e-3f) << "the walk lasts a second";
    EXPECT_TRUE(m_list->IsPlayingMotion(vor::CalcNameHash("walk")));
    EXPECT_NEAR(m_list->GetEndTime(), 1.0f, 1e-5f);
    // Steps of 1/64 s add up exactly, so the lap ends on a known frame; the
    // step that ends it starts the next lap from 0 and is taken again there.
    const float step = 1.0f / 64.0f;
    for (int k = 1; k <= 80; ++k) {
        Frame(step);
        ExpectNear(Tip(), Expected("walk", k < 64 ? k * step : (k - 63) * step), "walk", k);
        EXPECT_EQ(m_list->HasWrapped(), k == 64) << k;
    }
    // A step past the end drops its overshoot: 0.9 + 0.3 starts at 0.3, not 0.2.
    CMotionRequest again = Request(&m_walk, nullptr);
    again.m_flags |= CMotionRequest::FLAG_RESTART_0;
    ASSERT_TRUE(m_list->Play(again));
    for (int k = 1; k <= 4; ++k) Frame(0.3f);
    ExpectNear(Tip(), Expected("walk", 0.3f), "walk after an overshooting step", 4);
    EXPECT_FALSE(m_list->IsMotionEnd()) << "a looping motion never ends";
    // The last pose keeps the model-space joints of the frame before.
    Matrix4 last;
    ASSERT_TRUE(m_list->GetLastPoseMatrix(m_tip, &last));
}

TEST_F(Motions, Track0CrossFadesFromThePoseAtTheChange) {
    CMotionRequest walk = Request(&m_walk, nullptr);
    ASSERT_TRUE(m_list->Play(walk));
    for (int k = 0; k < 20; ++k) Frame();
    const Vector3 atChange = Tip();
    CMotionRequest run = Request(&m_run, nullptr, 10.0f);
    ASSERT_TRUE(m_list->Play(run));
    EXPECT_EQ(m_list->GetBlendRemaining(0), 10.0f);
    EXPECT_EQ(m_list->GetRatio(0), 1.0f);
    for (int j = 1; j <= 12; ++j) {
        Frame();
        const float w = j <= 10 ? float(j - 1) / 10.0f : 1.0f;
        const Vector3 target = Expected("run", std::fmod(j * FRAME, 0.6f));
        ExpectNear(Tip(), atChange + (target - atChange) * w, "run blend", j);
    }
    EXPECT_EQ(m_list->GetBlendRemaining(0), 0.0f);
    EXPECT_EQ(m_list->GetBlendWeight(0), 1.0f);
}

TEST_F(Motions, Track1PlaysOverTrack0AndCrossFadesOnItsOwn) {
    CMotionRequest walk = Request(&m_walk, nullptr);
    ASSERT_TRUE(m_list->Play(walk));
    CMotionRequest sprint = Request(nullptr, &m_sprint);
    EXPECT_FALSE(m_list->Play(sprint)) << "track 0 was not asked";
    EXPECT_TRUE(m_list->IsTrackStarted(1));
    // What the actor plays is track 0's motion; an overlay on track 1 is not.
    EXPECT_TRUE(m_list->IsPlayingMotion(vor::CalcNameHash("walk")));
    EXPECT_FALSE(m_list->IsPlayingMotion(vor::CalcNameHash("sprint")));
    for (int k = 1; k <= 10; ++k) {
        Frame();
        ExpectNear(Tip(), Expected("sprint", std::fmod(k * FRAME, 0.4f)), "track 1 over track 0", k);
    }
    const Vector3 atChange = Tip();
    CMotionRequest run = Request(nullptr, &m_run, 6.0f);
    m_list->Play(run);
    EXPECT_EQ(m_list->GetRatio(1), 1.0f) << "A / (A + B)";
    for (int j = 1; j <= 8; ++j) {
        Frame();
        const float w = j <= 6 ? float(j - 1) / 6.0f : 1.0f;
        const Vector3 target = Expected("run", std::fmod(j * FRAME, 0.6f));
        ExpectNear(Tip(), atChange + (target - atChange) * w, "track 1 blend", j);
    }
    // Stopping track 0 stops track 1: the stored pose stays.
    m_list->StopTrack0();
    EXPECT_FALSE(m_list->IsTrackStarted(0));
    EXPECT_FALSE(m_list->IsTrackStarted(1));
    Frame();
    ExpectNear(Tip(), m_rest, "stopped", 0);
}

TEST_F(Motions, ReplayingAMotionDoesNothingUnlessRestartedOrEnded) {
    CMotionRequest walk = Request(&m_walk, nullptr, 0.0f, 0);
    ASSERT_TRUE(m_list->Play(walk));
    for (int k = 0; k < 10; ++k) Frame();
    CMotionRequest again = Request(&m_walk, nullptr, 8.0f, 0);
    EXPECT_FALSE(m_list->Play(again)) << "it already plays";
    EXPECT_NEAR(m_list->GetCurrentTime(0), 10 * FRAME, 1e-5f);
    CMotionRequest restart = Request(&m_walk, nullptr, 0.0f, CMotionRequest::FLAG_RESTART_0);
    restart.m_startFrame = 30.0f;
    ASSERT_TRUE(m_list->Play(restart));
    EXPECT_NEAR(m_list->GetCurrentTime(0), 0.5f, 1e-5f) << "from the start frame";
    for (int k = 0; k < 40; ++k) Frame();
    EXPECT_TRUE(m_list->IsMotionEnd()) << "played once past its end";
    EXPECT_NEAR(m_list->GetCurrentTime(0), 1.0f, 1e-5f) << "held at the end";
    // After its end the same motion starts again without a blend.
    CMotionRequest replay = Request(&m_walk, nullptr, 12.0f, CMotionRequest::FLAG_RESTART_0);
    ASSERT_TRUE(m_list->Play(replay));
    EXPECT_EQ(m_list->GetBlendRemaining(0), 0.0f);
    Frame();
    ExpectNear(Tip(), Expected("walk", FRAME), "replay", 1);
}

// Each change restarts the track's component on another clip: the clips
// differ in length and keys, and each must pose as its own clip says from
// its first frame, however often the track changes (track 1 over track 0).
TEST_F(Motions, ChangingMotionsBackAndForthPosesEachAsItsClipSays) {
    struct Step {
        const CHash* motion;
        int32_t track;
        float length;
    } steps[] = {{&m_walk, 0, 1.0f}, {&m_run, 0, 0.6f},    {&m_sprint, 0, 0.4f}, {&m_walk, 0, 1.0f},
                 {&m_run, 0, 0.6f},  {&m_sprint, 1, 0.4f}, {&m_run, 1, 0.6f},    {&m_sprint, 1, 0.4f}};
    for (const Step& step : steps) {
        CMotionRequest request = step.track == 0 ? Request(step.motion, nullptr, 0.0f, 1)
                                                 : Request(nullptr, step.motion, 0.0f, 1);
        m_list->Play(request);
        ASSERT_TRUE(m_list->IsTrackStarted(step.track)) << step.motion->m_name;
        float t = 0.0f;
        for (int k = 1; k <= 45; ++k) {
            Frame();
            // A lap that ends starts over from 0 and takes the frame's step again.
            t += FRAME;
            if (t >= step.length) t = FRAME;
            ExpectNear(Tip(), Expected(step.motion->m_name, t), step.motion->m_name, k);
        }
    }
}

// Two held poses, each a motion package of its own: "bow" turns the root a
// sixth of a turn about z, "tilt" moves the tip and turns it a quarter about x.
ActorPackageSource HeldTurns() {
    struct Held {
        const char* name;
        const char* target;
        float at[3];
        float turn[4];
    } held[] = {{"bow", "Root", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f, 0.8660254f}},
                {"tilt", "Tip", {0.0f, 60.0f, 20.0f}, {0.70710678f, 0.0f, 0.0f, 0.70710678f}}};
    ActorPackageSource source;
    for (const Held& h : held) {
        zodivtools::PAnimationClipSource clip;
        clip.m_name = h.name;
        clip.m_target = h.target;
        clip.m_times = {0.0f, 1.0f};
        for (int k = 0; k < 2; ++k) {
            clip.m_translations.insert(clip.m_translations.end(), h.at, h.at + 3);
            clip.m_rotations.insert(clip.m_rotations.end(), h.turn, h.turn + 4);
        }
        zodivtools::PCharacterAnimationSource one;
        one.m_clips = {clip};
        std::vector<uint8_t> file;
        EXPECT_EQ(zodivtools::WriteCharacterAnimationCluster(one, file), Zodiv::PE_NOERR);
        source.m_motions.emplace_back(h.name, file);
    }
    return source;
}

// A change cross-fades every joint either motion animates, each from its own
// pose at the change: the root (the old motion's joint, scaled at the change)
// turns back from its sixth of a turn and shrinks to its rest, while the tip
// (the new motion's) moves and turns into the tilt; translation and scales
// linearly, the turn along the arc, then translation x turn x scale.
TEST_F(Motions, ACrossFadeMovesTurnsAndScalesEachJointFromItsPoseAtTheChange) {
    const int32_t slot = Load("turns", HeldTurns());
    ASSERT_NE(m_list->AddClip(m_asset->AddChildAsset(&m_packages, slot)), nullptr);
    CHash bow("bow"), tilt("tilt");
    CMotionRequest first = Request(&bow, nullptr);
    ASSERT_TRUE(m_list->Play(first));
    Frame();
    PMeshInstance* instance = m_instances[0];
    const int32_t root = m_mesh->FindJoint("Root");
    ASSERT_EQ(root, 0);
    const float sixth = 3.14159265f / 3.0f, quarter = 3.14159265f / 2.0f;
    const Matrix4 bowed = Matrix4::rotationZ(sixth);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(instance->m_currentPose[0].m_elements[i], bowed.m_elements[i], 1e-5f) << "bow " << i;
    instance->m_currentPose[0] = bowed * Matrix4::scale(Vector3(2.0f, 2.0f, 2.0f));
    const Vector3 tipAt = Tip();
    CMotionRequest change = Request(&tilt, nullptr, 10.0f);
    ASSERT_TRUE(m_list->Play(change));
    for (int j = 1; j <= 11; ++j) {
        Frame();
        const float w = j <= 10 ? float(j - 1) / 10.0f : 1.0f;
        const Matrix4 expected[2] = {
            Matrix4::rotationZ(sixth * (1.0f - w)) * Matrix4::scale(Vector3(2.0f - w, 2.0f - w, 2.0f - w)),
            Matrix4::translation(tipAt + (Vector3(0.0f, 60.0f, 20.0f) - tipAt) * w) * Matrix4::rotationX(quarter * w)};
        for (int joint = 0; joint < 2; ++joint)
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(instance->m_currentPose[uint32_t(joint)].m_elements[i], expected[joint].m_elements[i],
                            1e-4f)
                    << "joint " << joint << " element " << i << " frame " << j;
    }
}

TEST_F(Motions, TheBloodRecoveryLinkBlendsSixFramesWhateverTheRequestSays) {
    ActorPackageSource links = MakeSampleMotions();
    links.m_motions[0].first = "plcom_bloodrecovery_in";
    links.m_motions[1].first = "plcom_bloodrecovery_out";
    links.m_motions[2].first = "plcom_bloodrecovery_lp";
    const int32_t slot = Load("links", links);
    ASSERT_NE(m_list->AddClip(m_asset->AddChildAsset(&m_packages, slot)), nullptr);
    CHash in("plcom_bloodrecovery_in"), out("plcom_bloodrecovery_out"), loop("plcom_bloodrecovery_lp");
    struct Case {
        const CHash* from;
        float asked;
        float blended;
    } cases[] = {{&in, 30.0f, 6.0f}, {&loop, 0.0f, 20.0f}, {&m_walk, 9.0f, 9.0f}};
    for (const Case& c : cases) {
        CMotionRequest first = Request(c.from, nullptr, 0.0f, CMotionRequest::FLAG_RESTART_0);
        ASSERT_TRUE(m_list->Play(first));
        Frame();
        CMotionRequest change = Request(&out, nullptr, c.asked, CMotionRequest::FLAG_RESTART_0);
        ASSERT_TRUE(m_list->Play(change));
        EXPECT_EQ(m_list->GetBlendRemaining(0), c.blended) << c.from->m_name;
        for (int k = 0; k < 40; ++k) Frame();
    }
}

TEST_F(Motions, AQueuedRequestIsServedByTheNextPreUpdateWithItsNamesCopied) {
    {
        CHash walk("walk");
        CMotionRequest request = Request(&walk, nullptr);
        m_list->QueueRequest(request);
    }
    EXPECT_FALSE(m_list->IsTrackStarted(0));
    Frame();
    EXPECT_TRUE(m_list->IsTrackStarted(0));
    EXPECT_TRUE(m_list->IsPlayingMotion(vor::CalcNameHash("walk")));
    ExpectNear(Tip(), Expected("walk", 0.0f), "queued", 1);
}

TEST_F(Motions, RemovingAPlayingClipStopsItsTracks) {
    CMotionRequest walk = Request(&m_walk, &m_run, 5.0f);
    ASSERT_TRUE(m_list->Play(walk));
    m_list->RemoveClip(m_asset->GetChild(0));
    EXPECT_EQ(m_list->GetClip(0), nullptr);
    EXPECT_FALSE(m_list->IsTrackStarted(0));
    EXPECT_FALSE(m_list->IsTrackStarted(1));
    EXPECT_EQ(m_list->GetBlendRemaining(0), 0.0f);
    Frame();
    ExpectNear(Tip(), m_rest, "no clip", 0);
    // A new clip takes the free slot.
    ASSERT_NE(m_list->AddClip(m_asset->GetChild(0)), nullptr);
    EXPECT_NE(m_list->GetClip(0), nullptr);
}

// A package made on another bind pose (its "Root" node turned a quarter
// about z): playing one of its motions rebinds the strip to its nodes, so
// the joint no motion moves takes the package's pose, and keeps it while
// the list runs on and after the motion stops. The walk's own "Tip" is as
// its clip says.
TEST_F(Motions, PlayingAPackageMadeOnAnotherBindPoseRebindsTheStripToItsNodes) {
    const Matrix4 turn = Matrix4::rotationZ(1.5707964f);
    const int32_t bound = Load("bound", MakeSampleBoundMotions({{"Root", turn}}));
    m_list->RemoveClip(m_asset->GetChild(0));
    CCreateAssetAnim* package = m_asset->AddChildAsset(&m_packages, bound);
    ASSERT_NE(package, nullptr);
    ASSERT_NE(m_list->AddClip(package), nullptr);
    const Matrix4 rest = m_instances[0]->m_currentPose[0];
    Matrix4 expected = rest * turn;
    expected.setTranslation(rest.getTranslation());
    const auto expectRoot = [&](const char* when) {
        const Matrix4 root = m_instances[0]->m_currentPose[0];
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(root.getElem(c, r), expected.getElem(c, r), 1e-5f) << when;
    };
    CMotionRequest walk = Request(&m_walk, nullptr);
    ASSERT_TRUE(m_list->Play(walk));
    expectRoot("at the play");
    for (int k = 1; k <= 5; ++k) {
        Frame();
        ExpectNear(Tip(), Expected("walk", k * FRAME), "bound walk", k);
    }
    expectRoot("while it plays");
    m_list->StopTrack0();
    Frame();
    expectRoot("after it stopped");
}

// A play of a package without a bind pose of its own puts the stored pose
// back into the mesh at once, whatever the mesh held before.
TEST_F(Motions, APlayStartsFromTheStoredPose) {
    const Matrix4 rest = m_instances[0]->m_currentPose[uint32_t(m_tip)];
    m_instances[0]->m_currentPose[uint32_t(m_tip)] = Matrix4::translation(Vector3(7.0f, 8.0f, 9.0f));
    CMotionRequest walk = Request(&m_walk, nullptr);
    ASSERT_TRUE(m_list->Play(walk));
    const Matrix4 now = m_instances[0]->m_currentPose[uint32_t(m_tip)];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(now.getElem(c, r), rest.getElem(c, r), 1e-6f) << c << r;
}

// The last pose is the joint records as the frame's list update found them,
// whether or not anything recomputed them in between, also with a second
// list on the same mesh and after that list is gone.
TEST_F(Motions, TheLastPoseIsTheJointRecordsAsTheListUpdateFoundThem) {
    const auto same = [](const Matrix4& a, const Matrix4& b) {
        return std::memcmp(a.m_elements, b.m_elements, sizeof(a.m_elements)) == 0;
    };
    const auto records = [this] {
        Matrix4 m;
        EXPECT_TRUE(m_mesh->GetJointModelMatrix(m_tip, &m));
        return m;
    };
    const auto last = [this](const CAtAnimList& list) {
        Matrix4 m;
        EXPECT_TRUE(list.GetLastPoseMatrix(m_tip, &m));
        return m;
    };
    CMotionRequest walk = Request(&m_walk, nullptr);
    ASSERT_TRUE(m_list->Play(walk));
    const Matrix4 atRest = records();
    for (int k = 0; k < 5; ++k) Frame();
    EXPECT_TRUE(same(last(*m_list), atRest)) << "nothing recomputed the records";
    m_mesh->RecomputeJoints();
    const Matrix4 walked = records();
    ASSERT_FALSE(same(walked, atRest)) << "the walk moved the tip";
    EXPECT_TRUE(same(last(*m_list), atRest)) << "taken at the list update only";
    Frame();
    EXPECT_TRUE(same(last(*m_list), walked));
    Frame();
    EXPECT_TRUE(same(last(*m_list), walked)) << "unchanged records";

    auto second = std::make_unique<CAtAnimList>(m_asset.get(), m_mesh.get());
    for (int k = 0; k < 7; ++k) Frame();
    m_mesh->RecomputeJoints();
    const Matrix4 later = records();
    ASSERT_FALSE(same(later, walked));
    m_list->PreUpdate(FRAME);
    second->PreUpdate(FRAME);
    EXPECT_TRUE(same(last(*m_list), later)) << "the first list still sees the recompute";
    EXPECT_TRUE(same(last(*second), later));
    second.reset();
    m_list->EvaluateNow();
    m_list->Update(FRAME);
    for (int k = 0; k < 3; ++k) Frame();
    m_mesh->RecomputeJoints();
    const Matrix4 afterSecond = records();
    ASSERT_FALSE(same(afterSecond, later));
    Frame();
    EXPECT_TRUE(same(last(*m_list), afterSecond)) << "the second list is gone";
}

// Sub-bones: "walk" was made on base_figure, whose "Tip" stands 10 higher
// than the strip's; "run" on base_tall, whose "Tip" is the strip's.
class SubBones : public Motions {
protected:
    void SetUp() override {
        TSubBoneData::InitTable();
        zodivtools::PackageWriter package;
        const float rest = 85.0f;
        for (const auto& [name, tip] : {std::pair{"base_figure", rest + 10.0f}, std::pair{"base_tall", rest}}) {
            std::vector<uint8_t> file;
            ASSERT_EQ(zodivtools::WriteBaseBoneCluster({{"Tip", {0.0f, tip, 0.0f}}, {"Hand", {1.0f, 1.0f, 1.0f}}}, file),
                      Zodiv::PE_NOERR);
            package.addFile(1, file, name);
        }
        const std::string path = (m_dir.path() / "BASE_BONE.cat").string();
        ASSERT_TRUE(package.writeFile(path, {}));
        zodivtools::FnameWriter table;
        table.add("ACTOR", "BASE_BONE", "cat", path);
        const std::vector<uint8_t> bytes = table.write();
        FnameTable::Clear();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "actor.fnm"), Zodiv::PE_NOERR);
        auto* root = new testsupport::EventRecorder;
        root->AddChild(new TSubBoneData());
        EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return root->GetFirstChild() == nullptr; }), 0);
        delete root;
        ASSERT_GE(TSubBoneData::FindIndex("base_figure"), 0);
        Motions::SetUp();
    }
    void TearDown() override {
        Motions::TearDown();
        TSubBoneData::ReleaseTable();
        FnameTable::Free();
    }
    testsupport::TempDir m_dir;
};

TEST_F(SubBones, AMotionMadeOnAnotherSkeletonHasItsBoneOffsetTakenOut) {
    const CMotionSubBone& subBone = m_list->GetSubBone();
    ASSERT_EQ(subBone.GetGroupCount(), 2);
    // Groups in the order of the sorted table: "run" (base_tall) comes first.
    const CMotionSubBone::Group& tall = subBone.GetGroup(0);
    const CMotionSubBone::Group& figure = subBone.GetGroup(1);
    EXPECT_EQ(tall.m_baseBone, TSubBoneData::FindIndex("base_tall"));
    EXPECT_EQ(tall.m_count, 0) << "a zero offset is left out";
    EXPECT_EQ(figure.m_baseBone, TSubBoneData::FindIndex("base_figure"));
    ASSERT_EQ(figure.m_count, 1) << "only the strip's joints";
    EXPECT_EQ(figure.m_offsets[0].m_joint, m_tip);
    EXPECT_FLOAT_EQ(figure.m_offsets[0].m_offset[1], 10.0f);

    CMotionRequest walk = Request(&m_walk, nullptr);
    ASSERT_TRUE(m_list->Play(walk));
    for (int k = 1; k <= 5; ++k) {
        Frame();
        ExpectNear(Tip(), Expected("walk", k * FRAME) - Vector3(0.0f, 10.0f, 0.0f), "walk on base_figure", k);
    }
    for (const CHash* other : {&m_run, &m_sprint}) {
        CMotionRequest request = Request(other, nullptr);
        ASSERT_TRUE(m_list->Play(request));
        Frame();
        ExpectNear(Tip(), Expected(other->m_name, FRAME), other->m_name, 1);
    }
}

// Linked meshes and the offset animation on two strips.
class Links : public ModelFixture {
protected:
    void SetUp() override {
        m_slot = Load("heroine", MakeSampleHeroine());
        BuildModel(MeshOf(m_slot), 2);
        MakeAsset(m_slot, 0);
        m_body = std::make_unique<CAtOrgMesh>(Entry(0));
        m_body->RecomputeJoints();
    }
    void TearDown() override { m_body.reset(); }

    int32_t m_slot = -1;
    std::unique_ptr<CAtMesh> m_body;
};

TEST_F(Links, ALinkedMeshTakesTheOtherMeshsBonesButNeverItsLinkJointOrRoot) {
    CAtLinkMesh link;
    EXPECT_FALSE(link.IsLinked());
    EXPECT_EQ(link.GetLinkMatrix().getTranslation().getY(), 0.0f) << "identity while unlinked";
    m_instances[0]->m_currentPose[0] = Matrix4::translation(Vector3(5.0f, 0.0f, 0.0f));
    m_instances[0]->m_currentPose[1] = Matrix4::translation(Vector3(0.0f, 7.0f, 2.0f));
    m_body->RecomputeJoints();
    link.Link(m_body->MakeJointHandle("Root"));
    ASSERT_TRUE(link.IsLinked());
    EXPECT_FLOAT_EQ(link.GetLinkMatrix().getTranslation().getX(), 5.0f);
    link.SyncBones(m_instances[1]);
    EXPECT_EQ(link.GetPairCount(), 1) << "\"Tip\" only: \"Root\" is the link joint";
    EXPECT_FLOAT_EQ(m_instances[1]->m_currentPose[1].getTranslation().getY(), 7.0f);
    EXPECT_FLOAT_EQ(m_instances[1]->m_currentPose[0].getTranslation().getX(), 0.0f);
    m_instances[0]->m_currentPose[1] = Matrix4::translation(Vector3(0.0f, 9.0f, 2.0f));
    link.SyncBones(m_instances[1]);
    EXPECT_FLOAT_EQ(m_instances[1]->m_currentPose[1].getTranslation().getY(), 9.0f) << "every call copies";
    EXPECT_TRUE(link.Unlink());
    EXPECT_FALSE(link.IsLinked());
    EXPECT_EQ(link.GetLinkJoint(), -1);
}

TEST_F(Links, TheOffsetAnimationTakesTheRootJointsMotionOutAndHandsItOn) {
    CAtOfsAnim offset;
    offset.Update(false);
    float move[3] = {1.0f, 1.0f, 1.0f};
    offset.GetMove(move);
    EXPECT_EQ(move[0], 0.0f) << "an unlinked offset animation never moves";
    EXPECT_EQ(offset.GetRootJointMatrix().getTranslation().getY(), 0.0f);
    offset.Link(m_body->MakeJointHandle("Tip"));
    PMeshInstance& pose = *m_instances[0];
    pose.m_currentPose[1] = Matrix4::translation(Vector3(0.0f, 85.0f, 0.0f));
    offset.Capture();
    EXPECT_FLOAT_EQ(offset.GetRootJointMatrix().getTranslation().getY(), 85.0f);
    EXPECT_FLOAT_EQ(pose.m_currentPose[1].getTranslation().getY(), 0.0f) << "held at identity";

    struct Step {
        float x, z, yaw;
        bool wrapped;
        float moveX, moveZ, turn;
    } steps[] = {{2.0f, 0.0f, 0.0f, false, 2.0f, 0.0f, 0.0f},
                 {2.0f, 3.0f, 0.25f, false, 0.0f, 3.0f, 0.25f},
                 {-4.0f, 0.0f, 0.5f, true, 0.0f, 0.0f, 0.25f},
                 {-3.0f, 0.0f, 0.5f, false, 1.0f, 0.0f, 0.0f}};
    for (const Step& s : steps) {
        pose.m_currentPose[1] = Matrix4::translation(Vector3(s.x, 85.0f, s.z)) * Matrix4::rotationY(s.yaw);
        offset.Update(s.wrapped);
        offset.GetMove(move);
        EXPECT_NEAR(move[0], s.moveX, 1e-4f) << s.x;
        EXPECT_NEAR(move[2], s.moveZ, 1e-4f) << s.x;
        EXPECT_NEAR(offset.GetTurn(), s.turn, 1e-4f) << s.x;
        // The yaw the actor receives is taken out of the root matrix.
        const Matrix4& root = offset.GetRootMatrix();
        EXPECT_NEAR(root.getCol0().getX(), 1.0f, 1e-4f);
        EXPECT_NEAR(root.getTranslation().getY(), 0.0f, 1e-6f);
    }
    offset.SetMoveScale(0.0f);
    pose.m_currentPose[1] = Matrix4::translation(Vector3(5.0f, 85.0f, 0.0f));
    offset.Update(false);
    offset.GetMove(move);
    EXPECT_EQ(move[0], 0.0f) << "scaled away";
    offset.Stop();
    EXPECT_FALSE(offset.IsActive());
    pose.m_currentPose[1] = Matrix4::translation(Vector3(9.0f, 85.0f, 0.0f));
    offset.Update(false);
    offset.GetMove(move);
    EXPECT_EQ(move[0], 0.0f) << "stopped: no travel";
    EXPECT_EQ(offset.GetTurn(), 0.0f);
    EXPECT_FLOAT_EQ(pose.m_currentPose[1].getTranslation().getX(), 0.0f) << "still held at identity";
}

// At rest (never moved, reset or stopped) the offset animation hands on what
// its fields hold then: +0 move times the scale (its sign and all), a +0 turn
// and the identity root, bit for bit.
TEST_F(Links, AnOffsetAnimationAtRestHandsOnZeroMoveTimesItsScaleAndTheIdentity) {
    const Matrix4 identity = Matrix4::identity();
    const auto expectAtRest = [&identity](const CAtOfsAnim& offset, float scale, const char* what) {
        float move[3] = {7.0f, 7.0f, 7.0f};
        offset.GetMove(move);
        const float still = 0.0f * scale;
        for (float m : move) EXPECT_EQ(std::memcmp(&m, &still, sizeof(float)), 0) << what << " scale " << scale;
        const float turn = offset.GetTurn();
        EXPECT_EQ(turn, 0.0f) << what;
        EXPECT_FALSE(std::signbit(turn)) << what;
        EXPECT_EQ(std::memcmp(offset.GetRootMatrix().m_elements, identity.m_elements, sizeof(identity.m_elements)), 0)
            << what;
    };
    for (const float scale : {1.0f, -1.0f, 0.5f}) {
        CAtOfsAnim offset;
        offset.SetMoveScale(scale);
        expectAtRest(offset, scale, "never linked");
        offset.Update(false);
        expectAtRest(offset, scale, "unlinked update");
        offset.Link(m_body->MakeJointHandle("Tip"));
        PMeshInstance& pose = *m_instances[0];
        pose.m_currentPose[1] = Matrix4::translation(Vector3(0.0f, 85.0f, 0.0f));
        offset.Update(false);
        pose.m_currentPose[1] = Matrix4::translation(Vector3(2.0f, 85.0f, 0.0f)) * Matrix4::rotationY(0.25f);
        offset.Update(false);
        float move[3] = {};
        offset.GetMove(move);
        EXPECT_NEAR(move[0], 2.0f * scale, 1e-4f) << "moving";
        EXPECT_NEAR(offset.GetTurn(), 0.25f, 1e-4f);
        offset.Reset();
        expectAtRest(offset, scale, "reset");
        pose.m_currentPose[1] = Matrix4::translation(Vector3(3.0f, 85.0f, 0.0f)) * Matrix4::rotationY(0.5f);
        offset.Update(false);
        offset.GetMove(move);
        EXPECT_NE(move[0], 0.0f) << "moving again after the reset";
        offset.Stop();
        expectAtRest(offset, scale, "stopped");
        pose.m_currentPose[1] = Matrix4::translation(Vector3(6.0f, 85.0f, 0.0f));
        offset.Update(false);
        expectAtRest(offset, scale, "stopped, then updated");
    }
}

}  // namespace
