// Swinging chains, spring bones and chain groups on small skeletons: a hand
// computed first step, hanging and swinging back after a turn, the pull
// modes, pause and resume, resets, the stretch ramp, own and stage wind,
// push-out of spheres and capsules, the speed cap, side links and edge wrap,
// and spring points held in their box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FieldManager.h"
#include "FieldParam.h"
#include "SpringBone.h"
#include "SwingChain.h"
#include "SwingChainGroup.h"
#include "win32/Win32Crt.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

struct SwingJoint {
    int32_t m_parent;
    Vector3 m_translation;
};

// Bind matrices and parents of a skeleton of pure translations.
struct SwingTestSkeleton {
    std::vector<Zodiv::PMatrix4> m_bind;
    std::vector<int32_t> m_parents;
    std::vector<Matrix4> m_paletteStore;  // entry 0 is the identity above roots

    explicit SwingTestSkeleton(const std::vector<SwingJoint>& joints) {
        for (const SwingJoint& joint : joints) {
            m_bind.push_back(Matrix4::translation(joint.m_translation));
            m_parents.push_back(joint.m_parent);
        }
        m_paletteStore.resize(joints.size() + 1);
        BuildSwingPalette(m_paletteStore.data(), m_bind.data(), m_parents.data(), uint32_t(joints.size()));
    }
    uint32_t Count() const { return uint32_t(m_bind.size()); }
    Matrix4* Palette() { return m_paletteStore.data() + 1; }
};

// Head at (0, 10, 0); a chain of two bones hangs from it: Hair0 one unit
// behind the head, Hair1 one unit to the side of Hair0.
SwingTestSkeleton HairSkeleton() {
    return SwingTestSkeleton({{-1, Vector3(0.0f, 10.0f, 0.0f)},
                              {0, Vector3(0.0f, 0.0f, -1.0f)},
                              {1, Vector3(1.0f, 0.0f, 0.0f)}});
}

constexpr int16_t kHairBones[2] = {1, 2};
const float kNoMove[3] = {0.0f, 0.0f, 0.0f};

void ExpectNear4(const Vector4& actual, const Vector4& expected, float tolerance, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
}

// A running chain over the hair bones with the given profile.
void StartHairChain(CSwingChain& chain, SwingTestSkeleton& skeleton, CSwingProfile* profile, bool guard = false) {
    const float radii[2] = {0.5f, 0.5f};
    chain.Setup(skeleton.m_bind.data(), skeleton.m_parents.data(), skeleton.Count(), kHairBones, radii, 2, 0, nullptr);
    chain.SetProfile(profile);
    chain.SetGuard(guard);
    chain.Resume();
}

void StepHair(CSwingChain& chain, SwingTestSkeleton& skeleton, const float rotation[3], const Matrix4* parent = nullptr) {
    const Matrix4 p = parent != nullptr ? *parent : skeleton.Palette()[0];
    chain.Step(p, kNoMove, rotation, &p);
}

class SwingStageWind : public ::testing::Test {
protected:
    void SetUp() override { ResetStageFieldParams(); }
    void TearDown() override { ResetStageFieldParams(); }
};

TEST(SwingChain, SetupBuildsTheRestPoseAndTheFirstStepsAreAsComputedByHand) {
    SwingTestSkeleton skeleton = HairSkeleton();
    CSwingProfile profile = DefaultSwingProfile();
    profile.m_pullMode = 3;
    CSwingChain chain;
    StartHairChain(chain, skeleton, &profile);
    ASSERT_EQ(chain.GetNodeCount(), 2);
    EXPECT_EQ(chain.GetState(), CSwingChain::STATE_RUNNING);
    ExpectNear4(chain.GetNode(0).m_restPosition, Vector4(0.0f, 0.0f, -1.0f, 1.0f), 1e-6f, "rest 0");
    ExpectNear4(chain.GetNode(1).m_restPosition, Vector4(1.0f, 0.0f, -1.0f, 1.0f), 1e-6f, "rest 1");
    ExpectNear4(chain.GetNode(1).m_bindPosition, Vector4(1.0f, 10.0f, -1.0f, 1.0f), 1e-6f, "bind 1");
    EXPECT_FLOAT_EQ(chain.GetNode(1).m_restLength, 1.0f);
    EXPECT_EQ(chain.GetNode(0).m_fixed, 1);
    EXPECT_EQ(chain.GetNode(1).m_fixed, 0);

    const float rotation[3] = {};
    // The reset that set-up requests: the nodes only land on the rest pose.
    StepHair(chain, skeleton, rotation);
    ExpectNear4(chain.GetNode(1).m_position, Vector4(1.0f, 10.0f, -1.0f, 1.0f), 1e-6f, "after the reset");
    EXPECT_FALSE(chain.IsResetRequested());

    // Pull mode 3 at the tip: (0, -0.8166667, 0). The tip falls, the length
    // of one holds it at (1, -0.8166667, 0) / 1.2911 from the root.
    StepHair(chain, skeleton, rotation);
    const float pull = 0.8166667f;
    const float len = std::sqrt(1.0f + pull * pull);
    const Vector4 tip(1.0f / len, 10.0f - pull / len, -1.0f, 1.0f);
    ExpectNear4(chain.GetNode(1).m_position, tip, 1e-5f, "first step");
    // velocity = pull + (p - old position) x gain 0.6
    const Vector4 velocity((tip.getX() - 1.0f) * 0.6f, -pull + (tip.getY() - 10.0f) * 0.6f, 0.0f, 0.0f);
    ExpectNear4(chain.GetNode(1).m_velocity, velocity, 1e-5f, "first step's velocity");
    EXPECT_FLOAT_EQ(chain.GetNode(1).m_velocity.getW(), 0.0f);
    ExpectNear4(chain.GetNode(0).m_position, Vector4(0.0f, 10.0f, -1.0f, 1.0f), 1e-6f, "the root stays");
}

