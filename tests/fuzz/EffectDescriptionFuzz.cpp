// Fuzz target of the particle-effect kit's effect description reader, and of
// an instance made from whatever it accepts.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "effectkit/EffectKit.h"

namespace {

bool Hook(platform::effectkit::MemoryHookRequest& request) {
    if (request.operation == 0) {
        request.result = new (std::nothrow) uint8_t[request.size];
        return request.result != nullptr;
    }
    if (request.operation == 1) delete[] static_cast<uint8_t*>(request.block);
    return request.operation == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform::effectkit;
    std::string error;
    EffectDescription effect;
    ReadEffectDescription(data, size, effect, error);
    SetMemoryHook(Hook);
    InstanceRecord instance;
    if (MakeInstance(instance, data, size)) {
        UpdateInstance(instance, {30.0f, 1.0f, nullptr});
        LiveParticleCount(instance);
        IsFinished(instance);
        DestroyInstance(instance);
    }
    return 0;
}
