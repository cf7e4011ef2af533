/*
 * Implements a small drawing interface on top of Direct3D 11. Setters record the wanted state in
 * the GraphicsDevice, and Draw or DrawIndexed sends it through apply, which skips much of what the
 * context already holds. A device is created, initialized with its Direct3D device and context,
 * and then used in drawings bracketed by Begin and End. Programs and textures belong to the device
 * and go with it, while vertex and index buffers are released one by one by the caller. Objects
 * are built in memory from the caller's allocator, and process-wide counters track how many are
 * alive.
 */
#include "effectkit/EffectDevice.h"

#include <atomic>
#include <cfloat>
#include <cstring>
#include <new>
#include <string>

#include "d3d11/D3D11Device.h"
#include "effectkit/EffectDescription.h"

namespace platform::effectkit::gxd {

namespace d3d = platform::d3d11;

namespace {

// Shared by all devices in the process. The live counts rise on successful creation and fall on
// release; the draw count only rises.
std::atomic<int32_t> g_liveDevices{0};
std::atomic<int32_t> g_liveVertexBuffers{0};
std::atomic<int32_t> g_liveIndexBuffers{0};
std::atomic<int32_t> g_livePrograms{0};
std::atomic<int32_t> g_liveTextures{0};
std::atomic<int32_t> g_drawCalls{0};

// 512 bytes hold 32 four-float registers. Direct3D 11 requires constant buffer sizes in multiples
// of 16.
constexpr uint32_t kConstantBytes = 512;
constexpr int32_t kBlendModes = 7;
constexpr int32_t kComparisons = 9;  // 0 off, then the eight comparisons
constexpr int32_t kFilters = 3;
constexpr int32_t kAddressModes = 2;

// Clears the pointer after releasing it, so a second call does nothing. releaseStates relies on
// this when only some of the states were made.
template <class T>
void Release(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace

// A null copy marks a static buffer: mapping it yields null and unmapping it does nothing.
struct VertexBuffer {
    d3d::ID3D11Buffer* buffer = nullptr;
    uint32_t size = 0;
    uint8_t* copy = nullptr;  // dynamic buffers: what Map hands out
};

struct IndexBuffer {
    d3d::ID3D11Buffer* buffer = nullptr;
    uint32_t size = 0;
    d3d::DXGI_FORMAT format = d3d::DXGI_FORMAT_R16_UINT;
};

// A node in the device's singly linked list. It holds one reference to each Direct3D object, which
// DestroyDevice gives back.
struct Program {
    uint32_t id = 0;
    d3d::ID3D11VertexShader* vertexShader = nullptr;
    d3d::ID3D11PixelShader* pixelShader = nullptr;
    d3d::ID3D11InputLayout* layout = nullptr;
    Program* next = nullptr;
};

struct Texture {
    uint32_t hash = 0;
    d3d::ID3D11Texture2D* texture = nullptr;
    d3d::ID3D11ShaderResourceView* view = nullptr;
    Texture* next = nullptr;
};

// Holds the caller's settings, the lazily made state objects, the state recorded for the next
// draw, and a record of what was last sent. The free functions below work directly on its fields.
class GraphicsDevice {
public:
    explicit GraphicsDevice(MemoryAllocatorInterface& allocator) : m_allocator(allocator) {}

    // Returns null when the allocator has no memory. The object is built in place, so it must go
    // back through unmake and not through delete.
    template <class T>
    T* make(uint32_t kind) {
        void* block = m_allocator.Allocate({kind, uint32_t(sizeof(T)), uint32_t(alignof(T))});
        return block != nullptr ? new (block) T() : nullptr;
    }
    // Ends the object and returns its block, but does not release the Direct3D objects it points
    // to; callers do that first.
    template <class T>
    void unmake(T* object) {
        object->~T();
        m_allocator.Free({object});
    }

    bool createStates();
    void releaseStates();
    // Needs the states made and a program set; Ready checks both before each draw.
    void apply();

    // Kept by reference, so the allocator must outlive the device: DestroyDevice still uses it for
    // the last block.
    MemoryAllocatorInterface& m_allocator;
    DeviceSettings m_settings;
    // Set by InitializeDevice. Until then Begin, End and the draws do nothing.
    bool m_initialized = false;
    // Heads of the lists of owned objects. New entries go in front, and entries leave only when
    // the device is destroyed.
    Program* m_programs = nullptr;
    Texture* m_textures = nullptr;

    // Made at the first drawing, kept for the device's life.
    bool m_statesMade = false;
    d3d::ID3D11Buffer* m_vertexConstants = nullptr;
    d3d::ID3D11Buffer* m_pixelConstants = nullptr;
    d3d::ID3D11Buffer* m_alphaConstants = nullptr;
    d3d::ID3D11BlendState* m_blends[kBlendModes] = {};
    // Indexed by comparison, with 0 for off, and then by whether depth is written.
    d3d::ID3D11DepthStencilState* m_depths[kComparisons][2] = {};
    // Indexed by wireframe and then by two-sided.
    d3d::ID3D11RasterizerState* m_rasterizers[2][2] = {};
    d3d::ID3D11SamplerState* m_samplers[kFilters][kAddressModes] = {};

    // The drawing's state, sent at each draw.
    VertexBuffer* m_vertexBuffer = nullptr;
    // In bytes, unlike m_indexStart, which counts indices.
    uint32_t m_vertexOffset = 0;
    uint32_t m_stride = 0;
    uint32_t m_vertexCount = 0;
    IndexBuffer* m_indexBuffer = nullptr;
    uint32_t m_indexStart = 0;
    uint32_t m_indexCount = 0;
    d3d::D3D11_PRIMITIVE_TOPOLOGY m_topology = d3d::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    Program* m_program = nullptr;
    Texture* m_slotTextures[2] = {};
    // Linear filtering by default. The setters keep these and the address modes in range, because
    // apply uses them as array indices.
    int32_t m_filters[2] = {1, 1};
    int32_t m_addressModes[2] = {0, 0};
    int32_t m_blend = 1;
    int32_t m_depthFunction = 0;
    int32_t m_depthWrite = 0;
    int32_t m_wireframe = 0;
    int32_t m_twoSided = 1;
    // The comparison as a float, then the reference value; the other two entries stay zero and pad
    // the buffer to 16 bytes.
    float m_alphaTest[4] = {};
    // Copies of the constants, so callers may reuse their own memory as soon as the setter
    // returns.
    uint8_t m_vertexBytes[kConstantBytes] = {};
    uint8_t m_pixelBytes[kConstantBytes] = {};

    // What the device holds from this drawing's draws; Begin forgets it,
    // since the engine draws between two drawings.
    struct Applied {
        // While this is false the remembered values mean nothing, so the comparisons in apply test
        // it first.
        bool m_valid = false;
        uint8_t m_vertexBytes[kConstantBytes];
        uint8_t m_pixelBytes[kConstantBytes];
        float m_alphaTest[4];
        Program* m_program;
        d3d::ID3D11Buffer* m_vertices;
        uint32_t m_stride;
        uint32_t m_vertexOffset;
        d3d::ID3D11Buffer* m_indices;
        d3d::D3D11_PRIMITIVE_TOPOLOGY m_topology;
        d3d::ID3D11ShaderResourceView* m_views[2];
        d3d::ID3D11SamplerState* m_samplers[2];
        d3d::ID3D11BlendState* m_blend;
        d3d::ID3D11DepthStencilState* m_depth;
        d3d::ID3D11RasterizerState* m_rasterizer;
    } m_applied;
};

namespace {

// The mode indexes the factor table directly and must lie in 0 to 6; SetBlendMode ensures that for
// recorded state.
d3d::D3D11_BLEND_DESC BlendDesc(int32_t mode) {
    d3d::D3D11_BLEND_DESC desc{};
    d3d::D3D11_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[0];
    target.BlendEnable = mode != 0;
    target.BlendOp = d3d::D3D11_BLEND_OP_ADD;
    // The target's alpha is the scene's; effects leave it.
    target.SrcBlendAlpha = d3d::D3D11_BLEND_ZERO;
    target.DestBlendAlpha = d3d::D3D11_BLEND_ONE;
    target.BlendOpAlpha = d3d::D3D11_BLEND_OP_ADD;
    target.RenderTargetWriteMask = d3d::D3D11_COLOR_WRITE_ENABLE_ALL;
    // Source and destination factors per mode. Mode 2 adds: source 0.5 with alpha 0.5 over 0.25
    // gives 0.25 + 0.25 = 0.5. Mode 5 screens: 0.5 over 0.5 gives 0.5 * (1 - 0.5) + 0.5 = 0.75.
    static const d3d::D3D11_BLEND kFactors[kBlendModes][2] = {
        {d3d::D3D11_BLEND_ONE, d3d::D3D11_BLEND_ZERO},           {d3d::D3D11_BLEND_SRC_ALPHA, d3d::D3D11_BLEND_INV_SRC_ALPHA},
        {d3d::D3D11_BLEND_SRC_ALPHA, d3d::D3D11_BLEND_ONE},      {d3d::D3D11_BLEND_SRC_ALPHA, d3d::D3D11_BLEND_ONE},
        {d3d::D3D11_BLEND_ZERO, d3d::D3D11_BLEND_SRC_COLOR},     {d3d::D3D11_BLEND_INV_DEST_COLOR, d3d::D3D11_BLEND_ONE},
        {d3d::D3D11_BLEND_ONE, d3d::D3D11_BLEND_INV_SRC_ALPHA},
    };
    target.SrcBlend = kFactors[mode][0];
    target.DestBlend = kFactors[mode][1];
    // Mode 3 has the factors of mode 2 and differs only in the operation, destination minus
    // source: 0.5 with alpha 0.4 over 0.8 gives 0.8 - 0.2 = 0.6.
    if (mode == 3) target.BlendOp = d3d::D3D11_BLEND_OP_REV_SUBTRACT;
    return desc;
}

d3d::D3D11_FILTER FilterOf(int32_t filter) {
    return filter == 0 ? d3d::D3D11_FILTER_MIN_MAG_MIP_POINT
                       : filter == 2 ? d3d::D3D11_FILTER_ANISOTROPIC : d3d::D3D11_FILTER_MIN_MAG_MIP_LINEAR;
}

// Maps a usage number to the semantic name that the vertex shader's inputs are matched by. A
// number without a name gives null, which makes CreateProgram fail.
const char* SemanticOf(int32_t usage) {
    switch (usage) {
    case 0: return "POSITION";
    case 1: return "NORMAL";
    case 3: return "COLOR";
    case 4: return "TEXCOORD";
    case 5: return "TANGENT";
    case 6: return "BINORMAL";
    default: return nullptr;
    }
}

d3d::DXGI_FORMAT FormatOf(int32_t type) {
    switch (type) {
    case 1: return d3d::DXGI_FORMAT_R32G32_FLOAT;
    case 2: return d3d::DXGI_FORMAT_R32G32B32_FLOAT;
    case 3: return d3d::DXGI_FORMAT_R32G32B32A32_FLOAT;
    // Four bytes that the shader sees as floats from 0 to 1, so 255 arrives as 1.0.
    case 6: return d3d::DXGI_FORMAT_R8G8B8A8_UNORM;
    default: return d3d::DXGI_FORMAT_UNKNOWN;
    }
}

// Common path for vertex, index and constant buffers. It returns null for a null or uninitialized
// device, a zero size or a failed creation, so callers may use the device freely once they have a
// buffer. The caller owns the returned reference.
d3d::ID3D11Buffer* MakeBuffer(GraphicsDevice* device, uint32_t size, uint32_t bind, bool dynamic, const void* data) {
    if (device == nullptr || device->m_settings.device == nullptr || size == 0) return nullptr;
    d3d::D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = size;
    desc.BindFlags = bind;
    // Dynamic buffers are written through Map. Buffers with initial data are immutable and can't
    // change later. The rest, here the constant buffers, get default usage, which
    // UpdateSubresource needs.
    desc.Usage = dynamic ? d3d::D3D11_USAGE_DYNAMIC : data != nullptr ? d3d::D3D11_USAGE_IMMUTABLE : d3d::D3D11_USAGE_DEFAULT;
    desc.CPUAccessFlags = dynamic ? d3d::D3D11_CPU_ACCESS_WRITE : 0;
    const d3d::D3D11_SUBRESOURCE_DATA initial{data, 0, 0};
    d3d::ID3D11Buffer* buffer = nullptr;
    if (device->m_settings.device->CreateBuffer(&desc, data != nullptr ? &initial : nullptr, &buffer) != d3d::S_OK) {
        return nullptr;
    }
    return buffer;
}

}  // namespace

// Makes every state combination up front, so that a draw only picks from the arrays. The first
// failure stops all the loops through made, and whatever exists by then is released again. Calls
// after a success return at once.
bool GraphicsDevice::createStates() {
    if (m_statesMade) return true;
    d3d::ID3D11Device* device = m_settings.device;
    m_vertexConstants = MakeBuffer(this, kConstantBytes, d3d::D3D11_BIND_CONSTANT_BUFFER, false, nullptr);
    m_pixelConstants = MakeBuffer(this, kConstantBytes, d3d::D3D11_BIND_CONSTANT_BUFFER, false, nullptr);
    m_alphaConstants = MakeBuffer(this, 16, d3d::D3D11_BIND_CONSTANT_BUFFER, false, nullptr);
    bool made = m_vertexConstants != nullptr && m_pixelConstants != nullptr && m_alphaConstants != nullptr;
    for (int32_t mode = 0; mode < kBlendModes && made; ++mode) {
        const d3d::D3D11_BLEND_DESC desc = BlendDesc(mode);
        made = device->CreateBlendState(&desc, &m_blends[mode]) == d3d::S_OK;
    }
    // Only fills the description: stencil testing is disabled in every state made below.
    const d3d::D3D11_DEPTH_STENCILOP_DESC keep = {d3d::D3D11_STENCIL_OP_KEEP, d3d::D3D11_STENCIL_OP_KEEP,
                                                 d3d::D3D11_STENCIL_OP_KEEP, d3d::D3D11_COMPARISON_ALWAYS};
    for (int32_t f = 0; f < kComparisons && made; ++f) {
        for (int32_t write = 0; write < 2 && made; ++write) {
            // For f = 0 the depth test is off, and Direct3D then writes no depth either, whatever
            // the mask says. Values 1 to 8 are cast directly because D3D11_COMPARISON_FUNC runs
            // from NEVER = 1 to ALWAYS = 8.
            const d3d::D3D11_DEPTH_STENCIL_DESC desc = {
                f != 0,  write != 0 ? d3d::D3D11_DEPTH_WRITE_MASK_ALL : d3d::D3D11_DEPTH_WRITE_MASK_ZERO,
                f != 0 ? d3d::D3D11_COMPARISON_FUNC(f) : d3d::D3D11_COMPARISON_ALWAYS,
                0, 0xFF, 0xFF, keep, keep};
            made = device->CreateDepthStencilState(&desc, &m_depths[f][write]) == d3d::S_OK;
        }
    }
    for (int32_t wire = 0; wire < 2 && made; ++wire) {
        for (int32_t twoSided = 0; twoSided < 2 && made; ++twoSided) {
            // The 1 keeps depth clipping on; depth bias, scissor, multisampling and line smoothing
            // stay off.
            const d3d::D3D11_RASTERIZER_DESC desc = {wire != 0 ? d3d::D3D11_FILL_WIREFRAME : d3d::D3D11_FILL_SOLID,
                                                     twoSided != 0 ? d3d::D3D11_CULL_NONE : d3d::D3D11_CULL_BACK,
                                                     0, 0, 0.0f, 0.0f, 1, 0, 0, 0};
            made = device->CreateRasterizerState(&desc, &m_rasterizers[wire][twoSided]) == d3d::S_OK;
        }
    }
    for (int32_t filter = 0; filter < kFilters && made; ++filter) {
        for (int32_t address = 0; address < kAddressModes && made; ++address) {
            const d3d::D3D11_TEXTURE_ADDRESS_MODE mode =
                address == 0 ? d3d::D3D11_TEXTURE_ADDRESS_WRAP : d3d::D3D11_TEXTURE_ADDRESS_CLAMP;
            // The 4 is the anisotropy limit, which matters only to the anisotropic filter. The
            // range from 0 to FLT_MAX leaves all mip levels usable.
            const d3d::D3D11_SAMPLER_DESC desc = {FilterOf(filter), mode, mode, mode, 0.0f, 4,
                                                  d3d::D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0.0f, FLT_MAX};
            made = device->CreateSamplerState(&desc, &m_samplers[filter][address]) == d3d::S_OK;
        }
    }
    // Leaves nothing half made, so the next Begin can try again from the start.
    if (!made) {
        releaseStates();
        return false;
    }
    m_statesMade = true;
    return true;
}

void GraphicsDevice::releaseStates() {
    Release(m_vertexConstants);
    Release(m_pixelConstants);
    Release(m_alphaConstants);
    for (auto& state : m_blends) Release(state);
    for (auto& pair : m_depths) {
        for (auto& state : pair) Release(state);
    }
    for (auto& pair : m_rasterizers) {
        for (auto& state : pair) Release(state);
    }
    for (auto& row : m_samplers) {
        for (auto& state : row) Release(state);
    }
    m_statesMade = false;
}

// Compares the recorded state with m_applied piece by piece. Begin and End mark that record
// invalid, which makes the first draw of a drawing send its state afresh.
void GraphicsDevice::apply() {
    // Only what changed since the last draw of this drawing goes to the
    // device: instances of one effect differ in their vertices alone.
    d3d::ID3D11DeviceContext* context = m_settings.context;
    Applied& a = m_applied;
    if (!a.m_valid || std::memcmp(a.m_vertexBytes, m_vertexBytes, kConstantBytes) != 0) {
        // Replaces the whole buffer, since a constant buffer is updated in full here; the copy
        // below is what the next draw compares against.
        context->UpdateSubresource(m_vertexConstants, 0, nullptr, m_vertexBytes, 0, 0);
        std::memcpy(a.m_vertexBytes, m_vertexBytes, kConstantBytes);
    }
    if (!a.m_valid || std::memcmp(a.m_pixelBytes, m_pixelBytes, kConstantBytes) != 0) {
        context->UpdateSubresource(m_pixelConstants, 0, nullptr, m_pixelBytes, 0, 0);
        std::memcpy(a.m_pixelBytes, m_pixelBytes, kConstantBytes);
    }
    if (!a.m_valid || std::memcmp(a.m_alphaTest, m_alphaTest, sizeof(m_alphaTest)) != 0) {
        context->UpdateSubresource(m_alphaConstants, 0, nullptr, m_alphaTest, 0, 0);
        std::memcpy(a.m_alphaTest, m_alphaTest, sizeof(m_alphaTest));
    }
    // Binding once per drawing is enough: later updates change the contents of these buffers, not
    // which buffers are bound.
    if (!a.m_valid) {
        context->VSSetConstantBuffers(0, 1, &m_vertexConstants);
        // With the start slot 1 below, the pixel constants land in b1 and the alpha test in b2.
        d3d::ID3D11Buffer* pixelBuffers[2] = {m_pixelConstants, m_alphaConstants};
        // Slot 0 is the vertex stage's: linked programs share the register space.
        context->PSSetConstantBuffers(1, 2, pixelBuffers);
    }
    // Layout and both shaders change together, so comparing the Program pointer covers all three.
    if (!a.m_valid || a.m_program != m_program) {
        context->IASetInputLayout(m_program->layout);
        context->VSSetShader(m_program->vertexShader, nullptr, 0);
        context->PSSetShader(m_program->pixelShader, nullptr, 0);
        a.m_program = m_program;
    }
    d3d::ID3D11Buffer* vertices = m_vertexBuffer != nullptr ? m_vertexBuffer->buffer : nullptr;
    // Stride and offset are part of the binding, so a move within the same buffer also needs a new
    // call.
    if (!a.m_valid || a.m_vertices != vertices || a.m_stride != m_stride || a.m_vertexOffset != m_vertexOffset) {
        context->IASetVertexBuffers(0, 1, &vertices, &m_stride, &m_vertexOffset);
        a.m_vertices = vertices;
        a.m_stride = m_stride;
        a.m_vertexOffset = m_vertexOffset;
    }
    if (m_indexBuffer != nullptr && (!a.m_valid || a.m_indices != m_indexBuffer->buffer)) {
        context->IASetIndexBuffer(m_indexBuffer->buffer, m_indexBuffer->format, 0);
        a.m_indices = m_indexBuffer->buffer;
    }
    if (!a.m_valid || a.m_topology != m_topology) {
        context->IASetPrimitiveTopology(m_topology);
        a.m_topology = m_topology;
    }
    d3d::ID3D11ShaderResourceView* views[2] = {};
    d3d::ID3D11SamplerState* samplers[2] = {};
    for (int slot = 0; slot < 2; ++slot) {
        // An empty slot is sent as a null view, which also unbinds a texture left by an earlier
        // draw.
        views[slot] = m_slotTextures[slot] != nullptr ? m_slotTextures[slot]->view : nullptr;
        samplers[slot] = m_samplers[m_filters[slot]][m_addressModes[slot]];
    }
    if (!a.m_valid || std::memcmp(a.m_views, views, sizeof(views)) != 0) {
        context->PSSetShaderResources(0, 2, views);
        std::memcpy(a.m_views, views, sizeof(views));
    }
    if (!a.m_valid || std::memcmp(a.m_samplers, samplers, sizeof(samplers)) != 0) {
        context->PSSetSamplers(0, 2, samplers);
        std::memcpy(a.m_samplers, samplers, sizeof(samplers));
    }
    d3d::ID3D11BlendState* blend = m_blends[m_blend];
    // Any nonzero setting selects entry 1, so callers' values need not be exactly 1 to stay within
    // the arrays.
    d3d::ID3D11DepthStencilState* depth = m_depths[m_depthFunction][m_depthWrite != 0 ? 1 : 0];
    d3d::ID3D11RasterizerState* rasterizer = m_rasterizers[m_wireframe != 0 ? 1 : 0][m_twoSided != 0 ? 1 : 0];
    if (!a.m_valid || a.m_blend != blend) context->OMSetBlendState(blend, nullptr, d3d::D3D11_DEFAULT_SAMPLE_MASK);
    if (!a.m_valid || a.m_depth != depth) context->OMSetDepthStencilState(depth, 0);
    if (!a.m_valid || a.m_rasterizer != rasterizer) context->RSSetState(rasterizer);
    a.m_blend = blend;
    a.m_depth = depth;
    a.m_rasterizer = rasterizer;
    // Set last, because the tests above read it to tell the first draw of a drawing from later
    // ones.
    a.m_valid = true;
}

// The result can't draw yet: InitializeDevice must supply the Direct3D device and context first.
GraphicsDevice* CreateDevice(MemoryAllocatorInterface& allocator) {
    void* block = allocator.Allocate({ALLOCATION_DEVICE, uint32_t(sizeof(GraphicsDevice)), uint32_t(alignof(GraphicsDevice))});
    if (block == nullptr) return nullptr;
    ++g_liveDevices;
    return new (block) GraphicsDevice(allocator);
}

bool InitializeDevice(GraphicsDevice* device, const DeviceSettings& settings) {
    // Both pointers are required. A refused call leaves the device as it was.
    if (device == nullptr || settings.device == nullptr || settings.context == nullptr) return false;
    device->m_settings = settings;
    device->m_initialized = true;
    return true;
}

const DeviceSettings* GetDeviceSettings(const GraphicsDevice* device) {
    return device != nullptr && device->m_initialized ? &device->m_settings : nullptr;
}

// Frees the programs, textures and states with the device. Vertex and index buffers are in no
// list, so the caller must release them beforehand, while the device they need still exists.
void DestroyDevice(GraphicsDevice* device) {
    if (device == nullptr) return;
    for (Program* program = device->m_programs; program != nullptr;) {
        // Read before unmake, which frees the memory holding the link.
        Program* next = program->next;
        Release(program->vertexShader);
        Release(program->pixelShader);
        Release(program->layout);
        device->unmake(program);
        --g_livePrograms;
        program = next;
    }
    for (Texture* texture = device->m_textures; texture != nullptr;) {
        Texture* next = texture->next;
        Release(texture->view);
        Release(texture->texture);
        device->unmake(texture);
        --g_liveTextures;
        texture = next;
    }
    device->releaseStates();
    // Fetched before the destructor runs, because the member can't be used afterwards and the
    // block still has to be freed.
    MemoryAllocatorInterface& allocator = device->m_allocator;
    device->~GraphicsDevice();
    allocator.Free({device});
    --g_liveDevices;
}

VertexBuffer* CreateStaticVertexBuffer(GraphicsDevice* device, uint32_t size, const void* data) {
    // Without data MakeBuffer would choose default usage instead of an immutable buffer.
    if (data == nullptr) return nullptr;
    d3d::ID3D11Buffer* buffer = MakeBuffer(device, size, d3d::D3D11_BIND_VERTEX_BUFFER, false, data);
    if (buffer == nullptr) return nullptr;
    VertexBuffer* result = device->make<VertexBuffer>(ALLOCATION_VERTEX_BUFFER);
    if (result == nullptr) {
        buffer->Release();
        return nullptr;
    }
    result->buffer = buffer;
    result->size = size;
    ++g_liveVertexBuffers;
    return result;
}

// Pairs a dynamic Direct3D buffer with a block of ordinary memory of the same size. Callers write
// to the block, and UnmapVertexBuffer sends it over.
VertexBuffer* CreateDynamicVertexBuffer(GraphicsDevice* device, uint32_t size) {
    d3d::ID3D11Buffer* buffer = MakeBuffer(device, size, d3d::D3D11_BIND_VERTEX_BUFFER, true, nullptr);
    if (buffer == nullptr) return nullptr;
    VertexBuffer* result = device->make<VertexBuffer>(ALLOCATION_VERTEX_BUFFER);
    void* copy = device->m_allocator.Allocate({ALLOCATION_STAGING, size, 16});
    // Both allocations were tried, so either one may have succeeded and has to be undone along
    // with the buffer.
    if (result == nullptr || copy == nullptr) {
        if (result != nullptr) device->unmake(result);
        if (copy != nullptr) device->m_allocator.Free({copy});
        buffer->Release();
        return nullptr;
    }
    // Gives bytes the caller never writes a defined value, since the whole copy is uploaded.
    std::memset(copy, 0, size);
    result->buffer = buffer;
    result->size = size;
    result->copy = static_cast<uint8_t*>(copy);
    ++g_liveVertexBuffers;
    return result;
}

namespace {

IndexBuffer* MakeIndexBuffer(GraphicsDevice* device, uint32_t size, uint32_t format, bool dynamic, const void* data) {
    // The format is the index width in bits. Anything else is refused before a buffer is made.
    if (format != 16 && format != 32) return nullptr;
    d3d::ID3D11Buffer* buffer = MakeBuffer(device, size, d3d::D3D11_BIND_INDEX_BUFFER, dynamic, data);
    if (buffer == nullptr) return nullptr;
    IndexBuffer* result = device->make<IndexBuffer>(ALLOCATION_INDEX_BUFFER);
    if (result == nullptr) {
        buffer->Release();
        return nullptr;
    }
    result->buffer = buffer;
    result->size = size;
    result->format = format == 16 ? d3d::DXGI_FORMAT_R16_UINT : d3d::DXGI_FORMAT_R32_UINT;
    ++g_liveIndexBuffers;
    return result;
}

}  // namespace

IndexBuffer* CreateStaticIndexBuffer(GraphicsDevice* device, uint32_t size, uint32_t format, const void* data) {
    // An immutable buffer can't be filled later, so missing data is refused here.
    return data != nullptr ? MakeIndexBuffer(device, size, format, false, data) : nullptr;
}

IndexBuffer* CreateDynamicIndexBuffer(GraphicsDevice* device, uint32_t size, uint32_t format) {
    return MakeIndexBuffer(device, size, format, true, nullptr);
}

void ReleaseVertexBuffer(GraphicsDevice* device, VertexBuffer* buffer) {
    if (device == nullptr || buffer == nullptr) return;
    // Drops the recorded binding so that no later draw reaches the freed object; Ready then
    // refuses to draw until another buffer is bound.
    if (device->m_vertexBuffer == buffer) device->m_vertexBuffer = nullptr;
    Release(buffer->buffer);
    if (buffer->copy != nullptr) device->m_allocator.Free({buffer->copy});
    device->unmake(buffer);
    --g_liveVertexBuffers;
}

void ReleaseIndexBuffer(GraphicsDevice* device, IndexBuffer* buffer) {
    if (device == nullptr || buffer == nullptr) return;
    // With the binding gone, DrawIndexed does nothing and Draw takes its non-indexed path.
    if (device->m_indexBuffer == buffer) device->m_indexBuffer = nullptr;
    Release(buffer->buffer);
    device->unmake(buffer);
    --g_liveIndexBuffers;
}

uint32_t GetVertexBufferSize(const VertexBuffer* buffer) { return buffer != nullptr ? buffer->size : 0; }

// Hands out the memory copy without touching Direct3D, so earlier contents are still there and may
// be changed in part. Static buffers give null.
void* MapVertexBuffer(GraphicsDevice*, VertexBuffer* buffer) { return buffer != nullptr ? buffer->copy : nullptr; }

void UnmapVertexBuffer(GraphicsDevice* device, VertexBuffer* buffer) {
    if (device == nullptr || buffer == nullptr || buffer->copy == nullptr) return;
    d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
    d3d::ID3D11DeviceContext* context = device->m_settings.context;
    // Discarding returns fresh memory with undefined contents, which is why the whole copy is
    // written below even after a small change. If mapping fails, the changes stay in the copy
    // until the next unmap.
    if (context->Map(buffer->buffer, 0, d3d::D3D11_MAP_WRITE_DISCARD, 0, &mapped) != d3d::S_OK) return;
    std::memcpy(mapped.pData, buffer->copy, buffer->size);
    context->Unmap(buffer->buffer, 0);
}

Program* FindProgram(GraphicsDevice* device, uint32_t id) {
    if (device == nullptr) return nullptr;
    for (Program* program = device->m_programs; program != nullptr; program = program->next) {
        if (program->id == id) return program;
    }
    return nullptr;
}

Program* CreateProgram(GraphicsDevice* device, const ProgramDescription& description) {
    // The limit of 16 is the size of the elements array below.
    if (device == nullptr || device->m_settings.device == nullptr || description.vertexCode == nullptr ||
        description.pixelCode == nullptr || description.elementCount > 16) {
        return nullptr;
    }
    d3d::D3D11_INPUT_ELEMENT_DESC elements[16];
    for (uint32_t i = 0; i < description.elementCount; ++i) {
        const InputElement& element = description.elements[i];
        const char* semantic = SemanticOf(element.usage);
        const d3d::DXGI_FORMAT format = FormatOf(element.type);
        // Fails before any Direct3D object exists, so there is nothing to undo.
        if (semantic == nullptr || format == d3d::DXGI_FORMAT_UNKNOWN || element.index < 0) return nullptr;
        // All elements come from slot 0, each placed after the one before. Types 2, 2, 6 and 1
        // land at bytes 0, 12, 24 and 28, for a stride of 36.
        elements[i] = {semantic, d3d::UINT(element.index), format, 0, d3d::D3D11_APPEND_ALIGNED_ELEMENT,
                       d3d::D3D11_INPUT_PER_VERTEX_DATA, 0};
    }
    d3d::ID3D11Device* d = device->m_settings.device;
    Program made;
    made.id = description.id;
    // Stops at the first failure. The layout is checked against the inputs of the vertex code, so
    // it needs the same bytes as the vertex shader.
    const bool built =
        d->CreateVertexShader(description.vertexCode, description.vertexSize, nullptr, &made.vertexShader) == d3d::S_OK &&
        d->CreatePixelShader(description.pixelCode, description.pixelSize, nullptr, &made.pixelShader) == d3d::S_OK &&
        d->CreateInputLayout(elements, description.elementCount, description.vertexCode, description.vertexSize,
                             &made.layout) == d3d::S_OK;
    Program* program = built ? device->make<Program>(ALLOCATION_PROGRAM) : nullptr;
    // Covers a failed creation and a failed allocation alike; Release skips the pointers that were
    // never set.
    if (program == nullptr) {
        Release(made.vertexShader);
        Release(made.pixelShader);
        Release(made.layout);
        return nullptr;
    }
    *program = made;
    // Linked after the copy, since the assignment above overwrites next. The copy also hands over
    // the references that made held.
    program->next = device->m_programs;
    device->m_programs = program;
    ++g_livePrograms;
    return program;
}

Texture* FindTexture(GraphicsDevice* device, uint32_t hash) {
    if (device == nullptr) return nullptr;
    // Searches from the newest entry, so if a hash was created twice the later texture is found.
    // CreateTextureFromFile does not look for duplicates itself.
    for (Texture* texture = device->m_textures; texture != nullptr; texture = texture->next) {
        if (texture->hash == hash) return texture;
    }
    return nullptr;
}

Texture* CreateTextureFromFile(GraphicsDevice* device, uint32_t hash, int32_t, uint32_t size, const void* data) {
    if (device == nullptr || device->m_settings.device == nullptr) return nullptr;
    TextureFile file;
    std::string error;
    // The texels in file point into data, which has to stay valid only until CreateTexture2D has
    // copied them.
    if (!ReadTextureFile(data, size, file, error)) return nullptr;
    d3d::D3D11_TEXTURE2D_DESC desc{};
    desc.Width = file.width;
    desc.Height = file.height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = d3d::DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.Usage = d3d::D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = d3d::D3D11_BIND_SHADER_RESOURCE;
    // The row pitch in bytes: 256 texels of 4 bytes make 1024.
    const d3d::D3D11_SUBRESOURCE_DATA initial{file.texels, file.width * 4, 0};
    Texture made;
    made.hash = hash;
    d3d::ID3D11Device* d = device->m_settings.device;
    const bool built = d->CreateTexture2D(&desc, &initial, &made.texture) == d3d::S_OK &&
                       d->CreateShaderResourceView(made.texture, nullptr, &made.view) == d3d::S_OK;
    Texture* texture = built ? device->make<Texture>(ALLOCATION_TEXTURE) : nullptr;
    // The view is released before the texture it looks into, as in DestroyDevice.
    if (texture == nullptr) {
        Release(made.view);
        Release(made.texture);
        return nullptr;
    }
    *texture = made;
    texture->next = device->m_textures;
    device->m_textures = texture;
    ++g_liveTextures;
    return texture;
}

// Starts a drawing with no buffers, program or textures. Blend, depth, filter, topology, vertex
// count and constants keep the values last set, so callers set whatever they depend on.
void Begin(GraphicsDevice* device) {
    if (device == nullptr || !device->m_initialized) return;
    // The result is not needed here: after a failure m_statesMade stays false, and Ready turns
    // every draw away.
    device->createStates();
    device->m_vertexBuffer = nullptr;
    device->m_indexBuffer = nullptr;
    device->m_indexCount = 0;
    device->m_program = nullptr;
    device->m_slotTextures[0] = device->m_slotTextures[1] = nullptr;
    device->m_applied.m_valid = false;
}

void End(GraphicsDevice* device) {
    if (device == nullptr || !device->m_initialized || !device->m_statesMade) return;
    // The engine binds its own after the drawing; what the kit bound is let go.
    d3d::ID3D11DeviceContext* context = device->m_settings.context;
    d3d::ID3D11ShaderResourceView* views[2] = {};
    // Unbinds both textures, because Direct3D doesn't allow a resource to be read by a shader
    // while it is bound as a render target.
    context->PSSetShaderResources(0, 2, views);
    d3d::ID3D11Buffer* none = nullptr;
    const d3d::UINT zero = 0;
    // The call takes arrays, so even unbinding needs a pointer to a null buffer and to zero
    // values.
    context->IASetVertexBuffers(0, 1, &none, &zero, &zero);
    context->IASetIndexBuffer(nullptr, d3d::DXGI_FORMAT_R16_UINT, 0);
    device->m_vertexBuffer = nullptr;
    device->m_indexBuffer = nullptr;
    device->m_program = nullptr;
    device->m_applied.m_valid = false;
}

// Like the setters after it, this only records; the context sees the change at the next draw.
// These setters don't check the device, so it must not be null.
void BindVertexBuffer(GraphicsDevice* device, VertexBuffer* buffer, uint32_t offset) {
    device->m_vertexBuffer = buffer;
    device->m_vertexOffset = offset;
}

void SetVertexParameters(GraphicsDevice* device, uint32_t stride, uint32_t count) {
    device->m_stride = stride;
    // Used by non-indexed draws only.
    device->m_vertexCount = count;
}

void BindIndexBuffer(GraphicsDevice* device, IndexBuffer* buffer, uint32_t start) {
    device->m_indexBuffer = buffer;
    device->m_indexStart = start;
}

void SetIndexCount(GraphicsDevice* device, uint32_t count) { device->m_indexCount = count; }

void SetPrimitiveKind(GraphicsDevice* device, int32_t kind) {
    static const d3d::D3D11_PRIMITIVE_TOPOLOGY kTopologies[3] = {d3d::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
                                                                 d3d::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP,
                                                                 d3d::D3D11_PRIMITIVE_TOPOLOGY_LINELIST};
    // An unknown kind keeps the previous topology.
    if (kind >= 0 && kind < 3) device->m_topology = kTopologies[kind];
}

void SetProgram(GraphicsDevice* device, Program* program) { device->m_program = program; }

void SetVertexConstants(GraphicsDevice* device, const void* bytes, uint32_t size) {
    // Data over 512 bytes is dropped whole, not cut. Shorter data replaces only the front: after
    // 512 bytes and then 64, bytes 64 to 511 are still the old ones.
    if (bytes == nullptr || size > kConstantBytes) return;
    std::memcpy(device->m_vertexBytes, bytes, size);
}

void SetPixelConstants(GraphicsDevice* device, const void* bytes, uint32_t size) {
    if (bytes == nullptr || size > kConstantBytes) return;
    std::memcpy(device->m_pixelBytes, bytes, size);
}

void BindTexture(GraphicsDevice* device, uint32_t slot, Texture* texture) {
    // A null texture empties the slot; slots above 1 are ignored.
    if (slot < 2) device->m_slotTextures[slot] = texture;
}

void SetSlotFilter(GraphicsDevice* device, uint32_t slot, int32_t filter) {
    // An unknown filter is ignored and the slot keeps its earlier one, unlike the blend and depth
    // setters, which fall back to 0.
    if (slot < 2 && filter >= 0 && filter < kFilters) device->m_filters[slot] = filter;
}

void SetSlotAddressMode(GraphicsDevice* device, uint32_t slot, int32_t mode) {
    if (slot < 2 && mode >= 0 && mode < kAddressModes) device->m_addressModes[slot] = mode;
}

// An unknown mode turns blending off.
void SetBlendMode(GraphicsDevice* device, int32_t mode) { device->m_blend = mode >= 0 && mode < kBlendModes ? mode : 0; }

void SetDepthFunction(GraphicsDevice* device, int32_t function) {
    // Here 0 is off and 1 to 8 are the comparisons, one more than the numbering of
    // NodeDescription's depthFunc: its 3 is 4 here, less or equal.
    device->m_depthFunction = function >= 0 && function < kComparisons ? function : 0;
}

void SetDepthWrite(GraphicsDevice* device, int32_t write) { device->m_depthWrite = write; }

void SetWireframe(GraphicsDevice* device, int32_t wireframe) { device->m_wireframe = wireframe; }

void SetTwoSided(GraphicsDevice* device, int32_t twoSided) { device->m_twoSided = twoSided; }

void SetAlphaTest(GraphicsDevice* device, int32_t function, float reference) {
    // Sent as a float because it travels in the pixel shader's constants: Direct3D 11 has no alpha
    // test state, so the shader has to do the comparison.
    device->m_alphaTest[0] = function >= 0 && function < kComparisons ? float(function) : 0.0f;
    device->m_alphaTest[1] = reference;
}

namespace {

// Whether the drawing has what a draw needs.
bool Ready(GraphicsDevice* device) {
    // apply follows the program pointer without a check and takes the state objects as made, so
    // both are settled here.
    return device != nullptr && device->m_initialized && device->m_statesMade && device->m_program != nullptr &&
           device->m_vertexBuffer != nullptr;
}

}  // namespace

void Draw(GraphicsDevice* device) {
    if (!Ready(device)) return;
    // A bound index buffer with a nonzero count wins. Returning after the call keeps the draw from
    // being issued and counted twice.
    if (device->m_indexBuffer != nullptr && device->m_indexCount != 0) {
        DrawIndexed(device);
        return;
    }
    if (device->m_vertexCount == 0) return;
    device->apply();
    // Starts at vertex 0, because the offset is already part of the vertex buffer binding.
    device->m_settings.context->Draw(device->m_vertexCount, 0);
    ++g_drawCalls;
}

void DrawIndexed(GraphicsDevice* device) {
    if (!Ready(device) || device->m_indexBuffer == nullptr || device->m_indexCount == 0) return;
    device->apply();
    // The start counts indices, not bytes. The final 0 is added to each index, so indices are
    // relative to the bound vertex offset.
    device->m_settings.context->DrawIndexed(device->m_indexCount, device->m_indexStart, 0);
    ++g_drawCalls;
}

namespace testing {
int32_t LiveVertexBufferCount() { return g_liveVertexBuffers; }
int32_t LiveIndexBufferCount() { return g_liveIndexBuffers; }
int32_t LiveProgramCount() { return g_livePrograms; }
int32_t LiveTextureCount() { return g_liveTextures; }
// Counts draws sent to the context since the program started. Nothing resets it, so a test
// compares two readings.
int32_t DrawCallCount() { return g_drawCalls; }
}  // namespace testing

}  // namespace platform::effectkit::gxd

namespace platform::effectkit::testing {
// Sits outside gxd, but can name the counter through gxd because both are in the same source file.
int32_t LiveDeviceCount() { return gxd::g_liveDevices; }
}  // namespace platform::effectkit::testing
