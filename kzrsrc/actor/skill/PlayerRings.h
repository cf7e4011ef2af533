#pragma once
// A heroine's rings: up to three stateless ring objects, each answering one
// or two of thirteen modifier queries; the player state passes values
// through them (attack, defence, speed, invincibility and cool windows ...).
// One static instance of each ring class serves every heroine.
#include <cstddef>
#include <cstdint>

#include "ZodivMemory.h"

enum : int32_t {
    RING_COUNT = 14,
    WORN_RING_SLOTS = 3,
};

class TAcrState;

class CAcrRing : public Zodiv::PMemoryBase {
public:
    virtual ~CAcrRing() = default;
    virtual const char* GetClassName() const { return "CAcrRing"; }
    virtual size_t GetSize() const { return sizeof(CAcrRing); }
    // Each answers whether the ring applied; values are changed in place.
    virtual bool ApplyPowerRate(float*) const { return false; }
    virtual bool ApplyDiffenceRate(float*) const { return false; }
    virtual bool ApplySpeedRate(float*) const { return false; }
    virtual bool ApplyAvoidRange(float*, float*) const { return false; }
    virtual bool ApplyBloodDownRate(float*) const { return false; }
    virtual bool ApplyRunawayRate(float*) const { return false; }
    virtual bool GetRunawayLevel(float*) const { return false; }
    virtual bool ApplyShotPowerRate(float*) const { return false; }
    virtual bool ApplyDropItemRate(float*) const { return false; }
    virtual bool ApplyCoolRange(float*, float*) const { return false; }
    virtual bool ApplyYorbExpRate(float*) const { return false; }
    virtual bool ApplyRorbDropRate(float*) const { return false; }
    virtual bool ApplyDrainUp(float*, float, bool*) const { return false; }
};

// The ring of a number 0..13 (0 no ring); null outside the table.
const CAcrRing* GetRing(int32_t number);

class CPlayerRings : public Zodiv::PMemoryBase {
public:
    CPlayerRings();
    virtual ~CPlayerRings() = default;
    virtual const char* GetClassName() const { return "CPlayerRings"; }
    virtual size_t GetSize() const { return sizeof(CPlayerRings); }

    // The ring numbers, slot by slot; numbers outside the table wear nothing.
    void SetRings(const int32_t numbers[WORN_RING_SLOTS]);
    // The rings of the state's bound status, every frame; without a status
    // the rings stay as they are.
    void Update(const TAcrState* state);
    int32_t GetRingNo(int32_t slot) const { return m_ringNo[slot]; }

    // Every slot asked in turn; true when any ring applied.
    bool ApplyPowerRate(float* value) const;
    bool ApplyDiffenceRate(float* value) const;
    bool ApplySpeedRate(float* value) const;
    bool ApplyAvoidRange(float* start, float* end) const;
    bool ApplyBloodDownRate(float* value) const;
    bool ApplyRunawayRate(float* value) const;
    bool GetRunawayLevel(float* value) const;
    bool ApplyShotPowerRate(float* value) const;
    bool ApplyDropItemRate(float* value) const;
    bool ApplyCoolRange(float* start, float* end) const;
    bool ApplyYorbExpRate(float* value) const;
    bool ApplyRorbDropRate(float* value) const;
    bool ApplyDrainUp(float* value, float amount, bool* drained) const;

private:
    const CAcrRing* m_ring[WORN_RING_SLOTS];
    int32_t m_ringNo[WORN_RING_SLOTS];
};
