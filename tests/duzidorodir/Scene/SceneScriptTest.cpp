// Scene objects driven from Lua: hierarchy edits and lookups on nodes,
// world matrices, entities and their components, and a camera placed by a
// free-fly controller.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <string>

#include "Scene/ZodivCamera.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scene/ZodivWorldMatrixController.h"
#include "SceneTestSupport.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingScript.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivVectormathReflect.h"
#include "ScriptTestSupport.h"

namespace scenetest {
namespace {

using namespace Zodiv;
using PScene::PNode;

class SceneScript : public ::testing::Test, protected testsupport::ScriptContext {
protected:
    static void SetUpTestSuite() {
        StartSceneClasses();
        RegisterVectormathTypes();
    }
    void SetUp() override { ASSERT_NE(openScriptContext(), nullptr); }
    void TearDown() override { closeScriptContext(); }
};

TEST_F(SceneScript, NodesAreEditedAndSearchedFromScripts) {
    PNode root, arm, hand;
    PWorldMatrix world;
    setGlobal("root", &root);
    setGlobal("arm", &arm);
    setGlobal("hand", &hand);
    setGlobal("world", &world);
    EXPECT_EQ(eval("root:setName('root'); arm:setName('arm'); hand:setName('arm')\n"
                   "root:addChild(arm); root:addChild(hand)\n"
                   "return root:getFirstChild() == hand and hand:getNextSibling() == arm and\n"
                   "       arm:getParent() == root and arm:getNextSibling() == nil"),
              "true");
    EXPECT_EQ(root.getFirstChild(), &hand);
    // The last match in pre-order wins; an unknown name gives nil.
    EXPECT_EQ(eval("return root:findChildNodeWithName('arm') == arm"), "true");
    EXPECT_EQ(eval("return root:findChildNodeWithName('leg')"), "nil");
    EXPECT_EQ(eval("root:removeChild(hand); return root:getFirstChild() == arm and hand:getParent() == nil"), "true");

    // Matrices go in as values and the computed world matrix comes back out.
    EXPECT_EQ(eval("root:setLocalMatrix(Matrix.Translation(1, 2, 3))\n"
                   "arm:setLocalMatrix(Matrix.Translation(0, 0, 5))\n"
                   "arm:setLocalToWorldMatrix(world); arm:updateWorldMatrix()\n"
                   "return arm:getLocalToWorldMatrix() == world"),
              "true");
    const Matrix4 expected = Matrix4::translation(Vector3(1, 2, 8));
    ExpectMatrixNear(world.getMatrix4(), expected, 0.0f, "arm world");
    EXPECT_EQ(eval("local m = arm:getLocalMatrix(); return m[3].z"), "5");
    EXPECT_EQ(eval("arm:setLocalToWorldMatrix(nil); return arm:getLocalToWorldMatrix()"), "nil");
}

// A node that would become its own ancestor is refused with an error, and the
// hierarchy stays as it was, so walks over it still end.
TEST_F(SceneScript, AScriptCannotMakeANodeItsOwnAncestor) {
    PNode root, child, leaf;
    setGlobal("root", &root);
    setGlobal("child", &child);
    setGlobal("leaf", &leaf);
    ASSERT_EQ(eval("root:setName('root'); child:setName('child'); root:addChild(child); child:addChild(leaf)\n"
                   "return leaf:getParent() == child"),
              "true");
    for (const char* call : {"child:addChild(root)", "leaf:addChild(root)", "leaf:addChild(child)",
                             "root:addChild(root)"}) {
        const std::string answer = eval((std::string(call) + "; return 'taken'").c_str());
        ASSERT_EQ(answer.rfind("error: ", 0), 0u) << call << ": " << answer;
        EXPECT_NE(answer.find("it is that node or one of its ancestors"), std::string::npos) << answer;
        ASSERT_EQ(root.getParent(), nullptr) << call;
        ASSERT_EQ(child.getParent(), &root) << call;
        ASSERT_EQ(leaf.getParent(), &child) << call;
        ASSERT_EQ(root.getNextSibling(), nullptr) << call;
    }
    EXPECT_NE(eval("return child:addChild(root)").find("Node 'root' cannot be added as a child of 'child'"),
              std::string::npos);
    EXPECT_EQ(eval("return root:findChildNodeWithName('x')"), "nil");
    EXPECT_EQ(eval("return root:findChildNodeWithName('child') == child"), "true");
    // Nil is refused as before, and a descendant can still move up.
    EXPECT_EQ(eval("root:addChild(nil)").rfind("error: ", 0), 0u);
    EXPECT_EQ(eval("root:addChild(leaf); return leaf:getParent() == root and child:getFirstChild() == nil"), "true");
}

TEST_F(SceneScript, EntitiesAreFoundAndTheirComponentsReached) {
    PWorldMatrix placement, unplaced;
    PEntity entity;
    PInstancesComponent instances;
    PNameComponent name;
    ASSERT_EQ(name.setName("crate"), PE_NOERR);
    setGlobal("placement", &placement);
    setGlobal("unplaced", &unplaced);
    setGlobal("entity", &entity);
    setGlobal("instances", &instances);
    setGlobal("name", &name);
    EXPECT_EQ(eval("entity:setWorldMatrix(placement)\n"
                   "return Zodiv.PEntity.FindEntityForWorldMatrix(placement) == entity and\n"
                   "       Zodiv.PEntity.FindEntityForWorldMatrix(unplaced) == nil"),
              "true");
    EXPECT_EQ(eval("return entity:addComponent(instances) + entity:addComponent(name)"), "0");
    // Attached twice: nothing changes.
    EXPECT_EQ(eval("return entity:addComponent(instances)"), "0");
    // Typed-object results arrive as the object itself, or nil.
    EXPECT_EQ(eval("return entity:getComponent(Zodiv.PInstancesComponent) == instances and\n"
                   "       entity:getComponent(Zodiv.PComponent) == name and\n"
                   "       instances:getEntity() == entity"),
              "true");
    EXPECT_EQ(eval("return Zodiv.PNameComponent.FindFirstWithName('crate') == name"), "true");
    EXPECT_EQ(eval("return Zodiv.PEntity.FindEntityForObject(placement) == entity"), "true");
    EXPECT_EQ(eval("return Zodiv.PEntity.FindEntityForObject(unplaced)"), "nil");
    EXPECT_EQ(eval("return Zodiv.PEntity.FindEntityForObject(instances)"), "nil");
    EXPECT_EQ(eval("return Zodiv.PEntity.FindEntityForObject(nil)"), "nil");
    EXPECT_EQ(eval("return Zodiv.PEntity.FindEntityForObject()"), "nil");
    // Indexed by a component class name: one component as itself, several as a table.
    EXPECT_EQ(eval("return entity.PInstancesComponent == instances"), "true");
    EXPECT_EQ(eval("local all = entity.PComponent; return #all == 2 and all[1] == name and all[2] == instances"),
              "true");
    // Each arrives under the class it records for itself.
    EXPECT_EQ(eval("local all = entity.PComponent\n"
                   "return Zodiv.GetTypeOf(all[1]) == Zodiv.PNameComponent and\n"
                   "       Zodiv.GetTypeOf(all[2]) == Zodiv.PInstancesComponent"),
              "true");
    EXPECT_EQ(eval("return entity.PNode").rfind("error: ", 0), 0u);
    EXPECT_EQ(eval("return entity.PNoSuchClass").rfind("error: ", 0), 0u);
    EXPECT_EQ(eval("return instances:getInstanceCount()"), "0");
    EXPECT_EQ(eval("return instances:getInstanceOfType(Zodiv.PNode)"), "nil");
    EXPECT_EQ(eval("return entity:removeComponent(name)"), "0");
    EXPECT_EQ(eval("return entity:removeComponent(name)"), "5");
    EXPECT_EQ(eval("return entity:getComponent(Zodiv.PNameComponent)"), "nil");
    EXPECT_EQ(eval("return entity.PNameComponent"), "nil");
    EXPECT_EQ(eval("entity:setWorldMatrix(nil); return Zodiv.PEntity.FindEntityForWorldMatrix(placement)"), "nil");
}

TEST_F(SceneScript, ComponentsArePushedUnderTheirOwnClass) {
    PInstancesComponent instances;
    PScripting::PushObjectOfRuntimeType(m_state, static_cast<PBase*>(static_cast<PComponent*>(&instances)));
    const PScripting::PScriptObject* pushed = PScripting::CheckZodivObject(m_state, -1);
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->m_classDescriptor, GetTypeDescriptor<PInstancesComponent>());
    EXPECT_EQ(pushed->m_object, static_cast<PBase*>(&instances));
    PScripting::PushObjectOfRuntimeType(m_state, nullptr);
    EXPECT_TRUE(lua_isnil(m_state, -1));
    lua_settop(m_state, 0);
}

TEST_F(SceneScript, ACameraPlacedByAControllerIsReadFromScripts) {
    PCameraPerspective camera;
    PWorldMatrixFlyController controller;
    ASSERT_EQ(controller.attachCamera(&camera), PE_NOERR);
    controller.setOrbit(Vectormath::Aos::Point3(0, 0, 0), 0.0f, 0.0f, 10.0f);
    setGlobal("camera", &camera);
    EXPECT_EQ(eval("local m = camera:getLocalToWorldMatrix():getMatrix()\n"
                   "return m[3].z"),
              "10");
    // A script turning the placement towards a target changes what the camera sees.
    PWorldMatrix target;
    target.setMatrix(Matrix4::translation(Vector3(10, 0, 10)));
    setGlobal("target", &target);
    EXPECT_EQ(eval("camera:getLocalToWorldMatrix():lookAtWorldMatrix(target); return 1"), "1");
    camera.updateViewMatrices();
    const Vector4 seen = camera.m_viewMatrix.toMatrix4() * Vector4(10, 0, 10, 1);
    EXPECT_NEAR(seen.getX(), 0.0f, 1e-5f);
    EXPECT_NEAR(seen.getZ(), -10.0f, 1e-5f);
    controller.detachCamera(&camera);
}

// A vector handed by pointer reaches the method as the script's own value; nil
// reaches it as null, and any other value as a zero vector.
TEST_F(SceneScript, VectorPointerArgumentsReachTheMethod) {
    struct Case {
        const char* argument;
        float height;
    };
    const Case cases[] = {{"Vector(5, 0, 0, 0)", 5.0f}, {"nil", 2.0f}, {"Vector(0.5)", 0.5f}};
    for (const Case& c : cases) {
        PCameraOrthographic camera;
        camera.m_height = 2.0f;
        setGlobal("camera", &camera);
        const std::string chunk = std::string("camera:setOrthoAttributesFromAnimation(") + c.argument + "); return 1";
        EXPECT_EQ(eval(chunk.c_str()), "1") << c.argument;
        EXPECT_EQ(camera.m_height, c.height) << c.argument;
        EXPECT_EQ(camera.m_aspect, 1.0f) << c.argument;
    }
    PCameraOrthographic camera;
    setGlobal("camera", &camera);
    EXPECT_EQ(eval("camera:setOrthoAttributesFromAnimation(7); return 1"), "1");
    EXPECT_EQ(camera.m_height, 0.0f);
}

// A class built at load time on PEntity answers for an entity: the loaded list
// is filed in the entity index, scripts reach its components by class name,
// and objects cross into scripts and back as themselves.
TEST_F(SceneScript, EntitiesOfClassesBuiltAtLoadTimeBehaveAsEntities) {
    PType blob("PBlobT", 4, 4);  // a type with no script conversion
    PWorldMatrix placements[2];
    PNameComponent name;
    ASSERT_EQ(name.setName("grown"), PE_NOERR);
    {
        PCluster cluster;
        auto* grown = new PClassDescriptorDynamic(&cluster, "PGrownEntityT", GetTypeDescriptor<PEntity>());
        grown->completeRegistration();
        ASSERT_NE(CreateDynamicDataMember(grown, "m_weight", GetTypeDescriptor<float>(), 0, nullptr), nullptr);
        ASSERT_NE(CreateDynamicDataMember(grown, "m_blob", &blob, 0, nullptr), nullptr);
        ASSERT_NE(cluster.createInstances(2, grown, 0), nullptr);
        PInstanceList* list = cluster.firstInstanceList();
        ASSERT_NE(list, nullptr);
        PEntity* entities[2];
        for (uint32_t i = 0; i < 2; ++i) {
            entities[i] = static_cast<PEntity*>(static_cast<PBase*>(list->objectAtIndex(i)));
            entities[i]->m_worldMatrix = &placements[i];  // as a load leaves it: set, not yet filed
        }
        EXPECT_EQ(PEntity::FindEntityForWorldMatrix(&placements[1]), nullptr);
        ASSERT_EQ(grown->postLoad(list), PE_NOERR);
        EXPECT_EQ(PEntity::FindEntityForWorldMatrix(&placements[0]), entities[0]);
        EXPECT_EQ(PEntity::FindEntityForWorldMatrix(&placements[1]), entities[1]);

        ASSERT_EQ(entities[0]->addComponent(&name), PE_NOERR);
        uint8_t* own = reinterpret_cast<uint8_t*>(static_cast<PBase*>(entities[0])) - grown->m_offsetToBase;
        float weight = 2.5f;
        std::memcpy(own + grown->findDataMember("m_weight")->m_offset, &weight, sizeof(weight));
        grown->putValueToScriptContext(m_state, own);
        lua_setglobal(m_state, "grown");
        EXPECT_EQ(eval("return grown.PNameComponent == Zodiv.PNameComponent.FindFirstWithName('grown')"), "true");
        EXPECT_EQ(eval("return grown.m_weight"), "2.5");
        EXPECT_EQ(eval("return grown:getWorldMatrix() ~= nil"), "true");
        EXPECT_EQ(eval("return grown.m_blob").rfind("error: ", 0), 0u);

        // A pointer taken back is the object's own part; a value copies both parts.
        lua_getglobal(m_state, "grown");
        void* taken = nullptr;
        grown->getPointerFromScriptContext(m_state, &taken);
        EXPECT_EQ(taken, own);
        uint8_t* copy = reinterpret_cast<uint8_t*>(static_cast<PBase*>(entities[1])) - grown->m_offsetToBase;
        lua_getglobal(m_state, "grown");
        grown->getValueFromScriptContext(m_state, copy);
        float copied = 0.0f;
        std::memcpy(&copied, copy + grown->findDataMember("m_weight")->m_offset, sizeof(copied));
        EXPECT_EQ(copied, 2.5f);
        entities[0]->removeComponent(&name);
        for (PEntity* e : entities) e->setWorldMatrix(nullptr);
    }
}

// Methods that need the object they are given refuse nil with the accessor's
// error; the receiver is left as it was.
TEST_F(SceneScript, NilWhereAnObjectIsNeededIsAScriptError) {
    PNode root, child;
    PWorldMatrix matrix;
    PEntity entity;
    setGlobal("root", &root);
    setGlobal("child", &child);
    setGlobal("wm", &matrix);
    setGlobal("entity", &entity);
    const char* const calls[] = {
        "root:addChild(nil)",       "root:removeChild(nil)",        "wm:lookAtWorldMatrix(nil)",
        "entity:addComponent(nil)", "entity:removeComponent(nil)",
    };
    for (const char* call : calls) {
        const std::string result = eval(call);
        EXPECT_NE(result.find("Object obtained from script was not a Zodiv Object"), std::string::npos)
            << call << ": " << result;
    }
    EXPECT_EQ(root.getFirstChild(), nullptr);
    EXPECT_EQ(entity.m_firstComponent, nullptr);
    // The same methods still take objects.
    EXPECT_EQ(eval("root:addChild(child); return child:getParent() == root"), "true");
}

}  // namespace
}  // namespace scenetest
