#pragma once
// Where a pass draws: one colour or depth target, passed by value from the
// renderer through its command to the render interface's target table.
#include <cstdint>

namespace Zodiv::PRendering {

class PRenderTargetBase;

struct PRenderTargetBinding {
    PRenderTargetBase* m_target = nullptr;
    uint32_t m_viewIndex = 0;  // the face or slice of a target with several views
    uint32_t m_secondIndex = 0;
    uint32_t m_thirdIndex = 0;

    PRenderTargetBinding() = default;
    PRenderTargetBinding(PRenderTargetBase* target, uint32_t secondIndex)
        : m_target(target), m_secondIndex(secondIndex) {}
    void reset() { *this = PRenderTargetBinding(); }
};
static_assert(sizeof(PRenderTargetBinding) == 24);

}  // namespace Zodiv::PRendering
