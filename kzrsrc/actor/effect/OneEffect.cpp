/*
 * Keeps kit effects playing on a character's bones while a look lasts. A task starts its handles
 * from effect lines, in Init or during an update, and then updates them each frame. Where a look
 * rewrites a shared line's colour or name, it does so right before starting a handle from it,
 * because another character may have left its own values there. Several tasks also ask whether the
 * owner is in game control or in play, and stop, end or restart their handles by the answer. Death
 * fire fills lines of its own instead, since bone, name and scale depend on who is dying.
 */
#include "OneEffect.h"

#include <cstring>

#include "AcnManager.h"
#include "EffectRequest.h"
#include "EntityKinds.h"
#include "GroupChara.h"
#include "ScreenEffects.h"
#include "SoundRequest.h"
#include "TAcrLogic.h"
#include "TActor.h"
#include "Task.h"
#include "TraceCtrl.h"

namespace {

// Clearing all 32 bytes first and copying at most 31 keeps the name terminated; a longer one is
// cut. A null name gives an empty string.
void CopyOneEffectName(char out[32], const char* name) {
    std::memset(out, 0, 32);
    if (name != nullptr) std::strncpy(out, name, 31);
}

void OneEffectSe(const char* cue) { RequestSe(cue, 1.0f, nullptr, nullptr, 0.0f, nullptr); }

TAcrState* OwnerState(const TAcrCoreChara* owner) { return owner != nullptr ? owner->GetState() : nullptr; }

bool OwnerInGameControl(const TAcrCoreChara* owner) { return owner != nullptr && owner->IsInGameControl(); }

bool OwnerInPlay(const TAcrCoreChara* owner) { return owner != nullptr && owner->IsInPlay(); }

}  // namespace

void COneEffectLine::SetEffectName(const char* name) { CopyOneEffectName(m_effect, name); }
void COneEffectLine::SetBoneName(const char* name) { CopyOneEffectName(m_bone, name); }

// One static object serves every caller, so nothing specific to a character may be stored in it.
TAcrOneEffect* TAcrOneEffect::GetPlaceholder() {
    static TAcrOneEffect s_placeholder;
    return &s_placeholder;
}

// --- angry ---------------------------------------------------------------------------

const COneEffectLine& TAngryEffect::GetLine(int32_t i) {
    static const COneEffectLine s_lines[LINES] = {
        COneEffectLine("hips", "enemy_angry_body"),  COneEffectLine("thorax", "enemy_angry_body"),
        COneEffectLine("hips", "enemy_angry_body"),  COneEffectLine("hips", "enemy_angry_body"),
        COneEffectLine("hips", "enemy_angry_body"),  COneEffectLine("uback", "enemy_angry_body"),
        COneEffectLine("thorax", "enemy_angry_body"), COneEffectLine("hips", "enemy_angry_body"),
        COneEffectLine("uback", "enemy_angry_body")};
    return s_lines[i];
}

int32_t TAngryEffect::LineOfKind(int32_t kind) {
    switch (kind) {
        case 13:
        case 17:
            return 1;
        case 15:
        case 16:
            return 2;
        case 19:
            return 4;
        case 20:
            return 5;
        case 21:
            return 6;
        case 25:
            return 7;
        case 26:
            return 8;
        default:
            return 0;
    }
}

float TAngryEffect::ScaleOfLine(int32_t line) {
    static constexpr float kScales[LINES] = {1.0f, 0.7f, 1.2f, 1.0f, 2.0f, 2.0f, 1.6f, 2.0f, 2.0f};
    return line >= 0 && line < LINES ? kScales[line] : 1.0f;
}

TAngryEffect::TAngryEffect(TAcrCoreChara* owner) : TAcrOneEffect(owner) {}

namespace {

// The line gives bone and effect while the size is passed separately, so the shared table is never
// changed. A null owner counts as kind 0.
void StartAngryLine(CAcrEffBis2& handle, TAcrCoreChara* owner) {
    const int32_t line = TAngryEffect::LineOfKind(owner != nullptr ? owner->GetKindId() : 0);
    // The scaled handle would start at the origin without the bone: a
    // missing bone starts nothing, and the next frame tries again.
    float matrix[16];
    if (!TAngryEffect::GetLine(line).GetWorldMatrix(matrix, owner)) return;
    handle.Start(&TAngryEffect::GetLine(line), owner, TAngryEffect::ScaleOfLine(line));
}

}  // namespace

