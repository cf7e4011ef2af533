/*
 * Shows integers by pointing each digit part's texel rectangle at one cell of a digit strip.
 * DrawDigits is a single pass that finds, blanks and fills ten parts on each call. CDigitDisplay
 * keeps its parts instead: Init names them, BindParts looks them up, and the setters for value,
 * mode, cell size and separators store their setting and redraw through Refresh. Before BindParts
 * the slots are empty, so a value set earlier is only stored and appears once the parts are bound.
 */
#include "DigitDisplay.h"

#include <cstdio>

#include "NameHash.h"
#include "PartBlock.h"
#include "PolyBase.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"

namespace {

constexpr float NEGATIVE_RED = 0.721f;
constexpr float NEGATIVE_GREEN = 0.035f;
constexpr float NEGATIVE_BLUE = 0.051f;

vor::zodiv::C2DObject* FindNamedPart(TAvsImage* owner, const char* name, CgParams** params) {
    *params = nullptr;
    if (owner == nullptr || name == nullptr) return nullptr;
    return owner->FindPart(int32_t(vor::CalcNameHash(name)), params);
}

// |value| without overflow at the lowest int32.
uint32_t Magnitude(int32_t value) {
    // Unsigned subtraction wraps, so -2147483648 becomes 2147483648, which an int32 could not
    // hold.
    return value < 0 ? 0u - uint32_t(value) : uint32_t(value);
}

int32_t DigitCount(uint32_t n) {
    // Starts at 1 because 0 is written with one digit.
    int32_t k = 1;
    while (n >= 10) {
        n /= 10;
        ++k;
    }
    return k;
}

}  // namespace

void DrawDigits(DigitSlots& slots, int32_t value, const char* prefix, TAvsImage* owner, int32_t cellWidth,
                int32_t cellHeight) {
    char name[128];
    for (int32_t i = 0; i < DigitSlots::SLOT_COUNT; ++i) {
        std::snprintf(name, sizeof(name), "%s%d", prefix, i);
        slots.m_pictures[i] = FindNamedPart(owner, name, &slots.m_params[i]);
        // Blanking all ten first removes digits left from a longer value.
        SetPartCell(slots.m_pictures[i], slots.m_params[i], 0, 0, 0, 0);
    }
    // Ten slots hold every non-negative int32.
    int32_t rest = value < 0 ? 0 : value;
    int32_t slot = 0;
    // The body runs before the test, so 0 still shows one digit. Value 305 with cells 16 wide
    // gives slots 0, 1 and 2 the texel columns 80, 0 and 48.
    do {
        SetPartCell(slots.m_pictures[slot], slots.m_params[slot], (rest % 10) * cellWidth, 0, cellWidth, cellHeight);
        rest /= 10;
        ++slot;
    } while (rest > 0 && slot < DigitSlots::SLOT_COUNT);
}

void CDigitDisplay::Init(TAvsImage* owner, const char* prefix, int32_t slotCount) {
    m_owner = owner;
    std::snprintf(m_prefix, sizeof(m_prefix), "%s", prefix != nullptr ? prefix : "");
    m_slotCount = slotCount < 0 ? 0 : slotCount > MAX_SLOTS ? MAX_SLOTS : slotCount;
}

void CDigitDisplay::InitAndRefresh(TAvsImage* owner, const char* prefix, int32_t slotCount) {
    Init(owner, prefix, slotCount);
    Refresh();
}

bool CDigitDisplay::BindParts() {
    char name[48];
    for (int32_t i = 0; i < m_slotCount; ++i) {
        std::snprintf(name, sizeof(name), "%s%d", m_prefix, i);
        m_pictures[i] = FindNamedPart(m_owner, name, &m_params[i]);
    }
    for (int32_t i = 0; i < MAX_SLOTS; ++i) SetPartAlpha(m_pictures[i], m_params[i], 0.0f);
    Refresh();
    return true;
}

