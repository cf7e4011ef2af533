#pragma once
// The field manager: keeps up to three fields of a stage or menu scene (the
// scenery, its placement and its light), passes the stage's end codes up to
// its parent and every other code to the script host that added the last
// field. One live manager at a time is reachable through GetInstance.
#include <cstdint>

#include "FieldState.h"
#include "ZodivTask.h"

class TField;
class TPlacementCtrl;
class TLightCtrl;

// What the script host that adds fields hears back.
class FieldManagerCallback {
public:
    virtual ~FieldManagerCallback() = default;
    // A field, light or placement the host added has loaded.
    virtual void OnFieldLoaded() = 0;
};

class TFieldManager : public vor::zodiv::ZodivTask {
public:
    static constexpr int32_t SLOT_COUNT = 3;
    struct FieldSlot {
        TField* m_field = nullptr;  // the slot is used while this is set
        TPlacementCtrl* m_placement = nullptr;
        TLightCtrl* m_light = nullptr;
        int32_t m_id = 0;
        uint8_t m_showDeferred = 0;
    };

    TFieldManager();
    ~TFieldManager() override;
    static TFieldManager* GetInstance();

    // Only waits: the fields run as children.
    int32_t Init() override;
    // Stage changes and chapter clears go up; field events go to the host.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The first free slot takes the field (as a child), its id and its
    // deferred-show flag; 0, or -1 when all three are used (the caller then
    // keeps the field).
    int32_t AddField(TField* field, int32_t id, bool showDeferred, FieldManagerCallback* callback);
    TField* GetField(int32_t id) const;
    // The live manager's first used field, or null.
    static TField* GetCurrentField();

    void ForgetCallback(FieldManagerCallback* callback);
    const FieldSlot& GetSlot(int32_t index) const { return m_slots[index]; }

    // The field state of the current save type, but only while a live
    // manager's first used slot runs a placement; else null.
    static FieldState* GetShownFieldState();

    // The wind vector of the current field parameters (the script's "wind"),
    // and the current parameters back from their saved copy ("wind" "reset").
    static void SetWind(float x, float y, float z);
    static void RestoreFieldParam();

private:
    const FieldSlot* FirstUsedSlot() const;

    FieldSlot m_slots[SLOT_COUNT];
    FieldManagerCallback* m_callback = nullptr;
};