int32_t TAngryEffect::Init() {
    StartAngryLine(m_handle, m_owner);
    return vor::TASK_RUNNING;
}

int32_t TAngryEffect::Update() {
    if (!OwnerInGameControl(m_owner)) {
        m_handle.Stop();
        return vor::TASK_RUNNING;
    }
    // An idle handle is either one whose effect ended or one whose bone was missing earlier; both
    // are started here. The update below then runs in the same frame as the start.
    if (!m_handle.IsPlaying()) StartAngryLine(m_handle, m_owner);
    m_handle.Update();
    return vor::TASK_RUNNING;
}

// --- berserk and transformation --------------------------------------------------------

namespace {

// The eleven bones of both auras; line 0 twice the size.
void MakeBerserkLines(COneEffectLine lines[TBerserkEffect::LINES]) {
    static const char* const kBones[TBerserkEffect::LINES] = {"hip",    "head",   "elbow_R", "hand_R",  "elbow_L", "hand_L",
                                                              "knee_R", "ankle_R", "knee_L", "ankle_L", "hip"};
    for (int32_t i = 0; i < TBerserkEffect::LINES; ++i) lines[i].SetBoneName(kBones[i]);
    lines[0].SetLocalScale(2.0f);
}

}  // namespace

COneEffectLine* TNormalBerserkEffect::Lines() {
    static COneEffectLine s_lines[LINES];
    // The initialiser of a function static runs once, so bones and scale are set on the first call
    // only. Colour and effect name are left to the update.
    static const bool s_made = (MakeBerserkLines(s_lines), true);
    (void)s_made;
    return s_lines;
}

// A table apart from the normal look's, so rewriting names and colours for one look cannot disturb
// the other.
COneEffectLine* TTransformEffect::Lines() {
    static COneEffectLine s_lines[LINES];
    static const bool s_made = (MakeBerserkLines(s_lines), true);
    (void)s_made;
    return s_lines;
}

// The beat quickens as health falls: a ratio of 1 gives about 2.33 seconds, 0.3 about 1.87 and 0
// about 1.67.
float TBerserkEffect::HeartbeatInterval(float healthRatio) { return 1.6666666f + 0.6666666f * healthRatio; }

int32_t TBerserkEffect::Update() {
    TAcrState* state = OwnerState(m_owner);
    // The early return also skips the heartbeat, so its timer stands still while the aura is held
    // off and goes on from the same value afterwards.
    if (!OwnerInGameControl(m_owner) || (state != nullptr && state->IsHoldFlag())) {
        for (CAcrEffBis& handle : m_handles)
            if (handle.IsPlaying()) handle.Stop();
        return vor::TASK_RUNNING;
    }
    COneEffectLine* lines = GetLines();
    // The last line first, with its own name, then the body's ten.
    static constexpr int32_t kOrder[LINES] = {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const int32_t i : kOrder) {
        CAcrEffBis& handle = m_handles[i];
        if (!handle.IsPlaying()) {
            float colour[4];
            GetColour(colour);
            // The line is shared, so colour and name must be written before StartLine in this same
            // pass. A handle that is already playing leaves the line alone.
            lines[i].SetColour(colour);
            lines[i].SetEffectName(i == LINES - 1 ? GetLastName() : GetBodyName());
            handle.StartLine(&lines[i], m_owner);
        }
        handle.Update();
    }
    if (m_owner != nullptr && m_owner->IsControlledHeroine()) Heartbeat();
    return vor::TASK_RUNNING;
}

// The timer begins at zero, so the first frame that gets here beats at once. Each beat sets the
// timer afresh from the current health, and any overshoot is dropped. Without a state the ratio
// counts as full health, which also keeps the zoom blur away.
void TBerserkEffect::Heartbeat() {
    m_heartbeat -= vor::GetFrameTime();
    if (m_heartbeat > 0.0f) return;
    TAcrState* state = OwnerState(m_owner);
    const float ratio = state != nullptr ? state->GetHealthRatio() : 1.0f;
    m_heartbeat = HeartbeatInterval(ratio);
    ++m_beats;
    OneEffectSe("074_beat_1");
    if (ratio <= 0.3f) vor::zodiv::StartActionZoomBlur();
}

