#pragma once
// Buffer slots of the Direct3D 11 resources. A resource keeps its device
// objects in a short array of slots (one in place); each slot counts the
// recorded commands not yet played that read it. The renderer adds to the
// count, the render thread subtracts, and nothing is released while it is
// above zero.
#include <atomic>
#include <cstdint>

#include "ZodivArray.h"

namespace platform::d3d11 {
class ID3D11Device;
class ID3D11DeviceChild;
}  // namespace platform::d3d11

namespace Zodiv::PRendering {

// The render interface's device; null before it is created and after shut-down.
platform::d3d11::ID3D11Device* GetDevice();
// The name a debugging tool shows for a device object.
void SetDebugName(platform::d3d11::ID3D11DeviceChild* object, const char* name);

inline int32_t GetUseCount(const int32_t& useCount) {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(useCount)).load();
}
inline void AddUseCount(int32_t& useCount, int32_t commands) {
    std::atomic_ref<int32_t>(useCount).fetch_add(commands);
}

// Sleeps 1 ms at a time until the slot's count is 0 or below.
void WaitForUseCount(const int32_t& useCount);

// Slots an operation may name: a count of 0 counts as 1.
template <class Slot>
uint32_t SlotLimit(const PSharray<Slot>& slots) {
    return slots.getCount() == 0 ? 1 : slots.getCount();
}

template <class Slot>
void WaitUntilSlotsUnused(const PSharray<Slot>& slots) {
    for (const Slot& slot : slots) WaitForUseCount(slot.m_useCount);
}

// One release of a device object, and the field cleared.
template <class T>
void ReleaseAndClear(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

}  // namespace Zodiv::PRendering
