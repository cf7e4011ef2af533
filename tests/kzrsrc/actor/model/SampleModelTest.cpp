// The sample model packages in both byte orders: a figure whose cluster
// places the strip, a box and a sphere in two levels of detail, cloned per
// actor with its groups; a weapon hung on the figure's tip; the stage object
// whose name picks its program animation; the figure's part display leaves
// the level of detail that is out of range undrawn; the stages' enemy places
// an instance in each of its part models.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "AtLinkMesh.h"
#include "AtMesh.h"
#include "CustomData.h"
#include "HeroineFigure.h"
#include "SwingChain.h"
#include "SwingChainGroup.h"
#include "CAnimComponent.h"
#include "CMaterial.h"
#include "CMaterialAnim.h"
#include "Animation/ZodivAnimationSet.h"
#include "ModelTestSupport.h"
#include "MotionTasks.h"
#include "LOD/ZodivLODGroup.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorld.h"
#include "Scene/ZodivWorldMatrix.h"
#include "SwingSet.h"

namespace {

using namespace modeltest;

// The clusters' textures go onto a device as they load: a window's.
class SampleModels : public ModelFixture, public ::testing::WithParamInterface<bool> {
protected:
    static void SetUpTestSuite() {
        StartModelEngine();
        // As the application does at start: material animations make these components.
        vor::zodiv::RegisterAnimComponentClasses();
        s_description.m_window = renderingtest::OpenTestWindow("SampleModels", 16, 16);
        ASSERT_EQ(Zodiv::PRendering::PRenderInterface::GetInstance().initializeFromWindow(&s_description),
                  Zodiv::PE_NOERR);
    }
    static void TearDownTestSuite() {
        Zodiv::PRendering::PRenderInterface::GetInstance().terminate();
        platform::win32::testing::ResetWindows();
    }
    void TearDown() override {
        m_assets.clear();
        m_packages.ReleaseAll();
    }
    CAcrAsset* Register(const CHash& name, int32_t slot, int32_t copyFlags) {
        CAssetEntryParam param;
        param.m_name = &name;
        param.m_package = &m_packages;
        param.m_packageIndex = slot;
        param.m_copyFlags = copyFlags;
        m_assets.push_back(std::make_unique<CAcrAsset>(param));
        CAcrAsset* asset = m_assets.back().get();
        asset->LoadSgb(&m_packages, slot, 0);
        asset->LoadShk(&m_packages, slot, 0);
        asset->LoadSkl(&m_packages, slot, 0);
        return asset;
    }
    static CActorEntryParam For(CAcrAsset* asset) {
        CActorEntryParam param;
        param.m_asset = asset;
        return param;
    }
    static inline Zodiv::PRendering::PRenderWindowDescription s_description;
    std::vector<std::unique_ptr<CAcrAsset>> m_assets;
    CHash m_figureName{"figure"}, m_weaponName{"sword"}, m_shipName{"bg2_01_03"};
};

TEST_P(SampleModels, TheFigureClonesItsInstancesAndLevelsPerActor) {
    const int32_t slot = Load("figure", MakeSampleFigure(GetParam()), GetParam());
    CAcrAsset* asset = Register(m_figureName, slot, 3);
    ASSERT_EQ(asset->GetSourceMeshList().size(), 4u) << "strip, box and two levels";
    ASSERT_EQ(asset->GetLodGroups().size(), 1u);
    EXPECT_GT(asset->GetSourceMeshList()[0]->getPoseCount(), 0u) << "the skinned strip leads";
    std::unique_ptr<CAtMesh> first(CreateAtMesh(For(asset)));
    std::unique_ptr<CAtMesh> second(CreateAtMesh(For(asset)));
    ASSERT_NE(dynamic_cast<CAtCloneMesh*>(first.get()), nullptr);
    ASSERT_EQ(first->GetCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_NE(first->GetMeshInstance(i), second->GetMeshInstance(i)) << i;
        EXPECT_NE(first->GetMeshInstance(i), asset->GetSourceMeshList()[size_t(i)]) << i;
    }
    EXPECT_NE(first->GetLodGroup(0), second->GetLodGroup(0));
    EXPECT_TRUE(first->HasPartTable());
    EXPECT_TRUE(first->GetSwingSet()->IsReady());
    EXPECT_EQ(first->FindJoint("Tip"), 1);

    // Each actor poses its own strip.
    const float scale[3] = {2.0f, 2.0f, 2.0f};
    first->SetJointScale(0, scale);
    first->RecomputeJoints();
    second->RecomputeJoints();
    Matrix4 a, b;
    ASSERT_TRUE(first->GetJointWorldMatrix("Tip", &a));
    ASSERT_TRUE(second->GetJointWorldMatrix("Tip", &b));
    EXPECT_NEAR(a.getTranslation().getY(), 2.0f * b.getTranslation().getY(), 1e-3f);

    Zodiv::PWorld world;
    ASSERT_EQ(world.initialize(), Zodiv::PE_NOERR);
    first->SetInScene(true, &world);
    EXPECT_TRUE(first->GetLodGroup(0)->m_isEnabled);
    EXPECT_FALSE(second->GetLodGroup(0)->m_isEnabled) << "the other actor stays out";
    first->SetInScene(false, &world);
    world.terminate();
}

// The figure carries a part table: applying its part display after the
// level selection leaves the level that is out of range unlinked, so one
// level of the sphere is drawn, near or far.
TEST_P(SampleModels, PartDisplayKeepsTheFiguresUnselectedLevelOut) {
    const int32_t slot = Load("figure", MakeSampleFigure(GetParam()), GetParam());
    std::unique_ptr<CAtMesh> figure(CreateAtMesh(For(Register(m_figureName, slot, 3))));
    ASSERT_TRUE(figure->HasPartTable());
    Zodiv::PLOD::PLODGroup* group = figure->GetLodGroup(0);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->m_levels.getCount(), 2u);
    Zodiv::PWorld world;
    ASSERT_EQ(world.initialize(), Zodiv::PE_NOERR);
    figure->SetInScene(true, &world);
    struct Case {
        const char* label;
        float distance;
        uint32_t drawn;  // the level linked into its culling bounds
    };
    for (const Case& c : {Case{"near", 0.0f, 0u}, Case{"far", 2000.0f, 1u}}) {
        SCOPED_TRACE(c.label);
        Zodiv::PWorldMatrix place;
        place.setMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, c.distance)));
        Zodiv::PCameraPerspective camera;
        camera.m_localToWorldMatrix = &place;
        const Zodiv::PCamera* cameras[1] = {&camera};
        figure->UpdateLod(cameras, 1);
        figure->ApplyPartDisplay();
        for (uint32_t level = 0; level < 2; ++level) {
            PMeshInstance* instance = group->m_levels[level].m_meshInstances[0];
            ASSERT_NE(instance->m_bounds, nullptr);
            EXPECT_EQ(instance->m_bounds->m_meshInstance != nullptr, level == c.drawn) << "level " << level;
        }
    }
    figure->SetInScene(false, &world);
    world.terminate();
}