void TNormalBerserkEffect::GetColour(float out[4]) const {
    out[0] = out[1] = out[2] = out[3] = 1.0f;
}

void TTransformEffect::ColourOfKind(int32_t kind, float out[4]) {
    struct KindColour {
        int32_t m_kind;
        float m_rgb[3];
    };
    static constexpr KindColour kColours[] = {{1, {1.0f, 0.4f, 0.3f}},  {2, {0.5f, 0.3f, 1.0f}},
                                              {3, {0.3f, 0.8f, 0.8f}},  {4, {1.0f, 0.3f, 0.3f}},
                                              {83, {0.5f, 0.8f, 0.3f}}, {84, {1.0f, 0.8f, 0.5f}}};
    // Starts from opaque white, which an unlisted kind keeps. The copy below covers three floats
    // only, so alpha stays 1: kind 2 ends as 0.5, 0.3, 1.0, 1.0.
    out[0] = out[1] = out[2] = out[3] = 1.0f;
    for (const KindColour& c : kColours) {
        if (c.m_kind != kind) continue;
        std::memcpy(out, c.m_rgb, sizeof(c.m_rgb));
    }
}

void TTransformEffect::GetColour(float out[4]) const { ColourOfKind(m_owner != nullptr ? m_owner->GetKindId() : 0, out); }

const COneEffectLine& TTransformEffect::GetEndLine() {
    static COneEffectLine s_line("hip", "pl_ddbouga_end");
    return s_line;
}

void TTransformEffect::Finish() {
    // The cast is legal because the static behind the const reference is itself not const. The
    // line is shared, so the colour has to be set before each request.
    auto& line = const_cast<COneEffectLine&>(GetEndLine());
    float colour[4];
    GetColour(colour);
    line.SetColour(colour);
    TAcrAcnEffect* effect = m_owner != nullptr ? m_owner->GetEffect() : nullptr;
    if (effect != nullptr) effect->RequestLineEffect(&line);
}

// --- hand light ------------------------------------------------------------------------

namespace {

const COneEffectLine& CoolLine(bool success, int32_t i) {
    static const COneEffectLine s_light[2] = {COneEffectLine("hand_R", "pl_cool_light", 1.5f),
                                              COneEffectLine("hand_L", "pl_cool_light", 1.5f)};
    static const COneEffectLine s_success[2] = {COneEffectLine("hand_R", "pl_cool_light2", 1.5f),
                                                COneEffectLine("hand_L", "pl_cool_light2", 1.5f)};
    return success ? s_success[i] : s_light[i];
}

// Four needles through the right hand, each 15 long along its own axis, in
// a pale light that fades out along the trail.
vor::zodiv::TraceDescription NeedleTrace(int32_t i) {
    static constexpr float kAxes[TCoolHandEffect::TRACES][3] = {
        {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.70710678f, 0.0f, 0.70710678f}};
    vor::zodiv::TraceDescription d{};
    d.m_param = vor::zodiv::GetDefaultTraceParam();
    static constexpr float kColours[8] = {0.8f, 0.9f, 1.0f, 0.8f, 0.4f, 0.6f, 1.0f, 0.0f};
    std::memcpy(d.m_param.m_colors, kColours, sizeof(kColours));
    for (int32_t k = 0; k < 3; ++k) {
        // Both ends hang on the same bone, so the offsets alone give the needle its length. The
        // fourth axis is a unit vector between x and z: its ends lie at 5.3 on both axes and at
        // minus 5.3, still 15 apart.
        d.m_offsetA[k] = -7.5f * kAxes[i][k];
        d.m_offsetB[k] = 7.5f * kAxes[i][k];
    }
    d.m_boneA = d.m_boneB = "hand_R";
    d.m_firstFrame = 0.0f;
    d.m_lastFrame = -1.0f;
    return d;
}

}  // namespace

