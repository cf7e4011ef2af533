/*
 * Shows a time by pointing six digit parts at cells of a digit strip. SetOwner must come first,
 * since binding looks the parts up in the owner; each bind fills two neighbouring slots of the
 * picture and block arrays. Binding draws nothing: the time kept by SetTime appears at the next
 * Refresh that finds all six parts.
 */
#include "TimeDisplay.h"

#include "NameHash.h"
#include "PartBlock.h"
#include "TAvsImage.h"

void CTimeDisplay::SetOwner(TAvsImage* owner, int32_t cellWidth, int32_t cellHeight) {
    m_owner = owner;
    m_cellWidth = cellWidth;
    m_cellHeight = cellHeight;
}

bool CTimeDisplay::Bind(int32_t tens, const char* tensName, const char* unitsName) {
    if (m_owner == nullptr || tensName == nullptr || unitsName == nullptr) return false;
    m_pictures[tens] = m_owner->FindPart(int32_t(vor::CalcNameHash(tensName)), &m_params[tens]);
    if (m_pictures[tens] == nullptr) return false;
    m_pictures[tens + 1] = m_owner->FindPart(int32_t(vor::CalcNameHash(unitsName)), &m_params[tens + 1]);
    return m_pictures[tens + 1] != nullptr;
}

bool CTimeDisplay::BindMinutes(const char* tensName, const char* unitsName) {
    return Bind(MINUTES_TENS, tensName, unitsName);
}

bool CTimeDisplay::BindSeconds(const char* tensName, const char* unitsName) {
    return Bind(SECONDS_TENS, tensName, unitsName);
}

bool CTimeDisplay::BindHundredths(const char* tensName, const char* unitsName) {
    return Bind(HUNDREDTHS_TENS, tensName, unitsName);
}

void CTimeDisplay::SetTime(int32_t minutes, int32_t seconds, int32_t hundredths) {
    m_minutes = minutes;
    m_seconds = seconds;
    m_hundredths = hundredths;
    Refresh();
}

void CTimeDisplay::Refresh() {
    // Checked in a pass of its own, so that a half-bound clock is not partly drawn.
    for (int32_t i = 0; i < PARTS; ++i) {
        if (m_pictures[i] == nullptr || m_params[i] == nullptr) return;
    }
    for (int32_t i = 0; i < PARTS; ++i) {
        SetPartAlpha(m_pictures[i], m_params[i], 1.0f);
        SetPartCell(m_pictures[i], m_params[i], 0, 0, 0, 0);
    }
    const int32_t values[3] = {m_minutes, m_seconds, m_hundredths};
    for (int32_t i = 0; i < PARTS; ++i) {
        const int32_t value = values[i / 2];
        // Slots 2 and 3 both read m_seconds: 47 gives 4 and then 7. Values above 99 keep their
        // last two digits, so 123 shows 23.
        int32_t digit = i % 2 == 0 ? value / 10 % 10 : value % 10;
        if (digit < 0) digit = -digit;  // a cell outside the strip would show its neighbour's texels
        SetPartCell(m_pictures[i], m_params[i], digit * m_cellWidth, 0, m_cellWidth, m_cellHeight);
    }
}
