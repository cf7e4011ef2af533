#pragma once
// The additional-content catalogue screen. This platform has no store to
// show: its query always reports nothing, so the screen stays inert until
// its parent removes it (the menu controller lets the cancel input do so).
#include <cstdint>

#include "ZodivTask.h"

class TDlcCatalog : public vor::zodiv::ZodivTask {
public:
    explicit TDlcCatalog(int32_t code) : m_code(code) {}

    int32_t Init() override;
    // Posts its code and ends only once the store reports something.
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The platform's store query: always 0 here.
    static int32_t QueryStore();

private:
    int32_t m_code;
};
