// The line classes and their creator tables (the attack, motion and flow
// lines have files of their own). Lines whose effects belong to components
// not built yet keep their class, hooks and base answers.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "AcnData.h"
#include "AcnLine.h"
#include "AcnManager.h"
#include "ActorTypes.h"
#include "AtAnimList.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "GroupChara.h"
#include "InputCommand.h"
#include "SceneLines.h"
#include "SoundLines.h"
#include "StateHandlers.h"
#include "TAcrAction.h"
#include "TAcrEntity.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TTwinCombination.h"
#include "win32/Win32Crt.h"

// The attack, motion and flow lines live in files of their own.
#include "AttackLines.h"
#include "FlowLines.h"
#include "MotionLines.h"

// --- the row reader ------------------------------------------------------------

int32_t CAcnLineData::GetType() const {
    return AcnRowType(m_row);
}

int32_t CAcnLineData::GetValue(int32_t cell) const {
    return AcnCellInt(m_row, cell);
}

float CAcnLineData::GetFloat(int32_t cell) const {
    return AcnCellFloat(m_row, cell);
}

float CAcnLineData::GetValueAsFloat(int32_t cell) const {
    return static_cast<float>(GetValue(cell));
}

int32_t CAcnLineData::GetStateId() const {
    const uint32_t v = static_cast<uint32_t>(GetValue(1));
    // A negative cell turns into a huge unsigned number, so -1 ends up as ACN_STATE_NONE just like
    // a state id that is too large.
    return v < ACN_STATE_NONE ? static_cast<int32_t>(v) : ACN_STATE_NONE;
}

int32_t CAcnLineData::GetWeaponIndex() const {
    const uint32_t v = static_cast<uint32_t>(GetValue(1));
    // Weapon indices are 0 to 2. A negative cell wraps to a large unsigned value and becomes 3 as
    // well.
    return v < 3 ? static_cast<int32_t>(v) : 3;
}

int32_t CAcnLineData::GetMappedKind() const {
    return AcnMapReactionKind(GetValue(1));
}

void CAcnLineData::GetText(int32_t cell, char out[32]) const {
    AcnCellText(m_row, cell, out);
}

double CAcnLineData::GetNumber(int32_t cell) const {
    char text[32];
    GetText(cell, text);
    // The parsed double is rounded to float before it is widened again, so callers get float
    // precision: the text 0.1 comes back as about 0.100000001.
    return static_cast<float>(std::atof(text));
}

int32_t CAcnLineData::GetInteger(int32_t cell) const {
    char text[32];
    GetText(cell, text);
    // Text that does not begin with a number gives 0, so a caller cannot tell it from a written 0.
    return std::atoi(text);
}

NameHash CAcnLineData::GetName(int32_t cell) const {
    char text[32];
    GetText(cell, text);
    return vor::CalcNameHash(text);
}

namespace {

// A null context, entity or component all come back as null here and in the two helpers below, so
// a test needs just one check before it uses the component.
TAcrState* LineState(const AcnRunContext* context) {
    return context != nullptr && context->m_entity != nullptr ? context->m_entity->GetState() : nullptr;
}

TAcrCtrl* LineCtrl(const AcnRunContext* context) {
    return context != nullptr && context->m_entity != nullptr ? context->m_entity->GetCtrl() : nullptr;
}

TAcrAction* LineAction(const AcnRunContext* context) {
    return context != nullptr && context->m_entity != nullptr ? context->m_entity->GetAction() : nullptr;
}

float Number(const CAcnLineData& data, int32_t cell) {
    return static_cast<float>(data.GetNumber(cell));
}

// Every line class without behaviour of its own here: its class, name and
// size. The hooks it joins come from its creator.
#define ACN_PLAIN_LINE(Class, Base, Name)                                       \
    class Class : public Base {                                                 \
    public:                                                                     \
        explicit Class(const uint8_t* row) : Base(row) {}                       \
        explicit Class(const CAcnLineData& data) : Base(data.GetRow()) {}       \
        const char* GetClassName() const override { return Name; }              \
        size_t GetSize() const override { return sizeof(*this); }               \
    };

// --- effects, sounds, display ---------------------------------------------------

// Their classes: SoundLines.h, SceneLines.h.

// --- conditions -----------------------------------------------------------------

// A start or wait test of a flag p: p ? a : not a.
bool Flagged(bool p, bool a) {
    // Tests pass false for a when the component they ask is absent. A row with flag 1 then fails
    // and a row with flag 0 passes, so absence reads as "the condition does not hold" rather than
    // as an error.
    return p ? a : !a;
}

// A condition class reporting the given class name.
#define ACN_TERM_CLASS_AS(Class, Name)                                           \
    class Class : public CAcnLineTerm {                                          \
    public:                                                                      \
        explicit Class(const CAcnLineData& data) : CAcnLineTerm(data.GetRow()) { Read(data); } \
        const char* GetClassName() const override { return Name; }              \
        size_t GetSize() const override { return sizeof(*this); }

// The class name doubles as the reported name. Conditions that must report another name use
// ACN_TERM_CLASS_AS directly.
#define ACN_TERM_CLASS(Class) ACN_TERM_CLASS_AS(Class, #Class)

// Closes the class body that the opening macro leaves open. Each class in between must supply
// Read, because the constructor calls it; that call comes after the default member initialisers,
// so the values from the row replace the defaults.
#define ACN_TERM_END \
    }                \
    ;

// Passes once the process it comes from has run for the given number of frames. With no such
// process the test fails, even for 0 frames.
ACN_TERM_CLASS(CTermPassFrame)
    bool CanRun(AcnRunContext*, CAcnProc* from) const override {
        return from != nullptr && from->m_context.m_total >= m_frames;
    }
private:
    void Read(const CAcnLineData& data) { m_frames = Number(data, 1); }
    float m_frames = 0.0f;
ACN_TERM_END

ACN_TERM_CLASS(CTermHitAttack)
    bool CanRun(AcnRunContext*, CAcnProc* from) const override {
        // The hit mark is looked up in the process being left, not in the request. Without a
        // process it counts as no hit, so a row with flag 0 passes.
        return Flagged(m_p, from != nullptr && from->m_context.HasMark(ACN_MARK_HIT));
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS(CTermInputCoolOK)
    bool CanRun(AcnRunContext* request, CAcnProc*) const override {
        // Unlike the hit test above, this one reads the mark from the request itself, so the mark
        // has to be set before the run conditions are asked.
        return Flagged(m_p, request != nullptr && request->HasMark(ACN_MARK_INSIDE_WINDOW));
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS(CTermGEqualImpurity)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        TAcrState* state = LineState(candidate);
        // The bound is inclusive, and without a state the test fails even for a rate of 0.
        return state != nullptr && state->GetBerserkRate() >= m_rate;
    }
private:
    void Read(const CAcnLineData& data) { m_rate = Number(data, 1); }
    float m_rate = 0.0f;
ACN_TERM_END

ACN_TERM_CLASS(CTermMoveLess)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        TAcrCtrl* ctrl = LineCtrl(candidate);
        // This test and CTermGEqualMove split the stick range at the same kind of bound, but both
        // fail without a controller, so they are not exact opposites there.
        return ctrl != nullptr && ctrl->IsStickTiltBelow(m_tilt);
    }
private:
    void Read(const CAcnLineData& data) { m_tilt = Number(data, 1); }
    float m_tilt = 0.0f;
ACN_TERM_END

ACN_TERM_CLASS(CTermGEqualMove)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        TAcrCtrl* ctrl = LineCtrl(candidate);
        return ctrl != nullptr && ctrl->IsStickTiltAtLeast(m_tilt);
    }
