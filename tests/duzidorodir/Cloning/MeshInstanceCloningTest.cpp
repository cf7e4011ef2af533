// Mesh-instance and LOD-group cloning: bounds from the source or through the
// context, material sets under the filter, stream bindings, the dynamic mesh
// instance, rigid bodies by type and through a target node's parent,
// occluders of the node's subtree, and LOD groups with a shared instance,
// empty levels and poses shared by parent tables.
#include <vector>

#include "Cloning/ZodivCloneHistory.h"
#include "Cloning/ZodivMeshInstanceCloning.h"
#include "CloningTestSupport.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "LOD/ZodivLODGroup.h"
#include "Occluders/ZodivOccluderGeometry.h"
#include "Particle/ZodivEmitter.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsShape.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Serialization/ZodivAssetReference.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PCloning;
using PGeometry::PMesh;
using PPhysics::PPhysicsRigidBody;
using PRendering::PMeshInstance;
using PRendering::PMeshInstanceBounds;
using PScene::PNode;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using cloningtest::Make;
using cloningtest::MakeNode;

// Builds an instance alone in a list of one slot. The matrix may be null for tests in which
// placement plays no part.
PMeshInstance* MeshCloningInstance(PCluster& cluster, PMesh* mesh, PWorldMatrix* matrix) {
    PInstanceList* list = cluster.allocateInstanceList(1, GetTypeDescriptor<PMeshInstance>(), 0);
    auto* instance = ::new (list->slot(0)) PMeshInstance(mesh);
    instance->m_localToWorldMatrix = matrix;
    return instance;
}

// Gives the instance a box with the same minimum and size on all three axes, so a test can check
// one component; -4 and 8 describe a box from -4 to 4.
PMeshInstanceBounds* MeshCloningBounds(PCluster& cluster, PMeshInstance* instance, float min, float size) {
    PInstanceList* list = cluster.allocateInstanceList(1, GetTypeDescriptor<PMeshInstanceBounds>(), 0);
    auto* bounds = ::new (list->slot(0)) PMeshInstanceBounds(instance);
    const float mins[3] = {min, min, min}, sizes[3] = {size, size, size};
    bounds->setMinAndSize(mins, sizes);
    return bounds;
}

// Answers every question with the same cluster and notes the mesh asked about last, so a test can
// see that the lookup went through the context.
class MeshCloningContext : public PCloneContext {
public:
    PCluster* findClusterOfMesh(PMesh* mesh) override {
        m_asked = mesh;
        return m_cluster;
    }
    PCluster* m_cluster = nullptr;
    PMesh* m_asked = nullptr;
};

using MeshInstanceCloning = cloningtest::CloningTest;

