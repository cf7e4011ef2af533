#pragma once
// The game's own practice menu: the practice rows as a plain text list over
// the picture (a value of 0 in the first row reads "INFINITY"). It posts 1
// to its parent when a row is chosen and 0 when the list is cancelled, and
// ends.
#include <cstdint>

#include "ParamList.h"
#include "ZodivTask.h"

class TPracticeMenu : public vor::zodiv::ZodivTask {
public:
    static constexpr vor::TaskEventCode RESULT_CONFIRMED = 1;
    static constexpr vor::TaskEventCode RESULT_CANCELLED = 0;

    int32_t Init() override;
    int32_t Update() override;

    const ParamList& GetList() const { return m_list; }

private:
    ParamList m_list;
};
