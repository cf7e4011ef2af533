// The field model's collision copy: meshes and bodies copied from the
// asset's collision cluster, each body's touch word, and the touch switches.
#include <cstring>

#include "ActorAsset.h"
#include "ActorTypes.h"
#include "AtMesh.h"
#include "ClusterObject.h"
#include "CMaterial.h"
#include "FieldDataManager.h"
#include "GameWorld.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsShape.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorld.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "TAcrPhysics.h"
#include "TAtMdl.h"

using Zodiv::PCluster;
using Zodiv::PInstanceList;
using Zodiv::PPhysics::PPhysicsMesh;
using Zodiv::PPhysics::PPhysicsModel;
using Zodiv::PPhysics::PPhysicsRigidBody;
using Zodiv::PPhysics::PPhysicsShape;
using Zodiv::PRendering::PMaterial;
using Zodiv::PRendering::PMeshInstance;
using Zodiv::PRendering::PTexture2D;

// The position in this table is the material number that GetTouchMaterialIndex returns and
// GetFieldTouchWord puts in a body's touch word, so reordering the names changes the number stored
// for a surface: "touch_ground00" is 2.
const char* const g_touchMaterialNames[TOUCH_MATERIAL_COUNT] = {
    "touch_carpet00", "touch_flesh00", "touch_ground00", "touch_metal00",
    "touch_plant00",  "touch_sand00",  "touch_stone00",  "touch_water00"};

namespace {

// One constructed object of T in a list of its own; null on failure.
template <class T>
T* CreateIn(PCluster* cluster) {
    Zodiv::PClassDescriptor* descriptor = Zodiv::GetTypeDescriptor<T>();
    auto* base = static_cast<uint8_t*>(cluster->createInstances(1, descriptor, 0));
    // The cluster hands back the address of the object's base part, so the offset is subtracted to
    // reach the start of T. Null is tested first, since null minus an offset would no longer look
    // like a failure.
    return base != nullptr ? reinterpret_cast<T*>(base - descriptor->m_offsetToBase) : nullptr;
}

Zodiv::PWorld* RenderWorld() {
    CGameWorld* world = GetGameWorld();
    return world != nullptr ? world->m_sceneWorld : nullptr;
}

// The first material of the instance that holds a texture, and the texture.
const PMaterial* TexturedMaterial(const PMeshInstance* instance, PTexture2D** texture) {
    const Zodiv::PGeometry::PMaterialSet* set = instance->m_materialSet;
    // An instance without a material set ends the loop before its first pass and leaves *texture
    // untouched, so the caller must start it at null.
    for (uint32_t i = 0; set != nullptr && i < set->getMaterialCount(); ++i) {
        const PMaterial* material = set->getMaterial(i);
        if (material == nullptr) continue;
        if ((*texture = vor::zodiv::GetMaterialTexture(material)) != nullptr) return material;
    }
    return nullptr;
}

// The id of the cluster's first texture import that names the texture.
const char* TextureFileName(const PCluster* cluster, const PTexture2D* texture) {
    const char* name = nullptr;
    // The callback's result steers the walk: true goes on to the next import, false stops it.
    // Imports that fail a test return true, so the first full match wins.
    vor::zodiv::ForEachInstance<Zodiv::PAssetReferenceImport>(cluster, [&](Zodiv::PAssetReferenceImport* import) {
        const char* id = import->m_id.text();
        if (id == nullptr || std::strstr(id, ".dds") == nullptr) return true;
        const Zodiv::PAssetReference* reference = Zodiv::PAssetReference::Find(id);
        // The type is tested as well as the address, and the texture is cast to PBase so that both
        // sides of the comparison point at the same part of the object.
        if (reference == nullptr || reference->m_assetType == nullptr ||
            !reference->m_assetType->isTypeOf(Zodiv::GetTypeDescriptor<PTexture2D>()) ||
            reference->m_asset != static_cast<const Zodiv::PBase*>(texture))
            return true;
        name = id;
        return false;
    });
    return name;
}

// The source body's copy: mass, type, material, no target, and its mesh
// shapes duplicated into the cluster (other kinds leave their entry empty).
bool CopyRigidBody(PCluster* cluster, PPhysicsRigidBody* copy, const PPhysicsRigidBody* source) {
    copy->setMass(source->m_mass);
    copy->m_rigidBodyType = source->m_rigidBodyType;
    copy->setMaterial(source->m_material);
    copy->m_targetNode = nullptr;
    copy->m_targetWorldMatrix = nullptr;
    // Each source shape adds exactly one entry, null for a kind that is not copied, so shape
    // indices stay equal on both sides: mesh, box, mesh becomes mesh, null, mesh.
    for (PPhysicsShape* shape : source->m_shapes) {
        PPhysicsShape* entry = nullptr;
        // The kind is a member a file sets: the object must be a mesh too.
        const auto* source = shape != nullptr && shape->m_type == Zodiv::PPhysics::PSHAPE_MESH
                                 ? dynamic_cast<const Zodiv::PPhysics::PPhysicsMeshBullet*>(shape)
                                 : nullptr;
        if (source != nullptr) {
            PPhysicsMesh* mesh = CreateIn<PPhysicsMesh>(cluster);
            if (mesh == nullptr) return false;
            // Assigning through the base class reference copies the PPhysicsMeshBullet part only;
            // whatever PPhysicsMesh adds of its own stays as CreateIn constructed it.
            static_cast<Zodiv::PPhysics::PPhysicsMeshBullet&>(*mesh) = *source;
            entry = mesh;
        }
        if (copy->m_shapes.append(entry) != Zodiv::PE_NOERR) return false;
    }
    return true;
}

}  // namespace

