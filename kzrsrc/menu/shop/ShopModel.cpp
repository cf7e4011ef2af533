/*
 * Holds the shop's list of rows and carries out its purchases. FillList copies one kind of the
 * catalogue into the rows together with what was already paid; the quantity and allocation methods
 * then change only the model, and BuyConsumables or PayAllocations spends the orbs. Consumables
 * are bought whole by quantity, while weapons, skills and rings can be paid off in parts and are
 * obtained when nothing remains. Each purchase also starts the orb counter, which runs the shown
 * number from the old count to the new one.
 */
#include "ShopModel.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "ItemData.h"
#include "SoundRequest.h"

namespace {

// The most of consumables 1 to 6 a player may hold after buying; 0 and 7 on
// are never sold.
constexpr int32_t kShopStockLimit[7] = {0, 10, 5, 5, 1, 1, 9};
// Ids of every catalogue lie below this.
constexpr int32_t kShopIdSpan = 128;

// Consumables have no part payments, so they give 0 and their remaining price is the full price.
int32_t PaidToward(int32_t kind, int32_t id) {
    switch (kind) {
        case SHOP_WEAPONS: return GetPaidWeapon(id);
        case SHOP_SKILLS: return GetPaidSkill(id);
        case SHOP_RINGS: return GetPaidRing(id);
        default: return 0;
    }
}

void SetPaidToward(int32_t kind, int32_t id, int32_t orbs) {
    switch (kind) {
        case SHOP_WEAPONS: SetPaidWeapon(id, orbs); break;
        case SHOP_SKILLS: SetPaidSkill(id, orbs); break;
        case SHOP_RINGS: SetPaidRing(id, orbs); break;
        default: break;
    }
}

// Weapon ids are their catalogue index, ring ids their number.
void Obtain(int32_t kind, int32_t id) {
    switch (kind) {
        case SHOP_WEAPONS: BuyWeapon(id); break;
        case SHOP_SKILLS: LearnSkill(id); break;
        case SHOP_RINGS: BuyRing(id); break;
        default: break;
    }
}

bool IsNew(int32_t kind, int32_t id) {
    switch (kind) {
        case SHOP_CONSUMABLES: return IsConsumableNew(id);
        case SHOP_WEAPONS: return IsWeaponNew(id);
        case SHOP_SKILLS: return IsSkillNew(id);
        case SHOP_RINGS: return IsRingNew(id);
        default: return false;
    }
}

// Who may use a row follows from its id alone: the bits of each id are
// worked out once per kind.
struct OwnerBits {
    int16_t m_bits[2][kShopIdSpan];
    // A record with nothing but an id is enough for the owner tests. Tests 0, 2, 4 and 6 map to
    // the four bits in that order, and one id may carry several bits.
    OwnerBits() {
        const int16_t bits[4] = {SHOP_OWNER_0, SHOP_OWNER_2, SHOP_OWNER_4, SHOP_OWNER_6};
        for (int32_t id = 0; id < kShopIdSpan; ++id) {
            ItemRecord record{};
            record.m_id = id;
            const CItemRef ref(&record);
            m_bits[0][id] = m_bits[1][id] = 0;
            for (int32_t i = 0; i < 4; ++i) {
                if (ref.IsWeaponOf(i * 2)) m_bits[0][id] = int16_t(m_bits[0][id] | bits[i]);
                if (ref.IsSkillOf(i * 2)) m_bits[1][id] = int16_t(m_bits[1][id] | bits[i]);
            }
        }
    }
};

int16_t OwnersOf(int32_t kind, int32_t id) {
    // Built on the first call and shared by all later ones, so filling a list costs one look-up
    // per row. Consumables, rings and ids outside the span have no owner bits.
    static const OwnerBits kOwners;
    if ((kind != SHOP_WEAPONS && kind != SHOP_SKILLS) || id < 0 || id >= kShopIdSpan) return 0;
    return kOwners.m_bits[kind == SHOP_WEAPONS ? 0 : 1][id];
}

}  // namespace

void OrbCounter::Reset() {
    m_orbs = GetOrbs();
    m_shown = m_orbs;
    m_from = m_to = m_orbs;
    m_animating = 0;
}

void OrbCounter::Start(int32_t before, int32_t after, float now) {
    m_from = m_shown = before;
    m_to = after;
    m_startTime = now;
    m_animating = 1;
}

// Moves in a straight line over m_duration: from 1000 to 400, half the time shows 1000 - 300 =
// 700.
void OrbCounter::Update(float now) {
    if (m_animating == 0) return;
    const float elapsed = now - m_startTime;
    if (elapsed >= m_duration) {
        // Ends on m_orbs rather than m_to, so whoever spends orbs must keep m_orbs current, as
        // both purchase methods do.
        m_shown = m_orbs;
        m_animating = 0;
        return;
    }
    m_shown = m_from + int32_t(float(m_to - m_from) * elapsed / m_duration);
}

int32_t CShopModel::GetStockLimit(int32_t id) {
    return id >= 0 && id < int32_t(std::size(kShopStockLimit)) ? kShopStockLimit[id] : 0;
}