// Extents come from the source's own bounds if it has them, otherwise from another instance of the
// same mesh in the cluster the context names.
TEST_F(MeshInstanceCloning, BoundsComeFromTheSourceOrThroughTheContext) {
    PMesh mesh, otherMesh;
    PCluster cluster, holder;
    PWorldMatrix* w = Make<PWorldMatrix>(cluster);
    // An easily recognised translation, so the check on the clone's matrix tells copied contents
    // from default ones.
    w->setMatrix(Matrix4::translation(Vector3(3, 0, 0)));
    PMeshInstance* withBounds = MeshCloningInstance(cluster, &mesh, w);
    MeshCloningBounds(cluster, withBounds, -1.0f, 2.0f);
    PMeshInstance* bare = MeshCloningInstance(cluster, &mesh, w);
    // The holder's first instance of the mesh with bounds gives the extents.
    MeshCloningInstance(holder, &mesh, nullptr);
    // An instance of a different mesh, placed ahead of the right one. Picking the first bounds in
    // the holder without comparing meshes would give -9 instead of -4.
    MeshCloningBounds(holder, MeshCloningInstance(holder, &otherMesh, nullptr), -9.0f, 9.0f);
    MeshCloningBounds(holder, MeshCloningInstance(holder, &mesh, nullptr), -4.0f, 8.0f);
    MeshCloningContext context;
    context.m_cluster = &holder;
    struct Row {
        const char* name;
        PMeshInstance* source;
        PCloneContext* context;
        float min;
    };
    // The three rows expect -1 from the source, -4 from the holder and 0 when there is neither
    // bounds nor context. The first row also has a context, so it shows that the source's own
    // bounds take precedence.
    for (const Row& row : {Row{"own bounds", withBounds, &context, -1.0f}, Row{"through the context", bare, &context, -4.0f},
                           Row{"no context", bare, nullptr, 0.0f}}) {
        SCOPED_TRACE(row.name);
        PMeshInstanceCloneRecord record;
        ASSERT_EQ(CloneMeshInstance(row.context, row.source, &cluster, &cluster, &record, nullptr, nullptr), PE_NOERR);
        PMeshInstance* clone = record.m_clone;
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->m_mesh, &mesh);
        // Bounds are made in every row, even when no extents could be found for them.
        ASSERT_NE(clone->m_bounds, nullptr);
        EXPECT_EQ(record.m_bounds, clone->m_bounds);
        EXPECT_EQ(clone->m_bounds->m_meshInstance, clone);
        // The bounds must follow the same matrix object as the clone, or they would stay behind
        // when the clone moves.
        EXPECT_EQ(clone->m_bounds->m_worldMatrix, clone->m_localToWorldMatrix);
        EXPECT_EQ(clone->m_bounds->m_min[1], row.min);
        // Contents of the source's matrix carry over here, whereas the node gather gives its
        // clones default contents.
        EXPECT_EQ(clone->m_localToWorldMatrix->getMatrix4().getTranslation()[0], 3.0f);
        EXPECT_EQ(record.m_sourceWorldMatrix, w);
        EXPECT_EQ(clone->m_lodLevel, nullptr);
    }
    EXPECT_EQ(context.m_asked, &mesh);
}

TEST_F(MeshInstanceCloning, MaterialSetsAreClonedSharedOrTakenFromTheMesh) {
    PMesh mesh;
    PCluster cluster;
    auto* plain = Make<PGeometry::PMaterialSet>(cluster);
    auto* named = Make<PGeometry::PMaterialSet>(cluster);
    // Existence of this reference is what makes the second set a named one. It stays alive through
    // the loop, so the set is still named when the clone is made.
    PAssetReference reference("MeshInstanceCloningTest/Set", named, GetTypeDescriptor<PGeometry::PMaterialSet>());
    struct Row {
        const char* name;
        PGeometry::PMaterialSet* set;
        bool copied;
    };
    // An unnamed set is copied, a named one is shared by source and clone, and an instance with no
    // set gets a clone using the mesh's default materials.
    for (const Row& row : {Row{"unnamed set", plain, true}, Row{"named set", named, false},
                           Row{"no set", nullptr, false}}) {
        SCOPED_TRACE(row.name);
        PMeshInstance* source = MeshCloningInstance(cluster, &mesh, nullptr);
        source->m_materialSet = row.set;
        PMeshInstanceCloneRecord record;
        ASSERT_EQ(CloneMeshInstance(nullptr, source, &cluster, &cluster, &record, nullptr, nullptr), PE_NOERR);
        PGeometry::PMaterialSet* got = record.m_clone->m_materialSet;
        if (row.copied) {
            EXPECT_NE(got, row.set);
            EXPECT_NE(got, nullptr);
        } else {
            // With a null set the clone does not repeat the null: it points to m_defaultMaterials
            // inside the mesh, so the mesh has to outlive the clone.
            EXPECT_EQ(got, row.set ? row.set : &mesh.m_defaultMaterials);
        }
    }
}

