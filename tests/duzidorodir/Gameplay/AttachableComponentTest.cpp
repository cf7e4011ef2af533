// Attachable components: attaching to a bone (with and without a name, a
// name found twice), a mesh instance's world matrix and a node (with and
// without a child name), refusals that keep the attachment, detaching, and
// updates into the entity's world matrix or a node to update; from C++, from
// Lua and loaded in both byte orders.
#include <gtest/gtest.h>

#include <string>

#include "Gameplay/ZodivAttachableComponent.h"
#include "Geometry/ZodivMesh.h"
#include "GameplayTestSupport.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivGameplayWriter.h"

namespace gameplaytest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PGameplay;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// The fourth column of the matrix holds the translation. The matrices in these tests are pure
// translations, so the expected positions are plain sums and the order of multiplication does not
// show.
Vector3 Translation(const Matrix4& m) { return m.getCol3().getXYZ(); }

// The label names the table row or step, since many checks share these three lines.
void ExpectAt(const Vector3& v, float x, float y, float z, const std::string& what) {
    EXPECT_NEAR(v.getX(), x, 1e-5f) << what;
    EXPECT_NEAR(v.getY(), y, 1e-5f) << what;
    EXPECT_NEAR(v.getZ(), z, 1e-5f) << what;
}

// A mesh of four hierarchy matrices named "root", "arm", "" and "arm"
// (parents -1, 0, 1, 0) and its instance placed at (10, 0, 0); a node tree
// root > a > b, root > b2 named "b"; an entity placed by its own matrix.
struct Rig {
    PGeometry::PMesh m_mesh;
    PWorldMatrix m_instanceWorld;
    std::unique_ptr<PRendering::PMeshInstance> m_instance;
    PScene::PNode m_root, m_a, m_b, m_b2;
    PWorldMatrix m_entityWorld, m_nodeWorld;
    PEntity m_entity;
    PAttachableComponent m_component;

    Rig() {
        // Poses are relative to the parent. With the instance at (10, 0, 0), root ends at (11, 0,
        // 0), the first arm at (11, 2, 0) and the second arm at (16, 0, 0), so a position tells
        // which arm was picked.
        const Vector3 poses[] = {Vector3(1, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 3), Vector3(5, 0, 0)};
        const char* names[] = {"root", "arm", "", "arm"};
        const int32_t parents[] = {-1, 0, 1, 0};
        EXPECT_EQ(m_mesh.m_defaultPose.resize(4), PE_NOERR);
        EXPECT_EQ(m_mesh.m_matrixNames.resize(4), PE_NOERR);
        EXPECT_EQ(m_mesh.m_matrixParents.resize(4), PE_NOERR);
        for (uint32_t i = 0; i < 4; ++i) {
            m_mesh.m_defaultPose[i] = Matrix4::translation(poses[i]);
            m_mesh.m_matrixNames[i].assign(names[i]);
            m_mesh.m_matrixParents[i] = parents[i];
        }
        // Built only after the mesh's pose, name and parent arrays are filled, as the instance
        // takes its mesh here.
        m_instance = std::make_unique<PRendering::PMeshInstance>(&m_mesh);
        m_instanceWorld.setMatrix(Matrix4::translation(Vector3(10, 0, 0)));
        m_instance->m_localToWorldMatrix = &m_instanceWorld;
        m_root.setName("root");
        m_a.setName("a");
        m_b.setName("b");
        m_b2.setName("b");
        // In world space root is at (0, 0, -2), a at (0, 1, -2), b at (0, 1, 5) and b2 at (4, 0,
        // -2). The two nodes named "b" can therefore be told apart by position.
        m_root.setLocalMatrix(Matrix4::translation(Vector3(0, 0, -2)));
        m_a.setLocalMatrix(Matrix4::translation(Vector3(0, 1, 0)));
        m_b.setLocalMatrix(Matrix4::translation(Vector3(0, 0, 7)));
        m_b2.setLocalMatrix(Matrix4::translation(Vector3(4, 0, 0)));
        m_root.addChild(&m_b2);
        m_root.addChild(&m_a);  // the front: pre-order root, a, b, b2
        m_a.addChild(&m_b);
        // A position that no attachment in these tests produces, so an entity that was left alone
        // is easy to recognise.
        m_entityWorld.setMatrix(Matrix4::translation(Vector3(-9, -9, -9)));
        m_entity.setWorldMatrix(&m_entityWorld);
        EXPECT_EQ(m_entity.addComponent(&m_component), PE_NOERR);
    }
    // Members are destroyed in reverse order, the component before the entity. Removing it first
    // keeps the entity from holding a pointer to a destroyed component.
    ~Rig() { m_entity.removeComponent(&m_component); }
};

