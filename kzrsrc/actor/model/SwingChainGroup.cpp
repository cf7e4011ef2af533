/*
 * Moves a row of chains as one sheet. Setup builds the chains and records how far apart
 * neighbouring nodes rest; Step lets the chains swing alone, then pushes the edges between
 * neighbours out of capsules, then pulls neighbours back within reach of each other, writing
 * straight into the chains' nodes. A group waits after Setup until Resume sets it running, and
 * Step does nothing before that. Bones are not written here: the caller does that from the moved
 * nodes after Step.
 */
#include "SwingChainGroup.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "SegmentTests.h"

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

CSwingGroupProfile DefaultGroupProfile() {
    CSwingGroupProfile profile = {};
    profile.m_base = DefaultSwingProfile();
    profile.m_linkRoot = 3.0f;
    profile.m_linkTip = 3.0f;
    return profile;
}

}  // namespace

CSwingChainGroup::CSwingChainGroup() : m_defaultProfile(DefaultGroupProfile()) { m_profile = &m_defaultProfile; }

CSwingChainGroup::~CSwingChainGroup() {
    delete[] m_chains;
    delete[] m_restDistances;
}

void CSwingChainGroup::SetProfile(CSwingGroupProfile* profile) {
    // The pointer is kept, not copied, so a profile given here must outlive its use by the group.
    // The chains point at its m_base and have to be repointed along with it.
    m_profile = profile != nullptr ? profile : &m_defaultProfile;
    for (int32_t k = 0; k < m_chainCount; ++k) m_chains[k].SetProfile(&m_profile->m_base);
}

void CSwingChainGroup::Setup(const Zodiv::PMatrix4* bind, const int32_t* parents, uint32_t jointCount,
                             const CSwingGroupChainDesc* chains, int32_t count) {
    // A failed or empty call leaves the state at STATE_CREATED, so Setup may be tried again; after
    // a success it returns here.
    if (m_state != STATE_CREATED || chains == nullptr || count <= 0) return;
    m_chains = new CSwingChain[size_t(count)];
    m_restDistances = new (std::nothrow) float[size_t(count)][CSwingChain::MAX_NODES];
    if (m_chains == nullptr || m_restDistances == nullptr) {
        delete[] m_chains;
        delete[] m_restDistances;
        m_chains = nullptr;
        m_restDistances = nullptr;
        return;
    }
    m_chainCount = count;
    const float horizontal[3] = {1.0f, 0.0f, 1.0f};
    for (int32_t k = 0; k < count; ++k) {
        const CSwingGroupChainDesc& desc = chains[k];
        m_chains[k].Setup(bind, parents, jointCount, desc.m_bones, desc.m_radii, desc.m_boneCount, desc.m_subdivisions,
                          horizontal);
        m_chains[k].SetProfile(&m_profile->m_base);
    }
    // A loop of its own, since chain k is measured against chain k + 1, which must be built by
    // then. The last row measures back to chain 0, which SideLink needs when the group closes.
    for (int32_t k = 0; k < count; ++k) {
        const CSwingChain& a = m_chains[k];
        const CSwingChain& b = m_chains[(k + 1) % count];
        const int32_t n = std::min(a.GetBoneCount(), b.GetBoneCount());
        for (int32_t l = 0; l < CSwingChain::MAX_NODES; ++l) {
            m_restDistances[k][l] = 0.0f;
            if (l >= n || l >= a.GetNodeCount() || l >= b.GetNodeCount()) continue;
            m_restDistances[k][l] = length(a.GetNode(l).m_restPosition.getXYZ() - b.GetNode(l).m_restPosition.getXYZ());
        }
    }
    m_state = STATE_READY;
}

void CSwingChainGroup::Pause() {
    if (m_state == STATE_RUNNING) m_state = STATE_READY;
    for (int32_t k = 0; k < m_chainCount; ++k) m_chains[k].Pause();
}

void CSwingChainGroup::Resume() {
    if (m_state == STATE_READY) m_state = STATE_RUNNING;
    for (int32_t k = 0; k < m_chainCount; ++k) m_chains[k].Resume();
}

void CSwingChainGroup::RequestReset() {
    for (int32_t k = 0; k < m_chainCount; ++k) {
        m_chains[k].RequestReset();
        m_chains[k].GetStageWind().Reset();
    }
}