int32_t GetTouchMaterialIndex(const char* textureFileName) {
    if (textureFileName == nullptr) return TOUCH_MATERIAL_NONE;
    // The search runs from the last name to the first and accepts a match anywhere in the file
    // name. A name holding both "touch_metal00" and "touch_stone00" therefore gives 6, not 3. The
    // comparison is case-sensitive.
    for (int32_t i = TOUCH_MATERIAL_COUNT - 1; i >= 0; --i)
        if (std::strstr(textureFileName, g_touchMaterialNames[i]) != nullptr) return i;
    return TOUCH_MATERIAL_NONE;
}

// Gets from a body to its surface by name: the target node's name is looked for inside the ids of
// the cluster's asset references, the reference leads to a mesh instance, its first textured
// material to a texture, and that texture to an import id holding the file name. A reference that
// fails at one step is passed over and the next is tried. With none left, the word is
// TOUCH_MATERIAL_NONE.
uint32_t GetFieldTouchWord(const PCluster* cluster, const PPhysicsRigidBody* body) {
    const char* node = body != nullptr && body->m_targetNode != nullptr ? body->m_targetNode->getName().text() : nullptr;
    uint32_t word = TOUCH_MATERIAL_NONE;
    if (node == nullptr) return word;
    vor::zodiv::ForEachInstance<Zodiv::PAssetReference>(cluster, [&](Zodiv::PAssetReference* reference) {
        const char* id = reference->getID();
        if (id == nullptr || std::strstr(id, node) == nullptr || reference->m_asset == nullptr ||
            reference->m_assetType == nullptr ||
            !reference->m_assetType->isTypeOf(Zodiv::GetTypeDescriptor<PMeshInstance>()))
            return true;
        const auto* instance = static_cast<const PMeshInstance*>(reference->m_asset);
        // The reference names its asset's class; only a mesh instance of the
        // cluster itself is read as one.
        bool listed = false;
        // Compares addresses only, so the instance is not read until the cluster's own list has
        // been seen to contain it.
        vor::zodiv::ForEachInstance<PMeshInstance>(cluster, [&](PMeshInstance* object) {
            listed = object == instance;
            return !listed;
        });
        if (!listed) return true;
        PTexture2D* texture = nullptr;
        const PMaterial* material = TexturedMaterial(instance, &texture);
        const char* file = material != nullptr ? TextureFileName(cluster, texture) : nullptr;
        if (file == nullptr) return true;
        // The attributes go in the upper 16 bits and the material number is added below them.
        // Attributes 5 with a "touch_metal00" texture give 0x50000 + 3 = 0x50003.
        word = (GetMaterialAttributes(material) << 16) + uint32_t(GetTouchMaterialIndex(file));
        return false;
    });
    return word;
}

