#pragma once
// A cluster of mesh instances placed in the game's world as one object: one
// world matrix from position, Euler rotation and scale shared by every
// instance and its culling bounds, the level-of-detail meshes posed by the
// main mesh, and the cluster's material animations. The menus use the
// animated form for 3D pieces of their screens.
#include <cstdint>

#include "CMaterialAnim.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivArray.h"
#include "ZodivMemory.h"

class CGameWorld;

namespace Zodiv {
class PCamera;
class PCluster;
class PWorld;
}  // namespace Zodiv
namespace Zodiv::PAnimation {
class PAnimationSet;
}
namespace Zodiv::PRendering {
class PMeshInstance;
}

namespace vor::zodiv {

class CModelBase : public Zodiv::PMemoryBase {
public:
    // An empty model: no cluster, at the origin, unturned, scale 1.
    CModelBase();
    // The cluster's instances gathered and placed under the model's matrix;
    // the cluster joins the game world's scene world when inWorld.
    CModelBase(CGameWorld* gameWorld, Zodiv::PCluster* cluster, bool inWorld);
    virtual ~CModelBase();
    CModelBase(const CModelBase&) = delete;
    CModelBase& operator=(const CModelBase&) = delete;

    // Once a frame: each level-of-detail group re-boxed and selected for the
    // camera, then the world matrix.
    virtual void Update(const Zodiv::PCamera* camera);
    // world = T(position) x S(scale) x R(rotation): turned, then scaled, then moved.
    void UpdateWorldMatrix();
    // Takes effect at the next world-matrix update.
    void SetPosition(float x, float y, float z);
    // Adds the cluster to the scene world or takes it out; nothing when unchanged.
    void SetInWorld(bool inWorld);

    bool IsInWorld() const { return m_inWorld != 0; }
    Zodiv::PCluster* GetCluster() const { return m_cluster; }
    const Zodiv::PWorldMatrix& GetWorldMatrix() const { return m_worldMatrix; }
    uint32_t GetMeshInstanceCount() const { return m_meshInstances.getCount(); }

    uint8_t m_inWorld = 0;
    uint8_t m_ownsCluster = 0;  // the destructor deletes the cluster
    CGameWorld* m_gameWorld = nullptr;
    Zodiv::PWorld* m_world = nullptr;
    Zodiv::PCluster* m_cluster = nullptr;
    Zodiv::PCluster* m_animationSource = nullptr;
    Zodiv::PWorldMatrix m_worldMatrix;
    Zodiv::PArray<Zodiv::PRendering::PMeshInstance*> m_meshInstances;
    float m_position[3] = {0.0f, 0.0f, 0.0f};
    float m_rotation[3] = {0.0f, 0.0f, 0.0f};  // Euler angles, radians
    float m_scale[3] = {1.0f, 1.0f, 1.0f};
    CMaterialAnim m_materialAnim;

private:
    void Reset();
};

// A model whose cluster's material animations run in the per-frame update.
class CAnimModel : public CModelBase {
public:
    CAnimModel(CGameWorld* gameWorld, Zodiv::PCluster* cluster, bool inWorld);
    ~CAnimModel() override;

    // Instance i; null outside 0 .. count - 1.
    Zodiv::PRendering::PMeshInstance* GetMeshInstance(int32_t i) const;

    Zodiv::PAnimation::PAnimationSet* m_animationSet = nullptr;
    int32_t m_unusedIndex = -1;
    int32_t m_unusedValue = 0;
};

}  // namespace vor::zodiv
