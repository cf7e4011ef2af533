#pragma once
// The task of one severed piece flying off an enemy: a child (id 1) of the
// enemy's entity that owns the piece actor until the piece burns away. It
// flies (its body gets the push once the physics is up), lies bleeding for
// its life and ends with fire and a sound; a shield only vanishes.
#include <cstdint>

#include "TAcrCore.h"

class TEnemyLostParts : public TZodivMemory {
public:
    enum : int32_t {
        PIECE_FLYING = 1,
        PIECE_LYING = 2,
        PIECE_ENDING = 3,
        // The piece that neither bleeds nor burns.
        PIECE_SHIELD = 15,
    };
    // Life: 30 frames for a short-lived enemy's piece, else 60 to 240.
    TEnemyLostParts(TActor* piece, const float position[3], int32_t index, bool shortLife, TAcrEntity* enemy);
    // The piece still there burns away; its blood stops.
    ~TEnemyLostParts() override;
    TEnemyLostParts(const TEnemyLostParts&) = delete;
    TEnemyLostParts& operator=(const TEnemyLostParts&) = delete;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode) override { return GetState(); }

    // The push the piece's body gets once its physics is ready.
    void SetImpulse(const float impulse[3]);
    // The piece's body leaves the physics world (its enemy hides and drops
    // its own physics).
    void ReleasePhysics();

    TActor* GetPiece() const { return m_piece; }
    TAcrEntity* GetSourceEnemy() const { return m_enemy; }
    const float* GetStartPosition() const { return m_start; }
    const float* GetPosition() const { return m_current; }
    const float* GetImpulse() const { return m_impulse; }
    int32_t GetIndex() const { return m_index; }
    int32_t GetPieceState() const { return m_state; }
    float GetLife() const { return m_life; }
    float GetFrames() const { return m_frames; }
    bool HasLanded() const { return m_landed != 0; }
    int64_t GetBloodEffect() const { return m_bloodEffect; }

private:
    void CommonStep();
    void BloodStep();
    void EndStep();
    void Kick();

    float m_effectMatrix[16] = {};
    float m_start[4] = {};
    float m_current[4] = {};
    float m_previous[4] = {};
    float m_impulse[3] = {};
    TActor* m_piece;
    TAcrEntity* m_enemy;
    int64_t m_bloodEffect = 0;
    float m_frames = 0.0f;
    float m_effectTimer = 0.0f;
    float m_life;
    int32_t m_state = PIECE_FLYING;
    int32_t m_stepCount = 0;
    uint8_t m_landed = 0;
    int32_t m_index;
};
