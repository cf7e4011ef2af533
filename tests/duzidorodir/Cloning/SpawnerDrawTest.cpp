// Instances in pictures: the hierarchy writer's sample, its paint given the
// flat effect and registered, instantiated twice by the spawner and seen
// through the sample scene's camera. Every live mesh instance of the working
// cluster that has a material to draw with is drawn, as a scene would: the
// instances' boxes appear where their roots are placed, a deleted instance
// is gone from the picture, and a colour changed in one instance's copy of
// the paint changes that instance only. Beside them, the release of an
// instance whose sprite animation clone holds a collection's only sprite.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../Engine/SceneDrawFixture.h"
#include "Cloning/ZodivHierarchyCloneSet.h"
#include "Gameplay/ZodivSpawner.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Particle/ZodivParticleBudget.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivInstanceList.h"
#include "Sprite/ZodivSpriteCollection.h"
#include "Sprite/ZodivTextureAtlas.h"
#include "ZodivHierarchyWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using PGameplay::PSpawner;
using scenetest::FirstOf;
using scenetest::PixelAt;
using scenetest::SIZE;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// The channels a flat colour has, and no others.
bool SpawnerDrawShows(uint32_t pixel, const Vector4& colour) {
    for (int c = 0; c < 3; ++c)
        if ((((pixel >> (8 * c)) & 0xFF) > 0x10) != (colour[c] != 0.0f)) return false;
    return true;
}

const Vector4 kSpawnerRed(1, 0, 0, 1), kSpawnerGreen(0, 1, 0, 1), kSpawnerClear(0, 0, 0, 1);

class SpawnerDraw : public scenetest::SceneDrawFixture {
protected:
    // The scene's camera and light; the sample hierarchy in a cluster of its own.
    void prepare() {
        loadSampleScene();
        ASSERT_NE(m_cluster, nullptr);
        m_camera = FirstOf<PCameraPerspective>(*m_cluster);
        PLight* light = FirstOf<PLight>(*m_cluster);
        ASSERT_TRUE(m_camera && light);
        m_camera->updateViewMatrices();
        keyEffectToLight(light);
        m_plain.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal);

        std::vector<uint8_t> file;
        ASSERT_EQ(zodivtools::WriteHierarchyCluster(file), PE_NOERR);
        ASSERT_EQ(scenetest::LoadCluster(file, m_hierarchy), PE_NOERR);
        PCluster* clusters[] = {m_hierarchy.get()};
        ASSERT_EQ(PFramework::ResolveLoadedClusters(clusters, 1), PE_NOERR);
        m_paint = static_cast<PMaterial*>(
            static_cast<PBase*>(PAssetReference::Find(zodivtools::HIERARCHY_PAINT_ID)->getAsset().m_object));
        ASSERT_NE(m_paint, nullptr);
        m_paint->setEffectVariant(&m_plain.m_variant, m_plain.m_variant.createParameterBuffer(m_hierarchy.get()));
        ASSERT_NE(m_paint->m_parameterBuffer, nullptr);
        m_paint->setParameterVector4("MaterialColour", kSpawnerRed);

        PSpawner::SetWorkingCluster(m_hierarchy.get());
        PSpawner::SetLightList(&m_lights);
        PSpawner::SetParticleBudgetBlock(&m_budget);
        PSpawner::RegisterMaterialForInstantiation(m_paint);
    }
    void TearDown() override {
        PSpawner::Clear();
        PSpawner::UnregisterAllMaterials();
        PSpawner::SetWorkingCluster(nullptr);
        PSpawner::SetLightList(nullptr);
        PSpawner::SetParticleBudgetBlock(nullptr);
        m_hierarchy.reset();
        SceneDrawFixture::TearDown();
    }

    // An instance of "sample" whose root is placed at the point.
    PEntity* instantiateAt(const char* set, const Vector3& at) {
        PEntity* root = PSpawner::InstantiateHierarchy(set, "sample");
        EXPECT_NE(root, nullptr);
        if (!root) return nullptr;
        PCloning::PHierarchyCloneSet* clones = PSpawner::FindCloneSet(root);
        clones->m_clonedNodes[0]->m_worldMatrix->setMatrix(Matrix4::translation(at));
        return root;
    }

    // Every live mesh instance of the working cluster with a material to draw with.
    std::vector<uint32_t> draw() {
        EXPECT_EQ(m_renderer.setViewport(0, 0, SIZE, SIZE), PE_NOERR);
        m_renderer.setCamera(m_camera);
        m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
        EXPECT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
        EXPECT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        for (PInstanceList* list = m_hierarchy->firstInstanceList(); list; list = m_hierarchy->nextInstanceList(list)) {
            if (list->m_classDescriptor != GetTypeDescriptor<PMeshInstance>()) continue;
            for (uint32_t i = 0; i < list->m_count; ++i) {
                auto* instance = static_cast<PMeshInstance*>(static_cast<PBase*>(list->objectAtIndex(i)));
                const PMaterial* material = instance && instance->m_materialSet ? instance->m_materialSet->getMaterial(0)
                                                                                : nullptr;
                if (!material || !material->m_effectVariant) continue;
                EXPECT_EQ(m_renderer.renderMeshInstance(instance, instance->m_materialSet, nullptr,
                                                        m_renderer.getFrameCounter()),
                          PE_NOERR);
            }
        }
        EXPECT_EQ(m_renderer.endScene(), PE_NOERR);
        EXPECT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
        return screenshot();
    }

    // What the picture shows at each point, in order.
    void expectColours(const std::vector<uint32_t>& pixels, const std::vector<std::pair<Vector3, Vector4>>& expected,
                       const char* what) {
        for (const auto& [point, colour] : expected) {
            const uint32_t pixel = PixelAt(pixels, *m_camera, Vector4(point, 1.0f));
            EXPECT_TRUE(SpawnerDrawShows(pixel, colour))
                << what << " at " << point.getX() << ", " << point.getZ() << ": " << std::hex << pixel;
        }
    }

    std::unique_ptr<PCluster> m_hierarchy;
    PCameraPerspective* m_camera = nullptr;
    PMaterial* m_paint = nullptr;
    PArray<PLight*> m_lights;
    PParticle::PParticleBudgetBlock m_budget;
};

