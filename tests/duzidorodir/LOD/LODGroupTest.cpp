// LOD groups: the metric of each type, the levels shown and the level
// selected at the range boundaries, everything hidden past the last range,
// disabling and enabling, the group's world box, groups made in a cluster,
// and the shader level reaching the "SHADER_LOD_LEVEL" switch.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <deque>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "TestSupport.h"
#include "Geometry/ZodivMesh.h"
#include "LOD/ZodivLODGroup.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingParameterBlocks.h"
#include "Rendering/ZodivRenderingShader.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PLOD;
using PRendering::PMeshInstance;
using PRendering::PMeshInstanceBounds;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// A group over the box [-1, 1]^3 with one instance per level, each with its
// own bounds record; a camera placed by a world matrix.
class LODGroup : public ::testing::Test {
protected:
    // The camera keeps a pointer to m_cameraMatrix, so a test moves it by writing that matrix
    // alone. Nothing here shuts the engine down again, so when tests share a process
    // InitializeEngine must also answer PE_NOERR on later calls.
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        m_camera.m_localToWorldMatrix = &m_cameraMatrix;
    }

    // Levels with the given [min, max] ranges.
    void makeLevels(const std::vector<std::pair<float, float>>& ranges) {
        // The levels get their final count before anything points at them. Each instance keeps the
        // address of its level, and a later resize could move the levels and leave those pointers
        // stale.
        ASSERT_EQ(m_group.m_levels.resize(uint32_t(ranges.size())), PE_NOERR);
        for (uint32_t i = 0; i < ranges.size(); ++i) {
            PLODLevel& level = m_group.m_levels[i];
            level.m_lodGroup = &m_group;
            level.m_minimumThreshold = ranges[i].first;
            level.m_maximumThreshold = ranges[i].second;
            PMeshInstance& instance = m_instances.emplace_back(&m_mesh);
            PMeshInstanceBounds& bounds = m_bounds.emplace_back(&instance);
            const float min[3] = {-1, -1, -1}, max[3] = {1, 1, 1};
            bounds.setMinMax(min, max);
            instance.m_lodLevel = &level;
            ASSERT_EQ(level.m_meshInstances.resize(1), PE_NOERR);
            level.m_meshInstances[0] = &instance;
        }
        // The group's box is gathered from the instances' bounds records, so this has to come
        // after the levels and instances are linked. The distances in the tests are measured
        // against the resulting box.
        m_group.updateBounds();
    }

    // Replaces the whole matrix with a plain translation, so a call does not add to the position
    // set before it and the camera has no rotation.
    void placeCamera(float x, float y, float z) { m_cameraMatrix.setMatrix(Matrix4::translation(Vector3(x, y, z))); }

    // Which levels' instances are shown.
    std::vector<bool> shown() const {
        std::vector<bool> result;
        // A hidden level is recognised by its bounds record having lost its instance pointer.
        // makeLevels adds one record per level in order, so entry i of the result speaks for level
        // i.
        for (const PMeshInstanceBounds& bounds : m_bounds) result.push_back(bounds.m_meshInstance != nullptr);
        return result;
    }

    PGeometry::PMesh m_mesh;
    // Deques, because emplace_back on them leaves references to earlier elements valid. The levels
    // and bounds records point at the instances while more are still being added, which a growing
    // vector would break.
    std::deque<PMeshInstance> m_instances;
    std::deque<PMeshInstanceBounds> m_bounds;
    PLODGroup m_group;
    PWorldMatrix m_cameraMatrix;
    PCamera m_camera;
};