private:
    void Read(const CAcnLineData& data) { m_tilt = Number(data, 1); }
    float m_tilt = 0.0f;
ACN_TERM_END

ACN_TERM_CLASS(CTermBerserk)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        TAcrEntity* entity = candidate != nullptr ? candidate->m_entity : nullptr;
        TAcrState* state = LineState(candidate);
        // Outside the locked berserk mode the row fails whatever its flag says. EcstasyTest below
        // demands the unlocked mode instead, so the two kinds of condition can never both pass for
        // the same entity.
        if (entity == nullptr || state == nullptr || !entity->IsBerserkModeLocked()) return false;
        return Flagged(m_p, IsActorBerserk(entity));
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS(CTermGround)
    bool CanRun(AcnRunContext* request, CAcnProc*) const override {
        TAcrState* state = LineState(request);
        // Gives the same answers as Flagged: without a state the actor counts as airborne, which
        // lets a row with flag 0 pass.
        return (state != nullptr && state->IsOnGround()) == m_p;
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

// The surfaces the last movement step touched.
uint32_t ContactFlags(const AcnRunContext* context) {
    TAcrPhysics* physics = context != nullptr && context->m_entity != nullptr ? context->m_entity->GetPhysics() : nullptr;
    // No physics component means no contact at all, so wall tests with flag 0 pass for such an
    // actor.
    return physics != nullptr ? physics->GetSurfaceBits() : 0;
}

// Either of the two bits in 0x802 is enough to count as a wall contact. CTermWallJump looks at the
// separate bit 0x20, so one test can pass while the other fails.
ACN_TERM_CLASS(CTermWall)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        return Flagged(m_p, (ContactFlags(candidate) & 0x802u) != 0);
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS(CTermWallJump)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        return Flagged(m_p, (ContactFlags(candidate) & 0x20u) != 0);
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS(CTermSecondJump)
    bool CanStart(AcnRunContext*, CAcnProc*) const override { return true; }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS(CTermHoldSub)
    bool CanRun(AcnRunContext* request, CAcnProc*) const override {
        // The held test is asked through the run list, while CTermReleaseSub is asked through the
        // start list; the creator table has to keep to that split.
        TAcrCtrl* ctrl = LineCtrl(request);
        return Flagged(m_p, ctrl != nullptr && ctrl->IsSubButtonHeld());
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS(CTermReleaseSub)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        TAcrCtrl* ctrl = LineCtrl(candidate);
        return Flagged(m_p, ctrl != nullptr && ctrl->IsSubButtonReleased());
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

int32_t LastDamage(const AcnRunContext* context, int32_t index) {
    TAcrState* state = LineState(context);
    // The damage motion is read as an array with at least four entries, since the conditions below
    // use the indices 0 to 3. Without a state or a damage motion the result is 0, which a row
    // holding 0 will match.
    const int32_t* motion = state != nullptr ? state->GetDamageMotion() : nullptr;
    return motion != nullptr ? motion[index] : 0;
}

// Compares entry 2 of the damage motion with a number written as text. A row whose text is not a
// number holds 0 and therefore also passes when there is no damage motion.
ACN_TERM_CLASS(CTermDamKey)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override { return LastDamage(candidate, 2) == m_key; }
private:
    void Read(const CAcnLineData& data) { m_key = data.GetInteger(1); }
    int32_t m_key = 0;
ACN_TERM_END

ACN_TERM_CLASS(CTermDamAcn)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        // Entry 0 is the reaction kind. The row's own kind has gone through AcnMapReactionKind, so
        // both sides are compared in the mapped numbering.
        const int32_t k = LastDamage(candidate, 0);
        if (k == m_kind) return true;
        // From here on k is not 0. LastDamage can return such a value only with a context, an
        // entity and a state, which is why candidate is used below without a check of its own.
        if (k == 0) return false;
        // Kinds 8 and 30 stand in for each other: a reaction of 30 accepts a row for 8 and the
        // other way round.
        if ((k == 8 || k == 30) && (m_kind == 8 || m_kind == 30)) return true;
        TAcrEntity* entity = candidate->m_entity;
        TAcrState* state = LineState(candidate);
        const bool plain = entity == nullptr || !entity->IsPlayer() || (state != nullptr && state->IsOnGround());
        // A general row also accepts reactions it does not name: kind 1 for actors other than
        // players and for players on the ground, kind 12 for players in the air. A reaction of 5
        // on an enemy thus passes a row for 5 and a row for 1, but not one for 12.
        return m_kind == (plain ? 1 : 12);
    }
private:
    void Read(const CAcnLineData& data) { m_kind = data.GetMappedKind(); }
    int32_t m_kind = 0;
ACN_TERM_END

ACN_TERM_CLASS(CTermWpnDisp)
    bool CanRun(AcnRunContext* request, CAcnProc*) const override {
        TAcrState* state = LineState(request);
        const bool d = state != nullptr && state->CanGuardCancel();
        // The two flag values are not opposites. With lock-on active and no guard cancel possible,
        // a row with flag 0 and a row with flag 1 both pass, because lock-on counts only for flag
        // 1.
        if (!m_p) return !d;
        TAcrCtrl* ctrl = LineCtrl(request);
        return (ctrl != nullptr && ctrl->IsLockOn()) || d;
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS_AS(CTermSkillLv, "CAcnLineTerm")
    bool CanRun(AcnRunContext* request, CAcnProc*) const override {
        TAcrState* state = LineState(request);
        // The level comes from the cell's integer value, not from its text. Without a state no
        // level is reached, not even 0.
        return state != nullptr && state->HasEcstasyLevel(m_level);
    }
private:
    void Read(const CAcnLineData& data) { m_level = data.GetValue(1); }
    int32_t m_level = 0;
ACN_TERM_END

ACN_TERM_CLASS(CTermWpnType)
    bool CanRun(AcnRunContext* request, CAcnProc*) const override {
        TAcrState* state = LineState(request);
        // The stored index is 0 to 2, or 3 for a cell out of range, and is handed to the state as
        // it is.
        return state != nullptr && state->IsWeaponIndexChange(m_index);
    }
    // Read by MakeWpnType, which copies the index into the action record so that it can be known
    // without asking the line.
    int32_t GetIndex() const { return m_index; }
private:
    void Read(const CAcnLineData& data) { m_index = data.GetWeaponIndex(); }
    int32_t m_index = 3;
ACN_TERM_END

ACN_TERM_CLASS(CTermLottery)
    bool CanRun(AcnRunContext*, CAcnProc*) const override {
        // The remainder keeps the roll within 0 to 99. A row of 30 passes for 0 to 29, a row of 0
        // never passes and one of 100 always does. Each call rolls again, so asking the same line
        // twice can give different answers.
        const int32_t roll = (platform::win32::rand() >> 8) % 100;
        // Compared as unsigned 64-bit numbers: a negative percentage always passes.
        return static_cast<uint64_t>(roll) < static_cast<uint64_t>(static_cast<int64_t>(m_percent));
    }
private:
    void Read(const CAcnLineData& data) { m_percent = data.GetInteger(1); }
    int32_t m_percent = 0;
ACN_TERM_END

ACN_TERM_CLASS(CTermPartsExist)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        TAcrState* state = LineState(candidate);
        // Without a state the part counts as present, which makes this the exact opposite of
        // CTermPartsLoss for the same cell.
        return !(state != nullptr && state->IsPartSlotBroken(m_bit));
    }
private:
    // The row counts parts from 1 and the state counts slots from 0, so a cell of 3 asks about
    // slot 2.
    void Read(const CAcnLineData& data) { m_bit = data.GetValue(1) - 1; }
    int32_t m_bit = 0;
ACN_TERM_END

ACN_TERM_CLASS(CTermPartsLoss)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        TAcrState* state = LineState(candidate);
        // Slots are numbered as in CTermPartsExist, but here a state is required: without one
        // nothing can be broken.
        return state != nullptr && state->IsPartSlotBroken(m_bit);
    }