TEST_P(SampleModels, AWeaponHangsOnTheFiguresTipAndTheShipFindsItsAnimation) {
    const int32_t figureSlot = Load("figure", MakeSampleFigure(GetParam()), GetParam());
    const int32_t weaponSlot = Load("sword", MakeSampleWeapon(GetParam()), GetParam());
    const int32_t shipSlot = Load("ship", MakeSampleStageObject(GetParam()), GetParam());
    CAtOrgMesh figure(For(Register(m_figureName, figureSlot, 0)));
    CAtOrgMesh weapon(For(Register(m_weaponName, weaponSlot, 0)));
    ASSERT_EQ(weapon.GetCount(), 1);
    figure.RecomputeJoints();
    CAtLinkMesh link;
    link.Link(figure.MakeJointHandle("Tip"));
    Matrix4 tip;
    ASSERT_TRUE(figure.GetJointWorldMatrix("Tip", &tip));
    EXPECT_NEAR(link.GetLinkMatrix().getTranslation().getY(), tip.getTranslation().getY(), 1e-4f);
    EXPECT_GT(tip.getTranslation().getY(), 0.0f);

    CAcrAsset* ship = Register(m_shipName, shipSlot, 0);
    ASSERT_EQ(ship->GetSourceMeshList().size(), 1u);
    const proganim::Entry* entry = proganim::FindEntry(ship->GetName());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_animations[0].m_trackCount, 2) << "rocking and drifting";
}

