#pragma once
// Digits of menu layouts: picture parts of a script that each show one cell
// of a strip texture holding the digits 0 to 9 from left to right, each cell
// cellWidth x cellHeight texels. A part shows digit d through its texel
// rectangle (d x cellWidth, 0, cellWidth, cellHeight); an empty rectangle
// blanks it. The parts belong to the script's picture host: a row must not
// be drawn into after its screen's script runner has gone.
#include <cstdint>

class TAvsImage;
struct CgParams;

namespace vor::zodiv {
class C2DObject;
}

// A plain row of ten digit parts, owned by the screen that shows it: the
// parts prefix + "0" (units) to prefix + "9" and their parameter blocks.
struct DigitSlots {
    static constexpr int32_t SLOT_COUNT = 10;
    vor::zodiv::C2DObject* m_pictures[SLOT_COUNT];
    CgParams* m_params[SLOT_COUNT];
};

// Finds the ten parts into the row, blanks all ten pictures, then shows the
// decimal digits of value from slot 0 upwards, as many slots as the value
// has digits (at least one), so that the slots above stay blank. A negative
// value shows as 0. Of the parameter blocks only the texel rectangles are
// written (a part under a parent part is laid out from its block): the
// layout decides which slots are visible. A missing part is skipped.
void DrawDigits(DigitSlots& slots, int32_t value, const char* prefix, TAvsImage* owner, int32_t cellWidth,
                int32_t cellHeight);

// A row of up to 32 digit parts showing an integer: the parts prefix + slot
// number (slot 0 the units). Mode 1 stops after the most significant digit;
// any other mode shows every slot, padded with zeros. With separators every
// slot 3, 7, 11 ... is a separator part of its own and takes no digit; with
// a sign, a plus or minus part stands one cell left of the highest digit.
// Plain data, constructed in arrays by its owners; nothing allocates.
class CDigitDisplay {
public:
    static constexpr int32_t MAX_SLOTS = 32;
    static constexpr int32_t PREFIX_SIZE = 16;
    static constexpr uint32_t FLAG_SEPARATORS = 0x1;
    static constexpr uint32_t FLAG_SIGN = 0x2;

    CDigitDisplay() = default;

    // A longer prefix is cut to 15 characters, a count to 0..32.
    void Init(TAvsImage* owner, const char* prefix, int32_t slotCount);
    void InitAndRefresh(TAvsImage* owner, const char* prefix, int32_t slotCount);
    // Finds the slots' parts (a missing one leaves its slot empty), hides
    // every block and shows the value. Always true.
    bool BindParts();
    void Refresh();
    // A negative value tints the units part red for good.
    void SetValue(int32_t value);
    void SetMode(int32_t mode);
    void SetCellSize(int32_t width, int32_t height);
    void SetSeparators(bool on);
    // The alpha of every bound slot; no refresh.
    void SetAlpha(float alpha);
    // Either sign part may be null (then that sign is never shown).
    void SetSign(bool on, const char* plusName, const char* minusName);

    int32_t GetValue() const { return m_value; }
    int32_t GetSlotCount() const { return m_slotCount; }
    // Where the sign was placed last.
    int32_t GetSignX() const { return m_signX; }

private:
    void PlaceSign();
    void FindSign(const char* name, vor::zodiv::C2DObject** picture, CgParams** params) const;

    TAvsImage* m_owner = nullptr;
    char m_prefix[PREFIX_SIZE] = {};
    int32_t m_mode = 0;
    int32_t m_slotCount = 0;
    int32_t m_value = 0;
    int32_t m_cellWidth = 16;
    int32_t m_cellHeight = 24;
    vor::zodiv::C2DObject* m_pictures[MAX_SLOTS] = {};
    CgParams* m_params[MAX_SLOTS] = {};
    CgParams* m_plusParam = nullptr;
    CgParams* m_minusParam = nullptr;
    uint32_t m_flags = 0;
    int32_t m_signX = 0;
    // The sign parts' pictures, so that a moved sign is drawn where it went.
    vor::zodiv::C2DObject* m_plusPicture = nullptr;
    vor::zodiv::C2DObject* m_minusPicture = nullptr;
};