private:
    void Read(const CAcnLineData& data) { m_bit = data.GetValue(1) - 1; }
    int32_t m_bit = 0;
ACN_TERM_END

ACN_TERM_CLASS(CTermDamSlash)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override { return LastDamage(candidate, 1) == m_kind; }
private:
    // Compared with entry 1 of the damage motion. This cell holds an integer, whereas the two key
    // conditions parse theirs from text.
    void Read(const CAcnLineData& data) { m_kind = data.GetValue(1); }
    int32_t m_kind = 0;
ACN_TERM_END

ACN_TERM_CLASS(CTermDam28Key)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override { return LastDamage(candidate, 3) == m_key; }
private:
    // Works like CTermDamKey but is compared with entry 3, so a row of 0 again matches when there
    // is no damage motion.
    void Read(const CAcnLineData& data) { m_key = data.GetInteger(1); }
    int32_t m_key = 0;
ACN_TERM_END

ACN_TERM_CLASS(CTermSquash)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        TAcrCtrl* ctrl = LineCtrl(candidate);
        // Here an absent controller counts as true, the reverse of the other flag tests: without
        // one, a row with flag 1 passes and a row with flag 0 fails.
        return Flagged(m_p, ctrl == nullptr || ctrl->CanSquash());
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS(CTermRecoveryBoom)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        // The candidate is used directly, so the caller must pass one; its entity may still be
        // null and then counts as not having caught anything.
        return Flagged(m_p, candidate->m_entity != nullptr && candidate->m_entity->IsBoomerangCaught());
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS(CTermPullAngle)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        // Tests whether the target lies within a band of pitch angles seen from the actor's
        // facing. Everything the geometry needs has to exist: a target, an entity that is a
        // character, and a world position for both. Otherwise the row fails.
        TAcrCtrl* ctrl = LineCtrl(candidate);
        TAcrCoreChara* target = ctrl != nullptr ? ctrl->GetTarget() : nullptr;
        TAcrEntity* entity = candidate->m_entity;
        if (target == nullptr || entity == nullptr || !entity->IsChara()) return false;
        // The cast relies on the IsChara test just above.
        const auto* own = static_cast<const TAcrCoreChara*>(entity);
        float from[3], to[3], f[3];
        if (!own->GetWorldPosition(from) || !target->GetWorldPosition(to)) return false;
        float d[3];
        for (int i = 0; i < 3; ++i) d[i] = to[i] - from[i];
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // With both positions equal there is no direction, and the division below would be by
        // zero.
        if (length <= 0.0f) return false;
        for (float& v : d) v /= length;
        own->GetFacing(f);
        // The horizontal lengths of the facing and of the direction. Together with the two y parts
        // they reduce both vectors to their pitch, so a target to the side or behind gives the
        // same result as one straight ahead at that height.
        const float g = std::sqrt(f[0] * f[0] + f[2] * f[2]);
        const float h = std::sqrt(d[0] * d[0] + d[2] * d[2]);
        // The sine of the pitch from the facing to the target.
        const float s = d[1] * g - h * f[1];
        // With a level facing of length 1, s is simply the y part of the direction. A target 30
        // degrees below gives -0.5, which passes a row of 30, whose band is about -0.743 to
        // -0.208, and fails a row of 0, whose band is about -0.309 to 0.309.
        return m_low <= s && s <= m_high;
    }