// The source's box stands at the origin; the instances' roots go left and right of it.
const Vector3 kSpawnerSource(0.0f, 0.5f, 0.0f), kSpawnerLeft(-2.5f, 0.5f, 1.5f), kSpawnerRight(2.5f, 0.5f, 1.5f),
    kSpawnerBetween(-1.25f, 0.5f, 1.5f);

TEST_F(SpawnerDraw, TwoInstancesAreDrawnWhereTheirRootsArePlacedAndADeletedOneIsGone) {
    prepare();
    PEntity* left = instantiateAt("spawner draw", kSpawnerLeft);
    PEntity* right = instantiateAt("spawner draw", kSpawnerRight);
    ASSERT_TRUE(left && right);
    expectColours(draw(),
                  {{kSpawnerSource, kSpawnerRed},
                   {kSpawnerLeft, kSpawnerRed},
                   {kSpawnerRight, kSpawnerRed},
                   {kSpawnerBetween, kSpawnerClear}},
                  "both");
    // Moved again: the picture follows the root.
    const Vector3 back(-2.5f, 0.5f, -2.0f);
    PSpawner::FindCloneSet(left)->m_clonedNodes[0]->m_worldMatrix->setMatrix(Matrix4::translation(back));
    expectColours(draw(), {{back, kSpawnerRed}, {kSpawnerLeft, kSpawnerClear}}, "moved");
    PSpawner::DeleteInstance("spawner draw", left);
    expectColours(draw(), {{kSpawnerSource, kSpawnerRed}, {back, kSpawnerClear}, {kSpawnerRight, kSpawnerRed}},
                  "one deleted");
}

TEST_F(SpawnerDraw, AColourChangedInOneInstancesCopyChangesThatInstanceOnly) {
    prepare();
    PEntity* left = instantiateAt("spawner paint", kSpawnerLeft);
    PEntity* right = instantiateAt("spawner paint", kSpawnerRight);
    ASSERT_TRUE(left && right);
    PCloning::PHierarchyCloneSet* clones = PSpawner::FindCloneSet(left);
    ASSERT_EQ(clones->m_instantiatedMaterials.getCount(), 1u);
    PMaterial* copy = clones->m_instantiatedMaterials[0];
    ASSERT_NE(copy, m_paint);
    copy->setParameterVector4("MaterialColour", kSpawnerGreen);
    expectColours(draw(), {{kSpawnerSource, kSpawnerRed}, {kSpawnerLeft, kSpawnerGreen}, {kSpawnerRight, kSpawnerRed}},
                  "left repainted");
    // The paint itself reaches the source only.
    m_paint->setParameterVector4("MaterialColour", Vector4(0, 0, 1, 1));
    expectColours(draw(),
                  {{kSpawnerSource, Vector4(0, 0, 1, 1)}, {kSpawnerLeft, kSpawnerGreen}, {kSpawnerRight, kSpawnerRed}},
                  "source repainted");
}

// fx's sprite animation instance draws into a collection; the clone's sprite
// is the collection's only one, and deleting the instance removes it.
TEST_F(SpawnerDraw, DeletingAnInstanceRemovesItsSpriteFromTheCollection) {
    prepare();
    PSprite::PSpriteCollection collection;
    ASSERT_EQ(collection.setMaxSpriteCount(4), PE_NOERR);
    PSprite::PSpriteAnimationInfoInstance* source = FirstOf<PSprite::PSpriteAnimationInfoInstance>(*m_hierarchy);
    ASSERT_NE(source, nullptr);
    source->m_spriteCollection = &collection;
    PEntity* root = PSpawner::InstantiateHierarchy("spawner sprite", "sample");
    ASSERT_NE(root, nullptr);
    auto* clone = static_cast<PSprite::PSpriteAnimationInfoInstance*>(
        PSpawner::FindCloneSet(root)->m_spriteAnimationInstanceRecords[0].m_clone);
    ASSERT_EQ(clone->m_spriteCollection, &collection);
    // Sprite 1 is left alone in slot 0 once sprite 0 goes; ID 0 heads the free chain.
    ASSERT_EQ(collection.map(), PE_NOERR);
    ASSERT_EQ(collection.addSprite(), 0);
    ASSERT_EQ(collection.addSprite(), 1);
    ASSERT_EQ(collection.removeSprite(0), PE_NOERR);
    clone->m_spriteID = 1;
    ASSERT_EQ(collection.unmap(), PE_NOERR);
    ASSERT_EQ(collection.getCurrentSpriteCount(), 1u);
    ASSERT_EQ(collection.m_nextAvailableSpriteID, 0u);
    PSpawner::DeleteInstance("spawner sprite", root);
    EXPECT_EQ(collection.getCurrentSpriteCount(), 0u);
    EXPECT_EQ(collection.m_nextAvailableSpriteID, 1u) << "the removed ID heads the free chain";
    EXPECT_EQ(collection.m_indexMap[1], 0u) << "followed by the one freed before";
    EXPECT_EQ(collection.m_reverseIndexMap[0], PSprite::PSpriteCollection::NO_SPRITE);
    EXPECT_FALSE(collection.isInCollection(1));
    EXPECT_EQ(collection.m_sprites, nullptr) << "unmapped again";
    source->m_spriteCollection = nullptr;
}

}  // namespace