TEST(SwingChain, AHangingChainSwingsBackUnderItsRootAfterTheActorTurns) {
    SwingTestSkeleton skeleton = HairSkeleton();
    CSwingProfile profile = DefaultSwingProfile();
    profile.m_pullMode = 3;
    profile.m_damping = 0.9f;
    CSwingChain chain;
    StartHairChain(chain, skeleton, &profile);
    const float still[3] = {};
    for (int i = 0; i < 300; ++i) StepHair(chain, skeleton, still);
    ExpectNear4(chain.GetNode(1).m_position, Vector4(0.0f, 9.0f, -1.0f, 1.0f), 0.02f, "hanging");

    // A quarter turn about y puts the root at (-1, 10, 0); the tip first
    // lags where it was, then swings back under the root.
    const float turned[3] = {0.0f, 1.5707964f, 0.0f};
    StepHair(chain, skeleton, turned);
    ExpectNear4(chain.GetNode(0).m_position, Vector4(-1.0f, 10.0f, 0.0f, 1.0f), 1e-5f, "turned root");
    const auto offUnder = [&] {
        const Vector4 d = chain.GetNode(1).m_position - Vector4(-1.0f, 9.0f, 0.0f, 1.0f);
        return std::sqrt(d.getX() * d.getX() + d.getZ() * d.getZ());
    };
    EXPECT_GT(offUnder(), 0.3f) << "the tip lags behind the turn";
    std::vector<float> trail;
    for (int i = 0; i < 300; ++i) {
        StepHair(chain, skeleton, turned);
        trail.push_back(offUnder());
    }
    EXPECT_LT(trail[10], trail[0] + 0.5f);
    EXPECT_LT(trail.back(), 0.02f) << "back under the root";
}

// Where the tip settles for each pull mode when the head is tilted a quarter
// turn about z: mode 0 and 2 follow the head, mode 1 follows the actor alone
// at the tip, mode 3 hangs, an unknown mode does not pull.
TEST(SwingChain, PullModesSettleTheTipWhereTheirPullPoints) {
    struct Case {
        int32_t mode;
        Vector4 tip;
    } cases[] = {{0, Vector4(0.0f, 11.0f, -1.0f, 1.0f)},
                 {1, Vector4(1.0f, 10.0f, -1.0f, 1.0f)},
                 {2, Vector4(0.0f, 11.0f, -1.0f, 1.0f)},
                 {3, Vector4(0.0f, 9.0f, -1.0f, 1.0f)},
                 {7, Vector4(0.0f, 11.0f, -1.0f, 1.0f)}};
    for (const Case& c : cases) {
        SwingTestSkeleton skeleton = HairSkeleton();
        const Matrix4 head = Matrix4::translation(Vector3(0.0f, 10.0f, 0.0f)) * Matrix4::rotationZ(1.5707964f);
        CSwingProfile profile = DefaultSwingProfile();
        profile.m_pullMode = c.mode;
        profile.m_damping = 0.9f;
        CSwingChain chain;
        StartHairChain(chain, skeleton, &profile);
        const float still[3] = {};
        for (int i = 0; i < 300; ++i) StepHair(chain, skeleton, still, &head);
        ExpectNear4(chain.GetNode(1).m_position, c.tip, 0.02f, "mode " + std::to_string(c.mode));
    }
}

TEST(SwingChain, APausedChainKeepsItsPoseAndResumesWhereItStopped) {
    SwingTestSkeleton skeleton = HairSkeleton();
    CSwingProfile profileA = DefaultSwingProfile(), profileB = DefaultSwingProfile();
    profileA.m_pullMode = profileB.m_pullMode = 3;
    CSwingChain paused, twin;
    StartHairChain(paused, skeleton, &profileA);
    StartHairChain(twin, skeleton, &profileB);
    const float still[3] = {};
    for (int i = 0; i < 5; ++i) {
        StepHair(paused, skeleton, still);
        StepHair(twin, skeleton, still);
    }
    paused.Pause();
    EXPECT_EQ(paused.GetState(), CSwingChain::STATE_READY);
    const Vector4 kept = paused.GetNode(1).m_position;
    const Vector4 keptVelocity = paused.GetNode(1).m_velocity;
    const float turned[3] = {0.0f, 2.0f, 0.0f};
    for (int i = 0; i < 10; ++i) StepHair(paused, skeleton, turned);
    ExpectNear4(paused.GetNode(1).m_position, kept, 0.0f, "paused");
    ExpectNear4(paused.GetNode(1).m_velocity, keptVelocity, 0.0f, "paused velocity");
    paused.Resume();
    StepHair(paused, skeleton, still);
    StepHair(twin, skeleton, still);
    ExpectNear4(paused.GetNode(1).m_position, twin.GetNode(1).m_position, 1e-6f, "continues from its stored state");
    ExpectNear4(paused.GetNode(1).m_velocity, twin.GetNode(1).m_velocity, 1e-6f, "and its velocity");
}

