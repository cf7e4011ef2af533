#pragma once
// What bullets carry, each bound to a row of the action data that says where
// it sits on its parent: a kit effect, a prop actor or a point trail. They
// are pooled hierarchy objects; the caller moves a started one from its free
// list into the bullet's list and returns it after its stop.
#include <cstdint>

#include "HierarchyObject.h"

class TActor;

class CActionParam : public CHierarchyObject {};

// A kit effect (row type 10): cells 3-5 position, 6-8 angles in degrees,
// 9-11 scale, 12 the effect's name, 14-17 colour, 18 kill at the stop,
// 19 ground probe length, 20 restart when it ends.
class CActionEffect final : public CActionParam {
public:
    // Local transform from the row's numbers (held in the hierarchy fields
    // since the start; rows never change): translation, rotations about z,
    // y and minus x, scale.
    void GetMatrix(float out[16], const float* parent) const override;
    void Clear() override;
    void Update(float dt, const float* parent) override;
    void Stop() override;
    bool IsAlive() const override;

    bool Start(const uint8_t* row, const float* parent, TAcrCoreChara* owner);
    const uint8_t* GetRow() const { return m_row; }
    int64_t GetInstanceId() const { return m_id; }

private:
    // The world matrix, dropped onto the ground when the row asks.
    void PlaceOnParent(float out[16], const float* parent) const;
    int64_t Play(const float matrix[16]) const;

    const uint8_t* m_row = nullptr;
    int64_t m_id = 0;
    float m_timer = 0.0f;
    // The rest of the row, read once at the start.
    float m_colour[4] = {};
    float m_probeDepth = 0.0f;
    uint8_t m_kill = 0;
    uint8_t m_loop = 0;
    char m_name[32] = {};
};

// A prop actor (row type 47): cell 0 the prop kind plus one, cell 1 an
// action to post with its text, cells 5-7 position, 8-10 angles in degrees,
// 11-13 scale.
class CActionModelEffect final : public CActionParam {
public:
    void GetMatrix(float out[16], const float* parent) const override;
    void Clear() override;
    void Update(float dt, const float* parent) override;
    void Stop() override;
    bool IsAlive() const override { return m_actor != nullptr; }

    bool Start(const uint8_t* row, const float* parent, TAcrCoreChara* owner);
    const uint8_t* GetRow() const { return m_row; }
    TActor* GetActor() const { return m_actor; }
    // The prop is going: it is neither moved nor hidden any more.
    void ForgetActor() { m_actor = nullptr; }

private:
    const uint8_t* m_row = nullptr;
    TActor* m_actor = nullptr;
};

// A point trail between two points of its parent (row type 8): cells 3-5
// point A, 7-9 point B, 10-29 the trail's look.
class CActionTrace final : public CActionParam {
public:
    void Clear() override;
    void Update(float dt, const float* parent) override;
    void Stop() override;
    bool IsAlive() const override { return m_id != -1; }

    bool Start(const uint8_t* row, const float* parent);
    const uint8_t* GetRow() const { return m_row; }
    int32_t GetTraceId() const { return m_id; }

private:
    void GetPoints(const float* parent, float a[3], float b[3]) const;

    const uint8_t* m_row = nullptr;
    int32_t m_id = -1;
};

// Moves the matrix's translation onto the ground found by a downward ray of
// that depth in the bullets' ray world (surfaces with the ground attribute;
// others are passed through); false, unmoved, without a hit, a world or a
// depth.
bool DropOntoGround(float matrix[16], float depth);
