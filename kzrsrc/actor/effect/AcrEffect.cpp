/*
 * Ties running effects, weapon trails and prop models to the action lines that request them. A
 * start call stores the line and the owner, works out the placement from them and keeps the id or
 * actor it gets; an update call asks the line for its matrix again and moves the instance. An end
 * call acts only when given the same line that the handle holds, so another line's end leaves it
 * alone. The prop handles also depend on the hand-out installed through SetEffectModelHandout.
 */
#include "AcrEffect.h"

#include <cstring>

#include "AcnLine.h"
#include "BisManager.h"
#include "EntityKinds.h"
#include "TActor.h"
#include "TraceCtrl.h"

namespace {

const float kEffectHandleWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Only the pointer is kept, so the installed table must outlive its use here.
const EffectModelHandout* g_effectModelHandout = nullptr;

}  // namespace

// --- CAcrEffBis -------------------------------------------------------------------

CAcrEffBis::~CAcrEffBis() { Stop(); }

// Forgets the instance without stopping it, so a caller that wants it ended must do that first.
// Automatic release is switched on again, which means SetAutoRelease(false) lasts for one use of
// the handle.
void CAcrEffBis::Clear() {
    m_line = nullptr;
    m_source = nullptr;
    m_id = 0;
    m_flags |= EFFBIS_AUTO_RELEASE;
}

void CAcrEffBis::SetAutoRelease(bool on) {
    if (on)
        m_flags |= EFFBIS_AUTO_RELEASE;
    else
        m_flags &= static_cast<uint8_t>(~EFFBIS_AUTO_RELEASE);
}

// Shared first half of StartLine and StartLineDirect: refuses a taken handle, then fills the
// matrix and the colour for the play call. On false the colour may be unset, so the callers return
// at once.
bool CAcrEffBis::BindLine(const CAcnLineEffectBase* line, TAcrCoreChara* owner, float matrix[16], float colour[4]) {
    if (m_id != 0 || line == nullptr) return false;
    m_line = line;
    m_source = nullptr;
    m_owner = owner;
    // A line whose bone is missing stays bound without an instance.
    if (!line->GetWorldMatrix(matrix, owner)) return false;
    line->GetColour(colour);
    // The kill choice is remembered here because Stop works from m_flags and doesn't ask the line.
    if ((GetEffectLineFlags(line) & EFFECT_LINE_KILLS) != 0)
        m_flags |= EFFBIS_KILL_ON_STOP;
    else
        m_flags &= static_cast<uint8_t>(~EFFBIS_KILL_ON_STOP);
    return true;
}

bool CAcrEffBis::StartLine(const CAcnLineEffectBase* line, TAcrCoreChara* owner) {
    float matrix[16];
    float colour[4];
    if (!BindLine(line, owner, matrix, colour)) return false;
    m_id = CBisManager::PlayColor(line->GetEffectName(), matrix, colour);
    return m_id != 0;
}

bool CAcrEffBis::StartLineDirect(const CAcnLineEffectBase* line, TAcrCoreChara* owner) {
    float matrix[16];
    float colour[4];
    if (!BindLine(line, owner, matrix, colour)) return false;
    m_id = CBisManager::PlayDirect(line->GetEffectName(), matrix, colour, 0);
    return m_id != 0;
}

// Unlike a line, a source plays in plain white, and its kill flag is not read.
bool CAcrEffBis::StartSource(const CAcnLineEffectBase* source, TAcrCoreChara* owner) {
    if (m_id != 0 || source == nullptr) return false;
    m_source = source;
    m_line = nullptr;
    m_owner = owner;
    float matrix[16];
    if (!source->GetWorldMatrix(matrix, owner)) return false;
    m_id = CBisManager::PlayColor(source->GetEffectName(), matrix, kEffectHandleWhite);
    return m_id != 0;
}