TEST(SwingChain, AResetOnlySnapsToTheRestPoseAndTheNextStepMovesAgain) {
    SwingTestSkeleton skeleton = HairSkeleton();
    CSwingProfile profile = DefaultSwingProfile();
    profile.m_pullMode = 3;
    CSwingChain chain;
    StartHairChain(chain, skeleton, &profile);
    const float still[3] = {};
    for (int i = 0; i < 20; ++i) StepHair(chain, skeleton, still);
    ASSERT_GT(std::fabs(chain.GetNode(1).m_position.getY() - 10.0f), 0.5f);
    chain.RequestReset();
    StepHair(chain, skeleton, still);
    ExpectNear4(chain.GetNode(1).m_position, Vector4(1.0f, 10.0f, -1.0f, 1.0f), 1e-6f, "rest pose");
    ExpectNear4(chain.GetNode(1).m_velocity, Vector4(0.0f), 0.0f, "still");
    StepHair(chain, skeleton, still);
    EXPECT_LT(chain.GetNode(1).m_position.getY(), 9.9f) << "falls again on the step after";
}

// The stretch factor of a profile ramps by 0.01 per step and chain up to the
// limit while both enables are set, and back to 1 at the same rate.
TEST(SwingChain, TheStretchRampOfAProfileCountsEveryChainOnIt) {
    struct Case {
        int chains;
        int stepsToLimit;
    } cases[] = {{1, 100}, {2, 50}};
    for (const Case& c : cases) {
        SwingTestSkeleton skeleton = HairSkeleton();
        CSwingProfile profile = DefaultSwingProfile();
        std::vector<std::unique_ptr<CSwingChain>> chains;
        for (int i = 0; i < c.chains; ++i) {
            chains.push_back(std::make_unique<CSwingChain>());
            StartHairChain(*chains.back(), skeleton, &profile);
            chains.back()->SetStretchLimit(2.0f);
            chains.back()->SetStretchEnableA(true);
            chains.back()->SetStretchEnableB(true);
        }
        const float still[3] = {};
        for (int step = 0; step < c.stepsToLimit - 1; ++step)
            for (auto& chain : chains) StepHair(*chain, skeleton, still);
        EXPECT_LT(profile.m_stretch, 2.0f) << c.chains << " chains, a step early";
        for (auto& chain : chains) StepHair(*chain, skeleton, still);
        EXPECT_NEAR(profile.m_stretch, 2.0f, 1e-4f) << c.chains << " chains";
        for (auto& chain : chains) StepHair(*chain, skeleton, still);
        EXPECT_NEAR(profile.m_stretch, 2.0f, 1e-4f) << "held at the limit";
        for (auto& chain : chains) chain->SetStretchEnableB(false);
        for (int step = 0; step < c.stepsToLimit; ++step)
            for (auto& chain : chains) StepHair(*chain, skeleton, still);
        EXPECT_NEAR(profile.m_stretch, 1.0f, 1e-4f) << c.chains << " chains, back down";
        for (auto& chain : chains) StepHair(*chain, skeleton, still);
        EXPECT_FLOAT_EQ(profile.m_stretch, 1.0f) << "never below 1";
    }
}

TEST(SwingChain, OwnWindDrawsItsGustsFromTheSeededRandomSource) {
    SwingTestSkeleton skeleton = HairSkeleton();
    CSwingProfile windy = DefaultSwingProfile(), calm = DefaultSwingProfile();
    CSwingChain blown, still;
    StartHairChain(blown, skeleton, &windy);
    StartHairChain(still, skeleton, &calm);
    for (CSwingChain* chain : {&blown, &still}) {
        chain->SetStretchEnableA(true);
        chain->SetStretchEnableB(true);
        chain->GetOwnWind().Reset();
    }
    blown.SetWind(true);
    const float rotation[3] = {};
    platform::win32::srand(1234);
    StepHair(blown, skeleton, rotation);  // the reset step: a gust starts at once
    StepHair(still, skeleton, rotation);
    StepHair(blown, skeleton, rotation);
    StepHair(still, skeleton, rotation);
    platform::win32::srand(1234);
    float u[6];
    for (float& value : u) value = float(platform::win32::rand()) / 32767.0f;
    const CSwingWind& wind = blown.GetOwnWind();
    const float firstPeriod = 30.0f + 15.0f * u[0];
    EXPECT_NEAR(wind.m_phase, 1.0f / firstPeriod, 1e-5f) << "a second gust right after the first";
    EXPECT_NEAR(wind.m_period, 30.0f + 15.0f * u[3], 1e-4f);
    EXPECT_NEAR(wind.m_strength, 0.1f + 0.2f * u[4], 1e-5f);
    EXPECT_NEAR(wind.m_direction, -0.2f + 0.4f * u[5], 1e-5f);
    EXPECT_GE(wind.m_period, 30.0f);
    EXPECT_LE(wind.m_period, 45.0f);
    const Vector4 d = blown.GetNode(1).m_velocity - still.GetNode(1).m_velocity;
    EXPECT_GT(std::fabs(d.getY()) + std::fabs(d.getZ()), 0.1f) << "the gust pushes the tip";
    EXPECT_EQ(still.GetOwnWind().m_period, 1.0f) << "no wind byte, no gusts";
}