using AttachableComponent = GameplayTest;

TEST_F(AttachableComponent, DefaultsAndDetachedUpdatesDoNothing) {
    PAttachableComponent component;
    EXPECT_EQ(component.getComponentType(), GetTypeDescriptor<PAttachableComponent>());
    EXPECT_TRUE(component.getIsEnabled());
    EXPECT_EQ(component.m_boneIndex, -1);
    EXPECT_EQ(component.getTargetName(), nullptr);
    EXPECT_EQ(component.getTargetObject().m_object, nullptr);
    EXPECT_EQ(component.getTargetObject().m_classDescriptor, GetTypeDescriptor<PBase>());
    EXPECT_EQ(component.getOffsetMatrix().getCol0().getX(), 1.0f);
    component.update();  // no entity, nothing attached
    Rig rig;
    // This component has an entity but no attachment, so the update must leave the entity's matrix
    // as it was, not set it to the offset.
    rig.m_component.update();
    ExpectAt(Translation(rig.m_entityWorld.getMatrix4()), -9, -9, -9, "detached");
}

TEST_F(AttachableComponent, AttachesToBonesInstancesAndNodesOrRefusesKeepingTheOldAttachment) {
    Rig rig;
    PAttachableComponent& c = rig.m_component;
    struct Case {
        const char* what;
        bool node;
        const char* name;
        PResult result;
        int32_t bone;             // expected afterwards
        const char* targetName;   // expected afterwards (null: none)
        Vector3 followed;         // the entity's position after update, offset (0, 0, 1)
    };
    // The rows run in order on one component, and a refused row expects the state left by the row
    // before it. Moving or inserting rows changes what the refused ones should see.
    const Case cases[] = {
        {"bone arm: the lower index", false, "arm", PE_NOERR, 1, "arm", Vector3(11, 2, 1)},
        {"bone missing", false, "hand", PE_NOT_FOUND, 1, "arm", Vector3(11, 2, 1)},
        {"bone named by an empty entry", false, "root", PE_NOERR, 0, "root", Vector3(11, 0, 1)},
        {"instance, empty name", false, "", PE_NOERR, -1, nullptr, Vector3(10, 0, 1)},
        {"instance, no name", false, nullptr, PE_NOERR, -1, nullptr, Vector3(10, 0, 1)},
        {"node b: the last in pre-order", true, "b", PE_NOERR, -1, "b", Vector3(4, 0, -1)},
        {"node missing", true, "zzz", PE_NOT_FOUND, -1, "b", Vector3(4, 0, -1)},
        {"node itself, empty name", true, "", PE_NOERR, -1, "", Vector3(0, 0, -1)},
        {"node itself, no name", true, nullptr, PE_NOERR, -1, nullptr, Vector3(0, 0, -1)},
    };
    // Every followed position includes this offset. For "arm" the bone at (11, 2, 0) gives (11, 2,
    // 1).
    c.setOffsetMatrix(Matrix4::translation(Vector3(0, 0, 1)));
    for (const Case& k : cases) {
        const PResult result = k.node ? c.attachToNode(rig.m_root, k.name) : c.attachToBoneInMeshInstance(*rig.m_instance, k.name);
        EXPECT_EQ(result, k.result) << k.what;
        EXPECT_EQ(c.m_boneIndex, k.bone) << k.what;
        if (k.targetName)
            EXPECT_STREQ(c.getTargetName(), k.targetName) << k.what;
        else
            EXPECT_EQ(c.getTargetName(), nullptr) << k.what;
        // The target object is what was passed in, the instance or the root node, and not the bone
        // or child that was found under it.
        const PTypedObject target = c.getTargetObject();
        if (k.node || (k.result != PE_NOERR && std::string(k.what).find("node") != std::string::npos)) {
            EXPECT_EQ(target.m_object, static_cast<PBase*>(&rig.m_root)) << k.what;
            EXPECT_EQ(target.m_classDescriptor, GetTypeDescriptor<PScene::PNode>()) << k.what;
        } else {
            EXPECT_EQ(target.m_object, static_cast<PBase*>(rig.m_instance.get())) << k.what;
            EXPECT_EQ(target.m_classDescriptor, GetTypeDescriptor<PRendering::PMeshInstance>()) << k.what;
        }
        // A refused row expects the same position as the row before. Resetting the matrix makes
        // sure the update wrote it again and it is not a leftover.
        rig.m_entityWorld.setMatrix(Matrix4::identity());
        c.update();
        ExpectAt(Translation(rig.m_entityWorld.getMatrix4()), k.followed.getX(), k.followed.getY(), k.followed.getZ(),
                 k.what);
    }
    // The world-matrix attachment follows the matrix object itself.
    ASSERT_EQ(c.attachToBoneInMeshInstance(*rig.m_instance, nullptr), PE_NOERR);
    // The attached object is what update follows, and it can differ from the target object.
    // Without a bone name it is the instance's world matrix; for a node found by name it is that
    // child, while the target stays the root.
    EXPECT_EQ(c.m_attachedObject.m_object, static_cast<PBase*>(&rig.m_instanceWorld));
    EXPECT_EQ(c.m_attachedObject.m_classDescriptor, GetTypeDescriptor<PWorldMatrix>());
    // An attachment to the whole instance needs its world matrix, so with none the call is
    // refused. The attachment to node a, made in between, must survive that refusal.
    rig.m_instance->m_localToWorldMatrix = nullptr;
    ASSERT_EQ(c.attachToNode(rig.m_root, "a"), PE_NOERR);
    EXPECT_EQ(c.attachToBoneInMeshInstance(*rig.m_instance, ""), PE_NOT_FOUND);  // no world matrix
    EXPECT_STREQ(c.getTargetName(), "a");
    EXPECT_EQ(c.m_attachedObject.m_object, static_cast<PBase*>(&rig.m_a));
}