TEST_F(LODGroup, EachMetricTypeMeasuresTheCameraAgainstTheBox) {
    makeLevels({{0.0f, 10000.0f}});
    EXPECT_EQ(m_group.m_minBounds[0], -1.0f);
    EXPECT_EQ(m_group.m_maxBounds[2], 1.0f);
    struct Row {
        PLODMetricType* type;
        Vector3 camera;
        float expected;
    };
    // From (0, 0, 10) the box face at z = 1 is 9 away and the node at the origin 10. From (4, -6,
    // 2) the gaps per axis are 3, 5 and 1, and the metric takes the largest, 5, not the
    // straight-line length of about 5.9. A camera inside the box gets distance 0, and a screen
    // size of 1.
    for (const Row& row : {
             Row{&GetDistanceToBoundBoxMetric(), Vector3(0, 0, 10), 9.0f},
             Row{&GetDistanceToNodeMetric(), Vector3(0, 0, 10), 10.0f},
             Row{&GetDistanceToBoundBoxMetric(), Vector3(4, -6, 2), 5.0f},  // the worst axis
             Row{&GetDistanceToBoundBoxMetric(), Vector3(0.5f, 0, 0), 0.0f},  // inside
             Row{&GetScreenSizeMetric(), Vector3(0.5f, 0, 0), 1.0f},
             Row{&GetDistanceToNodeMetric(), Vector3(3, 4, 0), 5.0f},
         }) {
        m_group.m_lodMetricType = row.type;
        placeCamera(row.camera[0], row.camera[1], row.camera[2]);
        EXPECT_FLOAT_EQ(m_group.computeMetric(&m_camera), row.expected) << row.type->getName();
    }
    // Without a world matrix the camera stands at the origin.
    m_camera.m_localToWorldMatrix = nullptr;
    // The matrix still holds (3, 4, 0) from the last row, which gave 5. Getting 0 here shows that
    // the null pointer decides and the old position is not used.
    m_group.m_lodMetricType = &GetDistanceToNodeMetric();
    EXPECT_EQ(m_group.computeMetric(&m_camera), 0.0f);
}

TEST_F(LODGroup, ScreenSizeIsTheShareOfTheScreenTheOutlineCovers) {
    makeLevels({{0.0f, 10000.0f}});
    m_group.m_lodMetricType = &GetScreenSizeMetric();
    // The box that makeLevels computed is overwritten with a unit cube, which keeps the expected
    // areas easy to work out. Calling updateBounds after this would bring back the larger box.
    m_group.m_minBounds = Vector3(-0.5f, -0.5f, -0.5f);
    m_group.m_maxBounds = Vector3(0.5f, 0.5f, 0.5f);
    // Projected flat onto x and y: the near face, 1 of the screen's 4 square units.
    m_camera.m_viewProjectionMatrix = Matrix4::identity();
    // The identity matrix drops z, so the near face becomes a 1 by 1 square on a screen reaching
    // from -1 to 1 on both axes: 1 / (2 * 2) = 0.25.
    placeCamera(0, 0, 10);
    EXPECT_FLOAT_EQ(m_group.computeMetric(&m_camera), 0.25f);
    // Seen across an edge: the outline is the hull of two faces.
    placeCamera(10, 0, 10);
    // The +x face is now visible as well, but flattened along z it shrinks to a line on the border
    // of the +z face. The hull of both is still the same unit square, so the share stays 0.25.
    EXPECT_FLOAT_EQ(m_group.computeMetric(&m_camera), 0.25f);
    // A real perspective: smaller from further away, everything from behind the eye.
    PCameraPerspective eye;
    eye.m_localToWorldMatrix = &m_cameraMatrix;
    eye.m_aspect = 1.0f;
    eye.m_FOV = 1.0f;
    // The projection is built from the aspect and field of view, so both are set first.
    eye.updateProjectionMatrix();
    // Starts above 1, the share of a fully covered screen, so the first pass of the loop has
    // something larger to compare with.
    float previous = 2.0f;
    for (float z : {2.0f, 4.0f, 8.0f, 16.0f}) {
        placeCamera(0, 0, z);
        // The view-projection matrix is put together by hand for each position, from the
        // projection and the inverse of the camera's world matrix. Moving the camera alone would
        // leave the metric projecting with the matrix of the position before.
        eye.m_viewProjectionMatrix = eye.m_projectionMatrix * Vectormath::Aos::inverse(m_cameraMatrix.getMatrix4());
        const float size = m_group.computeMetric(&eye);
        EXPECT_GT(size, 0.0f) << z;
        EXPECT_LT(size, previous) << z;
        previous = size;
    }
    placeCamera(0, 0, 4);
    // Turning by pi and then stepping -4 along the turned z axis ends at (0, 0, 4), where
    // placeCamera put the camera, but looking away from the box. The box lies wholly behind the
    // eye, and that must count as the full screen, 1, not as nothing.
    eye.m_viewProjectionMatrix =
        eye.m_projectionMatrix * Vectormath::Aos::inverse(Matrix4::rotationY(3.14159265f) * Matrix4::translation(Vector3(0, 0, -4)));
    EXPECT_EQ(m_group.computeMetric(&eye), 1.0f);
}