TEST_F(MeshInstanceCloning, StreamBindingsAreCopiedWithNamesOfTheirOwn) {
    PMesh mesh;
    // Sized before the instance is created, as the instance has a segment context for each mesh
    // segment and the test writes to the one at index 1.
    ASSERT_EQ(mesh.m_meshSegments.resize(2), PE_NOERR);
    PCluster cluster;
    PMeshInstance* source = MeshCloningInstance(cluster, &mesh, nullptr);
    // The first binding gets a value in each field checked; the second stays as constructed, which
    // covers a binding without a name.
    PRendering::PMeshInstanceSegmentStreamBinding bindings[2];
    bindings[0].m_name.assign("TEXCOORD");
    bindings[0].m_nameHash = 0x1234;
    bindings[0].m_index = 2;
    bindings[0].m_inputSet = 1;
    // Both go to segment 1 and none to segment 0, so bindings copied to the wrong segment would be
    // noticed.
    for (auto& binding : bindings) ASSERT_EQ(source->m_segmentContext[1].addStreamBinding(&binding), PE_NOERR);
    PMeshInstanceCloneRecord record;
    ASSERT_EQ(CloneMeshInstance(nullptr, source, &cluster, nullptr, &record, nullptr, nullptr), PE_NOERR);
    PMeshInstance* clone = record.m_clone;
    ASSERT_EQ(clone->m_segmentContext.getCount(), 2u);
    EXPECT_EQ(clone->m_segmentContext[0].m_streamBindings.getCount(), 0u);
    ASSERT_EQ(clone->m_segmentContext[1].m_streamBindings.getCount(), 2u);
    const auto* first = clone->m_segmentContext[1].m_streamBindings[0];
    // The binding and its name must both be new objects. The originals live on this test's stack,
    // so a clone sharing them would depend on their lifetime.
    EXPECT_NE(first, &bindings[0]);
    EXPECT_STREQ(first->m_name.text(), "TEXCOORD");
    EXPECT_NE(first->m_name.text(), bindings[0].m_name.text());
    EXPECT_EQ(first->m_nameHash, 0x1234);
    EXPECT_EQ(first->m_index, 2);
    EXPECT_EQ(first->m_inputSet, 1);
    // A null name stays null in the copy and does not become an empty string.
    EXPECT_EQ(clone->m_segmentContext[1].m_streamBindings[1]->m_name.text(), nullptr);
}

TEST_F(MeshInstanceCloning, ADynamicMeshThatAnswersWithTheSameInstanceIsShared) {
    PMesh mesh;
    PParticle::PEmitter emitter;
    // Set before the emitter instance is built from the emitter, so that the emitter has its mesh
    // by then.
    emitter.m_mesh = &mesh;
    PParticle::PEmitterInstance dynamic(&emitter);
    PCluster cluster;
    PMeshInstance* source = MeshCloningInstance(cluster, &mesh, nullptr);
    source->m_dynamicMeshInstance = &dynamic;
    PMeshInstanceCloneRecord record;
    ASSERT_EQ(CloneMeshInstance(nullptr, source, &cluster, nullptr, &record, nullptr, nullptr), PE_NOERR);
    EXPECT_EQ(record.m_clone->m_dynamicMeshInstance, &dynamic);
    // The dynamic instance answers the clone request with itself. It is therefore shared, and not
    // recorded as a new object made for this clone.
    EXPECT_EQ(record.m_newDynamicMeshInstances.getCount(), 0u);
}

