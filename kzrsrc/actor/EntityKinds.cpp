/*
 * Builds each entity kind from its own set of components and answers character queries out of
 * them. Characters enter the character registry in the base constructor, before the derived
 * constructor has created any component, and leave it in the base destructor. Some kinds go
 * without a controller, action, state, effect or weapon renderer, which is why the queries test a
 * component before using it and fall back to a fixed answer.
 */
#include "EntityKinds.h"


#include "AcnManager.h"
#include "ActorAsset.h"
#include "TAcrLogic.h"
#include "ScriptVariables.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"

namespace {

// An actor that is null or has no asset counts as having no action data.
bool KindHasActionData(TActor* actor) {
    CAcrAsset* asset = actor != nullptr ? actor->GetAsset() : nullptr;
    return asset != nullptr && asset->HasActionData();
}

}  // namespace

TAcrCoreChara::TAcrCoreChara(TActor* actor) : TAcrEntity(actor) {
    CCharaHandle::Register(this);
}

TAcrCoreChara::~TAcrCoreChara() {
    CCharaHandle::Unregister(this);
}

int32_t TAcrCoreChara::GetControlMode() const {
    // Mode 4 is the answer for a character without a controller.
    return m_ctrl != nullptr ? m_ctrl->GetMode() : 4;
}

bool TAcrCoreChara::IsCatchable() const {
    // Controller mode or control phase can each decide this alone; the state's flag is asked last.
    if ((m_ctrl != nullptr && m_ctrl->TestMode(0)) || GetControlPhase() == CONTROL_HOLDED) return true;
    return m_state != nullptr && m_state->CheckFlag(5);
}

int32_t TAcrCoreChara::GetKindId() const {
    CAcnManager* data = nullptr;
    // Without action data the kind is -1, which matches none of the kind tests below, so they
    // answer false.
    if (!GetActData(&data)) return -1;
    return AcnCellInt(AcnGetRecordRow(data->GetParamRecord(0), 0), 3);
}

const uint8_t* TAcrCoreChara::FindParamRecord(int32_t key, int32_t n) const {
    CAcnManager* data = nullptr;
    if (!GetActData(&data)) return nullptr;
    const uint8_t* record = data->GetParamRecord(0);
    if (record == nullptr) return nullptr;
    // A key of 0 or more picks by row type: (5, -1) gives the first row of type 5. With a negative
    // key, (-1, 2) gives row 2 whatever its type and (-1, -1) the record itself.
    if (key >= 0) return AcnFindRecordRow(record, key, n < 0 ? 0 : n);
    return n < 0 ? record : AcnGetRecordRow(record, n);
}

bool TAcrCoreChara::GetWorldMatrix(Vectormath::Aos::Matrix4* out) const {
    // On false the output is left untouched, so callers must check the result before reading it.
    if (m_physics == nullptr) return false;
    *out = m_physics->GetWorldMatrix();
    return true;
}

bool TAcrCoreChara::GetWorldPosition(float out[3]) const {
    if (m_physics == nullptr) return false;
    m_physics->GetWorldPosition(out);
    return true;
}

bool TAcrCoreChara::IsInGameControl() const {
    // The handle is a function static, built at the first call and shared by all characters.
    static const VariableHandle hud("$hud");
    const int32_t phase = GetControlPhase();
    return phase >= CONTROL_PAD && hud.Get() == 1;
}

void TAcrCoreChara::AdjustWorldMatrix(Vectormath::Aos::Matrix4* matrix) const {
    // The turn is multiplied on the right, so it happens in the model's own space, before the
    // world matrix. At 90 degrees the model's x axis ends up where its y axis pointed. An angle of
    // exactly 0 skips the product.
    if (m_ctrl == nullptr || m_ctrl->GetAngle() == 0.0f) return;
    *matrix = *matrix * Vectormath::Aos::Matrix4::rotationZ(m_ctrl->GetAngle());
}

TAcrCorePlayer::TAcrCorePlayer(TActor* actor) : TAcrCoreChara(actor) {
    m_model = new TAcrModelInter(actor);
    m_physics = new TAcrPhysics(actor);
    m_ctrl = new TActorCtrlPlayer(actor);
    // The action receives an entity that is still being built: state, effect and weapon renderer
    // are assigned after it, so its constructor cannot count on them.
    m_action = new TAcrAction(actor, this);
    m_state = new TAcrPlayerState(actor);
    m_effect = new TAcrAcnEffect(actor);
    m_weaponRender = new TAcrWeaponRender(actor);
}

