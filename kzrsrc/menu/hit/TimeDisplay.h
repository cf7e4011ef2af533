#pragma once
// A minutes-seconds-hundredths clock of six digit parts (tens and units of
// each), shown once all six are bound. A screen binds them after its layout
// script has made the parts and tries again on a later frame when one is
// missing.
#include <cstdint>

class TAvsImage;
struct CgParams;

namespace vor::zodiv {
class C2DObject;
}

class CTimeDisplay {
public:
    enum : int32_t { MINUTES_TENS, MINUTES_UNITS, SECONDS_TENS, SECONDS_UNITS, HUNDREDTHS_TENS, HUNDREDTHS_UNITS, PARTS };

    void Clear() { *this = CTimeDisplay(); }
    void SetOwner(TAvsImage* owner, int32_t cellWidth, int32_t cellHeight);
    // False without an owner or a name, or when a part is missing (the tens
    // part is looked up first; a missing one leaves the units slot as it was).
    bool BindMinutes(const char* tensName, const char* unitsName);
    bool BindSeconds(const char* tensName, const char* unitsName);
    bool BindHundredths(const char* tensName, const char* unitsName);
    void SetTime(int32_t minutes, int32_t seconds, int32_t hundredths);
    // Nothing unless all six parts are bound.
    void Refresh();

private:
    bool Bind(int32_t tens, const char* tensName, const char* unitsName);

    int32_t m_minutes = 0;
    int32_t m_seconds = 0;
    int32_t m_hundredths = 0;
    vor::zodiv::C2DObject* m_pictures[PARTS] = {};
    CgParams* m_params[PARTS] = {};
    TAvsImage* m_owner = nullptr;
    int32_t m_cellWidth = 0;
    int32_t m_cellHeight = 0;
};