const CAcnLineTrace& TCoolHandEffect::GetTraceLine(int32_t i) {
    static const CAcnLineTrace s_traces[TRACES] = {CAcnLineTrace(NeedleTrace(0)), CAcnLineTrace(NeedleTrace(1)),
                                                   CAcnLineTrace(NeedleTrace(2)), CAcnLineTrace(NeedleTrace(3))};
    return s_traces[i];
}

int32_t TCoolHandEffect::Init() {
    for (int32_t i = 0; i < 2; ++i) m_handles[i].StartLine(&CoolLine(false, i), m_owner);
    // A partner gets the hand lights but neither the needles nor their sound. A null owner is
    // ruled out first, before the group check is built from it.
    if (m_owner != nullptr && !CGroupChara(m_owner).IsPartner()) {
        for (int32_t i = 0; i < TRACES; ++i) m_traces[i].Start(&GetTraceLine(i), m_owner);
        OneEffectSe("305_needle");
    }
    return vor::TASK_RUNNING;
}

int32_t TCoolHandEffect::Update() {
    if (!OwnerInGameControl(m_owner)) {
        TAcrAcnEffect* effect = m_owner != nullptr ? m_owner->GetEffect() : nullptr;
        // The component is told before the task reports its end, and the handles are not touched
        // after that call.
        if (effect != nullptr) effect->EndCoolHand();
        return vor::TASK_FINISHED;
    }
    for (CAcrEffBis& handle : m_handles) handle.Update();
    return vor::TASK_RUNNING;
}

// Unlike the hand light, this asks nothing about partners: the sound plays for any owner.
int32_t TCoolSuccess::Init() {
    for (int32_t i = 0; i < 2; ++i) m_handles[i].StartLine(&CoolLine(true, i), m_owner);
    OneEffectSe("305_needle");
    return vor::TASK_RUNNING;
}

// The handles get exactly one update before the task ends, so whatever is started in Init must
// show within that frame.
int32_t TCoolSuccess::Update() {
    for (CAcrEffBis& handle : m_handles) handle.Update();
    return vor::TASK_FINISHED;
}

// --- death fire ------------------------------------------------------------------------

TDeadEffect::TDeadEffect(TAcrCoreChara* owner, int32_t kind) : TAcrOneEffect(owner), m_kind(kind) {
    // Without action data the index stays 0, which Step reads as no fire at all, so such an owner
    // needs no other check.
    CAcnManager* acn = nullptr;
    if (owner != nullptr && owner->GetActData(&acn) && acn != nullptr) m_index = acn->GetDeathEffectIndex();
    const TActor* actor = owner != nullptr ? owner->GetActor() : nullptr;
    // A zero scale would blow the effect up without bound: treat it as 1.
    if (actor != nullptr && actor->GetScale()[0] != 0.0f) m_scaleDivisor = actor->GetScale()[0];
}

// Handles one bone entry per call and does nothing once all eight are used or when the index is
// outside 1 to 115.
void TDeadEffect::Step() {
    if (m_index <= 0 || m_index >= TABLE_ROWS || m_count >= BONES) return;
    const Row& row = GetRow(m_kind == 1, m_index);
    // The count moves on before any check, so an empty entry, a missing bone or a refusal uses up
    // its frame and is not tried again.
    const int32_t i = m_count++;
    const char* bone = row.m_bones[i];
    if (bone == nullptr) return;
    COneEffectLine& line = m_lines[i];
    line.SetBoneName(bone);
    line.SetEffectName(row.m_effect);
    // Takes the actor's own x scale out of the effect's size: a row scale of 3 on an actor scaled
    // 1.5 gives a local scale of 2.
    line.SetLocalScale(row.m_scale / m_scaleDivisor);
    if (m_kind == 1) {
        // Kind 1 starts at once. The other kinds must first have the bone, yield a world matrix
        // and pass the request check at that place.
        m_handles[i].StartLineDirect(&line, m_owner);
        return;
    }
    if (m_owner == nullptr || !m_owner->HasBone(bone)) return;
    float matrix[16];
    if (!line.GetWorldMatrix(matrix, m_owner)) return;
    // The translation sits in elements 12 to 14 of the matrix, so this is the world point of the
    // bone's line.
    const float position[4] = {matrix[12], matrix[13], matrix[14], 1.0f};
    const CEffectReqCtrl request(m_owner, position);
    // A refused bone stays dark for good: the count has moved on.
    if (request.IsValid() && AllowDeathEffect(request)) m_handles[i].StartLineDirect(&line, m_owner);
}