TAtFieldMdl::TAtFieldMdl(const CActorEntryParam& param) : TAtMdl(param) {
    BuildAnimated(param);
    // The qualified call picks the base class's version. This class's own SetInScene would also
    // switch touch and register the mesh cluster, before there is any collision copy to switch.
    TAtMdl::SetInScene(false);
    CAcrAsset* asset = param.m_asset;
    m_fixedCollision = asset != nullptr && asset->IsFixedCollision() ? 1 : 0;
    CopyCollision(asset != nullptr ? asset->GetPhysicsCluster() : nullptr);
}

// Remove is called whether or not SetInScene(true) ever ran, so the manager can be asked to remove
// a cluster it was never given.
TAtFieldMdl::~TAtFieldMdl() {
    ReleaseCollision();
    if (CFieldDataManager* fields = GetFieldDataManager()) fields->Remove(GetMeshCluster());
}

Zodiv::PCluster* TAtFieldMdl::GetMeshCluster() const {
    return m_mesh != nullptr ? &m_mesh->GetInstanceCluster() : nullptr;
}

// Works in two passes, mesh instances with their bounds first, then physics models with their
// bodies. m_collision is overwritten here, so an earlier copy must have gone through
// ReleaseCollision. A null source leaves the member as it is.
void TAtFieldMdl::CopyCollision(PCluster* source) {
    if (source == nullptr) return;
    m_collision = new PCluster;
    bool copied = true;
    vor::zodiv::ForEachInstance<PMeshInstance>(source, [&](PMeshInstance* instance) {
        PMeshInstance* copy = CopyMeshInstance(m_collision, instance);
        Zodiv::PRendering::PMeshInstanceBounds* bounds =
            copy != nullptr ? CreateMeshInstanceBounds(m_collision, copy) : nullptr;
        // An instance is kept only together with its bounds. One that got no bounds is released
        // again, and the failure ends the walk and skips the physics pass.
        if (bounds == nullptr) {
            if (copy != nullptr) m_collision->releaseObject(copy);
            copied = false;
            return false;
        }
        // Drawn where the collision lies: in the field's own space.
        copy->m_localToWorldMatrix = nullptr;
        bounds->m_worldMatrix = nullptr;
        return true;
    });
    if (!copied) return;
    vor::zodiv::ForEachInstance<PPhysicsModel>(source, [&](PPhysicsModel* sourceModel) {
        PPhysicsModel* model = CreateIn<PPhysicsModel>(m_collision);
        if (model == nullptr) return false;
        for (const PPhysicsRigidBody* body = sourceModel->m_rigidBodies; body != nullptr; body = body->m_next) {
            PPhysicsRigidBody* copy = CreateIn<PPhysicsRigidBody>(m_collision);
            if (copy == nullptr || !CopyRigidBody(m_collision, copy, body)) return false;
            // The word is worked out from the source body and source cluster. The copy could not
            // serve, because CopyRigidBody has cleared its target node and the lookup by node name
            // would give TOUCH_MATERIAL_NONE.
            copy->m_gameAttributes = GetFieldTouchWord(source, body);
            model->addRigidBody(copy);
        }
        return true;
    });
}

// The order matters: the models leave the physics world and the cluster leaves the render world
// before the delete, or those worlds would keep pointers to destroyed objects. Clearing the member
// makes a second call do nothing.
void TAtFieldMdl::ReleaseCollision() {
    if (m_collision == nullptr) return;
    Zodiv::PPhysics::PPhysicsWorld* world = GetPhysicsWorld();
    vor::zodiv::ForEachInstance<PPhysicsModel>(m_collision, [&](PPhysicsModel* model) {
        if (world != nullptr) world->removeModel(model);
        return true;
    });
    if (Zodiv::PWorld* render = RenderWorld()) render->removeCluster(m_collision);
    delete m_collision;
    m_collision = nullptr;
}

void TAtFieldMdl::SetInScene(bool on) {
    SetMeshInScene(on);
    SetTouch(on);
    CFieldDataManager* fields = GetFieldDataManager();
    if (fields == nullptr) return;
    if (on)
        fields->Add(GetMeshCluster());
    else
        fields->Remove(GetMeshCluster());
}

