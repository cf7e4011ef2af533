/*
 * Places the mesh instances of a cluster as one object by pointing each gathered instance, and its
 * bounds, at a single matrix held in the model. The constructor fills the instance list, lends the
 * first posed instance's pose to the level-of-detail meshes and sets up the material animations.
 * Later changes to position, rotation or scale are only stored, and reach the instances when
 * UpdateWorldMatrix rebuilds the matrix, which Update does after its level-of-detail work. The
 * animated form adds an animation set and keeps the cluster registered for material animation from
 * its constructor to its destructor.
 */
#include "ModelBase.h"

#include "Animation/ZodivAnimationSet.h"
#include "CMaterial.h"
#include "GameWorld.h"
#include "LOD/ZodivLODGroup.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivWorld.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivClusterObjectIterator.h"
#include "ZodivMatrix.h"

namespace vor::zodiv {

using Zodiv::PClusterObjectIterator;
using Zodiv::PLOD::PLODGroup;
using Zodiv::PRendering::PMeshInstance;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

CModelBase::CModelBase() { Reset(); }

CModelBase::CModelBase(CGameWorld* gameWorld, Zodiv::PCluster* cluster, bool inWorld) {
    Reset();
    m_inWorld = inWorld ? 1 : 0;
    m_gameWorld = gameWorld;
    m_world = gameWorld != nullptr ? gameWorld->m_sceneWorld : nullptr;
    m_cluster = cluster;
    m_animationSource = cluster;
    if (m_inWorld != 0 && m_world != nullptr && m_cluster != nullptr) m_world->addCluster(m_cluster);
    if (m_cluster != nullptr) {
        for (auto it = PClusterObjectIterator::Of<PMeshInstance>(m_cluster); it.isValid(); it.advance()) {
            auto* instance = static_cast<PMeshInstance*>(it.current());
            // A failed append ends the gathering, so an instance goes on the model's matrix only
            // once it is in the list that the destructor walks to take it off again.
            if (m_meshInstances.append(instance) != Zodiv::PE_NOERR) break;
            instance->m_localToWorldMatrix = &m_worldMatrix;
            if (instance->m_bounds != nullptr) instance->m_bounds->m_worldMatrix = &m_worldMatrix;
        }
        // The level-of-detail meshes follow the main mesh's pose.
        PMeshInstance* poseSource = nullptr;
        // The first instance with a nonzero pose count is the source; if there is none, the
        // level-of-detail meshes are left as they are.
        for (PMeshInstance* instance : m_meshInstances) {
            if (instance->getPoseCount() != 0) {
                poseSource = instance;
                break;
            }
        }
        if (poseSource != nullptr) {
            for (auto it = PClusterObjectIterator::Of<PLODGroup>(m_cluster); it.isValid(); it.advance()) {
                auto* group = static_cast<PLODGroup*>(it.current());
                for (auto& level : group->m_levels) {
                    for (uint32_t i = 0; i < level.m_meshInstances.getCount(); ++i) {
                        PMeshInstance* instance = level.m_meshInstances[i];
                        if (instance != nullptr && instance != poseSource) (void)instance->sharePose(poseSource);
                    }
                }
            }
        }
    }
    UpdateWorldMatrix();
    if (m_cluster != nullptr) m_materialAnim.Setup(m_cluster, m_cluster, m_cluster, nullptr, nullptr, false);
}

CModelBase::~CModelBase() {
    if (m_ownsCluster != 0) {
        delete m_cluster;
    } else {
        // A cluster that outlives the model must not keep its instances on
        // the model's matrix.
        for (PMeshInstance* instance : m_meshInstances) {
            // Only pointers to this model's own matrix are cleared; an instance that has since
            // been given another matrix keeps it.
            if (instance->m_localToWorldMatrix == &m_worldMatrix) instance->m_localToWorldMatrix = nullptr;
            if (instance->m_bounds != nullptr && instance->m_bounds->m_worldMatrix == &m_worldMatrix)
                instance->m_bounds->m_worldMatrix = nullptr;
        }
    }
    m_world = nullptr;
    m_cluster = nullptr;
    m_animationSource = nullptr;
    (void)m_meshInstances.resize(0);
    Reset();
}

// Runs first in both constructors and last in the destructor body. It leaves m_ownsCluster and the
// instance list untouched.
void CModelBase::Reset() {
    m_inWorld = 1;
    m_gameWorld = nullptr;
    m_world = nullptr;
    m_cluster = nullptr;
    m_animationSource = nullptr;
    for (int32_t i = 0; i < 3; ++i) {
        m_position[i] = 0.0f;
        m_rotation[i] = 0.0f;
        m_scale[i] = 1.0f;
    }
}

void CModelBase::Update(const Zodiv::PCamera* camera) {
    if (m_cluster != nullptr) {
        for (auto it = PClusterObjectIterator::Of<PLODGroup>(m_cluster); it.isValid(); it.advance()) {
            auto* group = static_cast<PLODGroup*>(it.current());
            group->updateBounds();
            group->update(camera, nullptr, 0);
        }
    }
    UpdateWorldMatrix();
}

void CModelBase::UpdateWorldMatrix() {
    Matrix4 rotation;
    const Vector3 angles(m_rotation[0], m_rotation[1], m_rotation[2]);
    MatrixFromEuler(&rotation, &angles);
    // Scale acts along the fixed axes after the turn: with scale (2, 1, 1), a point (1, 0, 0) that
    // the rotation carries to (0, 1, 0) stays there unstretched.
    const Matrix4 world = Matrix4::translation(Vector3(m_position[0], m_position[1], m_position[2])) *
                          Matrix4::scale(Vector3(m_scale[0], m_scale[1], m_scale[2])) * rotation;
    m_worldMatrix.setMatrix(world);
}

void CModelBase::SetPosition(float x, float y, float z) {
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
}

void CModelBase::SetInWorld(bool inWorld) {
    // The early return keeps the cluster from being added or removed twice in a row. Without a
    // world or a cluster only the flag changes.
    if ((m_inWorld != 0) == inWorld) return;
    m_inWorld = inWorld ? 1 : 0;
    if (m_world == nullptr || m_cluster == nullptr) return;
    if (inWorld) {
        m_world->addCluster(m_cluster);
    } else {
        m_world->removeCluster(m_cluster);
    }
}

CAnimModel::CAnimModel(CGameWorld* gameWorld, Zodiv::PCluster* cluster, bool inWorld)
    : CModelBase(gameWorld, cluster, inWorld) {
    m_animationSet = new Zodiv::PAnimation::PAnimationSet();
    RegisterMaterialAnimCluster(m_cluster);
}

CAnimModel::~CAnimModel() {
    // Has to happen here, because the base destructor that runs next may delete the cluster.
    UnregisterMaterialAnimCluster(m_cluster);
    delete m_animationSet;
    m_animationSet = nullptr;
}

PMeshInstance* CAnimModel::GetMeshInstance(int32_t i) const {
    // The sign is tested first, since a negative index cast to unsigned would turn into a huge
    // one.
    if (i < 0 || uint32_t(i) >= m_meshInstances.getCount()) return nullptr;
    return m_meshInstances[uint32_t(i)];
}

}  // namespace vor::zodiv