TEST_F(AttachableComponent, UpdatesANodeInsteadOfTheEntityAndStopsWhenDisabledOrDetached) {
    Rig rig;
    PAttachableComponent& c = rig.m_component;
    PScene::PNode parent, updated;
    parent.setLocalMatrix(Matrix4::translation(Vector3(0, 3, 0)));
    parent.addChild(&updated);
    // Lets the node publish its world matrix into m_nodeWorld, where the checks can read it.
    updated.setLocalToWorldMatrix(&rig.m_nodeWorld);
    c.m_nodeToUpdate = &updated;
    ASSERT_EQ(c.attachToBoneInMeshInstance(*rig.m_instance, "arm"), PE_NOERR);
    c.update();
    // The identity offset: the node's world matrix equals the bone's.
    ExpectAt(Translation(rig.m_nodeWorld.getMatrix4()), 11, 2, 0, "node world");
    Matrix4 world;
    // The parent sits at (0, 3, 0), so the update must have given the node a local translation of
    // (11, -1, 0) to reach (11, 2, 0). Recomputing the world matrix from the local ones proves
    // that the local matrix was written as well.
    updated.calculateWorldMatrix(&world);
    ExpectAt(Translation(world), 11, 2, 0, "node local under its parent");
    ExpectAt(Translation(rig.m_entityWorld.getMatrix4()), -9, -9, -9, "entity untouched");
    // The bone moves: the next update follows.
    rig.m_instance->setPoseTransform(1, Matrix4::translation(Vector3(0, 6, 0)));
    c.setIsEnabled(false);
    c.update();
    ExpectAt(Translation(rig.m_nodeWorld.getMatrix4()), 11, 2, 0, "disabled");
    c.setIsEnabled(true);
    c.update();
    ExpectAt(Translation(rig.m_nodeWorld.getMatrix4()), 11, 6, 0, "moved bone");
    // Detached: the node to update, offset and switch stay; updates do nothing.
    c.detach();
    EXPECT_EQ(c.m_nodeToUpdate, &updated);
    EXPECT_EQ(c.getTargetObject().m_object, nullptr);
    EXPECT_EQ(c.getTargetName(), nullptr);
    EXPECT_EQ(c.m_boneIndex, -1);
    // Had the component still followed the bone, y would become 8. It stays at 6.
    rig.m_instance->setPoseTransform(1, Matrix4::translation(Vector3(0, 8, 0)));
    c.update();
    ExpectAt(Translation(rig.m_nodeWorld.getMatrix4()), 11, 6, 0, "detached");
    // An attached object of another kind is not followed.
    PTypedObject other;
    c.m_attachedObject.m_object = static_cast<PBase*>(&other);
    // The object is not null here, so this checks that update goes by the class: a kind that it
    // does not know leaves the node unchanged.
    c.m_attachedObject.m_classDescriptor = GetTypeDescriptor<PTypedObject>();
    c.update();
    ExpectAt(Translation(rig.m_nodeWorld.getMatrix4()), 11, 6, 0, "other kind");
}

