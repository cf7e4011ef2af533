#pragma once
// The particle-effect kit's device layer: buffers, programs and textures made
// on the game's Direct3D 11 device, and the draw state a kit drawing sets.
// Device objects live in blocks of the device's allocator. Programs are kept
// by id and textures by name hash for the device's life; buffers belong to
// whoever made them. The device uses the Direct3D device only on the thread
// that holds the game's render-context lock.
#include <cstdint>

namespace platform::d3d11 {
class ID3D11Device;
class ID3D11DeviceContext;
class IDXGISwapChain;
}  // namespace platform::d3d11

namespace platform::effectkit::gxd {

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

// The allocation kinds the device asks for.
enum AllocationKind : uint32_t {
    ALLOCATION_DEVICE = 0,
    ALLOCATION_VERTEX_BUFFER = 1,
    ALLOCATION_INDEX_BUFFER = 2,
    ALLOCATION_PROGRAM = 3,
    ALLOCATION_TEXTURE = 4,
    ALLOCATION_STAGING = 5,  // a dynamic buffer's CPU copy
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
struct VertexBuffer;
struct IndexBuffer;
struct Program;
struct Texture;

// Null when the allocator gives no block.
GraphicsDevice* CreateDevice(MemoryAllocatorInterface& allocator);
// False for a null device or a settings block without a device or context.
bool InitializeDevice(GraphicsDevice* device, const DeviceSettings& settings);
const DeviceSettings* GetDeviceSettings(const GraphicsDevice* device);
// Releases every program, texture and state object and frees the device
// through its allocator; null is ignored.
void DestroyDevice(GraphicsDevice* device);

// Buffers. Sizes are bytes; index formats are 16 or 32 (bits). Null when
// the device cannot make one.
VertexBuffer* CreateStaticVertexBuffer(GraphicsDevice* device, uint32_t size, const void* data);
VertexBuffer* CreateDynamicVertexBuffer(GraphicsDevice* device, uint32_t size);
IndexBuffer* CreateStaticIndexBuffer(GraphicsDevice* device, uint32_t size, uint32_t format, const void* data);
IndexBuffer* CreateDynamicIndexBuffer(GraphicsDevice* device, uint32_t size, uint32_t format);
void ReleaseVertexBuffer(GraphicsDevice* device, VertexBuffer* buffer);
void ReleaseIndexBuffer(GraphicsDevice* device, IndexBuffer* buffer);
uint32_t GetVertexBufferSize(const VertexBuffer* buffer);
// A dynamic buffer's CPU copy (null for a static one); Unmap sends what was
// written.
void* MapVertexBuffer(GraphicsDevice* device, VertexBuffer* buffer);
void UnmapVertexBuffer(GraphicsDevice* device, VertexBuffer* buffer);

// Programs: a vertex and a pixel program with the input layout of their
// vertices. Element codes: type 1 two floats, 2 three, 3 four, 6 four
// normalised bytes; usage 0 position, 1 normal, 3 colour, 4 texture
// coordinate, 5 tangent, 6 binormal. Unused elements hold {-1, -1, 0}.
struct InputElement {
    int32_t type;
    int32_t usage;
    int32_t index;
};
struct ProgramDescription {
    uint32_t id;  // pixel number in the low 16 bits, vertex number above
    uint32_t version;
    const void* vertexCode;
    uint32_t vertexSize;
    const void* pixelCode;
    uint32_t pixelSize;
    InputElement elements[16];
    uint32_t elementCount;
    uint8_t reserved[2][1280];
};
Program* FindProgram(GraphicsDevice* device, uint32_t id);
// Null (and nothing kept) when the programs or the layout do not build.
Program* CreateProgram(GraphicsDevice* device, const ProgramDescription& description);

// Textures from texture files (EffectDescription.h), kept by hash.
Texture* FindTexture(GraphicsDevice* device, uint32_t hash);
Texture* CreateTextureFromFile(GraphicsDevice* device, uint32_t hash, int32_t flag, uint32_t size, const void* data);

// A drawing: Begin, then state and draws, then End. The vertex constants go
// to slot 0 of the vertex stage, the pixel constants to slot 1 and the alpha
// test to slot 2 of the pixel stage (at most 512 bytes each).
void Begin(GraphicsDevice* device);
void End(GraphicsDevice* device);
void BindVertexBuffer(GraphicsDevice* device, VertexBuffer* buffer, uint32_t offset);
void SetVertexParameters(GraphicsDevice* device, uint32_t stride, uint32_t count);
void BindIndexBuffer(GraphicsDevice* device, IndexBuffer* buffer, uint32_t start);
void SetIndexCount(GraphicsDevice* device, uint32_t count);
void SetPrimitiveKind(GraphicsDevice* device, int32_t kind);
void SetProgram(GraphicsDevice* device, Program* program);
void SetVertexConstants(GraphicsDevice* device, const void* bytes, uint32_t size);
void SetPixelConstants(GraphicsDevice* device, const void* bytes, uint32_t size);
void BindTexture(GraphicsDevice* device, uint32_t slot, Texture* texture);
void SetSlotFilter(GraphicsDevice* device, uint32_t slot, int32_t filter);    // 0 point, 1 linear, 2 anisotropic
void SetSlotAddressMode(GraphicsDevice* device, uint32_t slot, int32_t mode);  // 0 wrap, 1 clamp
// The six render-state setters.
void SetBlendMode(GraphicsDevice* device, int32_t mode);         // 0-6 (EffectDescription.h)
void SetDepthFunction(GraphicsDevice* device, int32_t function);  // 0 no test, 1-8 the comparisons
void SetDepthWrite(GraphicsDevice* device, int32_t write);
void SetWireframe(GraphicsDevice* device, int32_t wireframe);
void SetTwoSided(GraphicsDevice* device, int32_t twoSided);
void SetAlphaTest(GraphicsDevice* device, int32_t function, float reference);  // 0 off, 1-8 the comparisons
// Draws the bound geometry: indexed when an index buffer and count are
// bound, else the vertex count.
void Draw(GraphicsDevice* device);
void DrawIndexed(GraphicsDevice* device);

namespace testing {
// Live device objects of every device, by kind.
int32_t LiveVertexBufferCount();
int32_t LiveIndexBufferCount();
int32_t LiveProgramCount();
int32_t LiveTextureCount();
// Draw calls made by every device.
int32_t DrawCallCount();
}  // namespace testing

}  // namespace platform::effectkit::gxd