TEST_F(SwingStageWind, AStageWindBelowOneBlowsNothingAndOneBlows) {
    struct Case {
        float wind[3];
        bool blows;
    } cases[] = {{{0.5f, 0.5f, 0.5f}, false}, {{1.0f, 0.0f, 0.0f}, true}, {{0.0f, 0.0f, -1.5f}, true}};
    for (const Case& c : cases) {
        TFieldManager::SetWind(c.wind[0], c.wind[1], c.wind[2]);
        SwingTestSkeleton skeleton = HairSkeleton();
        CSwingProfile profileA = DefaultSwingProfile(), profileB = DefaultSwingProfile();
        CSwingChain windy, calm;
        StartHairChain(windy, skeleton, &profileA);
        StartHairChain(calm, skeleton, &profileB);
        windy.SetWind(true);
        const float rotation[3] = {};
        platform::win32::srand(7);
        for (int i = 0; i < 5; ++i) {
            StepHair(windy, skeleton, rotation);
            StepHair(calm, skeleton, rotation);
        }
        const Vector4 d = windy.GetNode(1).m_position - calm.GetNode(1).m_position;
        const float moved = std::fabs(d.getX()) + std::fabs(d.getY()) + std::fabs(d.getZ());
        if (c.blows) {
            EXPECT_GT(moved, 1e-3f) << c.wind[0] << " " << c.wind[1] << " " << c.wind[2];
        } else {
            EXPECT_EQ(moved, 0.0f) << "a wind below one";
        }
    }
    TFieldManager::SetWind(2.0f, 0.0f, 0.0f);
    EXPECT_EQ(StageWindVector()[0], 2.0f);
    TFieldManager::RestoreFieldParam();
    EXPECT_EQ(StageWindVector()[0], 0.0f) << "the saved parameters carry no wind";
}

// A collider over the tip's path pushes it out to the sum of the radii and
// stops it.
TEST(SwingChain, CollidersPushNodesOutAndStopThem) {
    struct Case {
        const char* what;
        CSwingSphere sphere;
        CSwingCapsule capsule;
        bool isCapsule;
        Vector4 centre;  // the distance is checked from here (xz only for a horizontal sphere)
        bool horizontal;
    } cases[] = {
        {"sphere", {Vector4(1.2f, 9.8f, -1.0f, 1.0f), 0.5f, 0}, {}, false, Vector4(1.2f, 9.8f, -1.0f, 1.0f), false},
        {"horizontal sphere", {Vector4(1.3f, 9.6f, -1.0f, 1.0f), 0.5f, 1}, {}, false, Vector4(1.3f, 9.6f, -1.0f, 1.0f), true},
        {"capsule",
         {},
         {Vector4(1.2f, 9.8f, -3.0f, 1.0f), Vector4(1.2f, 9.8f, 3.0f, 1.0f), 0.5f},
         true,
         Vector4(1.2f, 9.8f, -1.0f, 1.0f),
         false},
    };
    for (const Case& c : cases) {
        SwingTestSkeleton skeleton = HairSkeleton();
        CSwingProfile profile = DefaultSwingProfile();
        profile.m_pullMode = 3;
        // A profile asking for every pass there is: once a pass moves
        // nothing the rest would repeat it.
        profile.m_collisionPasses = c.isCapsule ? 65535 : 1;
        CSwingChain chain;
        StartHairChain(chain, skeleton, &profile);
        CSwingColliderSlot slot;
        if (c.isCapsule) {
            slot.m_capsules = &c.capsule;
            slot.m_capsuleCount = 1;
        } else {
            slot.m_spheres = &c.sphere;
            slot.m_sphereCount = 1;
        }
        chain.SetSlot(5, slot);
        // A twin without colliders shows where the tip would have gone.
        CSwingProfile twinProfile = profile;
        CSwingChain twin;
        StartHairChain(twin, skeleton, &twinProfile);
        const float still[3] = {};
        for (CSwingChain* each : {&chain, &twin}) {
            StepHair(*each, skeleton, still);
            StepHair(*each, skeleton, still);
        }
        const CSwingNode& tip = chain.GetNode(1);
        EXPECT_EQ(tip.m_collided, 1) << c.what;
        ExpectNear4(tip.m_velocity, Vector4(0.0f), 0.0f, c.what);
        EXPECT_EQ(twin.GetNode(1).m_collided, 0);
        auto away = [&](const Vector4& at) {
            const Vector4 d = at - c.centre;
            return c.horizontal ? std::sqrt(d.getX() * d.getX() + d.getZ() * d.getZ()) : length(d.getXYZ());
        };
        // Pushed out; the length constraint that closes the step may draw it
        // back a little.
        EXPECT_GT(away(tip.m_position), away(twin.GetNode(1).m_position) + 0.1f) << c.what;
        EXPECT_GT(away(tip.m_position), 0.95f * (c.horizontal ? 0.8f : 1.0f)) << c.what;
        chain.ClearSlots();
        StepHair(chain, skeleton, still);
        EXPECT_EQ(chain.GetNode(1).m_collided, 0) << c.what << " without colliders";
    }
}

// Two spheres that overlap in a thin lens around the tip: each pushes it
// out onto its surface, inside the other, and the tip creeps toward the rim
// of the lens a little in every pass. The profile's count of passes runs in
// full (far beyond 16) until a pass no longer moves the tip.
const CSwingSphere kLensSpheres[2] = {{Vector4(1.02f, 10.98f, -1.0f, 1.0f), 0.5f, 0},
                                     {Vector4(1.02f, 9.02f, -1.0f, 1.0f), 0.5f, 0}};