int32_t TDeadEffect::Update() {
    Step();
    for (CAcrEffBis& handle : m_handles) handle.Update();
    return vor::TASK_RUNNING;
}

// --- severed blood, impurity -----------------------------------------------------------

namespace {

const COneEffectLine& DivideLine(int32_t i) {
    static const COneEffectLine s_lines[4] = {
        COneEffectLine("head", "blood_divide_red", 1.2f), COneEffectLine("thorax", "blood_divide_red", 1.2f),
        COneEffectLine("lback", "blood_divide_red", 1.2f), COneEffectLine("hips", "blood_divide_red", 1.2f)};
    return s_lines[i];
}

const COneEffectLine& ImpurityLine(int32_t i) {
    static const COneEffectLine s_lines[TImpurityEffect::LINES] = {
        COneEffectLine("hip", "pl_bousou_drive"),     COneEffectLine("thorax", "pl_bousou_drive"),
        COneEffectLine("head", "pl_bousou_drive"),    COneEffectLine("elbow_R", "pl_bousou_drive"),
        COneEffectLine("hand_R", "pl_bousou_drive"),  COneEffectLine("elbow_L", "pl_bousou_drive"),
        COneEffectLine("hand_L", "pl_bousou_drive"),  COneEffectLine("knee_R", "pl_bousou_drive"),
        COneEffectLine("ankle_R", "pl_bousou_drive"), COneEffectLine("knee_L", "pl_bousou_drive"),
        COneEffectLine("ankle_L", "pl_bousou_drive"), COneEffectLine("ido", "pl_bousou_drive")};
    return s_lines[i];
}

}  // namespace

int32_t TDevideBloodEffect::Update() {
    if (!m_started) {
        // Set once and never cleared, so the blood starts a single time, and updates that come
        // after Finish do not bring it back.
        m_started = true;
        for (int32_t i = 0; i < 4; ++i) m_handles[i].StartLine(&DivideLine(i), m_owner);
    }
    for (CAcrEffBis& handle : m_handles) handle.Update();
    return vor::TASK_RUNNING;
}

void TDevideBloodEffect::Finish() {
    for (int32_t i = 0; i < 4; ++i) m_handles[i].EndLine(&DivideLine(i));
}

// These handles are started here and nowhere else; an effect that stops is not started again by
// the update.
int32_t TImpurityEffect::Init() {
    for (int32_t i = 0; i < LINES; ++i) m_handles[i].StartLine(&ImpurityLine(i), m_owner);
    return vor::TASK_RUNNING;
}

int32_t TImpurityEffect::Update() {
    for (CAcrEffBis& handle : m_handles) handle.Update();
    return vor::TASK_RUNNING;
}

// --- recovery --------------------------------------------------------------------------

