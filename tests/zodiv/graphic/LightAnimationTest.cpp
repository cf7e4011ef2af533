// Stage light animation from a light cluster made in memory: the clip's
// named quaternion channels turn their lights at frame trunc(time x 60),
// keeping their positions; the end stops it on the last frame sampled and a
// start plays from the beginning again; light 0 becomes the shadow light.
// Node poses over a mesh's default pose, look-at matrices (tables), and the
// animation system's job records from the static pool.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "AnimationJobPool.h"
#include "ClusterObject.h"
#include "DrawingUtility.h"
#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMesh.h"
#include "LightAnimation.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingVectormath.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivFreelist.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PAnimation;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;
using vor::zodiv::LightAnimation;
using vor::zodiv::MakeInCluster;

constexpr uint32_t CURVE_KEYS = 121;  // 2.0 s at one key per frame

// A turn about y by frame k x 0.01 radians.
Quat CurveKeyOf(uint32_t k) { return Quat::rotationY(float(k) * 0.01f); }

class LightAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        m_times.m_keyCount = CURVE_KEYS;
        ASSERT_EQ(m_times.m_timeKeys.resize(CURVE_KEYS), PE_NOERR);
        for (uint32_t k = 0; k < CURVE_KEYS; ++k) m_times.m_timeKeys[k] = float(k) / 60.0f;
        m_clip = MakeInCluster<PAnimationClip>(m_cluster);
        ASSERT_NE(MakeInCluster<PAnimationSet>(m_cluster), nullptr);
        // Channels of slots 2 and 0, one of another name, and one of slot 1 with a flag.
        addChannel("light_base_chara_light_game2", 0);
        addChannel("light_base_directionalLight1", 0);
        addChannel("light_base_other", 0);
        addChannel("light_base_chara_light_game1", 1);
        for (int32_t i = 0; i < 4; ++i) {
            PRendering::PLight* light = MakeInCluster<PRendering::PLight>(m_cluster);
            ASSERT_NE(light, nullptr);
            light->m_lightType = &PRendering::GetDirectionalLightType();
            m_matrices[i].setMatrix(Matrix4::translation(Vector3(float(i), 2.0f, 3.0f)));
            light->m_localToWorldMatrix = &m_matrices[i];
            m_lights.push_back(light);
        }
    }
    void TearDown() override {
        m_animation.Reset();
        TerminateEngine();
    }
    void addChannel(const char* name, uint32_t flag, uint32_t keyType = PANIMATION_KEY_ROTATION) {
        addChannelTo(m_cluster, m_clip, name, flag, keyType);
    }
    void addChannelTo(PCluster& cluster, PAnimationClip* clip, const char* name, uint32_t flag, uint32_t keyType) {
        PAnimationChannel* channel = MakeInCluster<PAnimationChannel>(cluster);
        ASSERT_NE(channel, nullptr);
        ASSERT_EQ(channel->m_name.assign(name), PE_NOERR);
        channel->m_index = flag;
        channel->m_type = PANIMATION_TARGET_SCENE_NODE;
        channel->m_keyType = PAnimationKeyDataType::GetByIndex(keyType);
        ASSERT_NE(channel->m_keyType, nullptr);
        const uint32_t width = channel->m_keyType->m_componentCount;
        channel->m_times = &m_times;
        channel->m_keyCount = CURVE_KEYS;
        ASSERT_EQ(channel->m_valueKeys.resize(CURVE_KEYS * width), PE_NOERR);
        for (uint32_t k = 0; k < CURVE_KEYS; ++k) {
            const Quat q = CurveKeyOf(k);
            const float values[4] = {q.getX(), q.getY(), q.getZ(), q.getW()};
            for (uint32_t c = 0; c < width && c < 4; ++c) channel->m_valueKeys[k * width + c] = values[c];
        }
        ASSERT_EQ(clip->m_channels.resizeWithPreserve(clip->m_channels.getCount() + 1), PE_NOERR);
        clip->m_channels[clip->m_channels.getCount() - 1] = channel;
    }
    static void Advance(float seconds) { ASSERT_EQ(PTimeController::AdvanceGlobalTime(seconds), PE_NOERR); }
    // The light's matrix is the key's turn at its own position.
    void expectTurned(int32_t light, uint32_t key) {
        const Matrix4 m = m_matrices[light].getMatrix4();
        const Matrix4 expected(CurveKeyOf(key), Vector3(float(light), 2.0f, 3.0f));
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(m.getElem(c, r), expected.getElem(c, r), 1e-5f) << "light " << light << " key " << key;
    }

    PCluster m_cluster;
    PAnimationChannelTimes m_times;
    PAnimationClip* m_clip = nullptr;
    PWorldMatrix m_matrices[4];
    std::vector<PRendering::PLight*> m_lights;
    PArray<PRendering::PLight*> m_list;
    LightAnimation m_animation{&m_list};
};

