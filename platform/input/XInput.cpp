/*
 * Answers state queries and motor commands for pads from the shared hardware record; both calls
 * check their arguments first and then hold the record's lock from the pad lookup to the copy, so
 * a packet number and its gamepad data belong together.
 */
#include "input/XInput.h"

#include "input/InputHardware.h"

namespace platform::input {

namespace {

// The attached XInput pad of that user index, or null. Caller holds the lock.
detail::Pad* PadOfUser(detail::Hardware& h, DWORD userIndex) {
    for (auto& pad : h.pads) {
        if (pad->xinput && pad->attached && pad->userIndex == int(userIndex)) return pad.get();
    }
    return nullptr;
}

}  // namespace

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state) {
    if (userIndex >= XUSER_MAX_COUNT || state == nullptr) return ERROR_BAD_ARGUMENTS;
    detail::Hardware& h = detail::GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    // A true answer here looks to the caller just like an unplugged pad, and the caller's
    // structure is left unwritten.
    if (detail::TakeFailure(h, "XInputGetState")) return ERROR_DEVICE_NOT_CONNECTED;
    detail::Pad* pad = PadOfUser(h, userIndex);
    if (pad == nullptr) return ERROR_DEVICE_NOT_CONNECTED;
    state->dwPacketNumber = pad->packet;
    state->Gamepad = pad->gamepad;
    return ERROR_SUCCESS;
}

DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration) {
    if (userIndex >= XUSER_MAX_COUNT || vibration == nullptr) return ERROR_BAD_ARGUMENTS;
    detail::Hardware& h = detail::GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    detail::Pad* pad = PadOfUser(h, userIndex);
    if (pad == nullptr) return ERROR_DEVICE_NOT_CONNECTED;
    pad->vibration = *vibration;
    return ERROR_SUCCESS;
}

}  // namespace platform::input