private:
    void Read(const CAcnLineData& data) {
        // The number is an angle in degrees, positive downwards, and the band reaches 18 degrees
        // to each side of it. A value of 30 covers pitches from -48 to -12 degrees.
        const float x = Number(data, 1);
        const float toRadians = 3.14159265f / 180.0f;
        // The sines are taken once here so that each test only compares. The sine rises steadily
        // only between -90 and 90 degrees, so the band matches the angles only for numbers from
        // -72 to 72.
        m_low = std::sin((-x - 18.0f) * toRadians);
        m_high = std::sin((18.0f - x) * toRadians);
    }
    float m_low = 0.0f;
    float m_high = 0.0f;
ACN_TERM_END

ACN_TERM_CLASS(CTermTargetThrow)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        TAcrState* state = LineState(candidate);
        // The answer comes from the actor's own state, its time scale lock, and not from a target;
        // without a state the lock counts as off.
        return Flagged(m_p, state != nullptr && state->IsTimeScaleLocked());
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS(CTermWpnLvFinal)
    bool CanRun(AcnRunContext* request, CAcnProc*) const override {
        // The window mark must already be on the request. The entity needs no check further down,
        // because LineState returns a state only when there is one.
        if (request == nullptr || !request->HasMark(ACN_MARK_INSIDE_WINDOW)) return false;
        TAcrState* state = LineState(request);
        if (state == nullptr || !IsActorWpnLvFinal(request->m_entity) || IsActorFinalDrive(request->m_entity)) return false;
        // This test also writes: a pass leaves the final level mark on the request for whoever
        // reads it afterwards. Calling it just to look would change the request, and the mark must
        // stay behind all the checks above.
        request->SetMark(ACN_MARK_FINAL_LEVEL, true);
        return true;
    }
private:
    void Read(const CAcnLineData&) {}
ACN_TERM_END