// Ties the model's bodies to the actor by giving them all the same world matrix record, brought up
// to date first so that the bodies take the actor's present place. With fixed collision nothing is
// done here, and the bodies keep the null target matrix from CopyRigidBody.
void TAtFieldMdl::FollowActor(PPhysicsModel* model) {
    if (m_fixedCollision != 0 || m_physics == nullptr) return;
    m_physics->UpdateWorldMatrix();
    Zodiv::PWorldMatrix* record = m_physics->GetWorldMatrixRecord();
    for (PPhysicsRigidBody* body = model->m_rigidBodies; body != nullptr; body = body->m_next) {
        body->m_targetWorldMatrix = record;
        body->updateInitialTransformation();
    }
}

void TAtFieldMdl::SetTouch(bool on) {
    // A call that repeats the present state does nothing, not even FollowActor. To move the bodies
    // along without a switch, RefreshBodyTransforms is the way.
    if ((on ? 1 : 0) == m_touch) return;
    m_touch = on ? 1 : 0;
    Zodiv::PPhysics::PPhysicsWorld* world = GetPhysicsWorld();
    bool added = false;
    vor::zodiv::ForEachInstance<PPhysicsModel>(m_collision, [&](PPhysicsModel* model) {
        // Comes before addModel, so that the bodies already have the actor's matrix when they
        // enter the world.
        FollowActor(model);
        if (on && m_firstEnablePending != 0) {
            // Entering the world enables the bodies.
            if (world != nullptr && world->addModel(model) == Zodiv::PE_NOERR) added = true;
            return true;
        }
        for (PPhysicsRigidBody* body = model->m_rigidBodies; body != nullptr; body = body->m_next)
            body->setEnabled(on, body->m_enabled);
        return true;
    });
    // The flag falls only once a model has really been added. If there is no physics world at the
    // first SetTouch(true), it stays up, and the next change from off to on tries addModel again;
    // after a success, switching only enables and disables the bodies.
    if (added) m_firstEnablePending = 0;
}

void TAtFieldMdl::ShowTouch(bool on) {
    // The wish is stored even when there is no collision or render world to act on, because
    // ReplaceCollision reads it to decide whether the new copy is shown.
    m_touchShown = on ? 1 : 0;
    Zodiv::PWorld* world = RenderWorld();
    if (m_collision == nullptr || world == nullptr) return;
    if (on)
        world->addCluster(m_collision);
    else
        world->removeCluster(m_collision);
}

void TAtFieldMdl::ResetBodies() {
    if (m_collision == nullptr || m_physics == nullptr) return;
    m_physics->UpdateWorldMatrix();
    Zodiv::PWorldMatrix* record = m_physics->GetWorldMatrixRecord();
    // Walks the bodies directly instead of going through the models and FollowActor, so
    // m_fixedCollision is not consulted and fixed bodies are given the actor's record too.
    vor::zodiv::ForEachInstance<PPhysicsRigidBody>(m_collision, [&](PPhysicsRigidBody* body) {
        body->m_targetWorldMatrix = record;
        body->resetToInitialState(true);
        return true;
    });
}

void TAtFieldMdl::RefreshBodyTransforms() {
    vor::zodiv::ForEachInstance<PPhysicsModel>(m_collision, [&](PPhysicsModel* model) {
        FollowActor(model);
        return true;
    });
}

void TAtFieldMdl::ReplaceCollision(PCluster* source) {
    const bool touched = m_touch != 0;
    // Besides disabling the old bodies, this brings m_touch to 0. Without it, SetTouch(touched)
    // below would find the state unchanged and return before adding the new models.
    SetTouch(false);
    // The old copy would otherwise stay in the physics world for good, its
    // cluster lost.
    ReleaseCollision();
    // A null source is allowed: ReleaseCollision has cleared m_collision, so the field is then
    // left without a collision copy.
    CopyCollision(source);
    // A fresh copy is in no world yet, whatever the switch was.
    m_firstEnablePending = 1;
    SetTouch(touched);
    // A shown collision (a gimmick's look) stays shown in its new form.
    if (m_touchShown != 0) ShowTouch(true);
}
