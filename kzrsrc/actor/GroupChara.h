#pragma once
// Party questions about one character: is she the heroine under the
// player's control, a partner beside her, and where does she stand for the
// hits she deals.
#include <cstdint>

class TActor;
class TAcrCoreChara;
struct CameraZoomRequest;

class CGroupChara {
public:
    explicit CGroupChara(TAcrCoreChara* chara) : m_chara(chara) {}
    // The actor's entity when it is a character, else a null reference.
    static CGroupChara OfActor(TActor* actor);
    // The controlled heroine among the live characters; null when none.
    static TAcrCoreChara* GetCurrentPlayer();

    bool IsCurrentPlayer() const;
    // A party heroine that is not the controlled one.
    bool IsPartner() const;
    // The world position; during a twin combination a party heroine other
    // than the controlled one stands where the controlled one stands.
    bool GetReferencePosition(float out[3]) const;
    // For the controlled heroine only: the request goes to the gameplay
    // camera; true when it started a zoom.
    bool RequestCameraZoom(const CameraZoomRequest& request) const;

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
    // Where party requests go: the group installs itself while it lives
    // (request flags of the group, ORed in).
    using RequestSink = void (*)(uint8_t flags);
    static void SetRequestSink(RequestSink sink);

private:
    TAcrCoreChara* m_chara;
};