// The stages' enemy: each of its part models places one instance, the
// body's listed first and standing on the enemy's feet, the head's on it;
// an enemy's model draws both, and each piece it can lose has its own.
TEST_P(SampleModels, TheStageEnemyPlacesAnInstanceInEachPartModel) {
    using Zodiv::PRendering::PMeshInstance;
    const int32_t slot = Load("enemy", MakeSampleStageEnemy(GetParam()), GetParam());
    CCatAsset* package = m_packages.GetAsset(slot);
    CAcrAsset* asset = Register(CHash("en_sample"), slot, 3);
    ASSERT_EQ(asset->GetSourceMeshList().size(), 2u) << "the part models place no instances";
    EXPECT_EQ(asset->GetSourceMeshList()[0],
              vor::zodiv::FirstInstance<PMeshInstance>(CCatAssetManager::FindCluster(package, "PARTS_BODY", 0, 0, 16)));
    EXPECT_EQ(asset->GetSourceMeshList()[1],
              vor::zodiv::FirstInstance<PMeshInstance>(CCatAssetManager::FindCluster(package, "PARTS_HEAD", 0, 0, 16)));
    std::unique_ptr<CAtMesh> mesh(CreateAtMesh(For(asset)));
    ASSERT_EQ(mesh->GetCount(), 2);
    ASSERT_TRUE(mesh->GetInstanceBounds(0) != nullptr && mesh->GetInstanceBounds(1) != nullptr);
    EXPECT_FLOAT_EQ(mesh->GetInstanceBounds(0)->m_min[1], 0.0f) << "the body on the feet";
    EXPECT_FLOAT_EQ(mesh->GetInstanceBounds(0)->m_size[1], 120.0f);
    EXPECT_FLOAT_EQ(mesh->GetInstanceBounds(1)->m_min[1], 120.0f) << "the head on the body";
    for (const char* piece : {"LOSTPARTS_ARML", "LOSTPARTS_HEAD"})
        EXPECT_NE(vor::zodiv::FirstInstance<PMeshInstance>(CCatAssetManager::FindCluster(package, piece, 0, 0, 16)),
                  nullptr)
            << piece;
}

TEST_P(SampleModels, TheRiggedHeroineHasTheDressUpsJointsAndSwingsOnHerOwnBones) {
    const int32_t slot = Load("rigged", MakeSampleRiggedHeroine(GetParam()), GetParam());
    CAcrAsset* asset = Register(m_figureName, slot, 1);
    ASSERT_EQ(asset->GetSourceMeshList().size(), 1u);
    std::unique_ptr<CAtMesh> mesh(CreateAtMesh(For(asset)));
    ASSERT_NE(mesh->GetSkinnedInstance(), nullptr);
    EXPECT_TRUE(mesh->HasPartGroup("head", 0));
    mesh->RecomputeJoints();
    // Every bone an accessory can hang on, at its bind place.
    for (int32_t joint = 0; joint < JOINT_BONES; ++joint) {
        const char* bone = GetJointBoneName(joint);
        SCOPED_TRACE(bone);
        ASSERT_GE(mesh->FindJoint(bone), 0);
        Matrix4 world;
        ASSERT_TRUE(mesh->GetJointWorldMatrix(bone, &world));
        const std::array<float, 3> bind = HeroineFigureJointPosition(bone);
        EXPECT_LT(length(world.getTranslation() - Vector3(bind[0], bind[1], bind[2])), 1e-3f);
    }
    // The swing block finds every bone it names: each hair node on a hair
    // bone, each skirt node on a skirt bone, none falling back on another.
    CSwingSet* swing = mesh->GetSwingSet();
    ASSERT_TRUE(swing->IsReady());
    EXPECT_EQ(swing->GetSpringBoneCount(), 1);
    ASSERT_EQ(swing->GetChainCount(), 2);
    ASSERT_EQ(swing->GetGroupCount(), 1);
    ASSERT_EQ(swing->GetGroup(0).GetChainCount(), 4);
    auto named = [&](int32_t bone, const char* prefix) {
        const std::vector<HeroineFigureJoint>& joints = HeroineFigureJoints();
        return bone >= 0 && size_t(bone) < joints.size() && std::string(joints[size_t(bone)].m_name).rfind(prefix, 0) == 0;
    };
    for (int32_t c = 0; c < 2; ++c) {
        const CSwingChain& chain = swing->GetChain(c);
        ASSERT_EQ(chain.GetNodeCount(), 7) << "four bones, one subdivision";
        for (int32_t j = 0; j < chain.GetNodeCount(); ++j) EXPECT_TRUE(named(chain.GetNode(j).m_bone, "hair_")) << c << " " << j;
        EXPECT_NE(chain.GetNode(0).m_bone, chain.GetNode(6).m_bone);
    }
    for (int32_t c = 0; c < 4; ++c) {
        const CSwingChain& chain = swing->GetGroup(0).GetChain(c);
        ASSERT_EQ(chain.GetNodeCount(), 3);
        for (int32_t j = 0; j < 3; ++j) EXPECT_TRUE(named(chain.GetNode(j).m_bone, "skirt")) << c << " " << j;
    }
}