TEST_F(LODGroup, LevelsInRangeAreShownAndTheFirstIsSelected) {
    makeLevels({{0.0f, 10.0f}, {10.0f, 50.0f}, {50.0f, 10000.0f}});
    struct Row {
        float distance;
        std::vector<bool> shown;
        uint32_t selected;
    };
    // The second value is the visibility per level, the last the selected one. Neighbouring ranges
    // share their end, so at 10 levels 0 and 1 are both shown and the lower index is selected.
    // Past the last range the selected index equals the level count, 3. The final row returns to
    // distance 0 and checks that hidden levels come back.
    for (const Row& row : {
             Row{5.0f, {true, false, false}, 0},
             Row{10.0f, {true, true, false}, 0},  // both ends belong to the range
             Row{30.0f, {false, true, false}, 1},
             Row{50.0f, {false, true, true}, 1},
             Row{9999.0f, {false, false, true}, 2},
             Row{20000.0f, {false, false, false}, 3},  // past every range: all hidden
             Row{0.0f, {true, false, false}, 0},
         }) {
        // The near face of the box is at z = 1, so adding 1 makes the measured distance equal to
        // the row's. Row 0 therefore puts the camera exactly on the face.
        placeCamera(0, 0, 1.0f + row.distance);
        ASSERT_EQ(m_group.selectLevel(&m_camera, nullptr, 0), PE_NOERR);
        EXPECT_EQ(shown(), row.shown) << row.distance;
        EXPECT_EQ(m_group.getSelectedLevel(0), row.selected) << row.distance;
        for (uint32_t i = 0; i < 3; ++i) {
            const PLODLevelViewState& state = m_group.m_levels[i].m_viewStates[0];
            // Two levels shown at a shared end both carry the full weight of 1; this selection
            // does not split the weight between them.
            EXPECT_EQ(state.m_weight, row.shown[i] ? 1.0f : 0.0f) << row.distance << " level " << i;
            EXPECT_EQ(state.m_state, row.shown[i] ? 1u : 0u) << row.distance << " level " << i;
        }
    }
}

TEST_F(LODGroup, ALowerEndOfZeroOrBelowIsNoLowerEnd) {
    makeLevels({{-5.0f, 2.0f}, {3.0f, 8.0f}});
    placeCamera(0, 0, 1.0f);  // distance 0
    ASSERT_EQ(m_group.selectLevel(&m_camera, nullptr, 0), PE_NOERR);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false}));
    // Distance 2.5 falls in the gap between 2 and 3. A gap hides everything just as the far end
    // does, and the selected index is again the level count, here 2.
    placeCamera(0, 0, 3.5f);
    ASSERT_EQ(m_group.selectLevel(&m_camera, nullptr, 0), PE_NOERR);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false}));
    EXPECT_EQ(m_group.getSelectedLevel(0), 2u);
}