TEST(SwingChain, EveryCollisionPassOfTheProfileRuns) {
    const CSwingSphere* spheres = kLensSpheres;
    struct Case {
        uint16_t passes;
        bool clear;  // of both spheres at the end of the step
    } cases[] = {{1, false}, {16, false}, {17, false}, {300, true}, {65535, true}};
    Vector4 clearTip(0.0f), after16(0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        SwingTestSkeleton skeleton = HairSkeleton();
        CSwingProfile profile = DefaultSwingProfile();
        profile.m_pullMode = 3;
        profile.m_pullRoot = profile.m_pullTip = 0.0f;  // the tip stays on its rest place (1, 10, -1)
        profile.m_collisionPasses = c.passes;
        CSwingChain chain;
        StartHairChain(chain, skeleton, &profile);
        CSwingColliderSlot slot;
        slot.m_spheres = spheres;
        slot.m_sphereCount = 2;
        chain.SetSlot(0, slot);
        const float still[3] = {};
        StepHair(chain, skeleton, still);  // the reset
        StepHair(chain, skeleton, still);
        const CSwingNode& tip = chain.GetNode(1);
        EXPECT_EQ(tip.m_collided, 1);
        const float inside = std::min(length(tip.m_position.getXYZ() - spheres[0].m_centre.getXYZ()),
                                      length(tip.m_position.getXYZ() - spheres[1].m_centre.getXYZ()));
        if (c.clear) {
            EXPECT_GT(inside, 1.0f - 1e-5f);
            // Toward the rim of the lens, under the line of the centres.
            EXPECT_NEAR(tip.m_position.getX(), 1.02f - std::sqrt(1.0f - 0.98f * 0.98f), 1e-3f);
            EXPECT_NEAR(tip.m_position.getY(), 10.0f, 1e-3f);
            if (c.passes == 65535) ExpectNear4(tip.m_position, clearTip, 0.0f, "as after 300 passes");
            clearTip = tip.m_position;
        } else {
            EXPECT_LT(inside, 0.99f) << "still inside a sphere";
        }
        if (c.passes == 17) {
            EXPECT_NE(tip.m_position.getX(), after16.getX()) << "the seventeenth pass moved it";
        }
        if (c.passes == 16) after16 = tip.m_position;
    }
}

// Hair chains stepped side by side in the lanes of a register run every
// pass too, each lane until no lane moves: the bits of stepping them one at
// a time. The chains hang a little apart, so their tips leave the lens after
// different numbers of passes.
TEST(SwingChain, SideBySideChainsRunEveryCollisionPassAsOneAtATime) {
    const float offsets[8] = {0.0f, 0.004f, -0.006f, 0.01f, 0.002f, -0.003f, 0.007f, -0.009f};
    auto tips = [&](uint16_t passes, int32_t width, bool avx512) {
        EXPECT_EQ(CSwingChain::SetLaneWidth(width), width);
        EXPECT_EQ(CSwingChain::SetAvx512Lanes(avx512), avx512);
        SwingTestSkeleton skeleton = HairSkeleton();
        CSwingProfile profile = DefaultSwingProfile();
        profile.m_pullMode = 3;
        profile.m_pullRoot = profile.m_pullTip = 0.0f;
        profile.m_collisionPasses = passes;
        std::vector<std::unique_ptr<CSwingChain>> chains;
        CSwingChain* order[8];
        Matrix4 inputs[8];
        const Matrix4* palettes[8];
        for (int32_t k = 0; k < 8; ++k) {
            chains.push_back(std::make_unique<CSwingChain>());
            StartHairChain(*chains.back(), skeleton, &profile);
            CSwingColliderSlot slot;
            slot.m_spheres = kLensSpheres;
            slot.m_sphereCount = 2;
            chains.back()->SetSlot(0, slot);
            order[k] = chains.back().get();
            inputs[k] = Matrix4::translation(Vector3(offsets[k], 0.0f, 0.0f)) * skeleton.Palette()[0];
            palettes[k] = &inputs[k];
        }
        std::vector<Zodiv::PMatrix4> local = skeleton.m_bind;
        const float still[3] = {};
        for (int32_t step = 0; step < 2; ++step)  // the reset, then the step
            CSwingChain::StepTogether(order, 8, inputs, palettes, kNoMove, still, SwingRotation(still), local.data(),
                                      skeleton.Palette(), skeleton.m_parents.data(), skeleton.Count());
        std::vector<Vector4> out;
        for (const auto& chain : chains) out.push_back(chain->GetNode(1).m_position);
        return out;
    };
    struct Path {
        int32_t width;
        bool avx512;
    };
    std::vector<Path> paths = {{4, false}};
    if (CSwingChain::GetWidestLanes() == 8) paths.push_back({8, false});
    if (CSwingChain::HasAvx512Lanes()) paths.push_back({8, true});
    for (uint16_t passes : {uint16_t(17), uint16_t(300)}) {
        const std::vector<Vector4> alone = tips(passes, 1, false);
        for (const Vector4& tip : alone) {
            const float inside = std::min(length(tip.getXYZ() - kLensSpheres[0].m_centre.getXYZ()),
                                          length(tip.getXYZ() - kLensSpheres[1].m_centre.getXYZ()));
            EXPECT_EQ(inside > 1.0f - 1e-5f, passes == 300) << "out of the lens after every pass";
        }
        for (const Path& path : paths) {
            const std::vector<Vector4> lanes = tips(passes, path.width, path.avx512);
            for (size_t k = 0; k < lanes.size(); ++k)
                ExpectNear4(lanes[k], alone[k], 0.0f,
                            "passes " + std::to_string(passes) + ", width " + std::to_string(path.width) +
                                (path.avx512 ? " (AVX-512)" : "") + ", chain " + std::to_string(k));
        }
    }
    CSwingChain::SetLaneWidth(CSwingChain::GetWidestLanes());
    CSwingChain::SetAvx512Lanes(true);
}

TEST(SwingChain, VelocitiesAreCappedAtOneHundred) {
    SwingTestSkeleton skeleton = HairSkeleton();
    CSwingProfile profile = DefaultSwingProfile();
    profile.m_pullMode = 3;
    profile.m_pullRoot = profile.m_pullTip = 5000.0f;
    profile.m_retentionRoot = profile.m_retentionTip = 1.0f;
    CSwingChain chain;
    StartHairChain(chain, skeleton, &profile);
    const float still[3] = {};
    for (int i = 0; i < 4; ++i) {
        StepHair(chain, skeleton, still);
        EXPECT_LE(length(chain.GetNode(1).m_velocity.getXYZ()), 100.0f + 1e-3f) << "step " << i;
    }
    EXPECT_NEAR(length(chain.GetNode(1).m_velocity.getXYZ()), 100.0f, 1e-3f);
}

