#pragma once
// The view components every entity kind chooses from: the model family and
// the physics component that holds the actor's transform. The model's own
// meshes, motions and looks come with the model classes themselves; here are
// the per-frame hooks the actor driver calls and what the entity forwards.
#include <cstdint>

#include "NameHash.h"
#include "TAcrCore.h"

struct CActorEntryParam;
struct CActionRequest;

namespace Zodiv::PAnimation {
class PAnimationEvaluationQueue;
}

class TAcrModel : public TAcrCore {
public:
    explicit TAcrModel(TActor* actor) : TAcrCore(actor) {}

    // From the creation request; the rigid body starts switched off.
    virtual void SetUp(const CActorEntryParam& param);
    virtual void PostLogicStep() {}
    // Models that do not animate add nothing.
    virtual void RequestFirstEvaluation(Zodiv::PAnimation::PAnimationEvaluationQueue&) {}
    virtual void RequestSecondEvaluation(Zodiv::PAnimation::PAnimationEvaluationQueue&) {}
    // Applies this frame's collision push to the physics position.
    virtual void FinalStep();
    // The character-pair collision; other model kinds do nothing.
    virtual void CollideChara(TAcrEntity*) {}
    virtual bool PlayMotion(const CActionRequest&) { return false; }
    virtual bool IsMotion(const CHash&) const { return false; }

    virtual void AttachToScene() { m_inScene = true; }
    virtual void DetachFromScene() { m_inScene = false; }
    bool IsInScene() const { return m_inScene; }
    void Suspend() { SetState(vor::Task::GetState() | vor::TASK_SUSPENDED); }
    void Resume() { SetState(vor::Task::GetState() & ~vor::TASK_SUSPENDED); }

    // Hangs the other model on a named bone of this one; records the flag in
    // the child. False without a bone name.
    virtual bool ConnectModel(TAcrModel* child, const CHash* bone, int32_t flag);
    // Whether it hung on a bone.
    virtual bool DisconnectModel();
    TAcrModel* GetHolder() const { return m_holder; }

    virtual void SetMaterialColour(const float colour[4]);
    void SetTintColour(const float colour[4]);
    void SetAlpha(float alpha) { m_colour[3] = alpha; }
    void SetFresnelColour(const float colour[4]);
    void SetRimPower(float power) { m_rimPower = power; }
    void ResetMaterialColour();
    void ResetFresnelColour();
    void ResetRimPower() { m_rimPower = 0.0f; }
    void ResetMaterialParamC() {}
    const float* GetMaterialColour() const { return m_colour; }
    float GetRimPower() const { return m_rimPower; }
    void SetBloodRate(float rate) { m_bloodRate = rate; }
    void SetBloodRateOverride(float rate) { m_bloodOverride = rate; }
    void RefreshSceneParameters() {}

    // Switches the built-in requests set; their effect on the meshes comes
    // with the model classes.
    void SetMeshDisplay(bool on) { m_meshDisplay = on; }
    bool GetMeshDisplay() const { return m_meshDisplay; }
    void SetTouch(bool on) { m_touch = on; }
    void SetTouchDisplay(bool on) { m_touchDisplay = on; }
    void SetOffsetMoveScale(float factor) { m_offsetMoveScale = factor; }
    float GetOffsetMoveScale() const { return m_offsetMoveScale; }
    void SetSwingChains(bool on) { m_swingChains = on; }
    bool GetSwingChains() const { return m_swingChains; }
    void ResetSwingChains() {}
    void SetDemoBerserk(bool on) { m_demoBerserk = on; }
    bool GetDemoBerserk() const { return m_demoBerserk; }
    void SetCamFadeRate(float rate) { m_camFadeRate = rate; }
    float GetCamFadeRate() const { return m_camFadeRate; }

    virtual float GetCollisionRadius() const { return m_collisionRadius; }
    // This frame's push from the collision pass, written by the worker.
    const float* GetPushOffset() const { return m_push; }
    void AddPush(float x, float z) {
        m_push[0] += x;
        m_push[2] += z;
    }
    int32_t GetMeshChoice() const { return m_meshChoice; }

protected:
    float m_collisionRadius = 0.0f;

private:
    TAcrModel* m_holder = nullptr;
    NameHash m_bone = 0;
    int32_t m_connectFlag = 0;
    int32_t m_meshChoice = -1;
    bool m_inScene = false;
    float m_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_fresnel[4] = {};
    float m_rimPower = 0.0f;
    float m_bloodRate = 0.0f;
    float m_bloodOverride = -1.0f;
    float m_push[4] = {};
    float m_offsetMoveScale = 1.0f;
    float m_camFadeRate = 0.0f;
    bool m_meshDisplay = true;
    bool m_touch = false;
    bool m_touchDisplay = false;
    bool m_swingChains = false;
    bool m_demoBerserk = false;
};

// A heroine's or an enemy's model: characters push each other apart.
class TAcrModelInter : public TAcrModel {
public:
    using TAcrModel::TAcrModel;
    void SetUp(const CActorEntryParam& param) override;
    // On overlap of the two body circles both are pushed apart by halves of
    // the overlap in the horizontal plane.
    void CollideChara(TAcrEntity* other) override;
};

class TActorCast : public TAcrModel {
public:
    using TAcrModel::TAcrModel;
};

class TActorAnim : public TAcrModel {
public:
    using TAcrModel::TAcrModel;
};

class TPartsModel : public TAcrModel {
public:
    using TAcrModel::TAcrModel;
};

class TStaticModel : public TAcrModel {
public:
    using TAcrModel::TAcrModel;
};

// The actor's transform as the entity holds it: what the actor pushes each
// frame and pulls back.
class TAcrPhysics : public TAcrCore {
public:
    explicit TAcrPhysics(TActor* actor);

    void SetTransform(const float position[4], const float rotation[4], const float scale[4], const float base[16]);
    // World matrix = base x translation x rotation (y, x, z) x scale,
    // row vectors, translation in the last row.
    void ApplyTransform();
    virtual void Reset() {}

    float m_position[4] = {};
    float m_rotation[4] = {};
    float m_scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_base[16];
    float m_world[16];
};

class TAcrLinkPhysics : public TAcrPhysics {
public:
    using TAcrPhysics::TAcrPhysics;
};