TEST_F(LODGroup, DisablingHidesEverythingAndEnablingWaitsForTheNextSelection) {
    makeLevels({{0.0f, 10.0f}, {10.0f, 50.0f}});
    // Distance 10 is the end both ranges share, so both levels are visible and disabling has two
    // instances to hide.
    placeCamera(0, 0, 11.0f);
    m_group.update(&m_camera, nullptr, 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true}));

    m_group.setIsEnabled(false);
    EXPECT_FALSE(m_group.m_isEnabled);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false}));
    m_group.update(&m_camera, nullptr, 0);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false})) << "a disabled group does not select";

    m_group.setIsEnabled(true);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false})) << "enabling alone shows nothing";
    // Enabling leaves each level in state 4, neither the 1 of a shown level nor the 0 of a hidden
    // one, until the next selection writes a result.
    for (const PLODLevel& level : m_group.m_levels) EXPECT_EQ(level.m_viewStates[0].m_state, 4u);
    // Distance 30 lies in the second range alone. Both levels were visible before disabling, so
    // seeing just one proves that the update selected afresh and did not restore the earlier
    // picture.
    placeCamera(0, 0, 31.0f);
    m_group.update(&m_camera, nullptr, 0);
    EXPECT_EQ(shown(), (std::vector<bool>{false, true}));
}

// The camera stands so far out that a selection could not go unnoticed: at distance 2499 the only
// level, ending at 10, would be hidden, and at 1000 per shader level the shader level would be 2.
// Both must stay as they were.
TEST_F(LODGroup, WithoutLevelsOrMetricTypeSelectionChangesNothing) {
    placeCamera(0, 0, 2500.0f);
    EXPECT_EQ(m_group.selectLevel(&m_camera, nullptr, 0), PE_NOT_INITIALIZED);
    makeLevels({{0.0f, 10.0f}});
    m_group.m_lodMetricType = nullptr;
    // A finished selection leaves 0 or 1 here, so a 4 that survives shows that the view state was
    // not written.
    m_group.m_levels[0].m_viewStates[0].m_state = 4;
    EXPECT_EQ(m_group.selectLevel(&m_camera, nullptr, 0), PE_NOT_INITIALIZED);
    EXPECT_EQ(shown(), std::vector<bool>{true});
    EXPECT_EQ(m_group.getShaderLODLevel(), 0u);
    EXPECT_EQ(m_group.m_levels[0].m_viewStates[0].m_state, 4u);
}

TEST_F(LODGroup, TheBoxFollowsTheInstancesWorldMatricesAndStaysInvertedWithoutRecords) {
    makeLevels({{0.0f, 10.0f}, {10.0f, 50.0f}});
    PWorldMatrix moved;
    moved.setMatrix(Matrix4::translation(Vector3(10, 0, 0)));
    // Only the second record is moved, which takes its box to x from 9 to 11. Joined with the
    // first box this gives -1 to 11 in x, while y keeps its end at 1.
    m_bounds[1].m_worldMatrix = &moved;
    m_group.updateBounds();
    EXPECT_EQ(m_group.m_minBounds[0], -1.0f);
    EXPECT_EQ(m_group.m_maxBounds[0], 11.0f);
    EXPECT_EQ(m_group.m_maxBounds[1], 1.0f);
    // The group has no placement of its own to report: it answers with the matrix of the first
    // level's instance.
    EXPECT_EQ(m_group.getLocalToWorldMatrix(), m_instances[0].m_localToWorldMatrix);

    // Cutting the links from the instances to their records leaves the group nothing to gather, so
    // the box keeps its inverted starting values, the minimum at FLT_MAX and the maximum at
    // -FLT_MAX.
    for (PMeshInstance& instance : m_instances) instance.m_bounds = nullptr;
    m_group.updateBounds();
    EXPECT_EQ(m_group.m_minBounds[0], FLT_MAX);
    EXPECT_EQ(m_group.m_maxBounds[0], -FLT_MAX);
    placeCamera(0, 0, 0);
    // Against an inverted box the gap on an axis is about FLT_MAX, 3.4e38, so such a group
    // measures as farther away than any ordinary range reaches.
    EXPECT_GT(m_group.computeMetric(&m_camera), 1e38f);
}