// An instance that lost its mesh (a loaded one may have none) has no bones:
// the followed matrix is the identity and bone names are not found.
TEST_F(AttachableComponent, AnInstanceWithoutAMeshGivesTheIdentityAndNoBones) {
    Rig rig;
    PAttachableComponent& c = rig.m_component;
    c.setOffsetMatrix(Matrix4::translation(Vector3(0, 0, 1)));
    ASSERT_EQ(c.attachToBoneInMeshInstance(*rig.m_instance, "arm"), PE_NOERR);
    PGeometry::PMesh* const mesh = rig.m_instance->m_mesh;
    rig.m_instance->m_mesh = nullptr;
    // The result is the offset alone. Without a mesh even the instance's own (10, 0, 0) is left
    // out.
    c.update();
    ExpectAt(Translation(rig.m_entityWorld.getMatrix4()), 0, 0, 1, "no mesh");
    EXPECT_EQ(c.attachToBoneInMeshInstance(*rig.m_instance, "arm"), PE_NOT_FOUND);
    // The refused call keeps the earlier bone index, though no bone can be looked up at the
    // moment.
    EXPECT_EQ(c.m_boneIndex, 1);
    // Puts the mesh back, so the rig is torn down in the state in which it was built.
    rig.m_instance->m_mesh = mesh;
}