// A body of each type on a node whose child places the instance.
TEST_F(MeshInstanceCloning, RigidBodiesAreFoundThroughTheTargetNodesParentAndClonedByType) {
    struct Row {
        uint8_t type;
        bool dynamicExtras;
    };
    // Types 0, 1 and 2 are all cloned with mass, material and shapes; just type 1 also carries
    // over damping, inertia and the initial velocity.
    for (const Row row : {Row{0, false}, Row{1, true}, Row{2, false}}) {
        SCOPED_TRACE(int(row.type));
        PMesh mesh;
        PCluster cluster;
        PNode* parent = MakeNode(cluster, "parent", nullptr);
        // The child has no matrix, so the body can be matched to the instance through the child's
        // parent alone.
        PNode* child = MakeNode(cluster, "child", parent, false);
        auto* body = Make<PPhysicsRigidBody>(cluster);
        body->m_rigidBodyType = row.type;
        body->m_mass = 7.0f;
        body->m_targetNode = child;  // its parent's matrix places the instance
        body->m_linearDamping = 0.1f;
        body->m_angularDamping = 0.2f;
        body->m_inertiaTensor = Vector3(1, 2, 3);
        body->m_initialLinearVelocity = Vector3(4, 5, 6);
        auto* material = Make<PPhysics::PPhysicsMaterial>(cluster);
        material->m_staticFriction = 0.3f;
        material->m_restitution = 0.6f;
        body->m_material = material;
        auto* box = Make<PPhysics::PPhysicsBox>(cluster);
        auto* odd = Make<PPhysics::PPhysicsBox>(cluster);
        odd->m_type = 99;
        // Covers three kinds of entry: a usable shape, a null one, and one whose type value has no
        // shape class to build.
        ASSERT_EQ(body->m_shapes.resize(3), PE_NOERR);
        body->m_shapes[0] = box;
        body->m_shapes[1] = nullptr;
        body->m_shapes[2] = odd;
        PMeshInstance* source = MeshCloningInstance(cluster, &mesh, parent->m_worldMatrix);
        // The instance lies on the parent's matrix while the body targets the child, so the search
        // must go from target node to parent to matrix.
        EXPECT_EQ(FindRigidBodyForMeshInstance(source, &cluster), body);

        PMeshInstanceCloneRecord record;
        ASSERT_EQ(CloneMeshInstance(nullptr, source, &cluster, &cluster, &record, nullptr, nullptr), PE_NOERR);
        PPhysicsRigidBody* clone = record.m_rigidBody;
        ASSERT_NE(clone, nullptr);
        ASSERT_NE(clone, body);
        EXPECT_EQ(clone->m_rigidBodyType, row.type);
        EXPECT_EQ(clone->m_mass, 7.0f);
        // The clone drops the link to the node and follows the cloned instance's matrix directly;
        // keeping the node would tie it to the source's placement.
        EXPECT_EQ(clone->m_targetNode, nullptr);
        EXPECT_EQ(clone->m_targetWorldMatrix, record.m_clone->m_localToWorldMatrix);
        ASSERT_NE(clone->m_material, nullptr);
        EXPECT_NE(clone->m_material, material);
        EXPECT_EQ(clone->m_material->m_restitution, 0.6f);
        ASSERT_NE(clone->m_model, nullptr);
        // Cloning also provides a physics model, and the clone is the body at the head of that
        // model's list.
        EXPECT_EQ(clone->m_model->m_rigidBodies, clone);
        // Slots keep their positions: the null shape and the one of unknown type leave null
        // entries, so the count stays at 3 and indices still match the source.
        ASSERT_EQ(clone->m_shapes.getCount(), 3u);
        ASSERT_NE(clone->m_shapes[0], nullptr);
        EXPECT_NE(clone->m_shapes[0], box);
        EXPECT_EQ(clone->m_shapes[0]->m_type, box->m_type);
        EXPECT_EQ(clone->m_shapes[1], nullptr);
        EXPECT_EQ(clone->m_shapes[2], nullptr) << "a type without a class";
        // A freshly constructed body supplies the expected values for types 0 and 2, so this test
        // need not repeat the defaults as numbers.
        const PPhysicsRigidBody defaults;
        // For type 1 the source's 0.1 is expected, for the others the default. The three checks
        // after this one follow the same pattern.
        EXPECT_EQ(clone->m_linearDamping, row.dynamicExtras ? 0.1f : defaults.m_linearDamping);
        EXPECT_EQ(clone->m_angularDamping, row.dynamicExtras ? 0.2f : defaults.m_angularDamping);
        EXPECT_EQ(clone->m_inertiaTensor.getY(), row.dynamicExtras ? 2.0f : defaults.m_inertiaTensor.getY());
        EXPECT_EQ(clone->m_initialLinearVelocity.getZ(), row.dynamicExtras ? 6.0f : defaults.m_initialLinearVelocity.getZ());

        // A record that names a body already gets none cloned.
        PMeshInstanceCloneRecord named;
        named.m_rigidBody = body;
        ASSERT_EQ(CloneMeshInstance(nullptr, source, &cluster, &cluster, &named, nullptr, nullptr), PE_NOERR);
        // The body set by the caller is left as it is, which lets several instances be cloned
        // around one body.
        EXPECT_EQ(named.m_rigidBody, body);
        // Without a source cluster nothing is looked for.
        PMeshInstanceCloneRecord bare;
        ASSERT_EQ(CloneMeshInstance(nullptr, source, &cluster, nullptr, &bare, nullptr, nullptr), PE_NOERR);
        EXPECT_EQ(bare.m_rigidBody, nullptr);
    }
}

