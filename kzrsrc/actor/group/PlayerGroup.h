#pragma once
// The party's one group object: it carries out the party-wide requests that
// the heroines' states and actions raise (switching the controlled heroine,
// gathering and placing partners, the rotation with its member list, the
// face-off with a boss, the party-down check). Requests only set flags; the
// actor manager's per-frame step acts on them at the start of the next
// frame, before any actor runs.
#include <cstdint>

#include "GroupChara.h"
#include "ZodivMemory.h"

class TAcrCoreChara;

class CPlayerGroup : public Zodiv::PMemoryBase {
public:
    virtual ~CPlayerGroup() = default;
    virtual void SetSwitchNext() = 0;
    virtual void SetSwitchPrev() = 0;
    virtual bool GetLeaderFlag() const = 0;
    virtual bool HasRotation() const = 0;
    virtual int32_t GetRotationCount() const = 0;
    virtual void EndRotation() = 0;
};

// Pending requests, acted on in this bit order by the per-frame step.
enum : uint8_t {
    GROUP_FILL_GAUGES = 0x01,
    GROUP_START_ROTATION = 0x02,
    GROUP_END_ROTATION = 0x04,
    GROUP_GATHER = 0x08,
    GROUP_PLACE = 0x10,
    GROUP_SWITCH = 0x20,
    GROUP_ROTATION_MODE = 0x40,
    GROUP_PARTY_DOWN_CHECK = 0x80,
};

class CPlayerRotationGroup : public CPlayerGroup {
public:
    void SetSwitchNext() override { m_switchStep = 1; }
    void SetSwitchPrev() override { m_switchStep = -1; }
    bool GetLeaderFlag() const override { return (m_leaderFlag & 1) != 0; }
    bool HasRotation() const override { return m_rotationCount != 0; }
    int32_t GetRotationCount() const override { return m_rotationCount; }
    void EndRotation() override;

    // Forgets this frame's gathered members.
    void ClearMembers();
    // Requests raised through the party's characters.
    void AddFlags(uint8_t flags) { m_flags |= flags; }

    int32_t GetMemberCount() const { return m_memberCount; }
    uint8_t GetFlags() const { return m_flags; }
    int32_t GetSwitchStep() const { return m_switchStep; }

private:
    TAcrCoreChara* m_members[3] = {};
    TAcrCoreChara* m_faceOffHeroine = nullptr;
    TAcrCoreChara* m_faceOffOpponent = nullptr;
    int32_t m_memberCount = 0;  // a fourth request overwrites the third
    int8_t m_requestCount = 0;
    uint8_t m_flags = 0;
    uint8_t m_switchState = 0;
    int32_t m_rotationKinds[3] = {};
    int32_t m_controlledKind = 0;
    int32_t m_switchStep = 1;
    int32_t m_rotationCount = 0;
    uint8_t m_leaderFlag = 1;
};

// The group, behind its global pointer: made by the actor manager when none
// exists, deleted by it.
CPlayerRotationGroup* GetPlayerGroup();
// Makes the group when there is none; returns it (null when out of memory).
CPlayerRotationGroup* CreatePlayerGroup();
void DeletePlayerGroup();