TEST_F(LODGroup, TheShaderLevelReachesTheVariantSwitchClampedToTheEffect) {
    makeLevels({{0.0f, 100000.0f}});
    PRendering::PEffect effect;
    PRendering::PContextSwitchDrawArguments arguments;
    arguments.m_meshInstance = &m_instances[0];
    // Runs the switch for an effect with the given number of levels and returns the key word it
    // wrote. The cursor is passed by reference and must end exactly one word further on, or a
    // value written after it would land in the wrong place.
    auto written = [&](uint32_t effectLevels) {
        effect.m_numSupportedShaderLODLevels = effectLevels;
        uint32_t key[4] = {};
        uint32_t* cursor = key;
        EXPECT_EQ(PRendering::GetShaderLODLevelSwitch().writeValues(effect, arguments, cursor), PE_NOERR);
        EXPECT_EQ(cursor, key + 1);
        return key[0];
    };
    struct Row {
        float distance;
        uint32_t groupLevel;
        uint32_t effectLevels;
        uint32_t written;
    };
    // The group's level is the distance divided by 1000, rounded down: 2500 gives 2, 999 gives 0
    // and 1000 gives 1. The switch then limits it to the effect's last level, so 7 with three
    // levels is written as 2, and an effect with no levels gets 0.
    for (const Row& row : {Row{2500.0f, 2, 3, 2}, Row{2500.0f, 2, 0, 0}, Row{7500.0f, 7, 3, 2}, Row{999.0f, 0, 3, 0},
                           Row{1000.0f, 1, 2, 1}}) {
        placeCamera(0, 0, 1.0f + row.distance);
        ASSERT_EQ(m_group.selectLevel(&m_camera, nullptr, 0), PE_NOERR);
        EXPECT_EQ(m_group.getShaderLODLevel(), row.groupLevel) << row.distance;
        EXPECT_EQ(written(row.effectLevels), row.written) << row.distance << " with " << row.effectLevels;
    }
    // An instance without a level answers 0.
    m_instances[0].m_lodLevel = nullptr;
    // The last row left the group at shader level 1, so the 0 comes from the missing link to a
    // level and not from the group.
    EXPECT_EQ(written(3), 0u);
    // A distance per level of 0 gives no level past the largest.
    m_instances[0].m_lodLevel = &m_group.m_levels[0];
    // The camera is still at distance 1000, and dividing that by 0 gives no finite level. What
    // reaches the key must still be the effect's last level, 3 - 1 = 2.
    m_group.m_shaderLODLevelDistance = 0.0f;
    ASSERT_EQ(m_group.selectLevel(&m_camera, nullptr, 0), PE_NOERR);
    EXPECT_EQ(written(3), 2u);
}

TEST(LODGroupCluster, AGroupAndItsLevelsAreMadeInTheCluster) {
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    PCluster cluster;
    PLODGroup* group = CreateLODGroup(&cluster, 3);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->m_levels.getCount(), 3u);
    // The array only refers to its levels; their storage belongs to the cluster, so the group must
    // not be used once the cluster has gone.
    EXPECT_FALSE(group->m_levels.isOwned());
    for (const PLODLevel& level : group->m_levels) {
        EXPECT_EQ(level.m_lodGroup, group);
        EXPECT_EQ(level.m_maximumThreshold, 10000.0f);
        EXPECT_EQ(level.m_viewStates[0].m_weight, 1.0f);
        EXPECT_EQ(level.m_viewStates[0].m_state, 4u);
    }
    EXPECT_EQ(group->m_lodMetricType, &GetDistanceToBoundBoxMetric());
    EXPECT_EQ(group->m_lodBlendType, &GetTimeBlend());
    EXPECT_EQ(group->m_shaderLODLevelDistance, 1000.0f);
    EXPECT_TRUE(group->m_isEnabled);
    EXPECT_EQ(group->getSelectedLevel(0), 0u);
    // A group without levels is a valid result and differs from the null returned when there is no
    // cluster.
    PLODGroup* alone = CreateLODGroup(&cluster, 0);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->m_levels.getCount(), 0u);
    EXPECT_EQ(CreateLODGroup(nullptr, 2), nullptr);
    // The records are found by name; a second record of a taken name is refused.
    EXPECT_EQ(PLODMetricType::FindObject("ScreenSize"), &GetScreenSizeMetric());
    EXPECT_EQ(PLODBlendType::FindObject("Distance"), &GetDistanceBlend());
    // Names are matched with regard to case.
    EXPECT_EQ(PLODMetricType::FindObject("screensize"), nullptr);
    PLODMetricType twin("DistanceToNode");
    // If the twin had taken the name, the lookup would return a local object that dies with this
    // test.
    EXPECT_EQ(PLODMetricType::FindObject("DistanceToNode"), &GetDistanceToNodeMetric());
}

