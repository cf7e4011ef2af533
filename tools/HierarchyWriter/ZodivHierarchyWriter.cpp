// The sample hierarchy's cluster.
#include "ZodivHierarchyWriter.h"

#include <cstring>

#include "Animation/ZodivAnimatableComponent.h"
#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivScriptedComponent.h"
#include "Gameplay/ZodivSpline.h"
#include "Gameplay/ZodivTrigger.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "LOD/ZodivLODGroup.h"
#include "Occluders/ZodivOccluderGeometry.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsShape.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingDynamicMeshInstance.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivEntity.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivAssetReference.h"
#include "Sprite/ZodivTextureAtlas.h"
#include "ZodivMeshWriter.h"
#include "ZodivParticleWriter.h"

namespace zodivtools {

using namespace Zodiv;
using PRendering::PMeshInstance;
using PRendering::PMeshInstanceBounds;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

namespace {

// These values index the matrices and nodes below and also HIERARCHY_NODE_NAMES and
// HIERARCHY_NODE_X in the header, so a new node must take the same place in all of them.
enum : uint32_t { ROOT, ARM, HAND, LOD, FX, NODE_COUNT };

// Keeps the first failure and lets later results pass, so a long run of writer calls can go on
// without a test after each one. Results of PE_NOERR, PE_INVALID, PE_NOERR leave PE_INVALID in
// m_result, which WriteHierarchyCluster reads once at the end.
struct HierarchyCheck {
    PResult m_result = PE_NOERR;
    void operator()(PResult result) {
        if (m_result == PE_NOERR) m_result = result;
    }
};

void HierarchyText(PClusterWriter& writer, HierarchyCheck& check, uint32_t list, uint32_t object, const char* member,
                   const char* text) {
    // The closing zero is counted, so the stored text can be read as a C string. One char is one
    // byte, which is why the same number serves as byte size and element count: "root" gives 5 for
    // both.
    const uint32_t bytes = uint32_t(std::strlen(text) + 1);
    check(writer.addArray(list, object, member, text, bytes, bytes));
}

// One object of T whose world matrix is the node's.
template <class T>
uint32_t HierarchyPlaced(PClusterWriter& writer, HierarchyCheck& check, T& object, uint32_t matrices, uint32_t node,
                         const char* member = "m_localToWorldMatrix") {
    // The cast needs T to derive from PBase and passes the address of that base part. The list has
    // one object, so callers that add more fix-ups use object 0 of the returned list.
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<T>(), static_cast<PBase*>(&object), 1);
    check(writer.addPointer(list, 0, member, matrices, node));
    return list;
}

}  // namespace