TEST(SwingChain, TheGuardKeepsNodesFromCrossingBehindTheirRestPlane) {
    SwingTestSkeleton skeleton = HairSkeleton();
    CSwingProfile profile = DefaultSwingProfile();
    profile.m_pullMode = 3;
    CSwingProfile twinProfile = profile;
    CSwingChain chain, twin;
    StartHairChain(chain, skeleton, &profile, true);
    StartHairChain(twin, skeleton, &twinProfile, false);
    const float still[3] = {};
    for (CSwingChain* each : {&chain, &twin}) {
        StepHair(*each, skeleton, still);
        StepHair(*each, skeleton, still);
    }
    // Guard direction of the tip: (0.5 x, 0, z) of its rest position
    // (1, 0, -1), made unit. Falling goes against it; the guard puts the tip
    // back onto the plane through its rest place (the length step after it
    // may draw it a little behind).
    const Vector3 k = normalize(Vector3(0.5f, 0.0f, -1.0f));
    auto ahead = [&](const CSwingChain& each) {
        return dot(each.GetNode(1).m_position.getXYZ() - Vector3(1.0f, 10.0f, -1.0f), k);
    };
    EXPECT_LT(ahead(twin), -0.1f);
    EXPECT_GT(ahead(chain), -0.05f);
    EXPECT_EQ(chain.GetNode(1).m_collided, 1);
}