void CDigitDisplay::Refresh() {
    // Covers all 32 slots, not just the current count, so parts bound earlier under a larger count
    // are hidden as well.
    for (int32_t i = 0; i < MAX_SLOTS; ++i) SetPartAlpha(m_pictures[i], m_params[i], 0.0f);
    uint32_t n = Magnitude(m_value);
    for (int32_t i = 0; i < m_slotCount; ++i) {
        // With separators, 1234 puts 4, 3 and 2 into slots 0 to 2, leaves slot 3 to the separator
        // and puts 1 into slot 4. A separator slot takes nothing from n and only becomes visible.
        if ((m_flags & FLAG_SEPARATORS) == 0 || i % 4 != 3) {
            const int32_t digit = int32_t(n % 10);
            SetPartCell(m_pictures[i], m_params[i], digit * m_cellWidth, 0, m_cellWidth, m_cellHeight);
            n /= 10;
        }
        SetPartAlpha(m_pictures[i], m_params[i], 1.0f);
        // Tested after the slot is shown, so 0 keeps its units digit, and 123 stops at slot 2
        // before a separator with nothing to its left would appear.
        if (m_mode == 1 && n == 0) break;
    }
    if (m_flags & FLAG_SIGN) PlaceSign();
}

void CDigitDisplay::SetValue(int32_t value) {
    m_value = value;
    // The tint goes to the part bound to slot 0, so it needs BindParts to have run.
    if (value < 0) SetPartColour(m_pictures[0], m_params[0], NEGATIVE_RED, NEGATIVE_GREEN, NEGATIVE_BLUE);
    Refresh();
}

void CDigitDisplay::SetMode(int32_t mode) {
    m_mode = mode;
    Refresh();
}

void CDigitDisplay::SetCellSize(int32_t width, int32_t height) {
    m_cellWidth = width;
    m_cellHeight = height;
    Refresh();
}

void CDigitDisplay::SetSeparators(bool on) {
    m_flags = on ? m_flags | FLAG_SEPARATORS : m_flags & ~FLAG_SEPARATORS;
    Refresh();
}

void CDigitDisplay::SetAlpha(float alpha) {
    // Lasts until the next Refresh, which puts the slots back to 0 or 1.
    for (int32_t i = 0; i < m_slotCount; ++i) SetPartAlpha(m_pictures[i], m_params[i], alpha);
}

void CDigitDisplay::SetSign(bool on, const char* plusName, const char* minusName) {
    m_flags = on ? m_flags | FLAG_SIGN : m_flags & ~FLAG_SIGN;
    Refresh();
    m_plusParam = m_minusParam = nullptr;
    m_plusPicture = m_minusPicture = nullptr;
    FindSign(plusName, &m_plusPicture, &m_plusParam);
    FindSign(minusName, &m_minusPicture, &m_minusParam);
    // Places the sign with the parts just found.
    Refresh();
}

void CDigitDisplay::FindSign(const char* name, vor::zodiv::C2DObject** picture, CgParams** params) const {
    *picture = FindNamedPart(m_owner, name, params);
}

void CDigitDisplay::PlaceSign() {
    // Both signs are hidden first, so a change from plus to minus leaves one visible, and a value
    // of 0 leaves none.
    SetPartAlpha(m_plusPicture, m_plusParam, 0.0f);
    SetPartAlpha(m_minusPicture, m_minusParam, 0.0f);
    const int32_t k = DigitCount(Magnitude(m_value));
    int32_t x = 0;
    if (k <= m_slotCount) {
        // One separator slot is counted past three digits, separators on or off.
        const int32_t slot = k - 1 + (k > 3 ? 1 : 0);
        // For -1234 the slot is 4; if that part stands at x 40 and a cell is 16 wide, the sign
        // goes to 24. Without such a part x stays 0.
        const CgParams* top = slot < MAX_SLOTS ? m_params[slot] : nullptr;
        if (top != nullptr) x = int32_t(top->m_x - float(m_cellWidth));
    }
    m_signX = x;
    vor::zodiv::C2DObject* picture = m_value > 0 ? m_plusPicture : m_value < 0 ? m_minusPicture : nullptr;
    CgParams* params = m_value > 0 ? m_plusParam : m_value < 0 ? m_minusParam : nullptr;
    if (params == nullptr) return;
    SetPartPosition(picture, params, float(x), params->m_y);
    SetPartAlpha(picture, params, 1.0f);
}