TEST_F(LightAnimationTest, SetupTakesTheClusterLightsAndTheNamedChannels) {
    ASSERT_TRUE(m_animation.Setup(&m_cluster));
    ASSERT_EQ(m_list.getCount(), 4u);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(m_list[uint32_t(i)], m_lights[size_t(i)]);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(m_animation.GetLight(i), m_lights[size_t(i)]);
    EXPECT_EQ(m_animation.GetChannel(0), m_clip->getAnimationChannel(1));
    EXPECT_EQ(m_animation.GetChannel(1), nullptr);  // its target carries a flag
    EXPECT_EQ(m_animation.GetChannel(2), m_clip->getAnimationChannel(0));
    EXPECT_FLOAT_EQ(m_animation.GetStartTime(), 0.0f);
    EXPECT_FLOAT_EQ(m_animation.GetEndTime(), 2.0f);
    EXPECT_FALSE(m_animation.IsPlaying());

    m_animation.Reset();
    EXPECT_EQ(m_list.getCount(), 0u);
    EXPECT_EQ(m_animation.GetLight(0), nullptr);
    // Without a set the cluster is not taken.
    PCluster clipsOnly;
    ASSERT_NE(MakeInCluster<PAnimationClip>(clipsOnly), nullptr);
    EXPECT_FALSE(m_animation.Setup(&clipsOnly));
}

TEST_F(LightAnimationTest, LightsTurnAtTheFrameOfTheClockAndStopAtTheEnd) {
    ASSERT_TRUE(m_animation.Setup(&m_cluster));
    m_animation.Start();
    EXPECT_TRUE(m_animation.IsPlaying());
    Advance(1.01f);
    m_animation.Update();
    expectTurned(0, 60);  // trunc(1.01 x 60)
    expectTurned(2, 60);
    expectTurned(1, 0);   // no channel: unturned (the translation only)
    expectTurned(3, 0);   // not in a slot

    Advance(1.5f);  // past the end
    m_animation.Update();
    EXPECT_FALSE(m_animation.IsPlaying());
    EXPECT_GE(m_animation.GetCurrentTime(), 2.0f);
    // Frame 150 has no key: the lights keep the last frame sampled.
    expectTurned(0, 60);
    const float stoppedAt = m_animation.GetCurrentTime();
    Advance(1.0f);
    m_animation.Update();  // stopped: the clock is not read again
    EXPECT_EQ(m_animation.GetCurrentTime(), stoppedAt);

    // Started again after the end: from the start.
    m_animation.Start();
    Advance(0.25f);
    m_animation.Update();
    EXPECT_TRUE(m_animation.IsPlaying());
    expectTurned(0, 15);
}

// A channel of a light's name whose keys are not quaternions (a scale, three
// floats a key) turns nothing: read as a turn, its last key would run one
// float past the keys.
TEST_F(LightAnimationTest, AChannelWhoseKeysAreNotTurnsIsNotTaken) {
    PCluster cluster;
    PAnimationClip* clip = MakeInCluster<PAnimationClip>(cluster);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(MakeInCluster<PAnimationSet>(cluster), nullptr);
    addChannelTo(cluster, clip, "light_base_directionalLight1", 0, PANIMATION_KEY_SCALE);
    addChannelTo(cluster, clip, "light_base_chara_light_game2", 0, PANIMATION_KEY_ROTATION);
    for (int32_t i = 0; i < 3; ++i) {
        PRendering::PLight* light = MakeInCluster<PRendering::PLight>(cluster);
        ASSERT_NE(light, nullptr);
        light->m_lightType = &PRendering::GetDirectionalLightType();
        light->m_localToWorldMatrix = &m_matrices[i];
    }
    ASSERT_TRUE(m_animation.Setup(&cluster));
    EXPECT_EQ(m_animation.GetChannel(0), nullptr);
    EXPECT_EQ(m_animation.GetChannel(2), clip->getAnimationChannel(1));
    m_animation.Start();
    Advance(2.005f);  // the last key, frame 120
    m_animation.Update();
    expectTurned(0, 0);
    expectTurned(2, CURVE_KEYS - 1);
    m_animation.Reset();
}

