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
    // A twin combination runs and the character's kind is in the list.
    virtual bool IsRotationMember(const TAcrCoreChara* chara) const = 0;
    virtual bool GetLeaderFlag() const = 0;
    virtual bool HasRotation() const = 0;
    virtual int32_t GetRotationCount() const = 0;
    virtual void StartRotation() = 0;
    virtual void StartRotationFilled() = 0;
    virtual void EndRotation() = 0;
    virtual void KeepRotation() = 0;
    virtual void GatherPartners() = 0;
    virtual void PlacePartners() = 0;
    virtual void SwitchHeroine() = 0;
    virtual void CheckPartyDown() = 0;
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
    enum : int32_t { MEMBER_SLOTS = 3 };

    void SetSwitchNext() override { m_switchStep = 1; }
    void SetSwitchPrev() override { m_switchStep = -1; }
    bool IsRotationMember(const TAcrCoreChara* chara) const override;
    bool GetLeaderFlag() const override { return (m_leaderFlag & 1) != 0; }
    bool HasRotation() const override { return m_rotationCount != 0; }
    int32_t GetRotationCount() const override { return m_rotationCount; }
    void StartRotation() override { Start(false); }
    void StartRotationFilled() override { Start(true); }
    void EndRotation() override;
    void KeepRotation() override;
    void GatherPartners() override;
    void PlacePartners() override;
    void SwitchHeroine() override;
    void CheckPartyDown() override;

    // The per-frame step: gauges, the rotation list, the face-off, then the
    // pending requests in bit order; the gathered members are forgotten.
    void Step(float dt);
    // Forgets this frame's gathered members.
    void ClearMembers();
    // Requests raised through the party's characters.
    void AddFlags(uint8_t flags) { m_flags |= flags; }
    void SetSwitchStep(int32_t step) { m_switchStep = step; }
    // A fourth member of a frame replaces the third.
    void AddMember(TAcrCoreChara* chara);
    // A character being deleted leaves the members and the face-off. Not
    // through the handle registry: a hidden heroine is not in it, and she
    // is still gathered and stands in a face-off.
    void Forget(const TAcrCoreChara* chara);
    void RaiseRequestCount() { ++m_requestCount; }
    void ClearRequestCount() { m_requestCount = 0; }
    int32_t GetRequestCount() const { return m_requestCount; }
    void SetFaceOffHeroine(TAcrCoreChara* chara) { m_faceOffHeroine = chara; }
    void SetFaceOffOpponent(TAcrCoreChara* chara) { m_faceOffOpponent = chara; }
    TAcrCoreChara* GetFaceOffHeroine() const { return m_faceOffHeroine; }
    TAcrCoreChara* GetFaceOffOpponent() const { return m_faceOffOpponent; }
    // The face-off: both stand at least their push radii apart on the ground
    // under the heroine, facing each other; the entries are cleared.
    void PlaceFaceOff();

    int32_t GetMemberCount() const { return m_memberCount; }
    TAcrCoreChara* GetMember(int32_t i) const { return i >= 0 && i < MEMBER_SLOTS ? m_members[i] : nullptr; }
    uint8_t GetFlags() const { return m_flags; }
    int32_t GetSwitchStep() const { return m_switchStep; }
    uint8_t GetSwitchState() const { return m_switchState; }
    int32_t GetRotationKind(int32_t i) const { return i >= 0 && i < MEMBER_SLOTS ? m_rotationKinds[i] : 0; }
    int32_t GetControlledKind() const { return m_controlledKind; }

    // A partner present, alive with a partner and, in rotation mode, free to
    // act; the first of them in next (or previous), opposite, remaining order.
    bool IsAvailablePartner(const TAcrCoreChara* chara) const;
    TAcrCoreChara* FindAvailablePartner() const;

private:
    void Start(bool fill);
    // The list rule: the heroine controlled before takes the place of the
    // one controlled now.
    void UpdateRotationList(int32_t controlledKind);

    TAcrCoreChara* m_members[MEMBER_SLOTS] = {};
    TAcrCoreChara* m_faceOffHeroine = nullptr;
    TAcrCoreChara* m_faceOffOpponent = nullptr;
    int32_t m_memberCount = 0;  // a fourth request overwrites the third
    int8_t m_requestCount = 0;
    uint8_t m_flags = 0;
    uint8_t m_switchState = 0;
    int32_t m_rotationKinds[MEMBER_SLOTS] = {};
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
