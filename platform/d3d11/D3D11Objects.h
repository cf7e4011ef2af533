#pragma once
// The stand-in's own classes behind the Direct3D 11 interfaces (internal to
// platform/d3d11).
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "d3d11/D3D11Device.h"
#include "d3d11/D3D11Formats.h"
#include "d3d11/D3D11Gl.h"

namespace platform::d3d11 {

class DeviceImpl;
class ContextImpl;

// Every object a device makes keeps its device (and so the GL context its
// objects live in) alive.
template <typename Interface>
class Child : public Interface {
public:
    explicit Child(DeviceImpl* device);
    ~Child() override;
    DeviceImpl* device() const { return m_device; }

protected:
    DeviceImpl* m_device;
};

class BufferImpl final : public Child<ID3D11Buffer> {
public:
    BufferImpl(DeviceImpl* device, const D3D11_BUFFER_DESC& desc);
    ~BufferImpl() override;
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override { *dimension = D3D11_RESOURCE_DIMENSION_BUFFER; }
    void GetDesc(D3D11_BUFFER_DESC* desc) override { *desc = m_desc; }

    D3D11_BUFFER_DESC m_desc;
    GLuint m_gl = 0;
    std::vector<uint8_t> m_shadow;  // what Map hands out
    bool m_mapped = false;
    D3D11_MAP m_mapType = D3D11_MAP_READ;
};

// What 2D and 3D textures share: the GL texture and the Direct3D shape.
struct TextureData {
    const FormatInfo* format = nullptr;
    GLenum storage = 0;  // GL internal format of the storage
    GLenum target = 0;
    GLuint gl = 0;
    UINT width = 0, height = 0, depth = 1;
    UINT mipLevels = 1, arraySize = 1, samples = 1;
    D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
    UINT bindFlags = 0, cpuAccess = 0, miscFlags = 0;
    bool cube = false;
    std::vector<std::vector<uint8_t>> shadows;  // per mapped subresource
    std::vector<D3D11_MAP> mapTypes;

    UINT subresourceCount() const { return mipLevels * arraySize; }
    UINT levelWidth(UINT level) const { return width >> level ? width >> level : 1; }
    UINT levelHeight(UINT level) const { return height >> level ? height >> level : 1; }
    UINT levelDepth(UINT level) const { return depth >> level ? depth >> level : 1; }
};

class Texture2DImpl final : public Child<ID3D11Texture2D> {
public:
    Texture2DImpl(DeviceImpl* device, const D3D11_TEXTURE2D_DESC& desc);
    ~Texture2DImpl() override;
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override { *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D; }
    void GetDesc(D3D11_TEXTURE2D_DESC* desc) override { *desc = m_desc; }

    D3D11_TEXTURE2D_DESC m_desc;
    TextureData m_data;
};

class Texture3DImpl final : public Child<ID3D11Texture3D> {
public:
    Texture3DImpl(DeviceImpl* device, const D3D11_TEXTURE3D_DESC& desc);
    ~Texture3DImpl() override;
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override { *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D; }
    void GetDesc(D3D11_TEXTURE3D_DESC* desc) override { *desc = m_desc; }

    D3D11_TEXTURE3D_DESC m_desc;
    TextureData m_data;
};

BufferImpl* AsBuffer(ID3D11Resource* resource);
TextureData* AsTexture(ID3D11Resource* resource);

// The part of a texture a view sees, as GL names it: a texture (the
// resource's own or a GL view of it), a level and a layer (-1: all layers).
struct TextureRange {
    GLuint texture = 0;
    GLenum internal = 0;
    GLint level = 0;
    GLint layer = -1;
    bool ownsTexture = false;
};

template <typename Interface, typename Desc>
class ViewImpl : public Child<Interface> {
public:
    ViewImpl(DeviceImpl* device, ID3D11Resource* resource, const Desc& desc);
    ~ViewImpl() override;
    void GetResource(ID3D11Resource** resource) override {
        m_resource->AddRef();
        *resource = m_resource;
    }
    void GetDesc(Desc* desc) override { *desc = m_desc; }

