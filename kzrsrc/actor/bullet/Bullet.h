#pragma once
// A bullet: a pooled hierarchy object that carries kit effects, prop
// actors, point trails and sub-bullets, and that the hit pass and the damage
// record read (where it is, where it flies, how large it is, which launch row
// made it and what its shooter was when it fired). Characters fire bullets
// from the pool of 200 and bind the 30 they follow each frame; the command
// programs that move them live in BulletCommand.h.
#include <cstdint>

#include "AcrMark.h"
#include "HierarchyObject.h"
#include "NameHash.h"

class CBullet;
class TAcrCoreChara;
class TAcrEntity;

// The attack source of a bullet: registered in the attack tables in its
// name and cleared with it.
struct CBulletHitBlock {
    int32_t m_kind = 1;  // 1 = bullet
    CBullet* m_bullet = nullptr;
};

enum : uint8_t {
    BULLET_SHOOTER_BERSERK = 0x01,
    BULLET_SHOOTER_FINAL_WEAPON = 0x02,
    BULLET_SHOOTER_AIRBORNE = 0x04,
    BULLET_SHOOTER_FLAG13 = 0x08,
    BULLET_SHOOTER_MIRAGE = 0x10,
    BULLET_SHOOTER_FLAG25 = 0x20,
};

// How a turning motion bends the bullet's path: rate, limit and divisor of
// the sweep, the turn so far and the arc's clock.
struct CBulletTurn {
    float m_rate = 0.0f;
    float m_limit = 0.0f;
    float m_divisor = 0.0f;
    float m_angle = 0.0f;
    float m_arcTime = 0.0f;
};

// The wobbling homing motion's state, made by its set-up.
struct CBulletWobble {
    float m_elapsed = 0.0f;
    float m_ramp = 0.0f;
    float m_startSpeed = 0.0f;
    float m_endSpeed = 0.0f;
    float m_phase = 0.0f;
    float m_period[2] = {0.0f, 0.0f};
    float m_wave[2] = {0.0f, 0.0f};
    float m_axis[3] = {0.0f, 0.0f, 0.0f};
    float m_turnIn = 0.0f;  // frames, 90 to 180
};

enum : int32_t {
    BULLET_LAUNCHED_BY_ACTOR = 0,
    BULLET_LAUNCHED_BY_BULLET = 1,
};

class CBullet final : public CHierarchyObject {
public:
    CBullet();
    ~CBullet() override = default;

    // Hierarchy clear; the program, its targets and attachments' ids cleared.
    void Clear() override;
    // Hierarchy reset with the five attachment lists emptied, then Clear.
    void Reset() override;
    // One frame of the program (its motion, or the commands it passes on
    // to), the spin, then the attachments follow the bullet.
    void Update(float dt, const float* parent) override;
    // Attachments stopped and returned, sub-bullets stopped and returned,
    // its attacks cleared and its sound stopped; the program ends.
    void Stop() override;
    bool IsAlive() const override { return m_programCounter < m_commandCount; }

    uint8_t* GetShooterFlags() { return &m_shooterFlags; }
    CBulletHitBlock* GetHitBlock() { return &m_hitBlock; }
    // The hit records this bullet counts in: its parent's when shared.
    CPoolList* GetHitRecordList() { return m_sharedHitRecords != nullptr ? m_sharedHitRecords : &m_hitRecords; }
    // The launcher by launch kind: the firing actor, or the parent bullet.
    TAcrCoreChara* GetLauncherChara() const {
        return m_launchKind == BULLET_LAUNCHED_BY_ACTOR ? static_cast<TAcrCoreChara*>(m_launcher) : nullptr;
    }
    CBullet* GetLauncherBullet() const {
        return m_launchKind == BULLET_LAUNCHED_BY_BULLET ? static_cast<CBullet*>(m_launcher) : nullptr;
    }
    // The homing target while it lives (checked each frame), else null.
    TAcrCoreChara* GetHomingTarget() const { return m_homingTarget.Get(); }
    void SetHomingTarget(TAcrCoreChara* chara);

