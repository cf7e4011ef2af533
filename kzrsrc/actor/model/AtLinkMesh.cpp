/*
 * Hangs one model on a joint of another mesh and turns the animation of a root joint into movement
 * for an actor. Link stores the joint and its instance, which the other calls work from. SyncBones
 * finds the bones both meshes name once, then copies their pose matrices on each call. For root
 * motion, Update has Capture compose the chain down to the linked joint and set that chain to
 * identity in the pose, then derives move, turn and a leftover root rotation from the previous and
 * current captures. Reset puts these back to rest values.
 */
#include "AtLinkMesh.h"

#include <cstring>
#include <new>

#include "GameMath.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshInstance.h"

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;
using Zodiv::PRendering::PMeshInstance;

namespace {

// The yaw of a rotation: its angle about its axis, negated when the axis
// points down.
float YawOf(const Matrix4& m) {
    const Quat q(m.getUpper3x3());
    Vector4 axisAngle;
    QuaternionToAxisAngle(&axisAngle, &q);
    return axisAngle.getY() < 0.0f ? -axisAngle.getW() : axisAngle.getW();
}

bool HasNames(const PMeshInstance* instance) {
    return instance != nullptr && instance->m_mesh != nullptr && instance->m_mesh->m_matrixNames.getCount() > 0;
}

}  // namespace

// ---- Linked mesh ----

CAtLinkMesh::~CAtLinkMesh() {
    delete[] m_channels;
    delete[] m_matrices;
}

void CAtLinkMesh::Link(const CJointHandle& joint) {
    // Pairs found for another mesh do not hold for this one.
    if (joint.GetInstance() != m_linked) {
        // The index pairs belong to the old instance's bone order, so they are dropped and -1
        // makes the next SyncBones search again. Linking again within the same instance keeps
        // them.
        delete[] m_channels;
        delete[] m_matrices;
        m_channels = m_matrices = nullptr;
        m_pairCount = -1;
    }
    m_joint = joint;
    m_linked = joint.GetInstance();
    m_linkJoint = joint.m_index;
}

bool CAtLinkMesh::Unlink() {
    // The pair arrays stay allocated. SyncBones does nothing while m_linked is null, and the next
    // Link to an instance frees them.
    m_joint = CJointHandle();
    m_linked = nullptr;
    m_linkJoint = -1;
    return true;
}

Matrix4 CAtLinkMesh::GetLinkMatrix() const {
    if (m_joint.m_table == nullptr || m_joint.m_index < 0) return Matrix4::identity();
    return m_joint.GetWorldMatrix();
}

void CAtLinkMesh::SyncBones(PMeshInstance* model) {
    if (!HasNames(m_linked) || !HasNames(model)) return;
    const Zodiv::PGeometry::PMesh& linked = *m_linked->m_mesh;
    const Zodiv::PArray<Zodiv::PString, 8>& names = model->m_mesh->m_matrixNames;
    if (m_pairCount < 0) {
        m_channels = new (std::nothrow) int32_t[PAIR_MAX];
        m_matrices = new (std::nothrow) int32_t[PAIR_MAX];
        if (m_channels == nullptr || m_matrices == nullptr) {
            // One of the two may have been allocated; delete[] accepts the null one. m_pairCount
            // stays -1, so the next call tries again.
            delete[] m_channels;
            delete[] m_matrices;
            m_channels = m_matrices = nullptr;
            return;
        }
        m_pairCount = 0;
        const uint32_t count = names.getCount() < model->getPoseCount() ? names.getCount() : model->getPoseCount();
        for (uint32_t j = 0; j < count && m_pairCount < PAIR_MAX; ++j) {
            const char* name = names[j].text();
            if (name == nullptr || std::strcmp(name, "root") == 0) continue;
            const int32_t found = linked.findMatrix(name);
            // Skips bones the linked mesh lacks, the joint the model hangs from, and matrices
            // outside the linked pose.
            if (found < 0 || found == m_linkJoint || uint32_t(found) >= m_linked->getPoseCount()) continue;
            m_channels[m_pairCount] = int32_t(j);
            m_matrices[m_pairCount] = found;
            ++m_pairCount;
        }
    }
    // m_channels indexes the model's pose and m_matrices the linked mesh's. The copies are
    // parent-relative matrices, so the model's joint records show them only after they are
    // recomputed.
    for (int32_t k = 0; k < m_pairCount; ++k)
        model->m_currentPose[uint32_t(m_channels[k])] = m_linked->m_currentPose[uint32_t(m_matrices[k])];
}

// ---- Offset animation ----

CAtOfsAnim::CAtOfsAnim() : m_root(Matrix4::identity()) {}

CAtOfsAnim::~CAtOfsAnim() = default;

