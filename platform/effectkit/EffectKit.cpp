#include "effectkit/EffectKit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <string>

namespace platform::effectkit {
namespace {

MemoryHook g_hook = nullptr;
std::atomic<int32_t> g_liveDevices{0};
std::atomic<int32_t> g_liveInstances{0};

void* HookAllocate(size_t size) {
    if (g_hook == nullptr) return nullptr;
    MemoryHookRequest request{};
    request.size = size;
    request.operation = 0;
    return g_hook(request) ? request.result : nullptr;
}

void HookFree(void* block) {
    if (g_hook == nullptr || block == nullptr) return;
    MemoryHookRequest request{};
    request.block = block;
    request.operation = 1;
    g_hook(request);
}

// The frame at which emission ends; a burst (no emit frames) or an emitter
// stopped at once still emits on frame 0.
float EmitEnd(const InstanceRecord& instance) {
    const auto emit = float(instance.description->emitFrames);
    return std::max(1.0f, instance.stopAge >= 0.0f ? std::min(emit, instance.stopAge) : emit);
}

}  // namespace

namespace gxd {

class GraphicsDevice {
public:
    explicit GraphicsDevice(MemoryAllocatorInterface& allocator) : m_allocator(allocator) {}
    MemoryAllocatorInterface& m_allocator;
    DeviceSettings m_settings;
    bool m_initialized = false;
};

GraphicsDevice* CreateDevice(MemoryAllocatorInterface& allocator) {
    void* block = allocator.Allocate({0, uint32_t(sizeof(GraphicsDevice)), uint32_t(alignof(GraphicsDevice))});
    if (block == nullptr) return nullptr;
    ++g_liveDevices;
    return new (block) GraphicsDevice(allocator);
}

bool InitializeDevice(GraphicsDevice* device, const DeviceSettings& settings) {
    if (device == nullptr || settings.device == nullptr || settings.context == nullptr) return false;
    device->m_settings = settings;
    device->m_initialized = true;
    return true;
}

const DeviceSettings* GetDeviceSettings(const GraphicsDevice* device) {
    return device != nullptr && device->m_initialized ? &device->m_settings : nullptr;
}

void DestroyDevice(GraphicsDevice* device) {
    if (device == nullptr) return;
    MemoryAllocatorInterface& allocator = device->m_allocator;
    device->~GraphicsDevice();
    allocator.Free({device});
    --g_liveDevices;
}

}  // namespace gxd

void SetMemoryHook(MemoryHook hook) { g_hook = hook; }

bool MakeInstance(InstanceRecord& instance, const void* data, size_t size) {
    instance = InstanceRecord{};
    EffectDescription description;
    std::string error;
    if (!ReadEffectDescription(data, size, description, error)) return false;
    void* block = HookAllocate(sizeof(EffectDescription));
    if (block == nullptr) return false;
    instance.description = new (block) EffectDescription(std::move(description));
    ++g_liveInstances;
    return true;
}

int32_t NextPendingReference(InstanceRecord&) { return 0; }

void BindReferences(InstanceRecord&) {}

void UpdateInstance(InstanceRecord& instance, const UpdateRecord& update) {
    if (instance.description == nullptr || !(update.frames > 0.0f)) return;
    instance.age += update.frames * (std::isfinite(update.rate) ? update.rate : 1.0f);
}

bool IsFinished(const InstanceRecord& instance) {
    if (instance.description == nullptr) return true;
    // The last particle is born on the last emitting frame and lives its frames.
    return instance.age >= std::ceil(EmitEnd(instance)) - 1.0f + float(instance.description->particleFrames);
}

void StopEmission(InstanceRecord& instance) {
    if (instance.description != nullptr && instance.stopAge < 0.0f) instance.stopAge = instance.age;
}

void DestroyInstance(InstanceRecord& instance) {
    if (instance.description != nullptr) {
        instance.description->~EffectDescription();
        HookFree(instance.description);
        --g_liveInstances;
    }
    instance = InstanceRecord{};
}

int32_t LiveParticleCount(const InstanceRecord& instance) {
    if (instance.description == nullptr) return 0;
    const EffectDescription& effect = *instance.description;
    // Particles are emitted on whole frames before the emit end; those born
    // within the last particle frames are alive.
    const float age = instance.age;
    const float emitEnd = EmitEnd(instance);
    const float firstAlive = std::max(0.0f, std::floor(age - float(effect.particleFrames)) + 1.0f);
    const float lastBorn = std::min(std::floor(age), std::ceil(emitEnd) - 1.0f);
    if (lastBorn < firstAlive) return 0;
    return int32_t(lastBorn - firstAlive + 1.0f) * effect.particlesPerFrame;
}

namespace testing {
int32_t LiveDeviceCount() { return g_liveDevices; }
int32_t LiveInstanceCount() { return g_liveInstances; }
}  // namespace testing

}  // namespace platform::effectkit
