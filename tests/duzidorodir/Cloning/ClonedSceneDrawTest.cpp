// Clones drawn: a node placing the sample scene's red box is cloned with its
// box (mesh instance, bounds, materials copied from the effect's variant) and
// moved aside, and both boxes appear red where their bounds project; the
// scene's LOD group cloned with its node and moved aside switches levels at
// the same distances as its source.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "../Engine/SceneDrawFixture.h"
#include "Cloning/ZodivHierarchyCloneSet.h"
#include "Cloning/ZodivObjectCloners.h"
#include "Sprite/ZodivSpriteCollection.h"
#include "Sprite/ZodivTextureAtlas.h"
#include "LOD/ZodivLODGroup.h"
#include "Rendering/ZodivRenderingCulling.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using scenetest::FirstOf;
using scenetest::PixelAt;
using scenetest::SIZE;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

class ClonedSceneDraw : public scenetest::SceneDrawFixture {
protected:
    void load() {
        loadSampleData();
        ASSERT_NE(m_cluster, nullptr);
        m_camera = FirstOf<PCameraPerspective>(*m_cluster);
        m_instances = FirstOf<PMeshInstance>(*m_cluster, &m_count);
        PLight* light = FirstOf<PLight>(*m_cluster);
        ASSERT_TRUE(m_camera && m_instances && light);
        m_camera->updateViewMatrices();
        // Lit without shadows: the maps are not drawn here.
        light->m_shadowCaster = nullptr;
        ASSERT_EQ(m_settings.m_activeLights.resize(1), PE_NOERR);
        m_settings.m_activeLights[0] = light;
        std::fill(std::begin(m_settings.m_globalAmbientColor), std::end(m_settings.m_globalAmbientColor), 0.25f);
    }

    // A node of the scene's cluster placed by the matrix, cloned with what it
    // places into the same cluster; the clone's root.
    PScene::PNode* cloneNodeOf(PWorldMatrix* matrix, PCloning::PHierarchyCloneSet& set) {
        auto* node = static_cast<PScene::PNode*>(
            static_cast<PBase*>(m_cluster->createInstances(1, GetTypeDescriptor<PScene::PNode>(), 0)));
        EXPECT_NE(node, nullptr);
        if (!node) return nullptr;
        node->m_worldMatrix = matrix;
        EXPECT_EQ(PCloning::CloneNodeHierarchy(nullptr, node, m_cluster.get(), m_cluster.get(), &set, nullptr), PE_NOERR);
        EXPECT_EQ(set.cloneObjects(nullptr, m_cluster.get(), m_cluster.get(), nullptr, nullptr), PE_NOERR);
        return set.m_clonedNodes.getCount() ? set.m_clonedNodes[0] : nullptr;
    }

    std::vector<uint32_t> draw(const std::vector<PMeshInstance*>& instances) {
        EXPECT_EQ(m_renderer.setViewport(0, 0, SIZE, SIZE), PE_NOERR);
        m_renderer.setCamera(m_camera);
        m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
        EXPECT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
        EXPECT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        for (PMeshInstance* instance : instances)
            EXPECT_EQ(m_renderer.renderMeshInstance(instance, instance->m_materialSet, nullptr,
                                                    m_renderer.getFrameCounter()),
                      PE_NOERR);
        EXPECT_EQ(m_renderer.endScene(), PE_NOERR);
        EXPECT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
        return screenshot();
    }

    PCameraPerspective* m_camera = nullptr;
    PMeshInstance* m_instances = nullptr;
    uint32_t m_count = 0;
};

uint32_t ClonedSceneChannel(uint32_t pixel, int c) { return (pixel >> (8 * c)) & 0xFF; }

TEST_F(ClonedSceneDraw, AClonedBoxMovedAsideDrawsBesideItsSourceInTheSameColour) {
    load();
    ASSERT_NE(m_cluster, nullptr);
    PMeshInstance* red = &m_instances[1];  // centred at (-2, 0.5, 0)
    PCloning::PHierarchyCloneSet set;
    PScene::PNode* clone = cloneNodeOf(red->m_localToWorldMatrix, set);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(set.m_meshInstanceRecords.getCount(), 1u);
    PMeshInstance* copy = set.m_meshInstanceRecords[0].m_clone;
    ASSERT_NE(copy, nullptr);
    // The materials were copied: a set and a material of their own, of the same variant.
    ASSERT_NE(copy->m_materialSet, red->m_materialSet);
    EXPECT_EQ(copy->m_materialSet->getMaterial(0)->m_effectVariant, red->m_materialSet->getMaterial(0)->m_effectVariant);
    EXPECT_NE(copy->m_materialSet->getMaterial(0), red->m_materialSet->getMaterial(0));
    // Aside: two units towards +x, at (0, 0.5, -1.5), between the green and the blue box.
    clone->m_worldMatrix->setMatrix(Matrix4::translation(Vector3(0.0f, 0.5f, -1.5f)));
    const std::vector<uint32_t> pixels = draw({red, copy});
    for (const Vector4& centre : {Vector4(-2.0f, 0.5f, 0.0f, 1.0f), Vector4(0.0f, 0.5f, -1.5f, 1.0f)}) {
        const uint32_t pixel = PixelAt(pixels, *m_camera, centre);
        EXPECT_GT(ClonedSceneChannel(pixel, 0), 0x20u) << std::hex << pixel;
        EXPECT_EQ(ClonedSceneChannel(pixel, 1), 0u) << std::hex << pixel;
        EXPECT_EQ(ClonedSceneChannel(pixel, 2), 0u) << std::hex << pixel;
    }
    // Between the two the floor is not drawn: clear.
    EXPECT_EQ(PixelAt(pixels, *m_camera, Vector4(-1.0f, 0.5f, -0.75f, 1.0f)), 0xFF000000u);
}