bool CAcrEffBis::Update() {
    if (m_id == 0) return false;
    if (CBisManager::IsEnd(m_id)) {
        // Without automatic release the ended id stays in m_id, so the handle still counts as
        // playing and refuses new starts until EndLine, EndSource or Stop clears it.
        if ((m_flags & EFFBIS_AUTO_RELEASE) != 0) Clear();
        return false;
    }
    // A missing bone leaves the all-zero matrix, which hides the effect.
    float matrix[16] = {};
    // The starts set one of the two pointers and null the other, so this picks whichever one began
    // the instance.
    const CAcnLineEffectBase* line = m_line != nullptr ? m_line : m_source;
    if (line != nullptr) line->GetWorldMatrix(matrix, m_owner);
    CBisManager::SetMatrix(m_id, matrix);
    return true;
}

bool CAcrEffBis::EndLine(const CAcnLineEffectBase* line) {
    if (m_id == 0 || line == nullptr || m_line != line) return false;
    const uint8_t flags = GetEffectLineFlags(line);
    // A line without EFFECT_LINE_ENDS_EFFECT only lets go: the instance plays on by itself and the
    // handle is free at once. EFFECT_LINE_KILLS matters here only together with that flag.
    if ((flags & EFFECT_LINE_ENDS_EFFECT) != 0) {
        if ((flags & EFFECT_LINE_KILLS) != 0)
            CBisManager::Kill(m_id);
        else
            CBisManager::Stop(m_id);
    }
    Clear();
    return true;
}

bool CAcrEffBis::EndSource(const CAcnLineEffectBase* source) {
    if (m_id == 0 || source == nullptr || m_source != source) return false;
    CBisManager::Stop(m_id);
    Clear();
    return true;
}

// Ends the instance whatever the line's EFFECT_LINE_ENDS_EFFECT flag says, because the handle
// itself is going away or being taken back.
void CAcrEffBis::Stop() {
    if (m_id == 0) return;
    if ((m_flags & EFFBIS_KILL_ON_STOP) != 0)
        CBisManager::Kill(m_id);
    else
        CBisManager::Stop(m_id);
    Clear();
}

bool CAcrEffBis::IsEnd() const { return m_id == 0 || CBisManager::IsEnd(m_id); }

// --- CAcrEffBis2 ------------------------------------------------------------------

CAcrEffBis2::~CAcrEffBis2() { Stop(); }

// Takes only elements 12 to 14 of the line's matrix, so the bone's rotation and scale have no
// effect. With scale 2 and a bone at (1, 5, 3), the diagonal is 2, 2, 2, 1 and the translation 1,
// 5, 3.
void CAcrEffBis2::GetMatrix(float out[16]) const {
    float world[16] = {};
    if (m_line != nullptr) m_line->GetWorldMatrix(world, m_owner);
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = out[5] = out[10] = m_scale;
    out[12] = world[12];
    out[13] = world[13];
    out[14] = world[14];
    out[15] = 1.0f;
}

bool CAcrEffBis2::Start(const CAcnLineEffectBase* line, TAcrCoreChara* owner, float scale) {
    if (m_id != 0 || line == nullptr) return false;
    m_line = line;
    m_scale = scale;
    m_owner = owner;
    float matrix[16];
    // GetMatrix reads m_line, m_scale and m_owner, so they must be set before this call.
    GetMatrix(matrix);
    m_kill = (GetEffectLineFlags(line) & EFFECT_LINE_KILLS) != 0 ? 1 : 0;
    m_id = CBisManager::PlayColor(line->GetEffectName(), matrix, kEffectHandleWhite);
    return m_id != 0;
}

bool CAcrEffBis2::Update() {
    if (m_id == 0) return false;
    if (CBisManager::IsEnd(m_id)) {
        m_id = 0;
        m_line = nullptr;
        return false;
    }
    float matrix[16];
    GetMatrix(matrix);
    CBisManager::SetMatrix(m_id, matrix);
    return true;
}

