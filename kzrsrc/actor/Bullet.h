#pragma once
// A bullet: a pooled hierarchy object that carries kit effects, prop
// actors, point trails and sub-bullets, and that the hit pass and the damage
// record read (where it is, where it flies, how large it is, which launch row
// made it and what its shooter was when it fired). The bullet programs that
// move it live with the bullets.
#include <cstdint>

#include "HierarchyObject.h"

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

class CBullet : public CHierarchyObject {
public:
    CBullet();
    ~CBullet() override = default;

    // Hierarchy clear; the program, its targets and attachments' ids cleared.
    void Clear() override;
    // Hierarchy reset with the five attachment lists emptied, then Clear.
    void Reset() override;
    // Not alive: nothing. Then the attachments follow the bullet.
    void Update(float dt, const float* parent) override;
    // Attachments stopped and returned, sub-bullets stopped and returned,
    // its attacks cleared and its sound stopped; the program ends.
    void Stop() override;
    bool IsAlive() const override { return m_programCounter < m_commandCount; }

    uint8_t* GetShooterFlags() { return &m_shooterFlags; }
    CBulletHitBlock* GetHitBlock() { return &m_hitBlock; }
    // The hit records this bullet counts in: its parent's when shared.
    CPoolList* GetHitRecordList() { return m_sharedHitRecords != nullptr ? m_sharedHitRecords : &m_hitRecords; }

    // Attachment lists over the pools' storages.
    CPoolList m_effects;
    CPoolList m_bloodDrops;
    CPoolList m_models;
    CPoolList m_hitRecords;
    CPoolList m_traces;

    // Unit vector of travel.
    float m_direction[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    // Inherited from a parent bullet.
    float m_scaleFactors[3] = {1.0f, 1.0f, 1.0f};
    // Radians, added to extra rotation B's z for the trails.
    float m_spinAngle = 0.0f;
    const uint8_t* m_record = nullptr;
    const uint8_t* m_launchRow = nullptr;
    // The current command row, null while no program runs.
    const uint8_t* m_commandRow = nullptr;
    // The parent's list when this sub-bullet shares it; null for its own.
    CPoolList* m_sharedHitRecords = nullptr;
    int32_t m_commandCount = 0;
    int32_t m_programCounter = 0;
    TAcrCoreChara* m_followTarget = nullptr;
    // 0 launched by an actor (the launcher is its entity), 1 by a parent
    // bullet (the launcher is that bullet).
    int32_t m_launchKind = 0;
    void* m_launcher = nullptr;
    TAcrCoreChara* m_target = nullptr;
    TAcrEntity* m_owner = nullptr;
    int32_t m_soundSlot = -1;
    // The whip's ground effect the bullet carries: 0 while it has one, -1 none.
    int32_t m_attachSquare = -1;
    CBulletHitBlock m_hitBlock;
    uint8_t m_shooterFlags = 0;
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