// "LOD_BLEND" reads the weight the instance's level keeps for the owner's
// LOD view, while the owner enables blending: a weight between 0 and 1 (or
// not a number) is blended.
TEST_F(LODGroup, TheLevelsBlendWeightReachesTheBlendSwitch) {
    makeLevels({{0.0f, 100000.0f}});
    PRendering::PEffect effect;
    PRendering::PSceneWideSettings owner;
    PRendering::PContextSwitchDrawArguments arguments;
    arguments.m_meshInstance = &m_instances[0];
    arguments.m_ownerContext = &owner;
    struct Row {
        float weight;
        uint32_t enabled;
        uint32_t view;
        uint32_t written;
    };
    // NAN fails every ordered comparison, so a plain test for above 0 and below 1 would leave it
    // unblended, yet the row expects 1. The last row asks for view 1 of a level that keeps a state
    // for view 0 alone, and is not blended despite its weight of 0.5.
    for (const Row& row : {Row{0.5f, 1, 0, 1}, Row{0.999f, 1, 0, 1}, Row{NAN, 1, 0, 1}, Row{1.0f, 1, 0, 0},
                           Row{0.0f, 1, 0, 0}, Row{0.5f, 0, 0, 0}, Row{0.5f, 1, 1, 0}}) {
        SCOPED_TRACE(row.weight);
        m_group.m_levels[0].m_viewStates[0].m_weight = row.weight;
        owner.m_lodBlendEnabled = row.enabled;
        owner.m_lodViewIndex = row.view;
        // Seeded with 7, which is neither possible answer, so an expected 0 has to have been
        // written by the switch.
        uint32_t key[2] = {7, 7};
        uint32_t* cursor = key;
        EXPECT_EQ(PRendering::GetLODBlendSwitch().writeValues(effect, arguments, cursor), PE_NOERR);
        EXPECT_EQ(cursor, key + 1);
        EXPECT_EQ(key[0], row.written) << row.enabled << " " << row.view;
    }
    // Without an owner or a level: not blended.
    owner.m_lodViewIndex = 0;
    // The weight is still 0.5 and blending still enabled from the last row, so with the view back
    // at 0 the missing owner is the one reason left for a 0.
    arguments.m_ownerContext = nullptr;
    uint32_t key = 7, *cursor = &key;
    EXPECT_EQ(PRendering::GetLODBlendSwitch().writeValues(effect, arguments, cursor), PE_NOERR);
    EXPECT_EQ(key, 0u);
    arguments.m_ownerContext = &owner;
    m_instances[0].m_lodLevel = nullptr;
    cursor = &key;
    key = 7;
    EXPECT_EQ(PRendering::GetLODBlendSwitch().writeValues(effect, arguments, cursor), PE_NOERR);
    EXPECT_EQ(key, 0u);
}

