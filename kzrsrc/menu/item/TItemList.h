#pragma once
// The pop-up list from which the equipment screen picks an item for one
// equipment slot: five rows in view with a scroll bar over the caller's
// catalogue rows. Every running frame it posts the row under the cursor
// (its catalogue index + 256) to its parent as a preview; a pick posts the
// index, and once its layout "item_list" has closed it posts -1 and ends.
// "$menu" holds the row count while the list is open; 0 closes the layout.
#include <cstdint>
#include <memory>
#include <vector>

#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
struct ItemRecord;

class TItemList : public vor::zodiv::ZodivTask {
public:
    static constexpr int32_t VISIBLE_ROWS = 5;
    static constexpr int32_t PREVIEW_OFFSET = 256;
    static constexpr int32_t CLOSED = -1;
    // Rows named from text group 8 (entry id - 1) rather than 7 (entry id).
    static constexpr int32_t KIND_RINGS = 8;

    // items belongs to the caller and outlives the list; currentId is
    // accepted and not used: the list opens on its first row.
    TItemList(const std::vector<const ItemRecord*>* items, int32_t currentId, int32_t kind);
    ~TItemList() override;

    int32_t Init() override;
    int32_t Update() override;
    // The layout script ended after "$menu" went to 0.
    int32_t OnEvent(vor::TaskEventCode code) override;

    int32_t GetCursor() const;
    int32_t GetFirstVisible() const;
    int32_t GetRowCount() const;
    bool IsRunning() const;
    TAvsImage* GetImage() const;

private:
    struct State;
    void FillNames();
    int32_t Pick();
    void MoveBy(int32_t delta);
    int32_t RowIndex(int32_t row) const;

    std::unique_ptr<State> m_state;
};