bool TAcrCorePlayer::IsPlayer() const {
    // The class alone does not decide this; a player entity whose state has no status record
    // answers false, and the party searches then pass over it.
    return m_state != nullptr && m_state->GetPlayerStatus() != nullptr;
}

TAcrCoreEnemy::TAcrCoreEnemy(TActor* actor) : TAcrCoreChara(actor) {
    m_model = new TAcrModelInter(actor);
    m_physics = new TAcrPhysics(actor);
    m_ctrl = new TActorCtrlPlayer(actor);
    m_action = new TAcrAction(actor, this);
    m_state = new TAcrEnemyState(actor);
    m_effect = new TAcrAcnEffect(actor);
    m_weaponRender = new TAcrWeaponRender(actor);
}

bool TAcrCoreEnemy::IsLargeEnemy() const {
    const int32_t kind = GetKindId();
    // The kind id comes from the action data, so the answer follows the data and not the class.
    return kind == 24 || kind == 91 || kind == 92;
}

bool TAcrCoreEnemy::IsKind88To90() const {
    const int32_t kind = GetKindId();
    return kind >= 88 && kind <= 90;
}

// Uses the enemy state but link physics and the plain controller, and creates no weapon renderer.
TAcrCoreSub::TAcrCoreSub(TActor* actor) : TAcrCoreChara(actor) {
    m_model = new TActorAnim(actor);
    m_physics = new TAcrLinkPhysics(actor);
    m_ctrl = new TAcrCtrl(actor);
    m_action = new TAcrAction(actor, this);
    m_state = new TAcrEnemyState(actor);
    m_effect = new TAcrAcnEffect(actor);
}

TAcrCoreCast::TAcrCoreCast(TActor* actor) : TAcrEntity(actor) {
    m_model = new TActorCast(actor);
    m_physics = new TAcrPhysics(actor);
    // Action data decides the controller: with it a cast member gets the same controller class as
    // players and enemies, without it the TActorCtrlInc one.
    if (KindHasActionData(actor))
        m_ctrl = new TActorCtrlPlayer(actor);
    else
        m_ctrl = new TActorCtrlInc(actor);
    m_action = new TAcrAction(actor, this);
    m_state = new TAcrState(actor);
    m_effect = new TAcrAcnEffect(actor);
    m_weaponRender = new TAcrWeaponRender(actor);
}

TAcrCoreModel::TAcrCoreModel(TActor* actor) : TAcrEntity(actor) {
    m_model = new TActorAnim(actor);
    m_physics = new TAcrLinkPhysics(actor);
    m_ctrl = new TAcrCtrl(actor);
    m_action = new TAcrAction(actor, this);
    m_state = new TAcrState(actor);
}

TAcrCoreParts::TAcrCoreParts(TActor* actor) : TAcrEntity(actor) {
    m_model = new TActorAnim(actor);
    m_physics = new TAcrLinkPhysics(actor);
    // Parts without action data get no action component, and parts get no controller here in
    // either case, so code that handles entities in general must test for both.
    if (KindHasActionData(actor)) m_action = new TAcrAction(actor, this);
    m_state = new TAcrState(actor);
}

TAcrCorePhysics::TAcrCorePhysics(TActor* actor) : TAcrEntity(actor) {
    m_model = new TPartsModel(actor);
    m_physics = new TAcrPhysics(actor);
    m_state = new TAcrState(actor);
}

// No state or controller is created for a field, unlike the gimmick below, which does get a state.
TAcrCoreField::TAcrCoreField(TActor* actor) : TAcrEntity(actor) {
    m_model = new TStaticModel(actor);
    m_physics = new TAcrPhysics(actor);
    m_action = new TAcrAction(actor, this);
}

TAcrCoreGimmick::TAcrCoreGimmick(TActor* actor) : TAcrEntity(actor) {
    m_model = new TStaticModel(actor);
    m_physics = new TAcrPhysics(actor);
    m_action = new TAcrAction(actor, this);
    m_state = new TAcrState(actor);
}