    ID3D11Resource* m_resource;
    Desc m_desc;
    const FormatInfo* m_format = nullptr;
    TextureRange m_range;
    // Buffer views: the buffer range seen (raw and structured views bind it
    // as storage, typed views through m_range's buffer texture).
    BufferImpl* m_buffer = nullptr;
    GLintptr m_offset = 0;
    GLsizeiptr m_size = 0;
    // Targets: the size of the level seen and its samples.
    UINT m_width = 0, m_height = 0, m_samples = 1;
};

class ShaderResourceViewImpl final : public ViewImpl<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC> {
    using ViewImpl::ViewImpl;
};
class UnorderedAccessViewImpl final : public ViewImpl<ID3D11UnorderedAccessView, D3D11_UNORDERED_ACCESS_VIEW_DESC> {
public:
    using ViewImpl::ViewImpl;
    ~UnorderedAccessViewImpl() override;
    GLuint m_counter = 0;  // the hidden counter of append and counter views
};
class RenderTargetViewImpl final : public ViewImpl<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC> {
    using ViewImpl::ViewImpl;
};
class DepthStencilViewImpl final : public ViewImpl<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC> {
    using ViewImpl::ViewImpl;
};

template <typename Interface, typename Desc>
class StateImpl final : public Child<Interface> {
public:
    StateImpl(DeviceImpl* device, const Desc& desc) : Child<Interface>(device), m_desc(desc) {}
    void GetDesc(Desc* desc) override { *desc = m_desc; }
    Desc m_desc;
};
using RasterizerStateImpl = StateImpl<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>;
using BlendStateImpl = StateImpl<ID3D11BlendState, D3D11_BLEND_DESC>;
using DepthStencilStateImpl = StateImpl<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>;

class SamplerStateImpl final : public Child<ID3D11SamplerState> {
public:
    SamplerStateImpl(DeviceImpl* device, const D3D11_SAMPLER_DESC& desc);
    ~SamplerStateImpl() override;
    void GetDesc(D3D11_SAMPLER_DESC* desc) override { *desc = m_desc; }
    D3D11_SAMPLER_DESC m_desc;
    GLuint m_gl = 0;
};

enum ShaderStage : uint8_t { STAGE_VERTEX, STAGE_PIXEL, STAGE_GEOMETRY, STAGE_COMPUTE, STAGE_COUNT };

// One resource a program reads or writes, with its Direct3D slot and the GL
// binding point the program was given for it.
struct ShaderBinding {
    enum Kind : uint8_t { UNIFORM, TEXTURE, STORAGE, IMAGE, COUNTER };
    Kind kind;
    bool uav;        // STORAGE and IMAGE: u register, else t register
    uint8_t slot;    // b, t or u register
    uint8_t sampler; // TEXTURE: s register, 0xFF when sampled without one
    GLuint binding;
};

// A vertex shader input: semantic and the location it reads.
struct ShaderInput {
    std::string semantic;  // upper case, without the index
    UINT index;
    GLuint location;
    bool integer;
};

// What every shader keeps: its separable GL program and its interface.
struct ShaderProgram {
    GLuint program = 0;
    std::vector<ShaderBinding> bindings;
    std::vector<ShaderInput> inputs;
    uint32_t signature = 0;  // identifies the input list
};

// Builds the program of a stage from SPIR-V; E_INVALIDARG for bytecode that
// is not SPIR-V of the stage or does not translate.
HRESULT BuildShaderProgram(DeviceImpl* device, ShaderStage stage, const void* bytecode, SIZE_T length,
                           ShaderProgram* program);
// Reads a vertex shader's inputs only.
HRESULT ReadShaderInputs(const void* bytecode, SIZE_T length, std::vector<ShaderInput>* inputs, uint32_t* signature);

template <typename Interface, ShaderStage Stage>
class ShaderImpl final : public Child<Interface> {
public:
    explicit ShaderImpl(DeviceImpl* device) : Child<Interface>(device) {}
    ~ShaderImpl() override;
    ShaderProgram m_program;
};
using VertexShaderImpl = ShaderImpl<ID3D11VertexShader, STAGE_VERTEX>;
using PixelShaderImpl = ShaderImpl<ID3D11PixelShader, STAGE_PIXEL>;
using GeometryShaderImpl = ShaderImpl<ID3D11GeometryShader, STAGE_GEOMETRY>;
using ComputeShaderImpl = ShaderImpl<ID3D11ComputeShader, STAGE_COMPUTE>;

struct InputElement {
    std::string semantic;  // upper case
    UINT index;
    const FormatInfo* format;
    UINT slot;
    UINT offset;
    bool perInstance;
    UINT stepRate;
};

class InputLayoutImpl final : public Child<ID3D11InputLayout> {
public:
    InputLayoutImpl(DeviceImpl* device, std::vector<InputElement> elements);
    ~InputLayoutImpl() override;
    // The vertex array for a vertex shader's inputs, made on first use.
    GLuint vertexArray(const ShaderProgram& shader);

    std::vector<InputElement> m_elements;
    std::map<uint32_t, GLuint> m_vertexArrays;  // by input signature
    uint32_t m_slotMask = 0;                    // input slots the elements read
};

// The device: its GL context and the GL objects its calls share.
class DeviceImpl final : public ID3D11Device {
public:
    DeviceImpl(D3D_FEATURE_LEVEL level, gl::Context* context);
    ~DeviceImpl() override;
    gl::Context* gl() const { return m_gl; }

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                         ID3D11Buffer** buffer) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture2D** texture) override;
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture3D** texture) override;
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override;
    HRESULT CreateUnorderedAccessView(ID3D11Resource* resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
                                      ID3D11UnorderedAccessView** view) override;
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view) override;
    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode,
                              SIZE_T bytecodeLength, ID3D11InputLayout** layout) override;
    HRESULT CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                               ID3D11VertexShader** shader) override;
    HRESULT CreateGeometryShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                 ID3D11GeometryShader** shader) override;
    HRESULT CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                              ID3D11PixelShader** shader) override;
    HRESULT CreateComputeShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                ID3D11ComputeShader** shader) override;
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override;
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) override;
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) override;
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) override;
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return m_level; }
    void GetImmediateContext(ID3D11DeviceContext** context) override;

    // Framebuffers for clears, copies and resolves, attached per use.
    GLuint m_scratch[2] = {};
    ContextImpl* m_context = nullptr;  // not counted: it counts on the device

private:
    D3D_FEATURE_LEVEL m_level;
    gl::Context* m_gl;
};

// Attaches a target view to a framebuffer attachment (GL_NONE detaches).
void AttachView(GLuint framebuffer, GLenum attachment, const TextureRange* range);

// Whether the next call of a method was asked to fail.
bool TakeCallFailure(const char* method);

template <typename Interface>
Child<Interface>::Child(DeviceImpl* device) : m_device(device) {
    m_device->AddRef();
}

template <typename Interface>
Child<Interface>::~Child() {
    m_device->Release();
}

}  // namespace platform::d3d11