void CAcrEffBis2::Stop() {
    if (m_id == 0) return;
    if (m_kill != 0)
        CBisManager::Kill(m_id);
    else
        CBisManager::Stop(m_id);
    m_id = 0;
    m_line = nullptr;
}

// --- named requests -----------------------------------------------------------------

int64_t RequestEffect(const char* name, const float matrix[16]) { return CBisManager::PlayColor(name, matrix, kEffectHandleWhite); }
int64_t RequestBloodHit(const float matrix[16]) { return RequestEffect("blood_hit00_red", matrix); }
int64_t RequestBloodParts(const float matrix[16]) { return RequestEffect("blood_parts00_red", matrix); }
int64_t RequestBloodReload(const float matrix[16]) { return RequestEffect("blood_reload_red", matrix); }

// --- CAcrEffTrace ------------------------------------------------------------------

CAcrEffTrace::~CAcrEffTrace() {
    // Trace id 0 is valid and -1 means none, unlike the effect ids above, where 0 means none.
    if (m_id >= 0) vor::zodiv::ReleaseTrace(m_id);
    m_id = -1;
}

bool CAcrEffTrace::Start(const CAcnLineTrace* line, TAcrCoreChara* owner) {
    if (m_id >= 0) return false;
    m_line = line;
    m_owner = owner;
    if (line == nullptr || owner == nullptr) return false;
    m_id = vor::zodiv::RequestWeaponTrace(owner, &line->GetDescription());
    return m_id >= 0;
}

bool CAcrEffTrace::End(const CAcnLineTrace* line) {
    if (line == nullptr || m_line != line || m_id < 0) return false;
    vor::zodiv::ReleaseTrace(m_id);
    m_line = nullptr;
    m_id = -1;
    return true;
}

// --- CAcrEffModel ------------------------------------------------------------------

void SetEffectModelHandout(const EffectModelHandout* handout) { g_effectModelHandout = handout; }

const EffectModelHandout* GetInstalledEffectModelHandout() { return g_effectModelHandout; }

CAcrEffModel::~CAcrEffModel() {
    Release();
}

// Safe to call twice: the cleared m_actor makes the second call skip the hide.
void CAcrEffModel::Release() {
    if (m_actor != nullptr && g_effectModelHandout != nullptr) g_effectModelHandout->m_hide(m_actor);
    m_line = nullptr;
    m_actor = nullptr;
}

bool CAcrEffModel::Start(const CAcnLineModel* line, TAcrCoreChara* owner) {
    if (m_actor != nullptr || line == nullptr) return false;
    m_line = line;
    m_owner = owner;
    const char* name = line->GetEffectName();
    if (name == nullptr || g_effectModelHandout == nullptr) return false;
    m_actor = g_effectModelHandout->m_find(name);
    if (m_actor == nullptr) return false;
    const char* action = line->GetActionName();
    // A line without an action name of its own gets the plain show action.
    const CHash key(action != nullptr ? action : "ATN_SHOW");
    m_actor->PostAction(&key, false, false, 1.0f);
    // A prop can serve one line after another, so the rotation and scale are put back to neutral
    // before the line's local matrix is applied.
    m_actor->SetRotation(0.0f, 0.0f, 0.0f);
    m_actor->SetScale(1.0f, 1.0f, 1.0f);
    m_actor->SetBaseMatrix(line->GetLocalMatrix());
    // The prop hangs on the owner's bone: the owner's actor is the parent.
    if (line->GetBoneName() != nullptr && owner != nullptr && owner->GetActor() != nullptr) {
        const CHash bone(line->GetBoneName());
        owner->GetActor()->Connect(m_actor, &bone, 0);
    }
    return true;
}

bool CAcrEffModel::End(const CAcnLineModel* line) {
    if (line == nullptr || m_line != line || m_actor == nullptr) return false;
    if (g_effectModelHandout != nullptr) g_effectModelHandout->m_hide(m_actor);
    m_line = nullptr;
    m_actor = nullptr;
    return true;
}
