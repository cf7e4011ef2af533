#pragma once
// The bullet's program: the command rows (type 43) of its bullet record, run
// in order. Instant commands act and pass on at once (attacks, effects,
// props, trails, sounds, blood, sub-bullets); waiting commands set up a
// motion that runs every frame until it reports done, or until a hit
// reaction or an outside advance moves the program on.
#include <cstdint>

class CBullet;
class TAcrCoreChara;

enum EBulletCommand : int32_t {
    BULLET_CMD_NONE = 0,
    BULLET_CMD_STRAIGHT = 1,
    BULLET_CMD_ORBIT = 2,
    BULLET_CMD_HOMING = 3,
    BULLET_CMD_FOLLOW = 4,
    BULLET_CMD_ATTACK = 5,
    BULLET_CMD_EFFECT = 6,
    BULLET_CMD_BALLISTIC = 7,
    BULLET_CMD_SUB_BULLET = 8,
    BULLET_CMD_RIDE = 9,
    BULLET_CMD_CLEAR_ATTACK = 10,
    BULLET_CMD_END_EFFECT = 11,
    BULLET_CMD_MODEL = 12,
    BULLET_CMD_END_MODEL = 13,
    BULLET_CMD_SQUARE_START = 14,
    BULLET_CMD_SQUARE_STRIKE = 15,
    BULLET_CMD_SQUARE_END = 16,
    BULLET_CMD_BLOOD = 17,
    BULLET_CMD_NOTHING = 18,
    BULLET_CMD_RELEASE_CHILDREN = 19,
    BULLET_CMD_SOUND = 20,
    BULLET_CMD_END_SOUND = 21,
    BULLET_CMD_TRACE = 22,
    BULLET_CMD_END_TRACE = 23,
    BULLET_CMD_BLOOD_B = 24,
    BULLET_CMD_WOBBLE = 25,
    BULLET_CMD_SWEEP = 26,
    BULLET_CMD_TURN = 27,
    BULLET_CMD_FALL = 28,
    BULLET_CMD_CHASE = 29,
    BULLET_CMD_ARC = 30,
    BULLET_CMD_CHASE_FOR = 31,
};

// Cells of a command row by use.
enum : int32_t {
    BULLET_CELL_ID = 0,
    BULLET_CELL_VECTOR = 1,  // 1, 2, 3
    BULLET_CELL_ANGLE = 10,
    BULLET_CELL_LENGTH = 11,  // distance or frames; 0 = open
    BULLET_CELL_SPEED = 12,   // per frame
    BULLET_CELL_AIM = 13,
    BULLET_CELL_BONE = 14,        // flag, with the bone's name as text
    BULLET_CELL_AIM_OFFSET = 15,  // 15, 16, 17
    BULLET_CELL_TURN = 18,
    BULLET_CELL_ROTATION = 19,  // 19, 20, 21
    BULLET_CELL_SPIN = 22,      // 22, 23, 24
    BULLET_CELL_GROUND = 25,
    BULLET_CELL_ROW = 26,
    BULLET_CELL_HIT = 27,
    BULLET_CELL_PROBE = 28,  // probe length, or vertical speed
    BULLET_CELL_BOUNCE = 29,
};

// What a motion does when its segment test meets a surface (cell 27).
enum : int32_t {
    BULLET_HIT_STOP = 1,
    BULLET_HIT_END = 2,
    BULLET_HIT_BOUNCE = 3,
};

// Row types a bullet record holds besides its commands.
enum : int32_t {
    BULLET_ROW_SOUND = 7,
    BULLET_ROW_TRACE = 8,
    BULLET_ROW_EFFECT = 10,
    BULLET_ROW_ATTACK = 35,
    BULLET_ROW_LAUNCH = 41,
    BULLET_ROW_COMMAND = 43,
    BULLET_ROW_MODEL = 47,
    BULLET_ROW_REACTION = 49,
};

// Instant commands act and pass on: 0, 5, 6, 8 and 10 to 24.
bool IsInstantBulletCommand(int32_t id);
// The command row at the index among the record's type-43 rows; null past them.
const uint8_t* GetBulletCommandRow(const uint8_t* record, int32_t index);

// Runs command 0 and, when it is instant, advances.
void StartBulletProgram(CBullet* bullet, int32_t kind, void* launcher, TAcrCoreChara* target, TAcrCoreChara* owner);
// The next commands up to and including the first that waits. True only
// when there was no next command at all (the program then ends).
bool AdvanceBullet(CBullet* bullet, int32_t kind, void* launcher, TAcrCoreChara* target, TAcrCoreChara* owner);
// The row becomes the current command and its set-up runs.
void RunBulletCommand(CBullet* bullet, int32_t kind, void* launcher, TAcrCoreChara* target, TAcrCoreChara* owner,
                      const uint8_t* row);
// One frame of a live bullet's program: the current command's motion (an
// instant command still current passes on first), then the spin. True when
// the motion is done and the program should advance.
bool StepBulletProgram(CBullet* bullet, float dt);

// The point commands 3 and 27 steer to, by aim mode: 1 the launcher, 2 the
// homing target or else the target, 4 the owner (a bone when the row names
// one); otherwise, or without that actor, one step straight on.
void GetBulletAimPoint(const CBullet* bullet, const uint8_t* row, float out[3]);
// The surfaces that stop the bullet's segment tests (attribute bits), from
// cell 15 of its launch row.
uint32_t GetBulletSurfaceMask(const CBullet* bullet);
// The character's rotation angles (its physics component's); zero without.
const float* BulletCharaRotation(const TAcrCoreChara* chara);