TEST(SwingChain, SubdivisionsAddNodesBetweenBonesAndOneBoneIsNoChain) {
    SwingTestSkeleton skeleton = HairSkeleton();
    struct Case {
        int32_t bones, subdivisions, nodes;
    } cases[] = {{2, 0, 2}, {2, 2, 4}, {2, 6, 6}, {1, 3, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        CSwingChain chain;
        chain.Setup(skeleton.m_bind.data(), skeleton.m_parents.data(), skeleton.Count(), kHairBones, nullptr, c.bones,
                    c.subdivisions, nullptr);
        EXPECT_EQ(chain.GetNodeCount(), c.nodes) << c.bones << " bones, " << c.subdivisions << " subdivisions";
        if (c.nodes == 0) {
            EXPECT_EQ(chain.GetState(), CSwingChain::STATE_CREATED);
            chain.Resume();
            const float still[3] = {};
            StepHair(chain, skeleton, still);  // nothing to move, nothing read
            continue;
        }
        // The subdivided segment is split in equal rest lengths.
        const int32_t s = chain.GetSubdivisions();
        for (int32_t j = 1; j < c.nodes; ++j)
            EXPECT_NEAR(chain.GetNode(j).m_restLength, 1.0f / float(s + 1), 1e-6f) << "node " << j;
        ExpectNear4(chain.GetNode(c.nodes - 1).m_restPosition, Vector4(1.0f, 0.0f, -1.0f, 1.0f), 1e-6f, "tip");
    }
}

// Three strands side by side, one unit apart, hanging from a root.
SwingTestSkeleton SkirtSkeleton() {
    std::vector<SwingJoint> joints = {{-1, Vector3(0.0f, 10.0f, 0.0f)}};
    for (int k = 0; k < 3; ++k) {
        joints.push_back({0, Vector3(float(k), 0.0f, 0.0f)});
        joints.push_back({int32_t(joints.size() - 1), Vector3(0.0f, -1.0f, 0.0f)});
        joints.push_back({int32_t(joints.size() - 1), Vector3(0.0f, -1.0f, 0.0f)});
    }
    return SwingTestSkeleton(joints);
}

struct SkirtGroup {
    int16_t m_bones[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    float m_radii[3] = {0.1f, 0.1f, 0.1f};
    CSwingGroupProfile m_profile = {};
    CSwingChainGroup m_group;

    SkirtGroup(SwingTestSkeleton& skeleton, bool wrap, int32_t chainCount = 3) {
        m_profile.m_base = DefaultSwingProfile();
        m_profile.m_base.m_pullMode = 3;
        m_profile.m_linkRoot = m_profile.m_linkTip = 1.0f;
        m_profile.m_edgeWrap = wrap ? 1 : 0;
        CSwingGroupChainDesc chains[3];
        for (int k = 0; k < 3; ++k) chains[k] = {m_bones[k], m_radii, 3, 0};
        m_group.Setup(skeleton.m_bind.data(), skeleton.m_parents.data(), skeleton.Count(), chains, chainCount);
        m_group.SetProfile(&m_profile);
        m_group.Resume();
    }
    void Step(SwingTestSkeleton& skeleton) {
        const float still[3] = {};
        const Matrix4 root = skeleton.Palette()[0];
        m_group.Step(root, kNoMove, still, &root);
    }
};

TEST(SwingChainGroup, SideLinksHoldNeighboursWithinTheirRestDistance) {
    SwingTestSkeleton skeleton = SkirtSkeleton();
    SkirtGroup skirt(skeleton, false);
    ASSERT_EQ(skirt.m_group.GetState(), CSwingChainGroup::STATE_RUNNING);
    EXPECT_FLOAT_EQ(skirt.m_group.GetRestDistance(0, 1), 1.0f);
    EXPECT_FLOAT_EQ(skirt.m_group.GetRestDistance(2, 1), 2.0f) << "the last chain to the first";
    skirt.Step(skeleton);  // the reset step
    // Chain 0's lower nodes thrown far to the side; the links pull them back
    // to one rest distance from chain 1.
    CSwingChain& outer = skirt.m_group.GetChain(0);
    for (int l = 1; l < 3; ++l) outer.GetNode(l).m_position += Vector4(-5.0f, 0.0f, 0.0f, 0.0f);
    skirt.Step(skeleton);
    auto apart = [&](int l) { return length(skirt.m_group.GetChain(1).GetNode(l).m_position - outer.GetNode(l).m_position); };
    // The second pass (1-2) moves chain 1 again after the first (0-1) has
    // held it, so one step only gets close.
    for (int l = 1; l < 3; ++l) EXPECT_LT(apart(l), 1.6f) << "node " << l;
    for (int i = 0; i < 60; ++i) skirt.Step(skeleton);
    for (int l = 1; l < 3; ++l) EXPECT_LE(apart(l), 1.0f + 1e-3f) << "node " << l;
}

TEST(SwingChainGroup, EdgeWrapLetsTheLastEdgeMeetTheFirstChain) {
    // Two chains too: the last chain's edge back to the first is its own
    // edge, tested against its own colliders.
    for (int32_t chains : {3, 2}) {
        for (bool wrap : {false, true}) {
            SCOPED_TRACE(chains);
            SwingTestSkeleton skeleton = SkirtSkeleton();
            SkirtGroup skirt(skeleton, wrap, chains);
            const int32_t last = chains - 1;
            // The last chain and chain 0 are (chains - 1) units apart; a
            // capsule across their edge just above the middle nodes touches
            // no node alone, and only the last chain has it.
            const float x = 0.5f * float(last);
            CSwingCapsule capsule = {Vector4(x, 9.2f, -3.0f, 1.0f), Vector4(x, 9.2f, 3.0f, 1.0f), 0.3f};
            CSwingColliderSlot slot;
            slot.m_capsules = &capsule;
            slot.m_capsuleCount = 1;
            skirt.m_group.GetChain(last).SetSlot(0, slot);
            skirt.Step(skeleton);
            skirt.Step(skeleton);
            const bool hit = skirt.m_group.GetChain(last).GetNode(1).m_collided != 0 &&
                             skirt.m_group.GetChain(0).GetNode(1).m_collided != 0;
            EXPECT_EQ(hit, wrap) << (wrap ? "wrapped" : "open");
            if (wrap) ExpectNear4(skirt.m_group.GetChain(0).GetNode(1).m_velocity, Vector4(0.0f), 0.0f, "stopped");
        }
    }
}

// The edges of neighbouring strands between two short capsules whose
// surfaces meet in a thin wedge: each pushes the edge onto its surface,
// inside the other, and the edge creeps out of the wedge a little in every
// pass. The group profile's count of passes runs in full.
TEST(SwingChainGroup, EveryEdgeCollisionPassOfTheProfileRuns) {
    // Across the middle of the edge from chain 0 to chain 1 at node 1
    // (y 9, z 0); no node alone is within reach.
    const CSwingCapsule capsules[2] = {{Vector4(0.4f, 9.49f, 0.01f, 1.0f), Vector4(0.6f, 9.49f, 0.01f, 1.0f), 0.4f},
                                       {Vector4(0.4f, 8.51f, 0.01f, 1.0f), Vector4(0.6f, 8.51f, 0.01f, 1.0f), 0.4f}};
    struct Case {
        uint16_t passes;
        bool clear;
    } cases[] = {{1, false}, {16, false}, {17, false}, {300, true}, {65535, true}};
    float after16 = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        SwingTestSkeleton skeleton = SkirtSkeleton();
        SkirtGroup skirt(skeleton, false, 2);
        skirt.m_profile.m_base.m_pullRoot = skirt.m_profile.m_base.m_pullTip = 0.0f;  // hanging at rest
        skirt.m_profile.m_base.m_collisionPasses = c.passes;
        CSwingColliderSlot slot;
        slot.m_capsules = capsules;
        slot.m_capsuleCount = 2;
        skirt.m_group.GetChain(0).SetSlot(0, slot);
        // The reset puts the strands on their rest pose; the edges collide
        // right after it in the same step.
        skirt.Step(skeleton);
        const CSwingNode& a = skirt.m_group.GetChain(0).GetNode(1);
        const CSwingNode& b = skirt.m_group.GetChain(1).GetNode(1);
        ASSERT_EQ(a.m_collided, 1);
        ASSERT_EQ(b.m_collided, 1);
        // The edge moves as a whole, across the capsules' axes.
        EXPECT_EQ(a.m_position.getY(), b.m_position.getY());
        EXPECT_EQ(a.m_position.getZ(), b.m_position.getZ());
        auto away = [&](const CSwingCapsule& capsule) {
            const float dy = a.m_position.getY() - capsule.m_a.getY(), dz = a.m_position.getZ() - capsule.m_a.getZ();
            return std::sqrt(dy * dy + dz * dz);
        };
        // Reach: the mean of the nodes' radii (0.1) and the capsule's (0.4).
        const float inside = std::min(away(capsules[0]), away(capsules[1]));
        if (c.clear) {
            EXPECT_GT(inside, 0.5f - 1e-5f);
            EXPECT_NEAR(a.m_position.getY(), 9.0f, 1e-3f);
            EXPECT_NEAR(a.m_position.getZ(), 0.01f - std::sqrt(0.25f - 0.49f * 0.49f), 1e-3f);
        } else {
            EXPECT_LT(inside, 0.495f) << "still inside a capsule";
        }
        if (c.passes == 17) {
            EXPECT_NE(a.m_position.getZ(), after16) << "the seventeenth pass moved it";
        }
        if (c.passes == 16) after16 = a.m_position.getZ();
    }
}

TEST(SpringBone, PointsStayInTheirBoxAndKeepTheirVelocity) {
    SwingTestSkeleton skeleton({{-1, Vector3(0.0f, 0.0f, 0.0f)}, {0, Vector3(0.0f, 5.0f, 0.0f)}});
    CSpringParams params = DefaultSpringParams();
    params.m_stiffness = 0.05f;
    params.m_damping = 0.95f;
    for (int i = 0; i < 6; ++i) params.m_box[i] = i % 2 == 0 ? -0.5f : 0.5f;
    CSpringBone spring;
    spring.SetParams(&params);
    const int16_t bones[1] = {1};
    spring.Setup(bones, 1);
    EXPECT_EQ(spring.GetState(), CSpringBone::STATE_READY);
    spring.Resume();
    std::vector<Zodiv::PMatrix4> local = skeleton.m_bind;
    auto step = [&](float x) {
        const float position[3] = {x, 0.0f, 0.0f};
        const float rotation[3] = {};
        std::vector<Matrix4> palette(skeleton.m_paletteStore);
        spring.Step(local.data(), palette.data() + 1, skeleton.m_bind.data(), skeleton.m_parents.data(), 2, position,
                    rotation);
        return palette[2];
    };
    step(0.0f);  // the reset places the point on its bone
    ExpectNear4(spring.GetPoint(0).m_position, Vector4(0.0f, 5.0f, 0.0f, 1.0f), 1e-6f, "placed");
    // The actor jumps ten units: the point lags and is held at the box's edge.
    const Matrix4 moved = step(10.0f);
    EXPECT_NEAR(spring.GetPoint(0).m_position.getX(), 9.5f, 1e-4f);
    EXPECT_NEAR(moved.getTranslation().getX(), -0.5f, 1e-4f) << "the bone's origin lags by the box";
    EXPECT_NEAR(local[1].getTranslation().getX(), -0.5f, 1e-4f) << "and its local matrix follows";
    EXPECT_GT(spring.GetPoint(0).m_velocity.getX(), 0.4f) << "the clamp keeps the velocity";
    for (int i = 0; i < 600; ++i) step(10.0f);
    EXPECT_NEAR(spring.GetPoint(0).m_position.getX(), 10.0f, 0.05f) << "settles on its bone";
    spring.Pause();
    const Vector4 kept = spring.GetPoint(0).m_position;
    step(-30.0f);
    ExpectNear4(spring.GetPoint(0).m_position, kept, 0.0f, "paused");
}

// Each step draws its stiffness and then its damping from the random source
// when their variations are above 0 (k (1 + v (2u - 1)), u = rand() / 32767),
// and scales the bone's matrix by the record's scale after the offset.
TEST(SpringBone, VariationsDrawFromTheRandomSourceEachStepAndTheScaleGrowsTheBone) {
    SwingTestSkeleton skeleton({{-1, Vector3(0.0f, 0.0f, 0.0f)}, {0, Vector3(0.0f, 5.0f, 0.0f)}});
    CSpringParams params = DefaultSpringParams();
    params.m_stiffnessVariation = 0.5f;
    params.m_dampingVariation = 0.25f;
    params.m_scale[0] = 2.0f;
    params.m_scale[2] = 0.5f;
    CSpringBone spring;
    spring.SetParams(&params);
    const int16_t bones[1] = {1};
    spring.Setup(bones, 1);
    spring.Resume();
    std::vector<Zodiv::PMatrix4> local = skeleton.m_bind;
    Matrix4 bone;
    auto step = [&](float x) {
        const float position[3] = {x, 0.0f, 0.0f};
        const float rotation[3] = {};
        std::vector<Matrix4> palette(skeleton.m_paletteStore);
        spring.Step(local.data(), palette.data() + 1, skeleton.m_bind.data(), skeleton.m_parents.data(), 2, position,
                    rotation);
        bone = palette[2];
    };
    step(0.0f);  // the reset draws nothing
    platform::win32::srand(7);
    float u[4];
    for (float& value : u) value = float(platform::win32::rand()) / 32767.0f;
    const auto vary = [](float value, float variation, float draw) { return value + value * variation * (2.0f * draw - 1.0f); };
    const float k1 = vary(0.2f, 0.5f, u[0]), c2 = vary(0.5f, 0.25f, u[3]), k2 = vary(0.2f, 0.5f, u[2]);
    platform::win32::srand(7);
    // Standing still, then moved one unit along x: the point at rest gets k1 of the way.
    step(1.0f);
    EXPECT_NEAR(spring.GetPoint(0).m_velocity.getX(), k1, 1e-5f);
    EXPECT_NEAR(spring.GetPoint(0).m_position.getX(), 0.0f, 1e-6f);
    // The next step damps by its own draw and pulls by its own.
    step(1.0f);
    const float v2 = k1 * c2, p2 = v2;
    EXPECT_NEAR(spring.GetPoint(0).m_position.getX(), p2, 1e-5f);
    EXPECT_NEAR(spring.GetPoint(0).m_velocity.getX(), v2 + (1.0f - p2) * k2, 1e-5f);
    // The bone's axes are scaled after the offset: x doubled, z halved.
    EXPECT_NEAR(length(bone.getCol0().getXYZ()), 2.0f, 1e-5f);
    EXPECT_NEAR(length(bone.getCol1().getXYZ()), 1.0f, 1e-5f);
    EXPECT_NEAR(length(bone.getCol2().getXYZ()), 0.5f, 1e-5f);
}

}  // namespace
