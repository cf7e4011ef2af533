/*
 * Decides which components an entity is made of: the constructor of a kind creates a model and
 * physics and, as the kind needs, a controller, action, state, effect and weapon render, and keeps
 * them in the entity's members. Heroines and enemies share one template that differs only in the
 * state class. When a component's constructor throws, those already made are deleted, their
 * pointers cleared and the exception passed on. The order of creation matters, since the action
 * receives the half-built entity and the barrier needs the finished model.
 */
#include "EntityKinds.h"


#include "AcnManager.h"
#include "ActorAsset.h"
#include "TAcrLogic.h"
#include "ScriptVariables.h"
#include "SkillBarrier.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"

namespace {

// A null actor or one without an asset counts as having no action data, so the constructors can
// ask without checking first.
bool KindHasActionData(TActor* actor) {
    CAcrAsset* asset = actor != nullptr ? actor->GetAsset() : nullptr;
    return asset != nullptr && asset->HasActionData();
}

// A kind whose later component throws frees the ones it built before it;
// the partly built entity then goes as the exception leaves its constructor.
template <class... Component>
void FreeBuiltComponents(Component*&... component) {
    ((delete component, component = nullptr), ...);
}

}  // namespace

// Heroines and enemies build the same components but their state.
template <class State>
void TAcrCoreChara::BuildFighterComponents(TActor* actor) {
    try {
        m_model = new TAcrModelInter(actor);
        m_physics = new TAcrPhysics(actor);
        m_ctrl = new TActorCtrlPlayer(actor);
        // The action gets this entity while it is still under construction: model, physics and
        // controller are set by now, but state, effect, weapon render and barrier are not.
        m_action = new TAcrAction(actor, this);
        m_state = new State(actor);
        m_effect = new TAcrAcnEffect(actor);
        m_weaponRender = new TAcrWeaponRender(actor);
        // The barrier takes the model pointer, so the model must exist first. It is also the last
        // to be built: if it throws, its member was never assigned, which is why the list below
        // leaves it out. A component added after it would need the barrier in that list.
        m_barrier = new TSkillBarrier(m_model);
    } catch (...) {
        // A member is assigned only once its component is complete, so the one that threw is still
        // null here, and deleting null does nothing.
        FreeBuiltComponents(m_model, m_physics, m_ctrl, m_action, m_state, m_effect, m_weaponRender);
        throw;
    }
}

TAcrCorePlayer::TAcrCorePlayer(TActor* actor) : TAcrCoreChara(actor) {
    BuildFighterComponents<TAcrPlayerState>(actor);
}

TAcrCoreEnemy::TAcrCoreEnemy(TActor* actor) : TAcrCoreChara(actor) {
    BuildFighterComponents<TAcrEnemyState>(actor);
}

bool TAcrCoreEnemy::IsLargeEnemy() const {
    const int32_t kind = GetKindId();
    // Kinds 88 to 90 are not counted here but have their own test below: kind 90 fails this one
    // and passes that one, kind 91 the reverse.
    return kind == 24 || kind == 91 || kind == 92;
}

bool TAcrCoreEnemy::IsKind88To90() const {
    const int32_t kind = GetKindId();
    return kind >= 88 && kind <= 90;
}

TAcrCoreSub::TAcrCoreSub(TActor* actor) : TAcrCoreChara(actor) {
    try {
        m_model = new TActorAnim(actor);
        m_physics = new TAcrLinkPhysics(actor);
        m_ctrl = new TAcrCtrl(actor);
        m_action = new TAcrAction(actor, this);
        // A sub actor takes the enemy state although it is no TAcrCoreEnemy, because CharaState
        // expects an enemy or a player state in every character.
        m_state = new TAcrEnemyState(actor);
        m_effect = new TAcrAcnEffect(actor);
    } catch (...) {
        FreeBuiltComponents(m_model, m_physics, m_ctrl, m_action, m_state, m_effect);
        throw;
    }
}

TAcrCoreCast::TAcrCoreCast(TActor* actor) : TAcrEntity(actor) {
    try {
        m_model = new TActorCast(actor);
        m_physics = new TAcrPhysics(actor);
        // With action data the cast gets the same controller class as heroines and enemies,
        // otherwise TActorCtrlInc; either way it has a controller before the action is built.
        if (KindHasActionData(actor))
            m_ctrl = new TActorCtrlPlayer(actor);
        else
            m_ctrl = new TActorCtrlInc(actor);
        m_action = new TAcrAction(actor, this);
        m_state = new TAcrState(actor);
        m_effect = new TAcrAcnEffect(actor);
        m_weaponRender = new TAcrWeaponRender(actor);
    } catch (...) {
        FreeBuiltComponents(m_model, m_physics, m_ctrl, m_action, m_state, m_effect, m_weaponRender);
        throw;
    }
}

TAcrCoreModel::TAcrCoreModel(TActor* actor) : TAcrEntity(actor) {
    try {
        m_model = new TActorAnim(actor);
        m_physics = new TAcrLinkPhysics(actor);
        m_ctrl = new TAcrCtrl(actor);
        m_action = new TAcrAction(actor, this);
        m_state = new TAcrState(actor);
    } catch (...) {
        // The effect is listed though this kind builds none; its null pointer makes the delete
        // harmless, so the same list serves the smaller kinds too.
        FreeBuiltComponents(m_model, m_physics, m_ctrl, m_action, m_state, m_effect);
        throw;
    }
}

TAcrCoreParts::TAcrCoreParts(TActor* actor) : TAcrEntity(actor) {
    try {
        m_model = new TActorAnim(actor);
        m_physics = new TAcrLinkPhysics(actor);
        // Parts without action data get no action component, and parts have no controller in
        // either case, so code that handles them must test both pointers.
        if (KindHasActionData(actor)) m_action = new TAcrAction(actor, this);
        m_state = new TAcrState(actor);
    } catch (...) {
        FreeBuiltComponents(m_model, m_physics, m_ctrl, m_action, m_state, m_effect);
        throw;
    }
}

TAcrCorePhysics::TAcrCorePhysics(TActor* actor) : TAcrEntity(actor) {
    try {
        m_model = new TPartsModel(actor);
        m_physics = new TAcrPhysics(actor);
        // The smallest set with a state: neither controller nor action is built.
        m_state = new TAcrState(actor);
    } catch (...) {
        FreeBuiltComponents(m_model, m_physics, m_ctrl, m_action, m_state, m_effect);
        throw;
    }
}

TAcrCoreField::TAcrCoreField(TActor* actor) : TAcrEntity(actor) {
    try {
        m_model = new TStaticModel(actor);
        m_physics = new TAcrPhysics(actor);
        // A field gets an action but no state, so state queries on it need a null test.
        m_action = new TAcrAction(actor, this);
    } catch (...) {
        FreeBuiltComponents(m_model, m_physics, m_ctrl, m_action, m_state, m_effect);
        throw;
    }
}

TAcrCoreGimmick::TAcrCoreGimmick(TActor* actor) : TAcrEntity(actor) {
    try {
        m_model = new TStaticModel(actor);
        m_physics = new TAcrPhysics(actor);
        m_action = new TAcrAction(actor, this);
        m_state = new TAcrState(actor);
    } catch (...) {
        FreeBuiltComponents(m_model, m_physics, m_ctrl, m_action, m_state, m_effect);
        throw;
    }
}