// Occluders count as the instance's when they lie on its node or on any node below it, and each of
// them is cloned.
TEST_F(MeshInstanceCloning, OccludersOfTheNodesSubtreeFollowTheClone) {
    PMesh mesh;
    PCluster cluster;
    PNode* node = MakeNode(cluster, "node", nullptr);
    PNode* child = MakeNode(cluster, "child", node);
    auto* geometry = POccluderGeometry::AllocateOccluder(&cluster, 1, 3, 3);
    ASSERT_NE(geometry, nullptr);
    std::vector<POccluderGeometry::POccluderGeometryInstance*> sources;
    // One occluder on the node itself and one on its child, so a search limited to the instance's
    // own matrix would find 1 instead of 2.
    for (PWorldMatrix* matrix : {node->m_worldMatrix, child->m_worldMatrix}) {
        PInstanceList* list =
            cluster.allocateInstanceList(1, GetTypeDescriptor<POccluderGeometry::POccluderGeometryInstance>(), 0);
        auto* occluder = ::new (list->slot(0)) POccluderGeometry::POccluderGeometryInstance(geometry);
        occluder->m_localToWorldMatrix = matrix;
        sources.push_back(occluder);
    }
    PMeshInstance* source = MeshCloningInstance(cluster, &mesh, node->m_worldMatrix);
    PMeshInstanceCloneRecord record;
    ASSERT_EQ(CloneMeshInstance(nullptr, source, &cluster, &cluster, &record, nullptr, nullptr), PE_NOERR);
    ASSERT_EQ(record.m_occluderClones.getCount(), 2u);
    // Entries are held as PBase and cast back here; this list receives occluder instances only.
    for (PBase* entry : record.m_occluderClones) {
        auto* clone = static_cast<POccluderGeometry::POccluderGeometryInstance*>(entry);
        EXPECT_NE(clone, sources[0]);
        EXPECT_NE(clone, sources[1]);
        // The geometry is shared between source and clone; just the instance is new.
        EXPECT_EQ(clone->m_occluder, geometry);
        // Both clones take the cloned instance's matrix, including the one whose source lay on the
        // child's matrix.
        EXPECT_EQ(clone->m_localToWorldMatrix, record.m_clone->m_localToWorldMatrix);
    }
    PMeshInstanceCloneRecord bare;
    ASSERT_EQ(CloneMeshInstance(nullptr, source, &cluster, nullptr, &bare, nullptr, nullptr), PE_NOERR);
    // Occluders are searched for in the source cluster, so passing null for it gives none and no
    // error.
    EXPECT_EQ(bare.m_occluderClones.getCount(), 0u);
}

