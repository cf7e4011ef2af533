#pragma once
// Party questions about one character and the party requests made for it:
// is she the heroine under the player's control, a partner beside her, and
// where does she stand for the hits she deals; the requests go to the
// party's group (PlayerGroup.h), which acts on them next frame. Requests
// marked "controlled only" do nothing for any other character.
#include <cstdint>

class TActor;
class TAcrCoreChara;
struct CameraZoomRequest;

// What the actor manager does for the party while it lives; it installs
// these (null members do nothing).
struct PartyManagerHooks {
    // A speed change of the whole game; false when refused.
    bool (*m_changeSpeed)(float scale, float duration, bool optional);
    bool (*m_isSpeedChanging)();
    // Adds a twin combination under the manager when none runs.
    void (*m_startTwinCombination)();
};

class CGroupChara {
public:
    enum : int32_t {
        PARTY_CURRENT = 0,
        PARTY_NEXT = 1,
        PARTY_OPPOSITE = 2,
        PARTY_PREVIOUS = 3,
    };

    explicit CGroupChara(TAcrCoreChara* chara) : m_chara(chara) {}
    // The actor's entity when it is a character, else a null reference.
    static CGroupChara OfActor(TActor* actor);
    // The controlled heroine among the live characters; null when none.
    static TAcrCoreChara* GetCurrentPlayer();
    // The heroine of the party slot at that offset from the controlled one
    // (PARTY_*), hidden (switched out) ones included; null when the slot is
    // empty or she is not there.
    static TAcrCoreChara* GetPartyChara(int32_t offset);
    // The controlled heroine has state flag 9 (sound muted) raised; false
    // when there is none.
    static bool PlayerHasStateFlag9();
    // The controlled heroine and her next, opposite and previous partners
    // that are there stand at the position with the yaw; the gameplay
    // camera's view is reset in any case.
    static void WarpParty(const float position[3], float yaw);

    TAcrCoreChara* Get() const { return m_chara; }
    // The named request at once to the character's actor (rate 1.0, no
    // option); nothing for a null reference.
    void Send(const char* name) const;
    bool IsCurrentPlayer() const;
    // A party heroine that is not the controlled one.
    bool IsPartner() const;
    // Alive, a controlled heroine exists, this is not she and she is not a
    // member of the running rotation.
    bool IsOutsideRotation() const;
    // The world position; during a twin combination a party heroine other
    // than the controlled one stands where the controlled one stands.
    bool GetReferencePosition(float out[3]) const;
    // For the controlled heroine only: the request goes to the gameplay
    // camera; true when it started a zoom.
    bool RequestCameraZoom(const CameraZoomRequest& request) const;
    // Controlled only: the default zoom with its height, held holdTime
    // seconds, with a slow motion at full zoom; true when it started.
    bool StartCameraZoom(float holdTime, float slowSpeed, float slowTime) const;

    // Controlled only: switch to the next / previous heroine.
    void RequestSwitchNext() const;
    void RequestSwitchPrev() const;
    // Controlled only: gather the partners, the next / previous first.
    void RequestGatherNext() const;
    void RequestGatherPrev() const;
    // Controlled only, while fewer than three member requests are pending:
    // gather in rotation mode (partners must be free to act).
    void RequestRotationGather(bool next) const;
    // Controlled only: start / end the rotation.
    void RequestRotationStart() const;
    void RequestRotationEnd() const;
    static void RequestRotationEndNow();
    // Start with every cross gauge raised and the partners placed.
    static void RequestRotationStartFilled();
    // Any character: joins this frame's members (placed next frame).
    void AddMember() const;
    // Any character: joins, and the controlled heroine switches.
    void AddMemberAndSwitch() const;
    // Controlled only: the member requests are forgotten. True.
    bool ClearRequests() const;
    static bool IsRequestPending();
    // The heroine last switched out was in an input window of her action and
    // at her final weapon level or drive.
    static bool GetSwitchState();
    // Whether the controlled heroine stood on the ground at the last
    // rotation start or switch.
    static bool GetLeaderFlag();
    // A party heroine becomes the face-off heroine; a boss (not a sub actor,
    // kind not 24, 31, 91 or 92) the face-off opponent.
    void RegisterFaceOff() const;
    // Controlled only, while no speed change runs.
    bool ChangeSpeed(float scale, float duration, bool optional) const;
    // Controlled only: every switched-out partner returns (flags 1, 2 and 25
    // lowered).
    void ReviveSwitchedOut() const;

    // The four heroines at once.
    static void WaitEventOnAll();
    static void WaitEventOffAll();
    static void EnableAllButtons();
    static void SetPartyReturnPosition();
    static void PlaceParty(const float position[3], float yaw);
    // With a rotation and exactly count + 1 heroines ready: each shows the
    // twin start, "n_gun3" sounds; true.
    static bool StartRotationEffect();

    // One of the heroines beside the controlled one is alive with a partner.
    static bool IsAnyPartnerAlive();
    // Another party member than the controlled one has health left.
    static bool CanAnyPartnerAct();
    // True when the controlled heroine and every partner are down; asks the
    // group for its party-down check either way.
    bool RequestPartyDownCheck() const;

    // The per-frame step of the group, run by the actor manager with the
    // frame time before its children run.
    static void CrossGaugeStep(float dt);

    static void SetManagerHooks(const PartyManagerHooks* hooks);
    static const PartyManagerHooks* GetManagerHooks();

private:
    TAcrCoreChara* m_chara;
};