// The per-pass "lodBlendValue" (227) is the weight the instance's level keeps
// for the owner's LOD view, in all four floats; 1 without a level.
TEST_F(LODGroup, TheLevelsBlendWeightIsThePerPassLODBlendValue) {
    makeLevels({{0.0f, 100000.0f}});
    PRendering::PShader shader;
    ASSERT_EQ(shader.m_parameterDefinitionsForPasses.resize(1), PE_NOERR);
    PRendering::PShaderParameterDefinition& definition = shader.m_parameterDefinitionsForPasses[0];
    definition.m_parameterType = 227;
    definition.m_dataType = 3;
    // Byte offset 16 is float 4 of the block, and 16 bytes cover floats 4 to 7, which the lambda
    // below reads. The buffer size of 32 bytes matches its eight floats.
    definition.m_bufferLoc.m_offset = 16;
    definition.m_bufferLoc.m_size = 16;
    shader.m_parameterBufferSize = 32;
    PRendering::PMeshDrawContext draw;
    draw.m_meshInstance = &m_instances[0];
    PRendering::PSceneWideSettings owner;
    auto value = [&](const PRendering::PSceneWideSettings* by) {
        // Zeroed for each call, so a parameter that was not written would read 0, which differs
        // from both 0.25 and the fallback of 1.
        alignas(16) float block[8] = {};
        PRendering::WritePerPassParameters(draw, shader, nullptr, reinterpret_cast<uint8_t*>(block), by);
        for (int i = 5; i < 8; ++i) EXPECT_EQ(block[i], block[4]) << "all four";
        return block[4];
    };
    // With one view state kept, index 0 is the only valid view, which is what makes view 3 below
    // one the level does not keep.
    ASSERT_EQ(m_group.m_levels[0].m_viewStates.getCount(), 1u);
    m_group.m_levels[0].m_viewStates[0].m_weight = 0.25f;
    EXPECT_EQ(value(&owner), 0.25f);
    EXPECT_EQ(value(nullptr), 0.25f) << "without an owner, view 0";
    owner.m_lodViewIndex = 3;
    EXPECT_EQ(value(&owner), 1.0f) << "a view the level does not keep";
    m_instances[0].m_lodLevel = nullptr;
    EXPECT_EQ(value(nullptr), 1.0f) << "no level";
}

// The instance's level is reflected where the instance declares it: between
// its bounds record and its segment contexts.
TEST_F(LODGroup, TheInstancesLevelMemberSitsInItsPlace) {
    PClassDescriptor* instances = GetTypeDescriptor<PMeshInstance>();
    const PClassDataMember* level = instances->findDataMember("m_lodLevel");
    ASSERT_NE(level, nullptr);
    // Masking with both flags and comparing with both requires the two together; a non-zero test
    // would pass with either one.
    EXPECT_EQ(level->m_flags & (PCLASSMEMBER_POINTER | PCLASSMEMBER_HIDDEN),
              uint32_t(PCLASSMEMBER_POINTER | PCLASSMEMBER_HIDDEN));
    EXPECT_STREQ(instances->prevDataMember(level)->getName(), "m_bounds");
    EXPECT_STREQ(instances->nextDataMember(level)->getName(), "m_segmentContext");
    EXPECT_STREQ(instances->lastDataMember()->getName(), "m_flags");
}

// The metric and blend registries refuse a duplicate name and nothing at
// all with the codes of every registry, and print nothing.
TEST_F(LODGroup, TheTypeRegistriesRefuseSilently) {
    // Capturing starts before the three records are made, so anything printed by their
    // constructors would be caught as well as output from the explicit registrations.
    testsupport::CapturedOutput output;
    PLODMetricType metric("ScreenSize");
    PLODBlendType blend("Time");
    PLODMetricType unnamed(nullptr);
    EXPECT_EQ(PLODMetricType::FindObject("ScreenSize"), &GetScreenSizeMetric());
    EXPECT_EQ(PLODBlendType::FindObject("Time"), &GetTimeBlend());
    // Registering by hand exposes the codes: a taken name gives PE_DUPLICATE and a null name
    // PE_INSUFFICIENT_DATA.
    EXPECT_EQ(PLODMetricType::RegisterObject(&metric), PE_DUPLICATE);
    EXPECT_EQ(PLODBlendType::RegisterObject(&blend), PE_DUPLICATE);
    EXPECT_EQ(PLODMetricType::RegisterObject(&unnamed), PE_INSUFFICIENT_DATA);
    EXPECT_EQ(output.take(), "");
}

}  // namespace