// A group in the cluster whose levels hold the given instances.
PLOD::PLODGroup* MeshCloningGroup(PCluster& cluster, const std::vector<std::vector<PMeshInstance*>>& levels) {
    PLOD::PLODGroup* group = PLOD::CreateLODGroup(&cluster, uint32_t(levels.size()));
    for (uint32_t i = 0; i < levels.size(); ++i) {
        PLOD::PLODLevel& level = group->m_levels[i];
        // Thresholds differ by level, 0 to 10 for level 0 and 10 to 20 for level 1, so values
        // copied to the wrong level would show.
        level.m_minimumThreshold = float(i * 10);
        level.m_maximumThreshold = float(i * 10 + 10);
        for (PMeshInstance* instance : levels[i]) {
            EXPECT_EQ(level.m_meshInstances.append(instance), PE_NOERR);
            // For an instance in several levels the last assignment holds, so the pointer names
            // the highest level that lists it.
            if (instance) instance->m_lodLevel = &level;
        }
    }
    group->m_blendRange = 3.0f;
    // Set to a value unlike the default so that a test can tell whether it is copied; the blend
    // range above serves the same purpose.
    group->m_shaderLODLevelDistance = 77.0f;
    return group;
}

TEST_F(MeshInstanceCloning, LODGroupWithASharedInstanceClonesItOnceForBothLevels) {
    PMesh mesh;
    PCluster cluster;
    PWorldMatrix* w = Make<PWorldMatrix>(cluster);
    PMeshInstance* shared = MeshCloningInstance(cluster, &mesh, w);
    PMeshInstance* low = MeshCloningInstance(cluster, &mesh, w);
    // The shared instance is in slot 0 of level 0 and slot 1 of level 1. The null before it checks
    // that slots are not closed up while cloning.
    PLOD::PLODGroup* group = MeshCloningGroup(cluster, {{shared}, {nullptr, shared, low}});
    // Run with and without a history, since recognising the shared instance must not depend on
    // having one.
    for (bool remembering : {false, true}) {
        SCOPED_TRACE(remembering ? "remembering history" : "null history");
        PCloneHistory history;
        PLODGroupCloneRecord record;
        // A new matrix for each round. Both rounds clone into the same cluster, so this matrix is
        // also what tells one round's clones from the other's.
        record.m_cloneWorldMatrix = Make<PWorldMatrix>(cluster);
        ASSERT_EQ(CloneLODGroup(nullptr, group, &cluster, &cluster, &record, remembering ? &history : nullptr), PE_NOERR);
        PLOD::PLODGroup* clone = record.m_clone;
        ASSERT_NE(clone, nullptr);
        ASSERT_EQ(clone->m_levels.getCount(), 2u);
        EXPECT_EQ(clone->m_levels[1].m_minimumThreshold, 10.0f);
        EXPECT_EQ(clone->m_levels[1].m_maximumThreshold, 20.0f);
        EXPECT_EQ(clone->m_blendRange, 3.0f);
        // Unlike the blend range, the 77 set on the source is not copied: the clone has the value
        // of a newly constructed group.
        EXPECT_EQ(clone->m_shaderLODLevelDistance, PLOD::PLODGroup().m_shaderLODLevelDistance);
        PMeshInstance* first = clone->m_levels[0].m_meshInstances[0];
        ASSERT_EQ(clone->m_levels[1].m_meshInstances.getCount(), 3u);
        EXPECT_EQ(clone->m_levels[1].m_meshInstances[0], nullptr);
        // Both levels hold the first clone of the shared instance.
        EXPECT_EQ(clone->m_levels[1].m_meshInstances[1], first);
        // The clone is reached first through level 0, yet its level pointer ends at level 1, the
        // last level that lists it, just as in the source.
        EXPECT_EQ(first->m_lodLevel, &clone->m_levels[1]);
        EXPECT_EQ(record.m_firstMeshInstance, first);
        PMeshInstance* lowClone = clone->m_levels[1].m_meshInstances[2];
        EXPECT_EQ(lowClone->m_lodLevel, &clone->m_levels[1]);
        // One world matrix for every instance of the group.
        EXPECT_EQ(first->m_localToWorldMatrix, record.m_sharedWorldMatrix);
        EXPECT_EQ(lowClone->m_localToWorldMatrix, record.m_sharedWorldMatrix);
        // The matrix supplied in the record is the one used for the whole group; the group does
        // not replace it.
        EXPECT_EQ(record.m_cloneWorldMatrix, record.m_sharedWorldMatrix);
        EXPECT_EQ(record.m_sourceWorldMatrix, w);
        // With or without a history the second slot makes no clone of its own.
        uint32_t clonesOfShared = 0;
        for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
            if (list->m_classDescriptor != GetTypeDescriptor<PMeshInstance>()) continue;
            for (uint32_t i = 0; i < list->m_count; ++i) {
                auto* instance = static_cast<PMeshInstance*>(static_cast<PBase*>(list->objectAtIndex(i)));
                // Leaves out both sources, the clone of the other instance, and clones of the
                // earlier round, which lie on a different matrix. What remains is the clones of
                // the shared instance.
                if (instance && instance != shared && instance != low && instance->m_localToWorldMatrix == record.m_sharedWorldMatrix &&
                    instance != lowClone)
                    ++clonesOfShared;
            }
        }
        // A second clone made for level 1 would raise this to 2 even if it were then dropped from
        // the level.
        EXPECT_EQ(clonesOfShared, 1u);
    }
}

