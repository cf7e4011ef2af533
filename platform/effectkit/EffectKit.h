#pragma once
// The particle-effect kit: a graphics device over the game's Direct3D 11
// device, and effect instances made from effect descriptions (see
// EffectDescription.h). An instance's emitter emits a fixed number of
// particles per frame for its emit frames (or until stopped); each particle
// lives its particle frames; the instance is finished when its emitter is
// done and its last particle has died. Time advances in frames.
#include <cstddef>
#include <cstdint>

#include "effectkit/EffectDescription.h"

namespace platform::d3d11 {
struct ID3D11Device;
struct ID3D11DeviceContext;
struct IDXGISwapChain;
}  // namespace platform::d3d11

namespace platform::effectkit {

namespace gxd {

// What the device asks of its allocator: a block of a kind (0-7), size and
// alignment (a power of two); and the block to give back.
struct AllocateRequest {
    uint32_t kind;
    uint32_t size;
    uint32_t alignment;
};
struct FreeRequest {
    void* block;
};

class MemoryAllocatorInterface {
public:
    virtual void* Allocate(const AllocateRequest& request) = 0;
    virtual void Free(const FreeRequest& request) = 0;
    virtual ~MemoryAllocatorInterface() = default;
};

struct DeviceSettings {
    platform::d3d11::ID3D11Device* device = nullptr;
    platform::d3d11::ID3D11DeviceContext* context = nullptr;
    platform::d3d11::IDXGISwapChain* swapChain = nullptr;
    int32_t value = 0;
    const void* firstSurface = nullptr;  // the address of the published first surface value
    const void* secondSurface = nullptr;
};

class GraphicsDevice;

// Null when the allocator gives no block.
GraphicsDevice* CreateDevice(MemoryAllocatorInterface& allocator);
// False for a null device or a settings block without a device or context.
bool InitializeDevice(GraphicsDevice* device, const DeviceSettings& settings);
const DeviceSettings* GetDeviceSettings(const GraphicsDevice* device);
// Frees the device through its allocator; null is ignored.
void DestroyDevice(GraphicsDevice* device);

}  // namespace gxd

// The kit's general allocations: operation 0 allocates `size` bytes into
// `result`, operation 1 frees `block`; the hook answers whether it did.
struct MemoryHookRequest {
    union {
        size_t size;
        void* block;
    };
    void* result;
    int32_t operation;
};
using MemoryHook = bool (*)(MemoryHookRequest& request);
// Without a hook the kit allocates nothing and makes no instances.
void SetMemoryHook(MemoryHook hook);

// One playing effect; the owner holds it by value.
struct InstanceRecord {
    EffectDescription* description = nullptr;  // through the memory hook
    float age = 0.0f;                          // frames since the start
    float stopAge = -1.0f;                     // when emission was stopped; -1: not stopped
};

// The frames to advance, the rate (1.0) and the emitter's world matrix.
struct UpdateRecord {
    float frames;
    float rate;
    const float* worldMatrix;
};

// False for bytes that are not an effect description or when the memory hook
// gives nothing; the record is then empty.
bool MakeInstance(InstanceRecord& instance, const void* data, size_t size);
// Nonzero while references remain unresolved.
int32_t NextPendingReference(InstanceRecord& instance);
void BindReferences(InstanceRecord& instance);
void UpdateInstance(InstanceRecord& instance, const UpdateRecord& update);
bool IsFinished(const InstanceRecord& instance);
void StopEmission(InstanceRecord& instance);
void DestroyInstance(InstanceRecord& instance);
// Particles alive at the instance's age.
int32_t LiveParticleCount(const InstanceRecord& instance);

namespace testing {
int32_t LiveDeviceCount();
int32_t LiveInstanceCount();
}  // namespace testing

}  // namespace platform::effectkit