void CAtOfsAnim::Link(const CJointHandle& joint) {
    CAtLinkMesh::Link(joint);
    // Entry 0 is the identity above the root and joint i sits at i + 1, so linking joint 1 needs 3
    // entries. The base Link has to run first because it sets m_linkJoint.
    const int32_t count = m_linkJoint >= 0 ? m_linkJoint + 2 : 0;
    if (m_captured.resize(uint32_t(count)) != Zodiv::PE_NOERR) return;
    for (uint32_t i = 0; i < m_captured.getCount(); ++i) m_captured[i] = Matrix4::identity();
}

void CAtOfsAnim::Capture() {
    if (m_linked == nullptr || m_linkJoint < 0 || int32_t(m_captured.getCount()) < m_linkJoint + 2) return;
    const uint32_t last = uint32_t(m_linkJoint);
    if (last >= m_linked->getPoseCount()) return;
    const Zodiv::PArray<int32_t>& parents = m_linked->m_mesh->m_matrixParents;
    m_captured[0] = Matrix4::identity();
    for (uint32_t i = 0; i <= last; ++i) {
        int32_t parent = i < parents.getCount() ? parents[i] : -1;
        // A parent has to come before its child, since its product is read here; any other index
        // is treated as no parent and uses entry 0.
        if (parent >= int32_t(i) || parent < -1) parent = -1;
        const Matrix4 local = m_linked->m_currentPose[i];
        AffineMultiply(&m_captured[uint32_t(parent + 1)], &m_captured[i + 1], &local);
    }
    // Cleared in a second pass, after the products above have read the pose. The mesh then no
    // longer moves with these joints. Calling again before a new pose is written would capture
    // identities.
    for (uint32_t i = 0; i <= last; ++i) m_linked->m_currentPose[i] = Matrix4::identity();
}

void CAtOfsAnim::Update(bool wrapped) {
    if (m_linked == nullptr || m_linkJoint < 0 || int32_t(m_captured.getCount()) < m_linkJoint + 2) return;
    const uint32_t joint = uint32_t(m_linkJoint) + 1;
    // Taken before Capture overwrites it; the difference between the two is this frame's motion.
    const Matrix4 previous = m_captured[joint];
    Capture();
    // Capture has already run, so the joints stay held at identity even when the actor takes no
    // motion.
    if (!IsActive()) return;
    const Matrix4 current = m_captured[joint];
    m_atRest = 0;
    if (wrapped) {
        // On a wrap the root jumps back to the start of the motion: going from 3.9 to 0.1 would
        // read as a step of -3.8.
        m_move[0] = m_move[1] = m_move[2] = 0.0f;
    } else {
        const Vector3 delta = current.getTranslation() - previous.getTranslation();
        m_move[0] = delta.getX();
        m_move[1] = delta.getY();
        m_move[2] = delta.getZ();
    }
    const float yaw = YawOf(current);
    // A yaw passing from 3.1 to -3.1 radians differs by -6.2, though the real turn is about 0.08,
    // hence the wrap. The scale is applied here, so a new turn scale shows from the next Update,
    // while GetMove applies its scale on reading.
    m_turn = WrapAngle(yaw - YawOf(previous)) * m_turnScale;
    Matrix4 root = current;
    root.setTranslation(Vector3(0.0f, 0.0f, 0.0f));
    // Takes out the share of yaw that is handed over as turn: scale 1 removes it all, 0.5 leaves
    // half in the root.
    m_root = root * Matrix4::rotationY(-(yaw * m_turnScale));
}

const Matrix4& CAtOfsAnim::RestRoot() {
    static const Matrix4 identity = Matrix4::identity();
    return identity;
}

void CAtOfsAnim::Reset() {
    m_move[0] = m_move[1] = m_move[2] = 0.0f;
    m_turn = 0.0f;
    m_root = Matrix4::identity();
    m_atRest = 1;
    // With identity as the previous capture, the next Update that is not wrapped measures its move
    // from the origin.
    for (uint32_t i = 0; i < m_captured.getCount(); ++i) m_captured[i] = Matrix4::identity();
}

void CAtOfsAnim::Stop() {
    if (!IsActive()) return;
    m_flags = uint8_t(m_flags & ~FLAG_ACTIVE);
    Reset();
}

void CAtOfsAnim::GetMove(float out[3]) const {
    if (m_atRest != 0) {
        // m_move's +0s times the scale.
        const float still = 0.0f * m_moveScale;
        for (int k = 0; k < 3; ++k) out[k] = still;
        return;
    }
    for (int k = 0; k < 3; ++k) out[k] = m_move[k] * m_moveScale;
}

Matrix4 CAtOfsAnim::GetRootJointMatrix() const {
    if (m_linked == nullptr || m_linkJoint < 0 || int32_t(m_captured.getCount()) < m_linkJoint + 2)
        return Matrix4::identity();
    return m_captured[uint32_t(m_linkJoint) + 1];
}
