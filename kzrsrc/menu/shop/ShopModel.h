#pragma once
// The shop's model: the rows of one tab built from its catalogue, what can
// be bought now, the quantity of a consumable, the orbs set aside toward
// weapons, skills and rings (which may be paid in several instalments), the
// purchases on the progress data and the animated purse. The shop screen
// owns one and drives it from the player's input; nothing here draws.
#include <cstdint>

enum ShopKind : int32_t {
    SHOP_CONSUMABLES = 0,  // "System/GemItem.bin"
    SHOP_WEAPONS = 1,
    SHOP_SKILLS = 2,
    SHOP_RINGS = 3,
    SHOP_KIND_COUNT = 4,
};

// Heroines who can use a row: character 0, 2, 4, 6.
enum : int16_t { SHOP_OWNER_0 = 0x1, SHOP_OWNER_2 = 0x2, SHOP_OWNER_4 = 0x4, SHOP_OWNER_6 = 0x8 };

struct ShopRow {
    int32_t m_id;
    int32_t m_available;  // can be bought now
    int32_t m_remaining;  // price minus what was paid toward it already
    int32_t m_allocated;  // set aside in this visit of the list
    int32_t m_fullPrice;
    int16_t m_new;
    int16_t m_owners;
    char m_display[128];
    char m_name[128];  // the catalogue row's text
};

// The purse on screen: it runs from the orbs before a purchase to the orbs
// after it over a quarter second of game time.
struct OrbCounter {
    float m_startTime = 0.0f;
    float m_duration = 0.25f;
    int32_t m_from = 0;
    int32_t m_to = 0;
    int32_t m_shown = 0;
    uint8_t m_animating = 0;
    int32_t m_orbs = 0;

    // Shown and held orbs become the progress data's, with no animation.
    void Reset();
    void Start(int32_t before, int32_t after, float now);
    void Update(float now);
};

class CShopModel {
public:
    static constexpr int32_t ROW_CAPACITY = 128;
    static constexpr int32_t MAX_QUANTITY = 99;
    // The gauge of a visible row is this long in layout units.
    static constexpr int32_t GAUGE_LENGTH = 352;

    // Rebuilds the rows of the kind from what is on sale now; allocations go.
    void FillList(int32_t kind);
    // Each frame: consumables by orbs and stock limit, the others by still
    // being on sale.
    void UpdateAvailability();

    // The consumable quantity; false (and no sound) when refused.
    bool QuantityUp(int32_t row);
    bool QuantityDown(int32_t row);
    void ResetQuantity() { m_quantity = 1; }
    int32_t GetQuantity() const { return m_quantity; }

    // Orbs set aside toward a weapon, skill or ring row, in steps that grow
    // while a direction stays held; false (and no sound) when nothing moved.
    bool AllocateMore(int32_t row);
    bool AllocateLess(int32_t row);
    // A frame on which neither direction is held starts the steps again.
    void ReleaseSteps() { m_steps = 0; }
    int32_t GetStep() const;
    int32_t GetStepCount() const { return m_steps; }
    void ClearAllocations();
    bool HasAllocation() const;
    int32_t GetAllocatedTotal() const;

    // Consumables: refused (false) with too few orbs or past the stock limit.
    bool BuyConsumables(int32_t quantity, int32_t row, float now);
    // Weapons, skills, rings: every allocation is paid; a row paid in full
    // is obtained.
    void PayAllocations(int32_t kind, float now);

    // The "total" display: the orbs set aside, or quantity x price of the
    // focused consumable row.
    int32_t GetTotal(int32_t focusedRow) const;
    // The part paid or set aside, in layout units of the gauge.
    int32_t GetPaymentFill(int32_t row) const;

    int32_t GetKind() const { return m_kind; }
    int32_t GetRowCount() const { return m_rowCount; }
    bool IsValidRow(int32_t row) const { return row >= 0 && row < m_rowCount; }
    // Null outside the 128 rows.
    const ShopRow* GetRow(int32_t row) const;
    ShopRow* GetRow(int32_t row);
    OrbCounter& GetCounter() { return m_counter; }
    const OrbCounter& GetCounter() const { return m_counter; }

    // The most that may be held of a consumable (ids 1 to 6); 0 for those
    // the shop never sells.
    static int32_t GetStockLimit(int32_t id);
    static bool FitsStockLimit(int32_t id, int32_t quantity);

private:
    int32_t m_kind = SHOP_CONSUMABLES;
    int32_t m_rowCount = 0;
    int32_t m_quantity = 1;
    int32_t m_steps = 0;
    OrbCounter m_counter;
    ShopRow m_rows[ROW_CAPACITY] = {};
};