TEST_F(LightAnimationTest, NodePosesFollowTheirNamesOverTheDefaultPose) {
    PGeometry::PMesh mesh;
    ASSERT_EQ(mesh.m_matrixNames.resize(4), PE_NOERR);
    ASSERT_EQ(mesh.m_defaultPose.resize(4), PE_NOERR);
    const char* names[4] = {"root", "arm", "flat", "leg"};
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(mesh.m_matrixNames[i].assign(names[i]), PE_NOERR);
        mesh.m_defaultPose[i] = Matrix4::translation(Vector3(0.0f, float(i), 0.0f));
    }
    PRendering::PMeshInstance pose(&mesh);
    ASSERT_EQ(pose.m_currentPose.resize(4), PE_NOERR);
    for (uint32_t i = 0; i < 4; ++i) pose.m_currentPose[i] = Matrix4::identity();

    PCluster cluster;
    const Matrix4 turn = Matrix4::rotationZ(0.5f) * Matrix4::translation(Vector3(7, 8, 9));
    struct Row {
        const char* m_name;
        Matrix4 m_local;
    };
    const Row rows[] = {{"root", turn}, {"arm", turn}, {"flat", Matrix4::scale(Vector3(1, 0, 1))}, {"nobody", turn}};
    for (const Row& row : rows) {
        PScene::PNode* node = MakeInCluster<PScene::PNode>(cluster);
        ASSERT_NE(node, nullptr);
        node->setName(row.m_name);
        node->setLocalMatrix(row.m_local);
    }
    vor::zodiv::ApplyNodePose(&pose, &cluster);

    Matrix4 turnOnly = turn;
    turnOnly.setTranslation(Vector3(0, 0, 0));
    const Matrix4 expected[4] = {turn, mesh.m_defaultPose[1] * turnOnly, mesh.m_defaultPose[2], Matrix4::identity()};
    for (uint32_t i = 0; i < 4; ++i) {
        const Matrix4 got = pose.m_currentPose[i];
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(got.getElem(c, r), expected[i].getElem(c, r), 1e-5f) << names[i];
    }
}

TEST(LookAtMatrix, ColumnsAreRightUpBackAndTheEye) {
    struct Row {
        Point3 m_eye, m_target;
        Vector3 m_up;
        Vector3 m_s, m_u, m_back;
    };
    const float h = std::sqrt(0.5f);
    const Row rows[] = {
        {Point3(0, 0, 5), Point3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)},
        {Point3(1, 2, 3), Point3(1, 2, -7), Vector3(0, 10, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)},
        {Point3(0, 0, 0), Point3(4, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(-1, 0, 0)},
        {Point3(0, 0, 0), Point3(1, 0, -1), Vector3(0, 1, 0), Vector3(h, 0, h), Vector3(0, 1, 0), Vector3(-h, 0, h)},
    };
    for (const Row& row : rows) {
        Matrix4 out;
        Zodiv::lookAtMatrix(&out, &row.m_eye, &row.m_target, &row.m_up);
        const Vector3 expected[3] = {row.m_s, row.m_u, row.m_back};
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 3; ++r) EXPECT_NEAR(out.getElem(c, r), expected[c].getElem(r), 1e-5f) << "column " << c;
            EXPECT_EQ(out.getElem(c, 3), 0.0f);
        }
        EXPECT_EQ(out.getElem(3, 0), row.m_eye.getX());
        EXPECT_EQ(out.getElem(3, 1), row.m_eye.getY());
        EXPECT_EQ(out.getElem(3, 2), row.m_eye.getZ());
        EXPECT_EQ(out.getElem(3, 3), 1.0f);
    }
}

// Every free job record once; none from a heap block.
TEST(AnimationJobPool, InstallsItsRecordsOnceAsTheFreeJobRecords) {
    // Another test of this process may have started the engine: start from a
    // fresh one, and leave it as it was found.
    const bool wasUp = PAnimationNetworkInstance::GetJobRecordPool() != nullptr;
    TerminateEngine();
    EXPECT_FALSE(vor::zodiv::InstallAnimationJobPool());  // no animation module yet
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    EXPECT_TRUE(vor::zodiv::InstallAnimationJobPool());
    EXPECT_TRUE(vor::zodiv::InstallAnimationJobPool());
    const PFreelist* pool = PAnimationNetworkInstance::GetJobRecordPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->m_blocks, nullptr);
    // A record chained twice closes the list into a ring: the walk stops there.
    std::set<const void*> records;
    for (const void* record = pool->m_free; record != nullptr; record = *static_cast<void* const*>(record)) {
        if (!records.insert(record).second) {
            ADD_FAILURE() << "a record chained twice";
            break;
        }
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 8, 0u);
    }
    EXPECT_EQ(records.size(), vor::zodiv::ANIMATION_JOB_POOL_SIZE);
    TerminateEngine();
    // A new start of the engine gets the same records again.
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    EXPECT_TRUE(vor::zodiv::InstallAnimationJobPool());
    EXPECT_NE(PAnimationNetworkInstance::GetJobRecordPool()->m_free, nullptr);
    TerminateEngine();
    if (wasUp) {
        EXPECT_EQ(InitializeEngine(), PE_NOERR);
    }
}

}  // namespace