ACN_TERM_CLASS(CTermStartDead)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        TAcrCtrl* ctrl = LineCtrl(candidate);
        // The fallback 4 stands for any mode other than 2, so an actor without a controller passes
        // a row with flag 0 and fails one with flag 1.
        const int32_t mode = ctrl != nullptr ? ctrl->GetMode() : 4;
        return m_p ? mode == 2 : mode != 2;
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS(CTermStartBoom)
    bool CanRun(AcnRunContext* request, CAcnProc*) const override {
        const bool out = request->m_entity != nullptr && request->m_entity->IsBoomerangOut();
        // The flag works the other way round from Flagged: 1 passes while the boomerang is not
        // out, 0 while it is. An absent entity counts as not out, but the request itself must not
        // be null.
        return m_p ? !out : out;
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS(CTermContinueHitAttack)
    bool CanRun(AcnRunContext* request, CAcnProc*) const override {
        TAcrAction* action = LineAction(request);
        // Asks the action component about a recent hit, whereas CTermHitAttack reads the mark of
        // one particular process. The two can therefore differ for the same actor.
        return Flagged(m_p, action != nullptr && action->IsHitRecent());
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

// Never goes ahead by itself: only the accept-all bit lets its action start.
ACN_TERM_CLASS(CTermWpnLvFailed)
    bool CanRun(AcnRunContext*, CAcnProc*) const override { return false; }
private:
    void Read(const CAcnLineData&) {}
ACN_TERM_END

bool EcstasyTest(const AcnRunContext* candidate, bool p) {
    // Shared by CTermEcstasy and CTermDD, which differ only in the class name they report. It
    // needs a state, the unlocked berserk mode and a rate of at least 1.0; failing any of these
    // the answer is false for both flag values.
    TAcrState* state = LineState(candidate);
    if (state == nullptr || candidate->m_entity == nullptr) return false;
    if (candidate->m_entity->IsBerserkModeLocked()) return false;
    if (state->GetBerserkRate() < 1.0f) return false;
    const bool berserk = IsActorBerserk(candidate->m_entity);
    // The flag asks for the state before the change: 1 passes while the actor is not yet berserk,
    // 0 while it already is. CTermBerserk reads its flag the opposite way.
    return p ? !berserk : berserk;
}

ACN_TERM_CLASS(CTermEcstasy)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override { return EcstasyTest(candidate, m_p); }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS(CTermDD)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override { return EcstasyTest(candidate, m_p); }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

ACN_TERM_CLASS_AS(CTermCoolCombo, "CAcnLineTerm")
    bool CanRun(AcnRunContext* request, CAcnProc*) const override {
        TAcrEntity* entity = request != nullptr ? request->m_entity : nullptr;
        // The request may be null here, and this early return is what lets the next line use it
        // unchecked. Without an entity the level counts as not final, so a row with flag 0 passes.
        if (entity == nullptr) return Flagged(m_p, false);
        // The actor's own final level counts only inside the window. The partner rule below asks
        // for no mark, so a partner can pass on the controlled heroine's level outside any window
        // of its own.
        bool a = IsActorWpnLvFinal(entity) && request->HasMark(ACN_MARK_INSIDE_WINDOW);
        // In a twin combination the partner follows the controlled heroine's
        // final weapon level.
        if (entity->IsChara() && !CGroupChara(static_cast<TAcrCoreChara*>(entity)).IsCurrentPlayer() &&
            TTwinCombination::IsActive()) {
            const TAcrCoreChara* controlled = CGroupChara::GetCurrentPlayer();
            if (controlled != nullptr && IsActorWpnLvFinal(controlled)) a = true;
        }
        return Flagged(m_p, a);
    }
private:
    void Read(const CAcnLineData& data) { m_p = data.GetFlag(1); }
    bool m_p = false;
ACN_TERM_END

// Placement codes come with the enemy spawner's record (cell 1 = 0: 121 to
// 125, 1: 126 to 130); an entity without one, or any other cell value,
// passes.
ACN_TERM_CLASS(CTermBox)
    bool CanStart(AcnRunContext* candidate, CAcnProc*) const override {
        // The cell is read from the row at each test instead of being stored by Read, so the row's
        // memory has to outlive the line.
        const int32_t m = AcnCellInt(m_row, 1);
        TAcrEntity* entity = candidate != nullptr ? candidate->m_entity : nullptr;
        EnemySpawnRecord record{};
        if (entity == nullptr || !entity->IsChara() || !static_cast<TAcrCoreChara*>(entity)->GetSpawnData(&record))
            return true;
        // Both ranges include their ends: number 125 passes a cell of 0 and fails a cell of 1, and
        // 126 does the reverse.
        if (m == 0) return record.m_spawnNumber >= 121 && record.m_spawnNumber <= 125;
        if (m == 1) return record.m_spawnNumber >= 126 && record.m_spawnNumber <= 130;
        return true;
    }
private:
    void Read(const CAcnLineData&) {}
ACN_TERM_END

// The window is the running action's (its first row of type 105), crossed
// by the running action's own step.
ACN_TERM_CLASS(CTermUnderground)
    bool CanStart(AcnRunContext* candidate, CAcnProc* current) const override {
        const int32_t m = AcnCellInt(m_row, 1);
        TAcrAction* action = LineAction(candidate);
        // The search starts from the data of the action component, not from the candidate. Without
        // such a row, or without a running process, the window counts as not crossed.
        const uint8_t* window = action != nullptr ? AcnFindRecordRow(action->GetActionData(), 105, 0) : nullptr;
        bool crossed = false;
        if (window != nullptr && current != nullptr) {
            // Cells 0 and 1 of the window row are integers and are turned into frame numbers here.
            const float start = static_cast<float>(AcnCellInt(window, 0));
            const float end = static_cast<float>(AcnCellInt(window, 1));
            crossed = current->m_context.IsInWindow(start, end);
        }
        // A cell of 0 passes only outside the window and 1 only when it is crossed. Any other
        // value, such as 2, passes in both cases.
        return crossed ? m != 0 : m != 1;
    }
private:
    void Read(const CAcnLineData&) {}
ACN_TERM_END

// Ends its action as soon as the named input command is no longer given.
class CTermEndRelKey : public CAcnLineEnd {
public:
    // The command is looked up by its name hash once, when the line is made, so the test in each
    // frame needs no search.
    explicit CTermEndRelKey(const CAcnLineData& data)
        : CAcnLineEnd(data.GetRow()), m_command(FindInputCommand(data.GetName(1))) {}
    const char* GetClassName() const override { return "CTermEndRelKey"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord*, AcnRunContext* context) const override {
        TAcrCtrl* ctrl = LineCtrl(context);
        // True stands for the end of the action. An actor without a controller cannot hold a
        // command, so its action ends at the first test.
        return ctrl == nullptr || !ctrl->TestInputCommand(m_command);
    }

private:
    const CInputCommand* m_command;
};

// --- creators -------------------------------------------------------------------

template <class Line, int... Lists>
CAcnLine* Make(AcnActionRecord*, CAcnLineData& data, AcnHookNumbers& hooks) {
    (hooks.Add(Lists), ...);
    // The lists are added from left to right as written in the table: Make<CAcnLineAttack, L1, L4,
    // L5> joins the attack, frame and end lists in that order. The line comes from new, so whoever
    // receives it has to take care of it.
    return new Line(data);
}

// Marks the record while it is being built, so that an action can be known to fire bullets before
// any of its lines has run.
template <class Line, int... Lists>
CAcnLine* MakeBullet(AcnActionRecord* record, CAcnLineData& data, AcnHookNumbers& hooks) {
    record->m_flagsA |= ACN_A_FIRES_BULLETS;
    return Make<Line, Lists...>(record, data, hooks);
}

CAcnLine* MakeAnime(AcnActionRecord* record, CAcnLineData& data, AcnHookNumbers& hooks) {
    hooks.Add(ACN_LIST_BEGIN);
    hooks.Add(ACN_LIST_FRAME);
    hooks.Add(ACN_LIST_END);
    CAcnLine* line = new CAcnLineAnime(data);
    // The record keeps a single motion line. A second row of this type would replace the pointer,
    // while both lines would still join their lists.
    record->m_anime = line;
    record->m_flagsA |= ACN_A_HAS_MOTION;
    return line;
}

// Blend times belong to the record alone, so no line is made. The null result is the normal
// outcome here and does not mean that the row failed.
CAcnLine* MakeBlend(AcnActionRecord* record, CAcnLineData& data, AcnHookNumbers&) {
    record->m_blendIn = data.GetValueAsFloat(0);
    record->m_blendOut = data.GetValueAsFloat(1);
    return nullptr;
}

CAcnLine* MakeTerm(AcnActionRecord* record, CAcnLineData& data, AcnHookNumbers& hooks) {
    const uint32_t id = static_cast<uint32_t>(data.GetValue(0));
    // The unsigned comparison also turns away negative ids. The limit must equal the size of
    // kAcnTermCreators, and an empty entry is skipped like an unknown id.
    if (id >= 52 || kAcnTermCreators[id] == nullptr) return nullptr;
    return kAcnTermCreators[id](record, data, hooks);
}

CAcnLine* MakeEnd(AcnActionRecord* record, CAcnLineData& data, AcnHookNumbers& hooks) {
    const uint32_t id = static_cast<uint32_t>(data.GetValue(0));
    // The same guard as in MakeTerm, with the smaller limit of the end table.
    if (id >= 10 || kAcnEndCreators[id] == nullptr) return nullptr;
    return kAcnEndCreators[id](record, data, hooks);
}

CAcnLine* MakeTermEnd(AcnActionRecord*, CAcnLineData& data, AcnHookNumbers& hooks) {
    hooks.Add(ACN_LIST_FRAME);
    // The manager finds the end condition for this row while the line is made, and the new line is
    // given the result along with the row.
    return new CAcnLineTermEnd(data, data.GetManager()->FindEndTerm(data.GetRow()));
}

// The labels whose link frame is also recorded as the chain frame of the action.
bool IsChainLabel(NameHash label) {
    return label == 0x36850A41u || label == ACN_LABEL_COOL || label == ACN_LABEL_LINK || label == 0xE35A4297u ||
           label == 0xF6D4C027u;
}

CAcnLine* MakeNext(AcnActionRecord* record, CAcnLineData& data, AcnHookNumbers& hooks) {
    const NameHash label = data.GetName(3);
    // Labels become bits of a 64-bit mask. MakeCancel takes its bits from the same register, so
    // the next and cancel masks of the manager's records use one numbering and can be compared bit
    // by bit.
    const uint64_t bit = data.GetManager()->RegisterLabel(label);
    record->m_nextMask |= bit;
    const float link = Number(data, 0);
    // Each further chain row overwrites the frame, so the last one in the record counts, while the
    // bits in m_nextMask add up over all rows.
    if (IsChainLabel(label)) record->m_chainFrame = link;
    if (label == ACN_LABEL_COOL) {
        record->m_coolFrame = link;
        record->m_flagsB |= ACN_B_COOL_FRAME;
    }
    if (label == ACN_LABEL_LINK) record->m_flagsB |= ACN_B_LINK_LABEL;
    // The input window needs both ends. With cells of 10 and -1 the line stays out of the input
    // list but still joins the link list.
    if (Number(data, 1) >= 0.0f && Number(data, 2) >= 0.0f) hooks.Add(ACN_LIST_INPUT);
    hooks.Add(ACN_LIST_LINK);
    return new CAcnLineNext(data, bit);
}

CAcnLine* MakeCancel(AcnActionRecord* record, CAcnLineData& data, AcnHookNumbers& hooks) {
    // Bits are only added, so several cancel rows in one record widen the mask together.
    for (int32_t cell = 0; cell < 4; ++cell) record->m_cancelMask |= data.GetManager()->RegisterLabel(data.GetName(cell));
    hooks.Add(ACN_LIST_START);
    return new CAcnLineCancel(data);
}

// Some states describe the whole action, so their effect is written into the record while the row
// is read. The line itself is made for every state and joins the same three lists, whether or not
// the state changed the record.
CAcnLine* MakeStateChange(AcnActionRecord* record, CAcnLineData& data, AcnHookNumbers& hooks) {
    const int32_t state = data.GetStateId();
    // States 1 and 11 set the same field, so the later row decides.
    if (state == 1) record->m_controlPhase = 1;
    if (state == 11) record->m_controlPhase = 0;
    // Class 1 wins over class 0 in this range whatever the order: rows 60 then 61 and rows 61 then
    // 60 both end with class 1.
    if (state >= 60 && state <= 80 && state % 2 == 0 && record->m_stateClass != 1) record->m_stateClass = 0;
    if (state >= 61 && state <= 83 && state % 2 == 1) record->m_stateClass = 1;
    // State 82 is the exception and sets class 0 even after an odd state: 61 then 82 gives 0,
    // while 82 then 61 gives 1.
    if (state == 82) record->m_stateClass = 0;
    // This state and states 84 and 150 take a bit away. That has an effect only if the bit was set
    // before this row is read and no later step sets it again.
    if (state == 148) record->m_flagsA &= static_cast<uint8_t>(~ACN_A_BIT0);
    if (state == 4) record->m_flagsA |= ACN_A_KEEPS_MODE;
    if (state == 84) record->m_flagsA &= static_cast<uint8_t>(~ACN_A_ENDS_WITH_MOTION);
    if (state == 150) record->m_flagsA &= static_cast<uint8_t>(~ACN_A_USES_BLEND);
    if (state == 6) record->m_flagsA |= ACN_A_BIT6;
    if (state == 292) record->m_flagsA |= ACN_A_BIT7;
    hooks.Add(ACN_LIST_BEGIN);
    hooks.Add(ACN_LIST_FRAME);
    hooks.Add(ACN_LIST_END);
    return new CAcnLineStateChange(data);
}

// For conditions asked through CanStart. A class given to this creator must override that method,
// because the base version answers false and would turn down every candidate.
template <class Term>
CAcnLine* MakeStartTerm(AcnActionRecord*, CAcnLineData& data, AcnHookNumbers& hooks) {
    hooks.Add(ACN_LIST_START);
    return new Term(data);
}

// The counterpart for conditions asked through CanRun, with the same rule: a class that overrides
// only CanStart would never pass in this list.
template <class Term>
CAcnLine* MakeRunTerm(AcnActionRecord*, CAcnLineData& data, AcnHookNumbers& hooks) {
    hooks.Add(ACN_LIST_RUN);
    return new Term(data);
}

// The mode condition joins both lists because it overrides both tests; it can stop an action at
// the start and again at the run stage.
CAcnLine* MakeMode(AcnActionRecord*, CAcnLineData& data, AcnHookNumbers& hooks) {
    hooks.Add(ACN_LIST_START);
    hooks.Add(ACN_LIST_RUN);
    return new CTermMode(data);
}

CAcnLine* MakeWpnType(AcnActionRecord* record, CAcnLineData& data, AcnHookNumbers& hooks) {
    hooks.Add(ACN_LIST_RUN);
    CTermWpnType* line = new CTermWpnType(data);
    // Copies the required weapon index into the record. A cell out of range stores 3, and with
    // several such rows the last one counts.
    record->m_reserve = line->GetIndex();
    return line;
}

// Joins the frame list because the end test is an OnFrame operation; the end list would call OnEnd
// instead.
CAcnLine* MakeEndRelKey(AcnActionRecord*, CAcnLineData& data, AcnHookNumbers& hooks) {
    hooks.Add(ACN_LIST_FRAME);
    return new CTermEndRelKey(data);
}

// Short names that keep the table rows readable. The digits are only labels; the numbers used are
// those of the ACN_LIST constants.
constexpr int L1 = ACN_LIST_ATTACK, L2 = ACN_LIST_INPUT, L3 = ACN_LIST_BEGIN, L4 = ACN_LIST_FRAME,
              L5 = ACN_LIST_END;

}  // namespace

// --- lines read by class ------------------------------------------------------------

CTermMode::CTermMode(const CAcnLineData& data) : CAcnLineTerm(data.GetRow()), m_state(data.GetStateId()) {}

// The rule for each state id lives with the state handlers, so this class only passes on its id
// and the candidate's state, which may be null.
bool CTermMode::CanStart(AcnRunContext* candidate, CAcnProc*) const {
    return TestMode(LineState(candidate), m_state);
}

bool CTermMode::CanRun(AcnRunContext* request, CAcnProc* from) const {
    // The wait test hands over the line itself as well as the request and the process it comes
    // from, so the handler can read the state id from the line.
    return WaitMode(LineState(request), this, request, from);
}

// --- the tables -------------------------------------------------------------------

const AcnLineCreator kAcnLineCreators[106] = {
    /* 0 */ MakeAnime,
    /* 1 */ Make<CAcnLineAttack, L1, L4, L5>,
    /* 2 */ nullptr,
    /* 3 */ Make<CAcnLineInvincible, L3, L4, L5>,
    /* 4 */ Make<CAcnLinePush, L4, L5>,
    /* 5 */ MakeBlend,
    /* 6 */ Make<CAcnLineVoice, L4>,
    /* 7 */ Make<CAcnLineSE, L4, L5>,
    /* 8 */ Make<CAcnLineTrace, L3, L5>,
    /* 9 */ Make<CAcnLineCorrection, L4, L5>,
    /* 10 */ Make<CAcnLineEffect, L4, L5>,
    nullptr, nullptr,
    /* 13 */ MakeTerm,
    /* 14 */ MakeEnd,
    /* 15 */ MakeTermEnd,
    nullptr, nullptr, nullptr,
    /* 19 */ MakeNext,
    /* 20 */ MakeCancel,
    /* 21 */ Make<CAcnLineMove, L3, L4>,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 29 */ MakeStateChange,
    nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 35 */ Make<CAcnLineAttack, L1, L3, L4, L5>,
    nullptr, nullptr,
    /* 38 */ Make<CAcnLineBlood, L4, L5>,
    /* 39 */ Make<CAcnLineMoveAuto, L3, L4>,
    nullptr,
    /* 41 */ MakeBullet<CAcnLineBullet2, L4>,
    nullptr, nullptr,
    /* 44 */ Make<CAcnLineBulletNext, L4>,
    nullptr, nullptr,
    /* 47 */ Make<CAcnLineModel, L4, L5>,
    /* 48 */ Make<CAcnLineFootSteps, L4>,
    nullptr,
    /* 50 */ Make<CAcnLinePartsDisp, L3, L4, L5>,
    /* 51 */ Make<CAcnLineLoss, L4, L5>,
    /* 52 */ Make<CAcnLineProgramEffect, L4>,
    /* 53 */ Make<CAcnLineActionLink, L3>,
    /* 54 */ Make<CAcnLineBarrier, L4>,
    /* 55 */ Make<CAcnLineGravityScale, L4, L5>,
    /* 56 */ Make<CAcnLineNeglectInput, L4, L5>,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 57-65
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 66-74
    /* 75 */ Make<CAcnLineScreenShake, L4>,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 76-83
    /* 84 */ Make<CAcnLineDamage, L4>,
    nullptr, nullptr, nullptr,
    /* 88 */ Make<CAcnLineMarionette, L3>,
    nullptr, nullptr,
    /* 91 */ Make<CAcnLinePush2, L3, L5>,
    /* 92 */ Make<CAcnLineBefTransformEffect, L4, L5>,
    /* 93 */ Make<CAcnLineAftTransformEffect, L4, L5>,
    /* 94 */ MakeBullet<CAcnLineBefTransformBullet2, L4>,
    /* 95 */ MakeBullet<CAcnLineAftTransformBullet2, L4>,
    /* 96 */ Make<CAcnLineCameraZoom, L4>,
    /* 97 */ Make<CAcnLineGameSpeedScale, L4>,
    /* 98 */ Make<CAcnLineSummons, L4>,
    /* 99 */ Make<CAcnLineConditionalPartDisplay, L3, L4>,
    /* 100 */ Make<CAcnLineModelDisplay, L4>,
    nullptr, nullptr, nullptr,
    /* 104 */ Make<CAcnLineItem, L4>,
    nullptr,
};

// The position in the table is the id in cell 0, so an entry must never be moved or left out;
// unused ids stay as null. Each entry also has to pair the class with the creator for the test it
// overrides: id 22 is CTermLottery, which overrides CanRun and so uses MakeRunTerm.
const AcnLineCreator kAcnTermCreators[52] = {
    nullptr,
    nullptr,
    MakeRunTerm<CTermPassFrame>,
    MakeRunTerm<CTermHitAttack>,
    MakeRunTerm<CTermInputCoolOK>,
    MakeStartTerm<CTermGEqualImpurity>,
    MakeStartTerm<CTermMoveLess>,
    MakeStartTerm<CTermGEqualMove>,
    MakeStartTerm<CTermBerserk>,
    MakeRunTerm<CTermGround>,
    MakeStartTerm<CTermWall>,  // 10
    MakeStartTerm<CTermWallJump>,
    MakeStartTerm<CTermSecondJump>,
    MakeRunTerm<CTermHoldSub>,
    MakeStartTerm<CTermReleaseSub>,
    MakeMode,
    MakeStartTerm<CTermDamKey>,
    MakeStartTerm<CTermDamAcn>,
    MakeRunTerm<CTermWpnDisp>,
    MakeRunTerm<CTermSkillLv>,
    nullptr,  // 20
    MakeWpnType,
    MakeRunTerm<CTermLottery>,
    MakeStartTerm<CTermPartsExist>,
    MakeStartTerm<CTermPartsLoss>,
    MakeStartTerm<CTermDamSlash>,
    MakeStartTerm<CTermDam28Key>,
    MakeStartTerm<CTermSquash>,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 28-36
    MakeStartTerm<CTermRecoveryBoom>,
    MakeStartTerm<CTermPullAngle>,
    nullptr,
    MakeStartTerm<CTermTargetThrow>,  // 40
    MakeRunTerm<CTermWpnLvFinal>,
    MakeStartTerm<CTermStartDead>,
    MakeRunTerm<CTermStartBoom>,
    MakeRunTerm<CTermContinueHitAttack>,
    MakeRunTerm<CTermWpnLvFailed>,
    MakeStartTerm<CTermEcstasy>,
    MakeStartTerm<CTermDD>,
    nullptr,
    MakeRunTerm<CTermCoolCombo>,
    MakeStartTerm<CTermBox>,  // 50
    MakeStartTerm<CTermUnderground>,
};

// Only id 4 makes a line; rows with any other end id are skipped by MakeEnd.
const AcnLineCreator kAcnEndCreators[10] = {nullptr, nullptr, nullptr, nullptr, MakeEndRelKey,
                                            nullptr, nullptr, nullptr, nullptr, nullptr};

// The entry point for a row. The type picks the creator, and condition rows go through a second
// table: type 13 with 22 in cell 0 reaches MakeTerm and ends as a CTermLottery in the run list.
// Null means that there is no line to keep, though the creator may still have changed the record,
// as a blend row does.
CAcnLine* AcnCreateLine(AcnActionRecord* record, CAcnLineData& data, AcnHookNumbers& hooks) {
    const uint32_t type = static_cast<uint32_t>(data.GetType());
    // The unsigned type makes one comparison enough for negative and too large values.
    // ACN_LINE_TYPES must not exceed the 106 entries of the table.
    if (type >= ACN_LINE_TYPES || kAcnLineCreators[type] == nullptr) return nullptr;
    return kAcnLineCreators[type](record, data, hooks);
}