// Local objects supply the plain field values, while links between objects are recorded apart, as
// fix-ups that name a list, an object index and a member. A list must therefore be added before
// anything can point from it or to it, which sets the order of the blocks below. A failed addMesh
// returns at once; the failures gathered in check stop the function just before write.
PResult WriteHierarchyCluster(std::vector<uint8_t>& file, bool otherByteOrder) {
    PMeshClusterWriter meshes(otherByteOrder);
    PClusterWriter& writer = meshes.writer();
    HierarchyCheck check;

    // The occluder's geometry: the engine's cube, imported by its id.
    PAssetReferenceImport import;
    const uint32_t imports = writer.addInstanceList(GetTypeDescriptor<PAssetReferenceImport>(), &import, 1);
    const char* cube = "Occluder Cube";
    check(writer.addArray(imports, 0, "m_id.m_buffer", cube, uint32_t(std::strlen(cube) + 1),
                          uint32_t(std::strlen(cube) + 1)));
    check(writer.addUserFixupPointer(imports, 0, "m_targetAssetType",
                                     GetTypeDescriptor<POccluderGeometry::POccluderGeometryObject>()));

    PWorldMatrix matrices[NODE_COUNT];
    // World places, not offsets from the parent: hand stands at x 1.5 straight from the table,
    // with arm's 1.0 not added. Each node sits at y 0.5, so a box of half size 0.5 placed on it
    // reaches from y 0 to 1.
    for (uint32_t i = 0; i < NODE_COUNT; ++i)
        matrices[i].setMatrix(Matrix4::translation(Vector3(HIERARCHY_NODE_X[i], 0.5f, 0.0f)));
    const uint32_t matrixList = writer.addInstanceList(GetTypeDescriptor<PWorldMatrix>(), matrices, NODE_COUNT);
    PScene::PNode nodes[NODE_COUNT];
    const uint32_t nodeList = writer.addInstanceList(GetTypeDescriptor<PScene::PNode>(), nodes, NODE_COUNT);
    // Indexed by node. Root's own entry is just a filler, since the loop skips m_parent for root
    // and leaves that pointer unset.
    const uint32_t parents[NODE_COUNT] = {ROOT, ROOT, ARM, ROOT, ROOT};
    for (uint32_t i = 0; i < NODE_COUNT; ++i) {
        check(writer.addPointer(nodeList, i, "m_worldMatrix", matrixList, i));
        HierarchyText(writer, check, nodeList, i, "m_name.m_buffer", HIERARCHY_NODE_NAMES[i]);
        if (i != ROOT) check(writer.addPointer(nodeList, i, "m_parent", nodeList, parents[i]));
    }
    // Children form a chain: the parent points at its first child and a child at its next sibling,
    // here arm, lod, fx, with hand alone under arm. These links repeat what parents says, so the
    // two must change together or a walk down and a walk up would disagree.
    check(writer.addPointer(nodeList, ROOT, "m_firstChild", nodeList, ARM));
    check(writer.addPointer(nodeList, ARM, "m_next", nodeList, LOD));
    check(writer.addPointer(nodeList, LOD, "m_next", nodeList, FX));
    check(writer.addPointer(nodeList, ARM, "m_firstChild", nodeList, HAND));

    uint32_t meshList = 0;
    // A half size of 0.5 gives edges of 1, which the instance bounds and the physics box below
    // repeat. This failure returns directly because the instances and the emitter need a valid
    // meshList.
    if (PResult result = meshes.addMesh(MakeBox(0.5f), &meshList); result != PE_NOERR) return result;

    // The named set: published, so the default filter shares it.
    PGeometry::PMaterialSet set;
    const uint32_t setList = writer.addInstanceList(GetTypeDescriptor<PGeometry::PMaterialSet>(), &set, 1);
    // Zeroed, aligned storage is used instead of a constructed PAssetReference, so no constructor
    // or destructor runs for it. The fix-ups that follow fill in the id, the asset and its type.
    alignas(PAssetReference) uint8_t reference[sizeof(PAssetReference)] = {};
    const uint32_t references = writer.addInstanceList(GetTypeDescriptor<PAssetReference>(), reference, 1);
    HierarchyText(writer, check, references, 0, "m_id.m_buffer", HIERARCHY_MATERIAL_SET_ID);
    check(writer.addPointer(references, 0, "m_asset", setList, 0));
    check(writer.addUserFixupPointer(references, 0, "m_assetType", GetTypeDescriptor<PGeometry::PMaterialSet>()));
    // Its one material, published too: cloning shares it, and the spawner
    // copies it per instance once scripts register it.
    PRendering::PMaterial paint(nullptr, nullptr);
    const uint32_t paintList = writer.addInstanceList(GetTypeDescriptor<PRendering::PMaterial>(), &paint, 1);
    // One slot is made first, and slot 0 is then pointed at paint. In that second call the last
    // argument is the slot and the one before it a byte offset into the target.
    check(writer.addPointerArray(setList, 0, "m_materials.m_u", 1));
    check(writer.addPointer(setList, 0, "m_materials.m_u", paintList, 0, 0, 0));
    alignas(PAssetReference) uint8_t paintReference[sizeof(PAssetReference)] = {};
    const uint32_t paintReferences = writer.addInstanceList(GetTypeDescriptor<PAssetReference>(), paintReference, 1);
    HierarchyText(writer, check, paintReferences, 0, "m_id.m_buffer", HIERARCHY_PAINT_ID);
    check(writer.addPointer(paintReferences, 0, "m_asset", paintList, 0));
    check(writer.addUserFixupPointer(paintReferences, 0, "m_assetType", GetTypeDescriptor<PRendering::PMaterial>()));

    // Instances: root's, arm's, then the group's shared and its second level's own.
    enum : uint32_t { BODY, HANDLE, SHARED, LOW, INSTANCE_COUNT };
    const uint32_t placedBy[INSTANCE_COUNT] = {ROOT, ARM, LOD, LOD};
    PGeometry::PMesh unused;
    // Raw storage lets each instance be built in place with its constructor argument. That leaves
    // the code to run the destructors and free the storage itself, in that order. The mesh given
    // to the constructor is replaced by the m_mesh fix-up below.
    auto* instances = static_cast<PMeshInstance*>(::operator new(sizeof(PMeshInstance) * INSTANCE_COUNT));
    for (uint32_t i = 0; i < INSTANCE_COUNT; ++i) new (&instances[i]) PMeshInstance(&unused);
    const uint32_t instanceList = writer.addInstanceList(GetTypeDescriptor<PMeshInstance>(), instances, INSTANCE_COUNT);
    // The instances end here, well before meshes.write, so this order relies on addInstanceList
    // needing nothing from the objects after it returns.
    for (uint32_t i = 0; i < INSTANCE_COUNT; ++i) instances[i].~PMeshInstance();
    ::operator delete(instances);
    PMeshInstanceBounds bounds[INSTANCE_COUNT];
    for (PMeshInstanceBounds& box : bounds) {
        // Bounds are in the instance's own space, matching MakeBox(0.5f); the place in the world
        // comes from the m_worldMatrix fix-up in the next loop. A change of the box size has to be
        // made here too.
        const float min[3] = {-0.5f, -0.5f, -0.5f}, max[3] = {0.5f, 0.5f, 0.5f};
        box.setMinMax(min, max);
    }
    const uint32_t boundsList = writer.addInstanceList(GetTypeDescriptor<PMeshInstanceBounds>(), bounds, INSTANCE_COUNT);
    for (uint32_t i = 0; i < INSTANCE_COUNT; ++i) {
        check(writer.addPointer(instanceList, i, "m_mesh", meshList, 0));
        check(writer.addPointer(instanceList, i, "m_localToWorldMatrix", matrixList, placedBy[i]));
        // The root box is drawn with the named set. The others point into the mesh itself: the
        // target is the mesh object plus the byte offset of m_defaultMaterials, so they need no
        // set object of their own.
        if (i == BODY)
            check(writer.addPointer(instanceList, i, "m_materialSet", setList, 0));
        else
            check(writer.addPointer(instanceList, i, "m_materialSet", meshList, 0,
                                    offsetof(PGeometry::PMesh, m_defaultMaterials)));
        check(writer.addPointer(instanceList, i, "m_bounds", boundsList, i));
        PRendering::PMeshInstanceSegmentContext context;
        check(writer.addArray(instanceList, i, "m_segmentContext", &context, sizeof(context), 1));
        check(writer.addPointer(boundsList, i, "m_meshInstance", instanceList, i));
        check(writer.addPointer(boundsList, i, "m_worldMatrix", matrixList, placedBy[i]));
    }

    // The group: level 0 holds the shared instance, level 1 the shared one and its own.
    PLOD::PLODGroup group;
    // World bounds of the box on the lod node. With x at -2.0 they run from (-2.5, 0, -0.5) to
    // (-1.5, 1, 0.5); y starts at 0 because the node itself is at 0.5.
    group.m_minBounds = Vector3(HIERARCHY_NODE_X[LOD] - 0.5f, 0.0f, -0.5f);
    group.m_maxBounds = Vector3(HIERARCHY_NODE_X[LOD] + 0.5f, 1.0f, 0.5f);
    const uint32_t groupList = writer.addInstanceList(GetTypeDescriptor<PLOD::PLODGroup>(), &group, 1);
    check(writer.addUserFixupPointer(groupList, 0, "m_lodMetricType", group.m_lodMetricType));
    check(writer.addUserFixupPointer(groupList, 0, "m_lodBlendType", group.m_lodBlendType));
    PLOD::PLODLevel levels[2];
    // The levels meet at 6: level 0 ends there and level 1 runs from 6 to 40. Moving one edge
    // without the other would leave a gap or an overlap.
    levels[0].m_maximumThreshold = 6.0f;
    levels[1].m_minimumThreshold = 6.0f;
    levels[1].m_maximumThreshold = 40.0f;
    const uint32_t levelList = writer.addObjectArray(groupList, 0, "m_levels", levels, 2);
    for (uint32_t i = 0; i < 2; ++i) check(writer.addPointer(levelList, i, "m_lodGroup", groupList, 0));
    check(writer.addPointerArray(levelList, 0, "m_meshInstances.m_u", 1));
    check(writer.addPointer(levelList, 0, "m_meshInstances.m_u", instanceList, SHARED));
    check(writer.addPointerArray(levelList, 1, "m_meshInstances.m_u", 2));
    check(writer.addPointer(levelList, 1, "m_meshInstances.m_u", instanceList, SHARED, 0, 0));
    check(writer.addPointer(levelList, 1, "m_meshInstances.m_u", instanceList, LOW, 0, 1));
    // An instance has a single m_lodLevel, so the shared one names level 0 although level 1 lists
    // it as well.
    check(writer.addPointer(instanceList, SHARED, "m_lodLevel", levelList, 0));
    check(writer.addPointer(instanceList, LOW, "m_lodLevel", levelList, 1));

    // The attach point: arm's instance rides on matrix 0 of root's.
    PRendering::PMeshInstanceAttachPoint attach(nullptr, nullptr, 0);
    const uint32_t attachList = HierarchyPlaced(writer, check, attach, matrixList, ARM, "m_destination");
    check(writer.addPointer(attachList, 0, "m_source", instanceList, BODY));

    // The occluder on arm.
    alignas(POccluderGeometry::POccluderGeometryInstance) uint8_t occluder[sizeof(
        POccluderGeometry::POccluderGeometryInstance)] = {};
    const uint32_t occluderList =
        writer.addInstanceList(GetTypeDescriptor<POccluderGeometry::POccluderGeometryInstance>(), occluder, 1);
    check(writer.addPointer(occluderList, 0, "m_localToWorldMatrix", matrixList, ARM));
    // The last 0 picks the first entry of the import list made at the top, the engine's cube.
    // Another import put ahead of it would shift this index.
    check(writer.addImportPointer(occluderList, 0, "m_occluder", 0));

    // The body: a dynamic box targeting hand, in a model, with a material.
    PPhysics::PPhysicsMaterial material;
    material.m_staticFriction = 0.5f;
    material.m_restitution = 0.25f;
    const uint32_t materialList = writer.addInstanceList(GetTypeDescriptor<PPhysics::PPhysicsMaterial>(), &material, 1);
    PPhysics::PPhysicsBox box;
    box.m_halfExtents = Vector3(0.5f);
    const uint32_t boxList = writer.addInstanceList(GetTypeDescriptor<PPhysics::PPhysicsBox>(), static_cast<PBase*>(&box), 1);
    PPhysics::PPhysicsRigidBody body;
    body.m_rigidBodyType = PPhysics::PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_DYNAMIC;
    body.m_mass = 2.0f;
    body.m_linearDamping = 0.1f;
    const uint32_t bodyList = writer.addInstanceList(GetTypeDescriptor<PPhysics::PPhysicsRigidBody>(), &body, 1);
    check(writer.addPointer(bodyList, 0, "m_targetNode", nodeList, HAND));
    check(writer.addPointer(bodyList, 0, "m_material", materialList, 0));
    check(writer.addPointerArray(bodyList, 0, "m_shapes.m_u", 1));
    check(writer.addPointer(bodyList, 0, "m_shapes.m_u", boxList, 0));
    PPhysics::PPhysicsModel model;
    const uint32_t modelList = writer.addInstanceList(GetTypeDescriptor<PPhysics::PPhysicsModel>(), &model, 1);
    check(writer.addPointer(modelList, 0, "m_rigidBodies", bodyList, 0));
    check(writer.addPointer(bodyList, 0, "m_model", modelList, 0));

    // What else the nodes place.
    PRendering::PLight light;
    const uint32_t lightList = HierarchyPlaced(writer, check, light, matrixList, ROOT);
    // The light type is an engine object that no list here holds, so it goes in as a user fix-up
    // with its address rather than as a list and index. The locator's shape type and the trigger's
    // type work the same way.
    check(writer.addUserFixupPointer(lightList, 0, "m_lightType", &PRendering::GetDirectionalLightType()));
    PGameplay::PLocator locator;
    const uint32_t locatorList = HierarchyPlaced(writer, check, locator, matrixList, ARM);
    HierarchyText(writer, check, locatorList, 0, "m_name.m_buffer", "grip");
    check(writer.addUserFixupPointer(locatorList, 0, "m_shapeType", &PGameplay::GetPlaneShapeType()));
    PCameraPerspective perspective;
    HierarchyPlaced(writer, check, perspective, matrixList, FX);
    PCameraOrthographic orthographic;
    HierarchyPlaced(writer, check, orthographic, matrixList, FX);
    PGameplay::PTrigger trigger;
    const uint32_t triggerList = HierarchyPlaced(writer, check, trigger, matrixList, FX);
    check(writer.addUserFixupPointer(triggerList, 0, "m_type", &PGameplay::GetUnsetTriggerType()));
    PGameplay::PSpline spline;
    const uint32_t splineList = HierarchyPlaced(writer, check, spline, matrixList, FX);
    const Vector3 points[3] = {Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(2, 0, 1)};
    // The byte size follows the points array but the count of 3 does not, so both places change
    // when a point is added.
    check(writer.addArray(splineList, 0, "m_controlPoints", points, sizeof(points), 3));
    PSprite::PSpriteAnimationInfoInstance sprite;
    sprite.m_interval = 0.1f;
    const uint32_t spriteList = HierarchyPlaced(writer, check, sprite, matrixList, FX);

    // The emitter instance on fx: an emitter drawing the box, with no named
    // types, so writing and loading need no particle types registered. Its
    // own set holds the material its clones are drawn with.
    PRendering::PMaterial emitterMaterial(nullptr, nullptr);
    const uint32_t emitterMaterialList =
        writer.addInstanceList(GetTypeDescriptor<PRendering::PMaterial>(), &emitterMaterial, 1);
    PEmitterSource emitterSource;
    emitterSource.m_meshList = meshList;
    emitterSource.m_emissionRate = 25;
    uint32_t emitterList = 0, emitterInstanceList = 0;
    check(AddEmitter(writer, emitterSource, &emitterList));
    check(AddEmitterInstance(writer, emitterList, meshList, 40, -1, -1, &emitterInstanceList));
    // The dotted name reaches a member of the mesh instance held inside the emitter instance.
    // HierarchyPlaced does not fit here, as AddEmitterInstance has already added the list.
    check(writer.addPointer(emitterInstanceList, 0, "m_meshInstance.m_localToWorldMatrix", matrixList, FX));
    check(writer.addPointerArray(emitterInstanceList, 0, "m_materialSet.m_materials.m_u", 1));
    check(writer.addPointer(emitterInstanceList, 0, "m_materialSet.m_materials.m_u", emitterMaterialList, 0, 0, 0));

    // The entities: "sample" on root, "arm" and "fx" on theirs, and "grip",
    // without a matrix, listing arm's locator first.
    struct EntityPlan {
        const char* m_name;
        int32_t m_node;  // its matrix, -1 for none
        std::vector<std::pair<uint32_t, PClassDescriptor*>> m_listed;  // list, class; object 0 of the list
    };
    // The order follows HIERARCHY_ENTITY_NAMES, and the same index picks an entity's instances
    // component and name component. Sample has to stay first, because the loop gives the script
    // and animation components to e == 0.
    const EntityPlan plans[HIERARCHY_ENTITY_COUNT] = {
        {HIERARCHY_ENTITY_NAMES[0], ROOT, {{nodeList, GetTypeDescriptor<PScene::PNode>()}}},
        {HIERARCHY_ENTITY_NAMES[1], ARM, {{nodeList, GetTypeDescriptor<PScene::PNode>()}}},
        {HIERARCHY_ENTITY_NAMES[2],
         FX,
         {{nodeList, GetTypeDescriptor<PScene::PNode>()},
          {emitterInstanceList, GetTypeDescriptor<PParticle::PEmitterInstance>()},
          {spriteList, GetTypeDescriptor<PSprite::PSpriteAnimationInfoInstance>()}}},
        {HIERARCHY_ENTITY_NAMES[3], -1, {{locatorList, GetTypeDescriptor<PGameplay::PLocator>()}}},
    };
    PEntity entities[HIERARCHY_ENTITY_COUNT];
    const uint32_t entityList = writer.addInstanceList(GetTypeDescriptor<PEntity>(), entities, HIERARCHY_ENTITY_COUNT);
    PInstancesComponent instancesComponents[HIERARCHY_ENTITY_COUNT];
    const uint32_t instancesList = writer.addInstanceList(GetTypeDescriptor<PInstancesComponent>(),
                                                          static_cast<PBase*>(&instancesComponents[0]),
                                                          HIERARCHY_ENTITY_COUNT);
    PNameComponent names[HIERARCHY_ENTITY_COUNT];
    const uint32_t nameList = writer.addInstanceList(GetTypeDescriptor<PNameComponent>(),
                                                     static_cast<PBase*>(&names[0]), HIERARCHY_ENTITY_COUNT);
    // sample's own: a script-owning and an animatable component.
    PGameplay::PScriptedComponent scripted;
    scripted.m_executionInterval = HIERARCHY_SCRIPT_INTERVAL;
    const uint32_t scriptedList =
        writer.addInstanceList(GetTypeDescriptor<PGameplay::PScriptedComponent>(), static_cast<PBase*>(&scripted), 1);
    HierarchyText(writer, check, scriptedList, 0, "m_entryPoint.m_buffer", HIERARCHY_SCRIPT_ENTRY_POINT);
    PAnimation::PAnimatableComponent animatable;
    const uint32_t animatableList = writer.addInstanceList(GetTypeDescriptor<PAnimation::PAnimatableComponent>(),
                                                           static_cast<PBase*>(&animatable), 1);
    for (uint32_t e = 0; e < HIERARCHY_ENTITY_COUNT; ++e) {
        const EntityPlan& plan = plans[e];
        // A node of -1 leaves m_worldMatrix unset, as for grip.
        if (plan.m_node >= 0) check(writer.addPointer(entityList, e, "m_worldMatrix", matrixList, uint32_t(plan.m_node)));
        std::vector<PTypedObject> listed(plan.m_listed.size());
        const uint32_t typedList =
            writer.addObjectArray(instancesList, e, "m_instances", listed.data(), uint32_t(listed.size()));
        for (uint32_t i = 0; i < listed.size(); ++i) {
            // The nodes share one list, so a node entry needs the entity's own index, while other
            // entries use object 0. For fx this gives node 4, emitter instance 0 and sprite 0. An
            // entity that lists a node must have m_node set, as -1 would become a huge index.
            const uint32_t object = plan.m_listed[i].first == nodeList ? uint32_t(plan.m_node) : 0;
            check(writer.addPointer(typedList, i, "m_object", plan.m_listed[i].first, object));
            check(writer.addUserFixupPointer(typedList, i, "m_classDescriptor", plan.m_listed[i].second));
        }
        HierarchyText(writer, check, nameList, e, "m_name.m_buffer", plan.m_name);
        // Components in this order: instances, name, then sample's own two.
        std::vector<std::pair<uint32_t, uint32_t>> own = {{instancesList, e}, {nameList, e}};
        if (e == 0) {
            own.emplace_back(scriptedList, 0);
            own.emplace_back(animatableList, 0);
        }
        // Components form a chain from m_firstComponent through m_next. For sample it runs
        // instances, name, script, animation; for the other entities it ends at the name. The last
        // m_next is left unset, and each component also points back to its entity.
        check(writer.addPointer(entityList, e, "m_firstComponent", own[0].first, own[0].second));
        for (size_t c = 0; c < own.size(); ++c) {
            check(writer.addPointer(own[c].first, own[c].second, "m_entity", entityList, e));
            if (c + 1 < own.size())
                check(writer.addPointer(own[c].first, own[c].second, "m_next", own[c + 1].first, own[c + 1].second));
        }
    }

    // A failure recorded anywhere above stops here, so a half-linked cluster is not written.
    if (check.m_result != PE_NOERR) return check.m_result;
    return meshes.write(file);
}

// Tries both values of otherByteOrder and names the results hierarchy and hierarchy_swapped. A
// cluster that fails to write is left out instead of reported, so a caller that needs both must
// check the count.
std::vector<std::pair<std::string, std::vector<uint8_t>>> HierarchySeedFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const bool swapped : {false, true}) {
        std::vector<uint8_t> bytes;
        if (WriteHierarchyCluster(bytes, swapped) == PE_NOERR)
            files.emplace_back(std::string("hierarchy") + (swapped ? "_swapped" : ""), std::move(bytes));
    }
    return files;
}

}  // namespace zodivtools