const CAcnLineBlood& TRecoveryEffect::GetLine(int32_t i) {
    // Head, thorax, hip, elbow_L, knee_L, elbow_R, knee_R.
    static constexpr float kAuraOffsets[7][3] = {{0.0f, 6.0f, 0.0f}, {0.0f, 0.0f, 6.0f},  {0.0f, 0.0f, 8.0f},
                                                 {0.0f, -6.0f, 0.0f}, {0.0f, 0.0f, 4.0f}, {0.0f, -6.0f, 0.0f},
                                                 {0.0f, 0.0f, 4.0f}};
    static const char* const kDrain = "blood_recovery_drain_red";
    static const char* const kAura = "blood_recovery_aura_red";
    static CAcnLineBlood s_lines[LINES] = {
        {"ido", kDrain},    {"head", kAura},    {"thorax", kAura}, {"hip", kAura},
        {"elbow_L", kAura}, {"knee_L", kAura},  {"elbow_R", kAura}, {"knee_R", kAura},
        {"ido", kDrain},    {"ido", "blood_recovery_drain_s_red"},  {"head", kAura},
        {"thorax", kAura},  {"hip", kAura},     {"elbow_L", kAura}, {"knee_L", kAura},
        {"elbow_R", kAura}, {"knee_R", kAura}};
    static const bool s_made = [] {
        // The drains stand 85 above the body's centre; the auras sit near
        // their bones at 0.8 size.
        for (const int32_t d : {0, 8, 9}) {
            const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 85.0f, 0, 1};
            s_lines[d].SetLocalMatrix(m);
        }
        for (const int32_t first : {1, 10}) {
            for (int32_t k = 0; k < 7; ++k) {
                const float* o = kAuraOffsets[k];
                const float m[16] = {0.8f, 0, 0, 0, 0, 0.8f, 0, 0, 0, 0, 0.8f, 0, o[0], o[1], o[2], 1};
                s_lines[first + k].SetLocalMatrix(m);
            }
        }
        return true;
    }();
    (void)s_made;
    return s_lines[i];
}

float TRecoveryEffect::RecoveryValue() const {
    TAcrState* state = OwnerState(m_owner);
    return state != nullptr ? state->GetRecoveryValue() : 0.0f;
}

int32_t TRecoveryEffect::Init() {
    Retrigger();
    return vor::TASK_RUNNING;
}

void TRecoveryEffect::Retrigger() {
    // A call while the blood is already running changes nothing, so neither the effects nor the
    // sound start twice.
    if (m_running) return;
    // The group is chosen by a value strictly above 0.5; exactly 0.5, or an owner without a state,
    // takes the low group.
    m_high = RecoveryValue() > 0.5f;
    const int32_t first = m_high ? HIGH_FIRST : 0, last = m_high ? LINES : HIGH_FIRST;
    for (int32_t i = first; i < last; ++i) m_handles[i].StartSource(&GetLine(i), m_owner);
    m_running = true;
    OneEffectSe("040_bldrcvry_1");
}

int32_t TRecoveryEffect::Update() {
    if (!m_running) return vor::TASK_RUNNING;
    if (!OwnerInGameControl(m_owner)) {
        Finish();
        return vor::TASK_RUNNING;
    }
    const float x = RecoveryValue();
    // While the value stays on the same side of 0.5, only the current group follows its bones.
    if ((x > 0.5f) == m_high) {
        const int32_t first = m_high ? HIGH_FIRST : 0, last = m_high ? LINES : HIGH_FIRST;
        for (int32_t i = first; i < last; ++i) m_handles[i].Update();
        return vor::TASK_RUNNING;
    }
    // Only a fall switches groups; a rise leaves the low group unfollowed
    // and the high one idle.
    if (x <= 0.5f) {
        // The high group is ended before the low one starts, so the two do not overlap. The new
        // handles get their first update in the next frame.
        for (int32_t i = HIGH_FIRST; i < LINES; ++i) m_handles[i].EndSource(&GetLine(i));
        for (int32_t i = 0; i < HIGH_FIRST; ++i) m_handles[i].StartSource(&GetLine(i), m_owner);
    }
    m_high = x > 0.5f;
    return vor::TASK_RUNNING;
}

void TRecoveryEffect::Finish() {
    if (!m_running) return;
    // Ends all 17 lines whichever group is current, so nothing from before a switch is left over.
    // The check above keeps the closing sound from playing twice.
    for (int32_t i = 0; i < LINES; ++i) m_handles[i].EndSource(&GetLine(i));
    m_running = false;
    StopSe("040_bldrcvry_1");
    OneEffectSe("040_bldrcvry_2");
}

// --- ring, brake -----------------------------------------------------------------------

namespace {

const COneEffectLine& RingLine() {
    // Two flags are given here, so the default one has to be named again beside the kill flag or
    // it would be lost.
    static const COneEffectLine s_line =
        COneEffectLine("finger_L02a", "keyitem", 0.5f, EFFECT_LINE_ENDS_EFFECT | EFFECT_LINE_KILLS);
    return s_line;
}

const COneEffectLine& BrakeLine(int32_t i) {
    static const COneEffectLine s_lines[2] = {COneEffectLine("toe_L", "com_smoke00", 2.0f),
                                              COneEffectLine("toe_R", "com_smoke00", 2.0f)};
    return s_lines[i];
}

}  // namespace

