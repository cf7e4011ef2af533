#pragma once
// Ties a model's skeleton to something else. A linked mesh hangs a model (a
// weapon, a part, a sub-actor) under one joint of another mesh, and can copy
// that mesh's bones of the same names onto the model's animation each frame
// (clothing on a body). The offset animation is linked to the root joint of
// the model's own mesh: it takes the root's motion out of the animation and
// hands it to the actor as movement and turn (root motion).
#include <cstdint>

#include "AtMesh.h"
#include "ZodivArray.h"
#include "ZodivMatrix.h"
#include "ZodivMemory.h"

namespace Zodiv::PRendering {
class PMeshInstance;
}

class CAtLinkMesh : public Zodiv::PMemoryBase {
public:
    static constexpr int32_t PAIR_MAX = 128;

    CAtLinkMesh() = default;
    virtual ~CAtLinkMesh();
    CAtLinkMesh(const CAtLinkMesh&) = delete;
    CAtLinkMesh& operator=(const CAtLinkMesh&) = delete;

    // True.
    virtual bool Unlink();
    virtual void Link(const CJointHandle& joint);

    bool IsLinked() const { return m_joint.IsValid(); }
    const CJointHandle& GetJoint() const { return m_joint; }
    int32_t GetLinkJoint() const { return m_linkJoint; }
    // The linked joint's world matrix; identity when not linked.
    Vectormath::Aos::Matrix4 GetLinkMatrix() const;
    // The model's own instance takes the linked mesh's matrices of every bone
    // both name (the link joint and "root" excepted); the pairs are found on
    // the first call.
    void SyncBones(Zodiv::PRendering::PMeshInstance* model);
    int32_t GetPairCount() const { return m_pairCount; }

protected:
    CJointHandle m_joint;
    Zodiv::PRendering::PMeshInstance* m_linked = nullptr;
    int32_t* m_channels = nullptr;
    int32_t* m_matrices = nullptr;
    int32_t m_linkJoint = -1;
    int32_t m_pairCount = -1;  // -1: not built yet
};

// On its own cache lines: the root motion reads the root matrix (one line)
// and the move and turn (the next) every frame, unless they are at rest
// (zero move and turn, identity root: never linked, or reset), which the
// first line tells.
class alignas(64) CAtOfsAnim : public CAtLinkMesh {
public:
    enum : uint8_t { FLAG_ACTIVE = 0x1 };

    CAtOfsAnim();
    ~CAtOfsAnim() override;

    void Link(const CJointHandle& joint) override;
    virtual const char* GetClassName() const { return "CAtOfsAnim"; }
    virtual int32_t GetSize() const { return 184; }

    // The model-space matrices of the joints up to the root joint, which are
    // then held at identity in the instance.
    void Capture();
    // Per frame while track 0 plays: the root joint's movement and yaw since
    // the last frame (no movement on a wrapped frame).
    void Update(bool wrapped);
    // Instead of Update while nothing plays.
    void Reset();
    // The actor no longer travels with its animation.
    void Stop();
    bool IsActive() const { return (m_flags & FLAG_ACTIVE) != 0; }

    // move x move scale.
    void GetMove(float out[3]) const;
    float GetTurn() const { return m_atRest != 0 ? 0.0f : m_turn; }
    const Vectormath::Aos::Matrix4& GetRootMatrix() const { return m_atRest != 0 ? RestRoot() : m_root; }
    // The captured matrix of the root joint; identity when not linked.
    Vectormath::Aos::Matrix4 GetRootJointMatrix() const;
    void SetMoveScale(float scale) { m_moveScale = scale; }
    void SetTurnScale(float scale) { m_turnScale = scale; }
    float GetMoveScale() const { return m_moveScale; }
    float GetTurnScale() const { return m_turnScale; }

private:
    // The identity, which m_root holds at rest.
    static const Vectormath::Aos::Matrix4& RestRoot();

    float m_moveScale = 1.0f;
    // m_move is +0s, m_turn +0 and m_root the identity: their readers take
    // those values without a look at the lines that hold them.
    uint8_t m_atRest = 1;
    alignas(64) Vectormath::Aos::Matrix4 m_root;
    float m_move[3] = {};
    float m_turn = 0.0f;
    float m_turnScale = 1.0f;
    uint8_t m_flags = FLAG_ACTIVE;
    Zodiv::PArray<Vectormath::Aos::Matrix4> m_captured;
};