// Empty levels and null slots are valid input: the group is cloned with the same shape, and
// cloning reports success.
TEST_F(MeshInstanceCloning, LODGroupWithEmptyLevelsGetsLevelsAndNoMatrix) {
    PCluster cluster;
    PLOD::PLODGroup* group = MeshCloningGroup(cluster, {{}, {nullptr}});
    PLODGroupCloneRecord record;
    record.m_cloneWorldMatrix = Make<PWorldMatrix>(cluster);
    ASSERT_EQ(CloneLODGroup(nullptr, group, &cluster, &cluster, &record, nullptr), PE_NOERR);
    ASSERT_NE(record.m_clone, nullptr);
    ASSERT_EQ(record.m_clone->m_levels.getCount(), 2u);
    EXPECT_EQ(record.m_clone->m_levels[1].m_meshInstances.getCount(), 1u);
    EXPECT_EQ(record.m_clone->m_levels[1].m_meshInstances[0], nullptr);
    // The caller supplied a matrix, but no instance exists to use it, so the record gives it up
    // and returns null.
    EXPECT_EQ(record.m_cloneWorldMatrix, nullptr);
    EXPECT_EQ(record.m_firstMeshInstance, nullptr);
    EXPECT_EQ(record.m_sourceWorldMatrix, nullptr);
}