void CSwingChainGroup::Step(const Matrix4& parentInput, const float position[3], const float rotation[3],
                            const Matrix4* paletteMatrix) {
    if (m_state != STATE_RUNNING) return;
    for (int32_t k = 0; k < m_chainCount; ++k) m_chains[k].Step(parentInput, position, rotation, paletteMatrix);
    const bool wrap = m_profile->m_edgeWrap != 0;
    for (uint32_t pass = 0; pass < m_profile->m_base.m_collisionPasses; ++pass) {
        bool moved = false;
        for (int32_t k = 0; k + 1 < m_chainCount; ++k) moved |= EdgeCollisions(k, k + 1);
        // Two chains too: the last one's edge back to the first is tested
        // against its own colliders.
        if (wrap && m_chainCount > 1) moved |= EdgeCollisions(m_chainCount - 1, 0);
        // Every later pass would repeat one that moved nothing.
        if (!moved) break;
    }
    // Pairs 0-1, 2-3, ... then 1-2, 3-4, ...; the last chain links to the
    // first only when the group closes.
    for (int32_t start = 0; start < 2; ++start) {
        // With four chains and wrap the links run 0-1, 2-3, then 1-2, 3-0. With two chains a
        // closing link would repeat the pair 0-1, hence the count above 2.
        for (int32_t k = start; k < m_chainCount; k += 2) {
            if (k + 1 < m_chainCount) {
                SideLink(k, k + 1);
            } else if (wrap && m_chainCount > 2) {
                SideLink(k, 0);
            }
        }
    }
}

// Treats the line between same-numbered nodes of two chains as a rod and tests it against the
// capsules in the first chain's slots. Node 0 is left where it is.
bool CSwingChainGroup::EdgeCollisions(int32_t chain, int32_t neighbour) {
    CSwingChain& a = m_chains[chain];
    CSwingChain& b = m_chains[neighbour];
    if (a.GetState() != CSwingChain::STATE_RUNNING || b.GetState() != CSwingChain::STATE_RUNNING) return false;
    bool moved = false;
    const int32_t n = std::min(a.GetNodeCount(), b.GetNodeCount());
    for (int32_t slotIndex = 0; slotIndex < CSwingChain::SLOT_COUNT; ++slotIndex) {
        const CSwingColliderSlot& slot = a.GetSlot(slotIndex);
        for (int32_t c = 0; c < slot.m_capsuleCount; ++c) {
            const CSwingCapsule& capsule = slot.m_capsules[c];
            for (int32_t l = 1; l < n; ++l) {
                CSwingNode& p = a.GetNode(l);
                CSwingNode& q = b.GetNode(l);
                Vector4 onEdge, onCapsule;
                float e = 0.0f;
                SegmentClosestPoints(p.m_position, q.m_position, capsule.m_a, capsule.m_b, &onEdge, &onCapsule, nullptr,
                                     nullptr, &e);
                // Node radii 2 and 4 with a capsule of 10 give a reach of 13; an edge 12 from the
                // axis is then moved out by 1, both ends alike, so it shifts without turning.
                const float m = (p.m_radius + q.m_radius) * 0.5f + capsule.m_radius;
                if (!(e <= m)) continue;
                const Vector3 away = onEdge.getXYZ() - onCapsule.getXYZ();
                const float len = length(away);
                if (!(len > 0.0f)) continue;  // the edge runs through the axis: no direction
                const Vector4 push(away * ((m - e) / len), (m - e) * (onEdge.getW() - onCapsule.getW()));
                for (CSwingNode* node : {&p, &q}) {
                    const Vector4 before = node->m_position;
                    node->m_position += push;
                    // Compared bit for bit: a push too small to change the floats counts as no
                    // move, which lets Step end its passes early.
                    moved |= !SwingSameBits(before, node->m_position);
                    node->m_collided = 1;
                    node->m_velocity = Vector4(0.0f);
                }
            }
        }
    }
    return moved;
}

void CSwingChainGroup::SideLink(int32_t chain, int32_t neighbour) {
    CSwingChain& a = m_chains[chain];
    CSwingChain& b = m_chains[neighbour];
    if (a.GetState() != CSwingChain::STATE_RUNNING || b.GetState() != CSwingChain::STATE_RUNNING) return;
    const int32_t bones = std::min(a.GetBoneCount(), b.GetBoneCount());
    const int32_t n = std::min({bones, a.GetNodeCount(), b.GetNodeCount()});
    const float stretch = m_profile->m_base.m_stretch;
    for (int32_t l = 1; l < n; ++l) {
        // Runs from 0 at the root to 1 at the last bone. For l = 2 of 5 bones it is 0.5, so links
        // of 1 and 3 give 2, and a rest distance of 4 at stretch 1 gives a limit of 8.
        const float along = bones > 1 ? float(l) / float(bones - 1) : 0.0f;
        const float limit = (m_profile->m_linkRoot + (m_profile->m_linkTip - m_profile->m_linkRoot) * along) *
                            m_restDistances[chain][l] * stretch;
        Vector4& p = a.GetNode(l).m_position;
        Vector4& q = b.GetNode(l).m_position;
        const Vector4 d = q - p;
        const float distance = length(d);
        // Nodes within the limit are left alone: the link pulls together but does not push apart.
        // The second test keeps a zero distance out of the division below.
        if (!(distance > limit) || !(distance > 0.0f)) continue;
        const Vector4 middle = (p + q) * 0.5f;
        // At distance 10 and limit 6 the ends land 3 either side of the middle, so both move by 2.
        const Vector4 half = d * (0.5f * limit / distance);
        p = Vector4((middle - half).getXYZ(), middle.getW());
        q = Vector4((middle + half).getXYZ(), middle.getW());
    }
}