// A limit of 0 means not sold, so such ids never fit. With a limit of 10 and 8 in stock, 2 more
// fit and 3 do not.
bool CShopModel::FitsStockLimit(int32_t id, int32_t quantity) {
    const int32_t limit = GetStockLimit(id);
    return limit > 0 && GetItemStock(id) + quantity <= limit;
}

// Checks against the capacity, not the row count, so a row past the list is returned as a cleared
// one and null comes only from outside the array.
const ShopRow* CShopModel::GetRow(int32_t row) const {
    return row >= 0 && row < ROW_CAPACITY ? &m_rows[row] : nullptr;
}

ShopRow* CShopModel::GetRow(int32_t row) {
    return row >= 0 && row < ROW_CAPACITY ? &m_rows[row] : nullptr;
}

void CShopModel::FillList(int32_t kind) {
    // Rows past the old count are clear already.
    for (int32_t i = 0; i < m_rowCount; ++i) std::memset(&m_rows[i], 0, sizeof(ShopRow));
    m_kind = kind;
    m_rowCount = 0;
    const int32_t orbs = GetOrbs();
    for (ShopIterator it(kind); const ItemRecord* record = it.Get(); it.Next()) {
        if (m_rowCount >= ROW_CAPACITY) break;
        const CItemRef ref(record);
        const int32_t id = ref.GetId();
        if (id == -255) continue;
        ShopRow& row = m_rows[m_rowCount++];
        row.m_id = id;
        // The catalogue refuses prices below 0; held here too, so that no
        // row can pay the buyer.
        row.m_fullPrice = std::max(ref.GetPrice(), 0);
        // What was paid comes from a save: held within the price, so the
        // price left and the gauge stay on their track.
        row.m_remaining = row.m_fullPrice - std::clamp(PaidToward(kind, id), 0, std::max(row.m_fullPrice, 0));
        row.m_allocated = 0;
        row.m_new = IsNew(kind, id) ? 1 : 0;
        row.m_owners = OwnersOf(kind, id);
        // The row is clear and a catalogue text is at most 63 characters.
        if (const char* name = ref.GetName()) std::memcpy(row.m_name, name, strnlen(name, sizeof(row.m_name) - 1));
        // Only the price counts at this point; UpdateAvailability also applies the stock limit.
        row.m_available = kind == SHOP_CONSUMABLES ? (orbs >= row.m_fullPrice ? 1 : 0) : 1;
    }
}

// For consumables a row is available if one more can be paid for and held. For the other kinds it
// depends on whether the catalogue still offers the id, not on the orbs, since a part payment is
// possible.
void CShopModel::UpdateAvailability() {
    if (m_kind == SHOP_CONSUMABLES) {
        const int32_t orbs = GetOrbs();
        for (int32_t i = 0; i < m_rowCount; ++i) {
            ShopRow& row = m_rows[i];
            row.m_available = orbs >= row.m_remaining && FitsStockLimit(row.m_id, 1) ? 1 : 0;
        }
        return;
    }
    // One walk of what is on sale, then a look-up per row.
    bool onSale[kShopIdSpan] = {};
    for (ShopIterator it(m_kind); const ItemRecord* record = it.Get(); it.Next()) {
        const int32_t id = record->m_id;
        if (id >= 0 && id < kShopIdSpan) onSale[id] = true;
    }
    for (int32_t i = 0; i < m_rowCount; ++i) {
        ShopRow& row = m_rows[i];
        row.m_available = row.m_id >= 0 && row.m_id < kShopIdSpan && onSale[row.m_id] ? 1 : 0;
    }
}

bool CShopModel::QuantityUp(int32_t row) {
    const ShopRow* shopRow = IsValidRow(row) ? &m_rows[row] : nullptr;
    if (shopRow == nullptr || m_quantity >= MAX_QUANTITY) return false;
    // Widened to 64 bits before the product, so a large price cannot overflow. Going from 3 to 4
    // at 200 each needs 800 orbs, not just 200 more.
    const int64_t cost = int64_t(m_quantity + 1) * shopRow->m_remaining;
    if (GetOrbs() < cost || !FitsStockLimit(shopRow->m_id, m_quantity + 1)) return false;
    ++m_quantity;
    PlaySystemSe("008_sys_cursor", 1.0f);
    return true;
}

// Stops at 1; the smaller quantity passes the same orb and stock checks as in QuantityUp.
bool CShopModel::QuantityDown(int32_t row) {
    const ShopRow* shopRow = IsValidRow(row) ? &m_rows[row] : nullptr;
    if (shopRow == nullptr || m_quantity < 2) return false;
    const int64_t cost = int64_t(m_quantity - 1) * shopRow->m_remaining;
    if (GetOrbs() < cost || !FitsStockLimit(shopRow->m_id, m_quantity - 1)) return false;
    --m_quantity;
    PlaySystemSe("008_sys_cursor", 1.0f);
    return true;
}