// Clones in a group can use one pose buffer when their skeletons agree over the matrices both
// have; a shorter skeleton may be a prefix of the first one.
TEST_F(MeshInstanceCloning, LODClonesSharePosesOnlyWhereParentTablesAgree) {
    // Skeletons: the first of three matrices; a two-matrix prefix of it; a different one.
    PMesh big, prefix, other;
    for (PMesh* mesh : {&big, &prefix, &other}) {
        const uint32_t n = mesh == &prefix ? 2 : 3;
        ASSERT_EQ(mesh->m_defaultPose.resize(n), PE_NOERR);
        ASSERT_EQ(mesh->m_matrixParents.resize(n), PE_NOERR);
        for (uint32_t i = 0; i < n; ++i) {
            mesh->m_defaultPose[i] = PMatrix4(Matrix4::identity());
            // Gives the parents -1, 0, 1, a chain in which -1 marks the root. The prefix mesh
            // stops after -1, 0.
            mesh->m_matrixParents[i] = int32_t(i) - 1;
        }
    }
    // Turns -1, 0, 1 into -1, 0, 0: the same number of matrices as the first mesh, with a
    // difference in the last parent alone. Comparing lengths would not tell them apart.
    other.m_matrixParents[2] = 0;
    PCluster cluster;
    PWorldMatrix* w = Make<PWorldMatrix>(cluster);
    PLOD::PLODGroup* group = MeshCloningGroup(
        cluster, {{MeshCloningInstance(cluster, &big, w)}, {MeshCloningInstance(cluster, &prefix, w)},
                  {MeshCloningInstance(cluster, &other, w)}});
    PLODGroupCloneRecord record;
    ASSERT_EQ(CloneLODGroup(nullptr, group, &cluster, &cluster, &record, nullptr), PE_NOERR);
    PMeshInstance* first = record.m_clone->m_levels[0].m_meshInstances[0];
    PMeshInstance* second = record.m_clone->m_levels[1].m_meshInstances[0];
    PMeshInstance* third = record.m_clone->m_levels[2].m_meshInstances[0];
    // The prefix table -1, 0 equals the first two entries of -1, 0, 1, so both clones use the same
    // pose data. The third clone keeps its own, or it would be posed with the wrong parents.
    EXPECT_EQ(second->m_currentPose.getData(), first->m_currentPose.getData());
    EXPECT_NE(third->m_currentPose.getData(), first->m_currentPose.getData());
    // Without a record matrix each clone made its own, then all took the first one's.
    EXPECT_EQ(second->m_localToWorldMatrix, first->m_localToWorldMatrix);
    // When a clone is switched to the first one's matrix its bounds must be switched too, or they
    // would go on following the matrix it had before.
    EXPECT_EQ(third->m_bounds->m_worldMatrix, first->m_localToWorldMatrix);
}

// Pooled lists hand out mesh instances and bounds slot by slot; a full list
// gives null unless its free-slot pool may grow by a block.
TEST_F(MeshInstanceCloning, PooledListsBuildInstancesAndBoundsInFreeSlots) {
    PCluster cluster;
    PMesh mesh;
    // Each list has a single slot, so the second request already meets a full list.
    PInstanceList* instances = cluster.allocatePooledInstanceList(1, GetTypeDescriptor<PMeshInstance>());
    PInstanceList* bounds = cluster.allocatePooledInstanceList(1, GetTypeDescriptor<PMeshInstanceBounds>());
    ASSERT_NE(instances, nullptr);
    ASSERT_NE(bounds, nullptr);
    PMeshInstance* instance = instances->allocateMeshInstance(&mesh);
    ASSERT_EQ(static_cast<void*>(instance), instances->slot(0));
    EXPECT_EQ(instance->m_mesh, &mesh);
    EXPECT_EQ(instances->m_liveCount, 1u);
    // A full list with no block size set answers null and leaves the live count alone, so callers
    // have to check the result.
    EXPECT_EQ(instances->allocateMeshInstance(&mesh), nullptr);
    EXPECT_EQ(instances->m_liveCount, 1u);

    PMeshInstanceBounds* first = bounds->allocateMeshInstanceBounds(instance);
    ASSERT_EQ(static_cast<void*>(first), bounds->slot(0));
    // Building the bounds also links the instance to them, so the two point to each other without
    // a separate step.
    EXPECT_EQ(instance->m_bounds, first);
    EXPECT_EQ(bounds->allocateMeshInstanceBounds(instance), nullptr);
    // A pool with a block size grows by one block.
    bounds->m_freeSlots.m_recordsPerBlock = 1;
    PMeshInstanceBounds* grown = bounds->allocateMeshInstanceBounds(instance);
    ASSERT_NE(grown, nullptr);
    // The new object lies in the pool's added block and not among the list's own slots, so
    // holdsObject does not recognise it, although the live count includes it.
    EXPECT_FALSE(bounds->holdsObject(grown));
    // A second bounds object for the same instance takes over its pointer. The first one stays
    // live in the list, hence the count of 2.
    EXPECT_EQ(instance->m_bounds, grown);
    EXPECT_EQ(grown->m_meshInstance, instance);
    EXPECT_EQ(bounds->m_liveCount, 2u);
}

}  // namespace
