#pragma once
// The actor's kinematic transform record: position, rotation, scale and
// velocity, the current jump or fall arc, the surfaces the last movement step
// touched, and the world matrix that results each frame. It is no body of the
// physics world; the character model integrates the arc with these values and
// everything else reads the actor's placement from here.
//
// TAcrLinkPhysics is the variant for models that hang on a bone of another
// actor's model: it carries a linked mesh and composes its transform under
// that bone's world matrix.
#include <cstdint>
#include <cstring>

#include "Scene/ZodivWorldMatrix.h"
#include "TAcrCore.h"
#include "ZodivMatrix.h"

class CAtLinkMesh;
class CAtOfsAnim;

namespace Zodiv {
class PCluster;
}

enum : uint32_t {
    SURFACE_GROUND = 0x1,
    SURFACE_WALL = 0x2,
    SURFACE_ROOF = 0x4,
    SURFACE_BARRIER = 0x800,
};

// On its own cache lines: the root motion (ApplyOffsetAnim, every frame)
// touches the root matrix and the position and rotation, two lines.
class alignas(64) TAcrPhysics : public TAcrCore {
public:
    enum : uint8_t { FLAG_SHARED_ARC = 0x1 };
    // The state flag that follows the shared arc.
    static constexpr int32_t SHARED_ARC_STATE_FLAG = 38;

    explicit TAcrPhysics(TActor* actor);

    virtual void UpdateWorldMatrix();
    virtual CAtLinkMesh* GetLinkMesh() const { return nullptr; }

    const float* GetPosition() const { return m_position; }
    void SetPosition(float x, float y, float z);
    const float* GetRotation() const { return m_rotation; }
    void SetRotation(float x, float y, float z);
    float GetRotY() const { return m_rotation[1]; }
    void SetRotY(float yaw) { m_rotation[1] = yaw; }
    const float* GetScale() const { return m_scale; }
    void SetScale(float x, float y, float z);
    const float* GetBaseMatrix() const { return m_base.m_elements; }
    void SetBaseMatrix(const float matrix[16]);
    const Vectormath::Aos::Matrix4& GetRootMatrix() const { return m_root; }
    void SetRootMatrix(const float matrix[16]) { std::memcpy(m_root.m_elements, matrix, sizeof(m_root.m_elements)); }
    // Added to the world translation by UpdateWorldMatrix (a model's shake).
    void SetDisplayOffset(const float offset[3]);
    const float* GetDisplayOffset() const { return m_displayOffset; }

    // The last UpdateWorldMatrix, not the current position.
    Vectormath::Aos::Matrix4 GetWorldMatrix() const { return m_world.getMatrix4(); }
    void GetWorldPosition(float out[3]) const;
    // The record the model's mesh instances take as their world matrix.
    Zodiv::PWorldMatrix* GetWorldMatrixRecord() { return &m_world; }

    const float* GetVelocity() const { return m_velocity; }
    void SetVelocity(const float velocity[3]);
    float GetVerticalVelocity() const { return m_velocity[1]; }
    uint32_t GetSurfaceBits() const { return m_surface; }
    void SetSurfaceBits(uint32_t bits) { m_surface = bits; }
    bool IsTouchingWall() const { return (m_surface & (SURFACE_WALL | SURFACE_BARRIER)) != 0; }

    // The shared fall time in shared-arc mode.
    float GetFallTime() const { return IsSharedArc() ? m_sharedFallTime : m_fallTime; }
    // Never the shared one.
    void SetFallTime(float t) { m_fallTime = t; }
    // Both fall times advance, in shared-arc mode or not.
    void AdvanceFallTime();
    // Gravity factor x (the shared scale in shared-arc mode, else the scale).
    float GetGravityScale() const { return m_gravityFactor * (IsSharedArc() ? m_sharedGravityScale : m_gravityScale); }
    // The fall time is rescaled so that the distance already fallen stays;
    // returns the new fall time, 0 when it was not rescaled, or the unchanged
    // scale when s is the current one.
    float SetGravityScale(float s);
    // The start of a jump or launch: fall time 0, velocity y = v.
    void SetVerticalVelocity(float v);
    void GravityOff();
    void GravityOn();
    void BeginSharedArc(bool flag);
    void EndSharedArc();
    void Land();
    bool IsSharedArc() const { return (m_flags & FLAG_SHARED_ARC) != 0; }
    // What an enemy carried along in another actor's arc copies from it.
    void SetSharedArc(float gravityScale, float fallTime, float verticalVelocity);
    float GetSharedVerticalVelocity() const { return m_sharedVelocity; }

    // Root motion: move, turn and the root joint's remaining rotation.
    void ApplyOffsetAnim(const CAtOfsAnim& offset);

protected:
    // base x T(position) x R(rotation) x S(scale) x root.
    Vectormath::Aos::Matrix4 BuildLocalMatrix() const;
    void AddDisplayOffset(Vectormath::Aos::Matrix4* matrix) const;
    void SetWorldMatrix(const Vectormath::Aos::Matrix4& matrix) { m_world.setMatrix(matrix); }

private:
    CAcrAsset* m_asset;
    alignas(64) Vectormath::Aos::Matrix4 m_root;
    float m_position[4] = {};
    float m_rotation[4] = {};
    float m_scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_displayOffset[4] = {};
    Vectormath::Aos::Matrix4 m_base;
    float m_velocity[4] = {};
    Zodiv::PWorldMatrix m_world;
    float m_fallTime = 0.0f;
    float m_sharedFallTime = 0.0f;
    float m_gravityScale = 1.0f;
    float m_sharedGravityScale = 1.0f;
    float m_gravityFactor = 1.0f;
    float m_sharedVelocity = 0.0f;
    uint32_t m_surface = 0;
    uint8_t m_flags = 0;
};

class TAcrLinkPhysics : public TAcrPhysics {
public:
    explicit TAcrLinkPhysics(TActor* actor);
    ~TAcrLinkPhysics() override;

    // Under the linked joint's world matrix; no entity adjustment.
    void UpdateWorldMatrix() override;
    CAtLinkMesh* GetLinkMesh() const override { return m_link; }

private:
    CAtLinkMesh* m_link;
};

// What the character model keeps of an actor's body: radius, centre height
// and an active flag.
class CRigidStrategy : public Zodiv::PMemoryBase {
public:
    virtual ~CRigidStrategy() = default;
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual bool IsActive() const { return false; }
    // The positions the movement step hands over; this kind keeps none.
    void SetPosition(const float*) {}
    void Freeze(const float*) {}
};

class CRigidOff : public CRigidStrategy {
public:
    // From the actor's type-87 "Param" row (cell 0 radius, cell 1 centre
    // height); without a radius from the first mesh instance's bounds.
    CRigidOff(Zodiv::PCluster* cluster, const uint8_t* paramRow);

    void Activate() override { m_active = 1; }
    void Deactivate() override { m_active = 0; }
    bool IsActive() const override { return m_active != 0; }
    float GetRadius() const { return m_radius; }
    float GetCentreHeight() const { return m_centreHeight; }

private:
    float m_radius = 0.0f;
    float m_centreHeight = 0.0f;
    uint8_t m_active = 0;
};