TEST_F(AttachableComponent, ScriptsAttachOffsetAndUpdate) {
    Rig rig;
    setGlobal("c", &rig.m_component);
    setGlobal("instance", rig.m_instance.get());
    setGlobal("root", &rig.m_root);
    // The result code comes back to Lua as a number, so success followed by the name reads "0arm".
    EXPECT_EQ(eval("return c:attachToBoneInMeshInstance(instance, 'arm') .. c:getTargetName()"), "0arm");
    EXPECT_EQ(eval("return c:getTargetObject() == instance"), "true");
    // Columns are counted from 0 in the script too: index 3 is the translation, and its z is the 1
    // just set.
    EXPECT_EQ(eval("c:setOffsetMatrix(Matrix.Translation(0, 0, 1)); c:update(); return c:getOffsetMatrix()[3].z"), "1");
    ExpectAt(Translation(rig.m_entityWorld.getMatrix4()), 11, 2, 1, "script update");
    // 19 is PE_NOT_FOUND as a number, the result that C++ gets for a missing bone.
    EXPECT_EQ(eval("return c:attachToBoneInMeshInstance(instance, 'nope')"), "19");
    // The brackets make an empty name visible and distinct from no name, which the next line gets
    // as nil. That one goes through tostring, because Lua cannot concatenate nil.
    EXPECT_EQ(eval("return c:attachToNode(root, '') .. '[' .. c:getTargetName() .. ']'"), "0[]");
    EXPECT_EQ(eval("return c:attachToNode(root, nil) .. tostring(c:getTargetName())"), "0nil");
    EXPECT_EQ(eval("c:detach(); return tostring(c:getTargetObject()) .. tostring(c:getIsEnabled())"), "niltrue");
    EXPECT_EQ(eval("c:setIsEnabled(false); return c:getIsEnabled()"), "false");
    // An argument of the wrong class raises a script error before any attachment is made, and eval
    // returns its text.
    EXPECT_NE(eval("return c:attachToNode(instance, 'a')").find("was of type \"PMeshInstance\""), std::string::npos);
}

using AttachableComponentCluster = GameplayClusterTest;

TEST_P(AttachableComponentCluster, LoadsItsOffsetAndSwitchAndAttachesAfterwards) {
    zodivtools::PGameplaySceneSource scene;
    zodivtools::PComponentSource attachable;
    attachable.m_kind = zodivtools::PComponentSource::Kind::Attachable;
    // The offset and the switch both differ from the defaults, identity and enabled, so the checks
    // after loading show that they came from the file.
    attachable.m_offset = Matrix4::translation(Vector3(0, 0, 2));
    attachable.m_isEnabled = false;
    scene.m_entities = {{Matrix4::translation(Vector3(1, 1, 1)), {attachable}}};
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteGameplayCluster(scene, file, GetParam()), PE_NOERR);
    std::unique_ptr<PCluster> cluster;
    ASSERT_EQ(LoadCluster(file, cluster), PE_NOERR);
    PAttachableComponent* c = FirstOf<PAttachableComponent>(*cluster);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getComponentType(), GetTypeDescriptor<PAttachableComponent>());
    EXPECT_FALSE(c->getIsEnabled());
    EXPECT_EQ(c->m_boneIndex, -1);
    EXPECT_EQ(c->getOffsetMatrix().getCol3().getZ(), 2.0f);
    EXPECT_EQ(c->getTargetObject().m_object, nullptr);
    // A loaded component starts detached, with the same null target of class PBase as a newly
    // constructed one.
    EXPECT_EQ(c->getTargetObject().m_classDescriptor, GetTypeDescriptor<PBase>());
    ASSERT_NE(c->getEntity(), nullptr);
    Rig rig;
    // The file stored the component disabled, and a disabled update would leave the entity at (1,
    // 1, 1).
    c->setIsEnabled(true);
    ASSERT_EQ(c->attachToNode(rig.m_root, "a"), PE_NOERR);
    c->update();
    // Node a is at (0, 1, -2) in world space, and the loaded offset of 2 along z brings the entity
    // to (0, 1, 0).
    ExpectAt(Translation(c->getEntity()->getWorldMatrix()->getMatrix4()), 0, 1, 0, "loaded entity follows a");
}

// Runs the test twice, with GetParam false and true, so the cluster is written and loaded once in
// each byte order.
INSTANTIATE_TEST_SUITE_P(ByteOrders, AttachableComponentCluster, ::testing::Bool());

}  // namespace
}  // namespace gameplaytest