    // What every frame of a flight reads and writes comes first (next to the
    // hierarchy object's own), then the lists the frame checks, then the rest.
    // The actors and the program's place share the line of the children
    // list's head: the passes after the update read only these.
    void* m_launcher = nullptr;
    TAcrCoreChara* m_target = nullptr;
    // The character whose attack this is.
    TAcrCoreChara* m_owner = nullptr;
    int32_t m_commandCount = 0;
    int32_t m_programCounter = 0;
    // Unit vector of travel.
    float m_direction[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    // The current command row, null while no program runs.
    const uint8_t* m_commandRow = nullptr;
    // Distance or frames left in the current motion.
    float m_remaining = 0.0f;
    float m_speed = 0.0f;
    float m_verticalSpeed = 0.0f;
    // Weak, with the name it had when chosen.
    NameHash m_homingHash = 0;
    CCharaHandle m_homingTarget;
    int32_t m_soundSlot = -1;
    // The whip's ground effect the bullet carries: 0 while it has one, -1 none.
    int32_t m_attachSquare = -1;
    // BULLET_LAUNCHED_BY_ACTOR (the launcher is its character) or
    // BULLET_LAUNCHED_BY_BULLET (the launcher is the parent bullet).
    int32_t m_launchKind = 0;
    // The attachment lists, over the pools' storages. Taking a list to
    // change marks the bullet as carrying (its attachments' step then runs
    // and clears the mark once all four are empty): the frame tests that one
    // byte instead of four list heads on four other cache lines.
    CPoolList& Effects() { return Carried(m_effectList); }
    CPoolList& Models() { return Carried(m_modelList); }
    CPoolList& Traces() { return Carried(m_traceList); }
    CPoolList& BloodDrops() { return Carried(m_bloodDropList); }
    const CPoolList& Effects() const { return m_effectList; }
    const CPoolList& Models() const { return m_modelList; }
    const CPoolList& Traces() const { return m_traceList; }
    const CPoolList& BloodDrops() const { return m_bloodDropList; }

private:
    // Here, not at the end: the mark shares a line the frame reads anyway.
    uint8_t m_carrying = 0;
    CPoolList m_effectList;
    CPoolList m_modelList;
    CPoolList m_traceList;
    CPoolList m_bloodDropList;

public:
    // The volley's hit records, over their pool's storage.
    CPoolList m_hitRecords;
    // Pivot of the orbit.
    float m_centre[3] = {0.0f, 0.0f, 0.0f};
    // Of the falling motions.
    float m_velocity[3] = {0.0f, 0.0f, 0.0f};
    // Where placement put it.
    float m_startPosition[3] = {0.0f, 0.0f, 0.0f};
    // The arc's way to its end and its duration in frames.
    float m_arcVector[3] = {0.0f, 0.0f, 0.0f};
    float m_arcDuration = 0.0f;
    // Inherited from a parent bullet.
    float m_scaleFactors[3] = {1.0f, 1.0f, 1.0f};
    CBulletTurn m_turn;
    float m_arcHeight = 0.0f;
    // Radians, added to extra rotation B's z for the trails.
    float m_spinAngle = 0.0f;
    // The "Bullet" record: command rows (type 43) and attachment rows.
    const uint8_t* m_record = nullptr;
    // The row that launched it: a launch line's row, or a parent's launch row.
    const uint8_t* m_launchRow = nullptr;
    // The parent's list when this sub-bullet shares it; null for its own.
    CPoolList* m_sharedHitRecords = nullptr;
    CCharaHandle m_followTarget;
    CBulletWobble m_wobble;
    CBulletHitBlock m_hitBlock;
    uint8_t m_shooterFlags = 0;

private:
    // After the motion: attachments follow, blood drops that ended go back,
    // the sound moves with the bullet.
    [[gnu::noinline]] void UpdateCarried(float dt);
    // The whip's ground effect fades out and the sound slot is no longer
    // written; both read as none afterwards.
    void LetGoOfSquareAndSound();
    CPoolList& Carried(CPoolList& list) {
        m_carrying = 1;
        return list;
    }

};

void GetBulletPosition(const CBullet* bullet, float out[3]);
void GetBulletDirection(const CBullet* bullet, float out[3]);
// The scale factors, times cells 10 to 12 of the launch row when its cell 18
// is not 0.
void GetBulletScale(const CBullet* bullet, float out[3]);
// The rows of the bullet's rotation (right, up, forward) from its angles.
void GetBulletAxes(const CBullet* bullet, float out[9]);
// Cell 1 of the launch row: the bullet's kind; 0 without a row.
int32_t GetBulletLaunchValue(const CBullet* bullet);
// The whip's ground effect under a bullet, each step given the bullet's
// world matrix (16 floats, columns): started under it (when none runs
// elsewhere), struck, faded out (the bullet lets it go), and moved along with
// the bullet each frame while it holds one.
void StartBulletAttachSquare(CBullet* bullet, const float matrix[16]);
void StrikeBulletAttachSquare(CBullet* bullet);
void EndBulletAttachSquare(CBullet* bullet);
void MoveBulletAttachSquare(CBullet* bullet, const float matrix[16]);
// The struck character's reaction row of the current command: 1 stops the
// bullet, 2 moves its program on, 5 does so only for its follow target.
void OnBulletHit(CBullet* bullet, const CBulletHitBlock* source, TAcrCoreChara* struck);

// --- launching and driving -------------------------------------------------------

// A bullet from the pool fired by the character: reset, given its lists'
// storages, started (launch kind actor, launcher and owner the character)
// and made active. Null when the pool is empty or the record or launch row
// is missing; the caller lists it and fills its shooter flags.
CBullet* FireBullet(TAcrCoreChara* chara, TAcrCoreChara* target, const uint8_t* record, const uint8_t* launchRow,
                    float angle);
// Binds record and launch row, places the bullet, counts its commands, takes
// it out of the free list and starts its program. False without record or
// launch row. A sub-bullet (kind BULLET_LAUNCHED_BY_BULLET) counts its
// targets in its parent's hit records.
bool InitBullet(CBullet* bullet, int32_t kind, void* launcher, TAcrCoreChara* target, TAcrCoreChara* owner,
                const uint8_t* record, const uint8_t* launchRow, float angle);
// A sub-bullet of the parent from the launch row (type 41 of the parent's
// record): the owner's bullet record keyed by the row's cell 1, started as
// the parent's child with the parent's shooter flags. Null when none is made.
CBullet* LaunchSubBullet(CBullet* parent, const uint8_t* launchRow, TAcrCoreChara* target, TAcrCoreChara* owner);
// Places the bullet in the frame (16 floats, columns) by its launch row's
// offset, rotation and scale, as a bullet launched in its launcher's frame.
void PlaceBulletInFrame(CBullet* bullet, const float frame[16]);
// The character's bone point when the name is given and the bone exists,
// else its world position; false without character.
bool GetBulletCharaPoint(const TAcrCoreChara* chara, const char* bone, float out[3]);
// Target assignment: counts the target in the list of hit records; false
// when it was already chosen limit times (limit then reports the pass).
bool CountTarget(CPoolList* records, TAcrCoreChara* target, int32_t* limit);
// The next homing target within radius of the owner over the hit groups of
// the mask, spread over the volley's targets; null when none is in range.
TAcrCoreChara* SearchBulletTarget(CPoolList* records, const TAcrCoreChara* owner, float radius, uint32_t groupMask);

// When active: launched by the character again, with that target; its
// sub-bullets follow.
void RebindBullet(CBullet* bullet, TAcrCoreChara* chara, TAcrCoreChara* target);
// When active and waiting in an open command: the program moves on, now
// launched by the character.
void AdvanceWaitingBullet(CBullet* bullet, TAcrCoreChara* chara);
// Whether the bullet waits in an open command (straight without distance,
// follow, chase, chase with distance).
bool IsBulletWaitingOpen(const CBullet* bullet);
bool IsBulletActive(const CBullet* bullet);
void StopBullet(CBullet* bullet);

// --- attachments the commands make ----------------------------------------------------

// Each takes a free object, starts it at the bullet and moves it into the
// bullet's list; false (nothing shown) when the pool is empty or the start
// failed. Detach stops and returns every attachment started by that row.
bool AttachBulletEffect(CBullet* bullet, const uint8_t* effectRow);
void DetachBulletEffects(CBullet* bullet, const uint8_t* effectRow);
bool AttachBulletModel(CBullet* bullet, const uint8_t* modelRow, TAcrCoreChara* owner);
void DetachBulletModels(CBullet* bullet, const uint8_t* modelRow);
bool AttachBulletTrace(CBullet* bullet, const uint8_t* traceRow);
void DetachBulletTraces(CBullet* bullet, const uint8_t* traceRow);
// Keeps a blood drop's id (>= 0) in a free slot of the bullet's drop list.
bool AttachBulletBloodDrop(CBullet* bullet, int32_t dropId);
// The attack row registered in the owner's name for this bullet; false
// without owner. ClearBulletAttacks removes every entry of the bullet.
bool EntryBulletAttack(CBullet* bullet, TAcrCoreChara* owner, const uint8_t* attackRow);
void ClearBulletAttacks(CBullet* bullet);