int32_t TRingEffect::Init() {
    Retrigger();
    return vor::TASK_RUNNING;
}

int32_t TRingEffect::Update() {
    m_handle.Update();
    return vor::TASK_RUNNING;
}

void TRingEffect::Retrigger() {
    // The guard makes repeated calls harmless: a glow that is still playing is not restarted. Init
    // takes the same path.
    if (!m_handle.IsPlaying()) m_handle.StartLine(&RingLine(), m_owner);
}

void TRingEffect::Finish() { m_handle.Stop(); }

int32_t TBrakeEffect::Update() {
    // Going out of play ends the smoke but leaves the active flag set, so it comes back by itself
    // if the character is still braking on return.
    if (m_active && OwnerInPlay(m_owner)) {
        for (int32_t i = 0; i < 2; ++i) {
            if (!m_handles[i].IsPlaying()) m_handles[i].StartLine(&BrakeLine(i), m_owner);
            m_handles[i].Update();
        }
        return vor::TASK_RUNNING;
    }
    // Finish only clears the flag; the smoke itself ends here, on the next update, and EndLine is
    // then repeated each idle frame.
    for (int32_t i = 0; i < 2; ++i) m_handles[i].EndLine(&BrakeLine(i));
    return vor::TASK_RUNNING;
}

// --- charge ----------------------------------------------------------------------------

const COneEffectLine& TChargeEffect::GetLine() {
    // Ending this line leaves its effect running.
    static COneEffectLine s_line("hand_R", "hinata_boomerang_charge_f", 1.0f, 0);
    return s_line;
}

const char* TChargeEffect::NameOfKind(int32_t kind) {
    static const char* const kNames[KINDS] = {"hinata_boomerang_charge_g", "hinata_boomerang_charge_y",
                                              "hinata_boomerang_charge_r", "hinata_boomerang_charge_p",
                                              "hinata_boomerang_charge_s"};
    return kind >= 0 && kind < KINDS ? kNames[kind] : nullptr;
}

bool TChargeEffect::Start(int32_t kind) {
    const char* name = NameOfKind(kind);
    // An unknown kind returns before anything is changed, so a charge already running goes on as
    // it was.
    if (name == nullptr) return false;
    // Decides whether the burst plays, and must be read before flag and kind are overwritten.
    // Starting kind 2 while kind 2 is active renews only the glow; changing to kind 3 plays the
    // burst as well.
    const bool fresh = !(IsActive() && m_kind == kind);
    m_flags |= CHARGE_ACTIVE;
    m_kind = kind;
    auto& line = const_cast<COneEffectLine&>(GetLine());
    if (fresh) {
        line.SetEffectName("hinata_boomerang_charge_f");
        m_burst.StartLine(&line, m_owner);
    }
    // Burst and glow share one line, so it is renamed between the two starts; the burst has to be
    // started first, under its own name.
    line.SetEffectName(name);
    // Ending the line would leave the old glow running, so it is stopped outright before the new
    // one starts.
    m_main.Stop();
    return m_main.StartLine(&line, m_owner);
}

void TChargeEffect::Stop() {
    // Start does not clear the stopped flag, so a stopped task cannot be revived; its next update
    // reports the end.
    m_flags = static_cast<uint8_t>((m_flags & ~CHARGE_ACTIVE) | CHARGE_STOPPED);
    m_main.Stop();
    m_burst.Stop();
}

int32_t TChargeEffect::Update() {
    if (IsStopped()) return vor::TASK_FINISHED;
    if (OwnerInPlay(m_owner)) {
        // For an active charge the kind is unchanged, so this brings back the glow without the
        // burst, for instance when the owner returns to play.
        if (!m_main.IsPlaying()) Start(m_kind);
    } else if (m_main.IsPlaying()) {
        m_main.Stop();
    }
    m_main.Update();
    m_burst.Update();
    return vor::TASK_RUNNING;
}