// The step grows with the number of changes made: the first ten move 50 each, the next five 100,
// the next ten 200, the next ten 500, and all after that 1000. Raising and lowering both count.
int32_t CShopModel::GetStep() const {
    return m_steps >= 35 ? 1000 : m_steps >= 25 ? 500 : m_steps >= 15 ? 200 : m_steps >= 10 ? 100 : 50;
}

int32_t CShopModel::GetAllocatedTotal() const {
    int64_t sum = 0;
    for (int32_t i = 0; i < m_rowCount; ++i) sum += m_rows[i].m_allocated;
    return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

bool CShopModel::HasAllocation() const {
    for (int32_t i = 0; i < m_rowCount; ++i)
        if (m_rows[i].m_allocated != 0) return true;
    return false;
}

// Allocated orbs are only set aside, so the free amount is the orbs less the allocations of all
// rows. With 1000 orbs and 970 allocated, a step of 50 shrinks to 30; a row that needs only 20
// more then takes 20.
bool CShopModel::AllocateMore(int32_t row) {
    if (m_kind == SHOP_CONSUMABLES || !IsValidRow(row)) return false;
    ShopRow& shopRow = m_rows[row];
    if (shopRow.m_allocated >= shopRow.m_remaining) return false;
    const int32_t free = GetOrbs() - GetAllocatedTotal();
    const int32_t step = std::min(GetStep(), free);
    if (step <= 0) return false;
    shopRow.m_allocated = std::min(shopRow.m_allocated + step, shopRow.m_remaining);
    PlaySystemSe("008_sys_cursor", 1.0f);
    ++m_steps;
    return true;
}

bool CShopModel::AllocateLess(int32_t row) {
    if (m_kind == SHOP_CONSUMABLES || !IsValidRow(row)) return false;
    ShopRow& shopRow = m_rows[row];
    if (shopRow.m_allocated <= 0) return false;
    shopRow.m_allocated = std::max(shopRow.m_allocated - GetStep(), 0);
    PlaySystemSe("008_sys_cursor", 1.0f);
    ++m_steps;
    return true;
}

void CShopModel::ClearAllocations() {
    for (ShopRow& row : m_rows) row.m_allocated = 0;
}

bool CShopModel::BuyConsumables(int32_t quantity, int32_t row, float now) {
    if (m_kind != SHOP_CONSUMABLES || !IsValidRow(row) || quantity < 1) return false;
    const ShopRow& shopRow = m_rows[row];
    if (GetOrbs() < int64_t(quantity) * shopRow.m_remaining || !FitsStockLimit(shopRow.m_id, quantity)) return false;
    const int32_t before = GetOrbs();
    for (int32_t i = 0; i < quantity; ++i) {
        // The item is added before it is paid for, so a refused item costs nothing and ends the
        // loop with the earlier ones paid.
        if (!AddItemStock(shopRow.m_id)) break;
        AddOrbs(-shopRow.m_remaining);
        m_counter.m_orbs = GetOrbs();
    }
    m_counter.Start(before, GetOrbs(), now);
    return true;
}

// Turns the allocations of every row into payments. The range check relies on weapons, skills and
// rings having consecutive kind numbers.
void CShopModel::PayAllocations(int32_t kind, float now) {
    if (kind < SHOP_WEAPONS || kind > SHOP_RINGS) return;
    const int32_t before = GetOrbs();
    for (int32_t i = 0; i < m_rowCount; ++i) {
        ShopRow& row = m_rows[i];
        if (row.m_allocated == 0) continue;
        // What the row counts as paid, not the stored word it was held from.
        SetPaidToward(kind, row.m_id, row.m_fullPrice - row.m_remaining + row.m_allocated);
        // Must be tested before m_remaining is reduced below. With a price of 500, 300 remaining
        // and 100 allocated, 300 is stored as paid and the item is not yet obtained; allocating
        // all 300 would obtain it.
        if (row.m_allocated == row.m_remaining) Obtain(kind, row.m_id);
        AddOrbs(-row.m_allocated);
        m_counter.m_orbs = GetOrbs();
        row.m_remaining -= row.m_allocated;
        row.m_allocated = 0;
    }
    m_counter.Start(before, GetOrbs(), now);
}

// Consumables count the focused row times the quantity, the other kinds the allocations of the
// whole list, whichever row is focused. Both are capped at INT32_MAX.
int32_t CShopModel::GetTotal(int32_t focusedRow) const {
    if (m_kind != SHOP_CONSUMABLES) return GetAllocatedTotal();
    if (!IsValidRow(focusedRow)) return 0;
    return int32_t(std::min<int64_t>(int64_t(m_quantity) * m_rows[focusedRow].m_remaining, INT32_MAX));
}

int32_t CShopModel::GetPaymentFill(int32_t row) const {
    if (!IsValidRow(row) || m_rows[row].m_fullPrice <= 0) return 0;
    const ShopRow& r = m_rows[row];
    // Includes orbs allocated but not yet paid, so the gauge moves while the player allocates:
    // price 500, remaining 300 and allocated 100 give 0.6 of the length, rounded down.
    const float share = float(r.m_fullPrice - r.m_remaining + r.m_allocated) / float(r.m_fullPrice);
    return int32_t(share * float(GAUGE_LENGTH));
}