TEST_P(SampleModels, AClusterWithAMaterialClipGivesEachMeshItsMaterialAnimation) {
    const int32_t bannerSlot = Load("banner", MakeSampleBanner(GetParam()), GetParam());
    const int32_t figureSlot = Load("figure", MakeSampleFigure(GetParam()), GetParam());
    CAcrAsset* banner = Register(CHash("banner"), bannerSlot, 1);
    CAcrAsset* figure = Register(m_figureName, figureSlot, 1);
    ASSERT_TRUE(vor::zodiv::HasMaterialAnimation(banner->GetSourceCluster()));
    EXPECT_FALSE(vor::zodiv::HasMaterialAnimation(figure->GetSourceCluster()));
    std::unique_ptr<CAtMesh> plain(CreateAtMesh(For(figure)));
    EXPECT_EQ(plain->GetMaterialAnim(), nullptr) << "no clips, no material animation";

    const int32_t before = vor::zodiv::GetMaterialAnimClusterCount();
    {
        std::unique_ptr<CAtMesh> first(CreateAtMesh(For(banner)));
        std::unique_ptr<CAtMesh> second(CreateAtMesh(For(banner)));
        vor::zodiv::CMaterialAnim* animation = first->GetMaterialAnim();
        ASSERT_NE(animation, nullptr);
        ASSERT_NE(second->GetMaterialAnim(), nullptr);
        EXPECT_NE(second->GetMaterialAnim(), animation) << "one per mesh";
        EXPECT_EQ(vor::zodiv::GetMaterialAnimClusterCount(), before + 2) << "each animation's cluster is evaluated";
        // The clip, copied into the animation's own set, keeps the written
        // channel: the material's "UvScrollU" from 0 to 1 in a second.
        Zodiv::PAnimation::PAnimationSet* set = animation->m_animationSets[0];
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(animation->m_animationSets[1], nullptr) << "the cluster has one clip";
        ASSERT_EQ(set->getAnimationClipCount(), 1u);
        Zodiv::PAnimation::PAnimationClip* clip = set->getAnimationClip(0);
        EXPECT_STREQ(clip->getName().text(), "banner_scroll");
        ASSERT_EQ(clip->getAnimationChannelCount(), 1u);
        Zodiv::PAnimation::PAnimationChannel* channel = clip->getAnimationChannel(0);
        EXPECT_STREQ(channel->getTargetName(), "UvScrollU");
        EXPECT_EQ(channel->m_type, Zodiv::PAnimation::PANIMATION_TARGET_SHADER_PARAMETER);
        float value[16] = {};  // room for the widest key kind
        ASSERT_EQ(channel->evaluate(0.5f, value), Zodiv::PE_NOERR);
        EXPECT_NEAR(value[0], 0.5f, 1e-5f);
        // The sample's materials draw with the lit effect, which scrolls
        // nothing: no material of the banner takes the channel.
        EXPECT_EQ(animation->m_boundChannelCount, 0);
    }
    EXPECT_EQ(vor::zodiv::GetMaterialAnimClusterCount(), before) << "gone with the meshes";
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SampleModels, ::testing::Bool());

}  // namespace
