#pragma once
// The lines that open and close an action's attack windows in the hit
// tables, make the actor invincible or start its barrier, kill it, and fire
// and recall bullets. An attack row is itself the attack's data: the hit
// tables and the damage record read its cells.
#include <cstddef>
#include <cstdint>

#include "AcnLine.h"

// Attack rows (types 1 and 35) keep their data in different cells. Other
// rows answer the defaults.
// The weapon value; 1 for other rows.
int32_t AcnAttackRowGetWeaponValue(const uint8_t* row);
// The window values as floats; false for other rows.
bool AcnAttackRowGetWindow(const uint8_t* row, float* start, float* end);
// The damage kind code through the reaction-kind map; 0 for other rows.
int32_t AcnAttackRowGetDamageKind(const uint8_t* row);
// The source flag; false for other rows.
bool AcnAttackRowGetSourceFlag(const uint8_t* row);

class CAcnLineAttackBase : public CAcnLine {
public:
    explicit CAcnLineAttackBase(const uint8_t* row) : CAcnLine(row) {}
    const char* GetClassName() const override { return "CAcnLineAttackBase"; }
    size_t GetSize() const override { return sizeof(*this); }
};

// Registers the attack when its start is crossed and removes it when its end
// is. A row starting at 0 and ending at -1 attacks for the whole action, but
// only as type 35, whose begin pass registers it.
class CAcnLineAttack : public CAcnLineAttackBase {
public:
    explicit CAcnLineAttack(const CAcnLineData& data);
    const char* GetClassName() const override { return "CAcnLineAttack"; }
    size_t GetSize() const override { return sizeof(*this); }
    void GetAttackWindow(float* start, float* end) const override {
        *start = m_start;
        *end = m_end;
    }
    bool OnBegin(AcnActionRecord* record, AcnRunContext* context) const override;
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;
    float GetStart() const { return m_start; }
    float GetEnd() const { return m_end; }

private:
    bool IsWholeAction() const;
    float m_start;
    float m_end;
};

// Invincible inside its window (a ring may widen it); counter-ready lowered
// when the action begins.
class CAcnLineInvincible : public CAcnLineAttackBase {
public:
    explicit CAcnLineInvincible(const CAcnLineData& data);
    const char* GetClassName() const override { return "CAcnLineInvincible"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnBegin(AcnActionRecord* record, AcnRunContext* context) const override;
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;

private:
    float m_start;
    float m_end;
};

// At its mark the entity's barrier starts with the row's kind, strength 1.
class CAcnLineBarrier : public CAcnLine {
public:
    explicit CAcnLineBarrier(const CAcnLineData& data);
    const char* GetClassName() const override { return "CAcnLineBarrier"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    int32_t GetKind() const { return m_kind; }

private:
    float m_mark;
    int32_t m_kind;
};

// At its mark (negative: the action's end frame) the actor dies at once.
class CAcnLineDamage : public CAcnLine {
public:
    explicit CAcnLineDamage(const CAcnLineData& data);
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;

private:
    float m_mark;
};

// At its mark a bullet of the row's kind, when the strategy lets the actor
// fire it; a bullet fired is reported to the entity by its kind.
class CAcnLineBullet2 : public CAcnLine {
public:
    explicit CAcnLineBullet2(const CAcnLineData& data);
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    int32_t GetKind() const { return m_kind; }

protected:
    bool Fire(AcnRunContext* context) const;

private:
    float m_mark;
    int32_t m_kind;
};

// Fires only while the actor's proxy does not stand in for its model.
class CAcnLineBefTransformBullet2 : public CAcnLineBullet2 {
public:
    using CAcnLineBullet2::CAcnLineBullet2;
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
};

// Fires only while the actor's proxy stands in for its model.
class CAcnLineAftTransformBullet2 : public CAcnLineBullet2 {
public:
    using CAcnLineBullet2::CAcnLineBullet2;
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
};

// At its mark every bullet the entity follows is called back.
class CAcnLineBulletNext : public CAcnLine {
public:
    explicit CAcnLineBulletNext(const CAcnLineData& data);
    const char* GetClassName() const override { return "CAcnLineBulletNext"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;

private:
    float m_mark;
};