TEST_F(ClonedSceneDraw, AClonedLODGroupSwitchesLevelsAtTheDistancesItsSourceDoes) {
    load();
    ASSERT_NE(m_cluster, nullptr);
    auto* group = FirstOf<PLOD::PLODGroup>(*m_cluster);
    ASSERT_NE(group, nullptr);
    PCloning::PHierarchyCloneSet set;
    PScene::PNode* clone = cloneNodeOf(group->m_levels[0].m_meshInstances[0]->m_localToWorldMatrix, set);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(set.m_lodGroupRecords.getCount(), 1u);
    PLOD::PLODGroup* copy = set.m_lodGroupRecords[0].m_clone;
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->m_levels.getCount(), 3u);
    // All three levels move with the one shared matrix: five units along -z.
    const float* c = zodivtools::SAMPLE_LOD_CENTRE;
    const Vector3 moved(c[0], c[1], c[2] - 5.0f);
    ASSERT_EQ(set.m_lodGroupRecords[0].m_sharedWorldMatrix, clone->m_worldMatrix);
    clone->m_worldMatrix->setMatrix(Matrix4::translation(moved));
    group->updateBounds();
    copy->updateBounds();
    struct Row {
        float distance;
        uint32_t level;
        float colour[3];
    };
    for (const Row& row : {Row{3.0f, 0, {0, 1, 1}}, Row{10.0f, 1, {1, 0, 1}}, Row{25.0f, 2, {1, 1, 0}}}) {
        SCOPED_TRACE(row.distance);
        for (int which = 0; which < 2; ++which) {
            PLOD::PLODGroup* shown = which ? copy : group;
            const Vector3 centre = which ? moved : Vector3(c[0], c[1], c[2]);
            // Looking down -z at the box's front face, row.distance in front of it.
            m_camera->m_localToWorldMatrix->setMatrix(
                Matrix4::translation(centre + Vector3(0.0f, 0.0f, 0.5f + row.distance)));
            m_camera->updateViewMatrices();
            shown->update(m_camera, nullptr, 0);
            EXPECT_EQ(shown->getSelectedLevel(0), row.level) << which;
            PMeshInstance* level = shown->m_levels[row.level].m_meshInstances[0];
            ASSERT_NE(level, nullptr);
            EXPECT_NE(level->m_bounds->m_meshInstance, nullptr) << "the level shown";
            const std::vector<uint32_t> pixels = draw({level});
            const uint32_t pixel = PixelAt(pixels, *m_camera, Vector4(centre + Vector3(0.0f, 0.0f, 0.5f), 1.0f));
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(ClonedSceneChannel(pixel, k) != 0, row.colour[k] != 0)
                    << which << " channel " << k << " " << std::hex << pixel;
        }
    }
}

// Collections make their instance data on the device, so the sprite
// animation cloner's growth step is seen here: a full collection grows by
// half plus one for the clone's sprite, one with room stays as it is.
TEST_F(ClonedSceneDraw, ASpriteAnimationCloneGrowsAFullCollectionOnly) {
    struct Row {
        uint32_t live;
        uint32_t maximum;
    };
    for (const Row row : {Row{4, 4}, Row{3, 4}}) {
        SCOPED_TRACE(row.live);
        PSprite::PSpriteCollection collection;
        ASSERT_EQ(collection.setMaxSpriteCount(4), PE_NOERR);
        ASSERT_EQ(collection.map(), PE_NOERR);
        for (uint32_t i = 0; i < row.live; ++i) ASSERT_GE(collection.addSprite(), 0);
        ASSERT_EQ(collection.unmap(), PE_NOERR);
        PCluster cluster;
        PSprite::PSpriteAnimationInfoInstance source;
        source.m_spriteCollection = &collection;
        source.m_spriteAnimInfo = reinterpret_cast<PSprite::PSpriteAnimationInfo*>(&collection);  // shared as it is
        source.m_interval = 0.25f;
        source.m_flipY = true;
        source.m_spriteID = 3;
        PCloning::PObjectCloneRecord record;
        ASSERT_EQ(PCloning::CloneSpriteAnimationInfoInstance(nullptr, &source, &cluster, &record), PE_NOERR);
        auto* clone = static_cast<PSprite::PSpriteAnimationInfoInstance*>(record.m_clone);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(collection.getMaxSpriteCount(), row.live == 4 ? 7u : 4u);
        EXPECT_EQ(collection.getCurrentSpriteCount(), row.live);
        EXPECT_EQ(clone->m_spriteCollection, &collection);
        EXPECT_EQ(clone->m_spriteAnimInfo, source.m_spriteAnimInfo);
        EXPECT_EQ(clone->m_interval, 0.25f);
        EXPECT_TRUE(clone->m_flipY);
        EXPECT_FALSE(clone->m_flipX);
        EXPECT_EQ(clone->m_spriteID, -1) << "the clone adds its sprite itself";
    }
}

}  // namespace
