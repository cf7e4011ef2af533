// Buffers and textures: their validation as Direct3D validates descriptions,
// their GL storage and initial data.
#include <algorithm>
#include <cstring>

#include "d3d11/D3D11Objects.h"

namespace platform::d3d11 {
namespace {

// Turns Direct3D buffer and texture descriptions into GL objects. The create calls share one
// order: clear the out pointer, refuse a bad description with E_INVALIDARG, answer S_FALSE when
// there is no out pointer, let TakeCallFailure force E_OUTOFMEMORY, then allocate and call GL
// under a gl::Hold. Initial texture data goes through UploadSubresource, which finds level and
// layer, then PackRows, which drops the pitch padding, then UploadTexture, which picks the GL call
// for the target. AsBuffer and AsTexture lead from an interface back to the implementation by the
// dimension it reports.
constexpr UINT kKnownBindFlags = 0xFF;
constexpr UINT kKnownCpuFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;

// The usage, CPU-access and bind rules every resource follows.
bool ValidUsage(D3D11_USAGE usage, UINT bind, UINT cpu, bool hasData) {
    // Unknown bits are refused first, so the cases below can compare the flags exactly.
    if ((bind & ~kKnownBindFlags) != 0 || (cpu & ~kKnownCpuFlags) != 0) return false;
    switch (usage) {
        case D3D11_USAGE_DEFAULT:
            return cpu == 0;
        case D3D11_USAGE_IMMUTABLE:
            // Nothing can write an immutable resource after creation, so it must arrive with data
            // and may not have a bind flag that lets the GPU write it.
            return cpu == 0 && hasData && (bind & (D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_RENDER_TARGET |
                                                   D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_STREAM_OUTPUT)) == 0;
        case D3D11_USAGE_DYNAMIC:
            // Exactly the write flag is required: adding CPU read fails, and so does no CPU access
            // at all.
            return cpu == D3D11_CPU_ACCESS_WRITE && (bind & (D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_RENDER_TARGET |
                                                             D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_STREAM_OUTPUT)) == 0;
        case D3D11_USAGE_STAGING:
            // Staging resources cannot be bound to the pipeline, and one without CPU access would
            // have no use.
            return bind == 0 && cpu != 0;
    }
    // Reached for a usage value outside the four cases.
    return false;
}

// Runs the shared usage rules, then the size and flag rules of each buffer kind. A buffer with no
// bind flag and no misc flag needs just a nonzero size and a valid usage.
bool ValidBufferDesc(const D3D11_BUFFER_DESC& d, bool hasData) {
    if (d.ByteWidth == 0 || !ValidUsage(d.Usage, d.BindFlags, d.CPUAccessFlags, hasData)) return false;
    constexpr UINT known = D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS | D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS |
                           D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
    if ((d.MiscFlags & ~known) != 0) return false;
    if (d.BindFlags & (D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_RENDER_TARGET)) return false;
    // A constant buffer can have no second bind flag, and its size counts whole 16-byte constants
    // up to 65536 bytes: 100 bytes is refused, 112 is accepted.
    if ((d.BindFlags & D3D11_BIND_CONSTANT_BUFFER) &&
        (d.BindFlags != D3D11_BIND_CONSTANT_BUFFER || d.ByteWidth % 16 != 0 || d.ByteWidth > 65536)) {
        return false;
    }
    if (d.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) {
        // The buffer must hold a whole number of elements: with a stride of 16, 1000 bytes is
        // refused and 1008 gives 63 elements. The zero test has to stay ahead of the two
        // remainders, as it keeps the second from dividing by zero.
        if (d.StructureByteStride == 0 || d.StructureByteStride % 4 != 0 || d.StructureByteStride > 2048 ||
            d.ByteWidth % d.StructureByteStride != 0 ||
            (d.MiscFlags & (D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS | D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS)) ||
            (d.BindFlags & (D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER))) {
            return false;
        }
    }
    // Raw views address the buffer in 32-bit words.
    if ((d.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS) && d.ByteWidth % 4 != 0) return false;
    return true;
}

// Counts the halvings of the largest side down to 1, rounding down as TextureData's level sizes
// do: 256x64 gives 9 levels, and a side of 5 gives 3 (5, 2, 1). Callers refuse zero sizes
// beforehand.
UINT FullMipCount(UINT width, UINT height, UINT depth) {
    UINT size = std::max({width, height, depth}), levels = 1;
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

// Format rules shared by 2D and 3D textures.
bool ValidTextureFormat(const FormatInfo* f, UINT bind) {
    // Callers hand over FindFormat's result unchecked, so this test must precede the first use of
    // f.
    if (f == nullptr) return false;
    const bool depth = (f->flags & (FORMAT_DEPTH | FORMAT_STENCIL)) != 0;
    // The two typeless formats are named because they may be bound as depth without carrying a
    // depth or stencil flag.
    if ((bind & D3D11_BIND_DEPTH_STENCIL) &&
        !(depth || f->format == DXGI_FORMAT_R32_TYPELESS || f->format == DXGI_FORMAT_R16_TYPELESS)) {
        return false;
    }
    // A typeless format passes without the renderable flag, while depth and compressed formats
    // fail even if they have it.
    if ((bind & D3D11_BIND_RENDER_TARGET) &&
        (depth || (f->flags & FORMAT_COMPRESSED) || !(f->flags & (FORMAT_RENDERABLE | FORMAT_TYPELESS)))) {
        return false;
    }
    if ((bind & D3D11_BIND_UNORDERED_ACCESS) && (depth || (f->flags & FORMAT_COMPRESSED))) return false;
    // Depth formats are sampled through their typeless family only.
    if ((bind & D3D11_BIND_SHADER_RESOURCE) && depth && !(f->flags & FORMAT_TYPELESS)) return false;
    // These bind flags belong to buffers.
    if ((bind & (D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER | D3D11_BIND_CONSTANT_BUFFER |
                 D3D11_BIND_STREAM_OUTPUT)) != 0) {
        return false;
    }
    return true;
}

}  // namespace

// Packs one subresource's rows tightly for GL (Direct3D pitches may pad).
std::vector<uint8_t> PackRows(const FormatInfo& f, const void* data, UINT rowPitch, UINT slicePitch, UINT width,
                              UINT height, UINT depth) {
    const UINT rowBytes = RowBytes(f, width), rows = RowCount(f, height);
    // A zero pitch means tightly packed. The row pitch must be settled first, since the slice
    // pitch is derived from it.
    if (rowPitch == 0) rowPitch = rowBytes;
    if (slicePitch == 0) slicePitch = rowPitch * rows;
    // The size_t cast on the first factor keeps the whole product from wrapping at 32 bits.
    std::vector<uint8_t> packed(size_t(rowBytes) * rows * depth);
    for (UINT z = 0; z < depth; ++z) {
        for (UINT y = 0; y < rows; ++y) {
            // Source offsets step by the pitches, target offsets by the packed row size: with
            // 12-byte rows at a pitch of 16, row 1 is read at byte 16 and stored at byte 12.
            std::memcpy(&packed[(size_t(z) * rows + y) * rowBytes],
                        static_cast<const uint8_t*>(data) + size_t(z) * slicePitch + size_t(y) * rowPitch, rowBytes);
        }
    }
    return packed;
}

// Direct3D keeps depth in the low 24 bits and stencil in the top byte; GL
// the other way round.
void SwapDepthStencilWords(std::vector<uint8_t>& bytes, bool toGl) {
    // Works on whole 4-byte words; a shorter tail is left as it is.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        uint32_t v;
        // Copying through memcpy avoids reading a byte array through a uint32_t pointer, which the
        // aliasing rules forbid.
        std::memcpy(&v, &bytes[i], 4);
        // Both directions are rotations by 8 bits, so one undoes the other: 0x12ABCDEF (stencil
        // 0x12) becomes 0xABCDEF12 for GL and turns back into 0x12ABCDEF.
        v = toGl ? (v << 8) | (v >> 24) : (v >> 8) | (v << 24);
        std::memcpy(&bytes[i], &v, 4);
    }
}

// Writes tightly packed bytes into one subresource region of a texture.
void UploadTexture(const TextureData& t, UINT level, UINT layer, UINT x, UINT y, UINT z, UINT width, UINT height,
                   UINT depth, std::vector<uint8_t> bytes) {
    const FormatInfo& f = *t.format;
    // The bytes were passed by value, so the swap changes this function's own copy and not the
    // caller's.
    if (f.flags & FORMAT_D24S8) SwapDepthStencilWords(bytes, true);
    // Arrays and cube maps address their layer through GL's z offset, one layer per call. For a
    // cube map that offset is the face, so layer 4 is the +Z face. A 3D texture uses z and depth
    // instead, and a plain 2D texture has no such offset.
    const bool layered = t.target != GL_TEXTURE_2D && t.target != GL_TEXTURE_3D;
    const GLint zOffset = static_cast<GLint>(layered ? layer : z);
    // Compressed uploads name the storage format itself and a byte count, where the others pass a
    // pixel layout and type.
    if (f.flags & FORMAT_COMPRESSED) {
        if (t.target == GL_TEXTURE_2D) {
            gl::CompressedTextureSubImage2D(t.gl, level, x, y, width, height, t.storage,
                                            static_cast<GLsizei>(bytes.size()), bytes.data());
        } else {
            gl::CompressedTextureSubImage3D(t.gl, level, x, y, zOffset, width, height, layered ? 1 : depth,
                                            t.storage, static_cast<GLsizei>(bytes.size()), bytes.data());
        }
        return;
    }
    if (t.target == GL_TEXTURE_2D) {
        gl::TextureSubImage2D(t.gl, level, x, y, width, height, f.layout, f.type, bytes.data());
    } else {
        gl::TextureSubImage3D(t.gl, level, x, y, zOffset, width, height, layered ? 1 : depth, f.layout, f.type,
                              bytes.data());
    }
}

// The data pointer must not be null; ValidInitialData checks that for the create calls.
void UploadSubresource(const TextureData& t, UINT subresource, const void* data, UINT rowPitch, UINT slicePitch) {
    // Direct3D numbers all levels of layer 0 first, then those of layer 1: with 4 levels,
    // subresource 6 is level 2 of layer 1.
    const UINT level = subresource % t.mipLevels, layer = subresource / t.mipLevels;
    const UINT w = t.levelWidth(level), h = t.levelHeight(level), d = t.levelDepth(level);
    UploadTexture(t, level, layer, 0, 0, 0, w, h, d, PackRows(*t.format, data, rowPitch, slicePitch, w, h, d));
}

// Gives null for a null resource or a texture. The cast has no check beyond the reported
// dimension, so the resource must be one of this implementation's objects.
BufferImpl* AsBuffer(ID3D11Resource* resource) {
    if (resource == nullptr) return nullptr;
    D3D11_RESOURCE_DIMENSION dimension;
    resource->GetType(&dimension);
    return dimension == D3D11_RESOURCE_DIMENSION_BUFFER ? static_cast<BufferImpl*>(resource) : nullptr;
}

// The result points into the texture object and adds no reference, so the caller has to keep the
// resource alive while using it.
TextureData* AsTexture(ID3D11Resource* resource) {
    if (resource == nullptr) return nullptr;
    D3D11_RESOURCE_DIMENSION dimension;
    resource->GetType(&dimension);
    if (dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D) return &static_cast<Texture2DImpl*>(resource)->m_data;
    if (dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D) return &static_cast<Texture3DImpl*>(resource)->m_data;
    return nullptr;
}

BufferImpl::BufferImpl(DeviceImpl* device, const D3D11_BUFFER_DESC& desc) : Child(device), m_desc(desc) {}

// Runs before the Child destructor releases the device, so the device and its GL context still
// exist here. The hold also ends before that release. GL ignores a name of 0.
BufferImpl::~BufferImpl() {
    gl::Hold hold(m_device->gl());
    gl::DeleteBuffers(1, &m_gl);
}

HRESULT DeviceImpl::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                 ID3D11Buffer** buffer) {
    if (buffer) *buffer = nullptr;
    // A data structure with a null pointer is an error, not a request for an empty buffer; the
    // test below refuses it.
    const bool hasData = initialData != nullptr && initialData->pSysMem != nullptr;
    if (desc == nullptr || (initialData != nullptr && initialData->pSysMem == nullptr) ||
        !ValidBufferDesc(*desc, hasData)) {
        return E_INVALIDARG;
    }
    // Without an out pointer the call only validates, and S_FALSE reports that the description is
    // acceptable.
    if (buffer == nullptr) return S_FALSE;
    // Placed after validation, so a bad description still gives E_INVALIDARG when a failure was
    // requested.
    if (TakeCallFailure("CreateBuffer")) return E_OUTOFMEMORY;
    auto* b = new BufferImpl(this, *desc);
    // Only buffers the CPU may map get a shadow copy, so an empty shadow marks a buffer without
    // CPU access.
    if (desc->CPUAccessFlags != 0) b->m_shadow.assign(desc->ByteWidth, 0);
    gl::Hold hold(m_gl);
    gl::CreateBuffers(1, &b->m_gl);
    // Mutable storage: a write-discard gives the buffer fresh storage instead
    // of waiting for the draws that still read the old one.
    const GLenum hint = desc->Usage == D3D11_USAGE_DYNAMIC ? GL_STREAM_DRAW
                        : desc->Usage == D3D11_USAGE_STAGING ? GL_STREAM_READ
                                                             : GL_STATIC_DRAW;
    gl::NamedBufferData(b->m_gl, desc->ByteWidth, hasData ? initialData->pSysMem : nullptr, hint);
    // GL leaves storage made from a null pointer undefined, hence the explicit clear. Clearing as
    // R32UI needs a size in multiples of 4, so the size is rounded down: 10 becomes 8.
    if (!hasData) {
        const uint32_t zero = 0;
        gl::ClearNamedBufferSubData(b->m_gl, GL_R32UI, 0, desc->ByteWidth & ~3u, GL_RED_INTEGER, GL_UNSIGNED_INT,
                                    &zero);
    }
    // Keeps the shadow equal to the GL contents from the start.
    if (hasData && !b->m_shadow.empty()) std::memcpy(b->m_shadow.data(), initialData->pSysMem, desc->ByteWidth);
    *buffer = b;
    return S_OK;
}

namespace {

// Creates the GL storage of a texture and fills it with the initial data.
void CreateTextureStorage(TextureData& t, const D3D11_SUBRESOURCE_DATA* initialData) {
    // The storage format depends on the bind flags as well as the format, so the caller must have
    // filled in both.
    t.storage = StorageFormat(*t.format, t.bindFlags);
    if (t.samples > 1) {
        t.target = t.arraySize > 1 ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_MULTISAMPLE;
    } else if (t.depth > 1 || t.target == GL_TEXTURE_3D) {
        // The target set beforehand by CreateTexture3D matters for a depth of 1, which would
        // otherwise end up as a 2D texture.
        t.target = GL_TEXTURE_3D;
    } else if (t.cube) {
        // Six layers make a single cube; 12 make an array of two.
        t.target = t.arraySize > 6 ? GL_TEXTURE_CUBE_MAP_ARRAY : GL_TEXTURE_CUBE_MAP;
    } else {
        t.target = t.arraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    }
    gl::CreateTextures(t.target, 1, &t.gl);
    switch (t.target) {
        case GL_TEXTURE_2D:
        case GL_TEXTURE_CUBE_MAP:
            // For a cube map this one call allocates all six faces.
            gl::TextureStorage2D(t.gl, t.mipLevels, t.storage, t.width, t.height);
            break;
        case GL_TEXTURE_2D_ARRAY:
        case GL_TEXTURE_CUBE_MAP_ARRAY:
            // GL counts cube arrays in faces, as Direct3D does, so arraySize fits unchanged: 12
            // for two cubes.
            gl::TextureStorage3D(t.gl, t.mipLevels, t.storage, t.width, t.height, t.arraySize);
            break;
        case GL_TEXTURE_3D:
            gl::TextureStorage3D(t.gl, t.mipLevels, t.storage, t.width, t.height, t.depth);
            break;
        case GL_TEXTURE_2D_MULTISAMPLE:
            // The last argument asks for fixed sample locations. GL requires the textures attached
            // to one framebuffer to agree on it, so the array case below passes the same value.
            gl::TextureStorage2DMultisample(t.gl, t.samples, t.storage, t.width, t.height, GL_TRUE);
            break;
        case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
            gl::TextureStorage3DMultisample(t.gl, t.samples, t.storage, t.width, t.height, t.arraySize, GL_TRUE);
            break;
    }
    // GL wants the index of the last level, not the count: a texture with one level gets 0.
    gl::TextureParameteri(t.gl, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t.mipLevels - 1));
    // Multisampled textures leave here, because CreateTexture2D refuses initial data for them.
    if (initialData == nullptr) return;
    // Expects one entry per subresource, in the order UploadSubresource decodes.
    for (UINT s = 0; s < t.subresourceCount(); ++s) {
        UploadSubresource(t, s, initialData[s].pSysMem, initialData[s].SysMemPitch, initialData[s].SysMemSlicePitch);
    }
}

// No array at all is valid, but an array must have a pointer in each of its count entries.
bool ValidInitialData(const D3D11_SUBRESOURCE_DATA* data, UINT count) {
    if (data == nullptr) return true;
    for (UINT i = 0; i < count; ++i) {
        if (data[i].pSysMem == nullptr) return false;
    }
    return true;
}

}  // namespace

Texture2DImpl::Texture2DImpl(DeviceImpl* device, const D3D11_TEXTURE2D_DESC& desc) : Child(device), m_desc(desc) {}

Texture2DImpl::~Texture2DImpl() {
    gl::Hold hold(m_device->gl());
    gl::DeleteTextures(1, &m_data.gl);
}

Texture3DImpl::Texture3DImpl(DeviceImpl* device, const D3D11_TEXTURE3D_DESC& desc) : Child(device), m_desc(desc) {}

Texture3DImpl::~Texture3DImpl() {
    gl::Hold hold(m_device->gl());
    gl::DeleteTextures(1, &m_data.gl);
}

HRESULT DeviceImpl::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                    ID3D11Texture2D** texture) {
    if (texture) *texture = nullptr;
    if (desc == nullptr) return E_INVALIDARG;
    // Works on a copy, so that a level count of 0 can be replaced by the real one.
    D3D11_TEXTURE2D_DESC d = *desc;
    const FormatInfo* f = FindFormat(d.Format);
    if (d.Width == 0 || d.Height == 0 || d.Width > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION ||
        d.Height > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION || d.ArraySize == 0 ||
        d.ArraySize > D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION) {
        return E_INVALIDARG;
    }
    const UINT fullMips = FullMipCount(d.Width, d.Height, 1);
    // Zero asks for the full chain. This must be settled before the initial data is checked, since
    // the number of entries depends on it.
    if (d.MipLevels == 0) d.MipLevels = fullMips;
    const UINT samples = d.SampleDesc.Count;
    // The level count is tested first, so an excessive one is refused before ValidInitialData
    // walks that many entries.
    if (d.MipLevels > fullMips || !ValidTextureFormat(f, d.BindFlags) ||
        !ValidUsage(d.Usage, d.BindFlags, d.CPUAccessFlags, initialData != nullptr) ||
        !ValidInitialData(initialData, d.MipLevels * d.ArraySize)) {
        return E_INVALIDARG;
    }
    // The bit test accepts powers of two: 4 & 3 is 0, while 6 & 5 is 4. Zero would pass it too and
    // is refused separately.
    if (samples == 0 || samples > UINT(gl::GetLimits().maxSamples) || (samples & (samples - 1)) != 0 ||
        d.SampleDesc.Quality != 0) {
        return E_INVALIDARG;
    }
    // A multisampled texture has a single level, takes no uploads and must be bindable as a render
    // or depth target.
    if (samples > 1 && (d.MipLevels != 1 || d.Usage != D3D11_USAGE_DEFAULT || initialData != nullptr ||
                        !(d.BindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL)) ||
                        (d.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE))) {
        return E_INVALIDARG;
    }
    // A dynamic texture is limited to a single subresource.
    if (d.Usage == D3D11_USAGE_DYNAMIC && (d.MipLevels != 1 || d.ArraySize != 1)) return E_INVALIDARG;
    constexpr UINT knownMisc = D3D11_RESOURCE_MISC_GENERATE_MIPS | D3D11_RESOURCE_MISC_TEXTURECUBE |
                               D3D11_RESOURCE_MISC_RESOURCE_CLAMP;
    if ((d.MiscFlags & ~knownMisc) != 0) return E_INVALIDARG;
    // Zero layers were refused above, so a cube texture has at least the six faces of one cube,
    // each square.
    if ((d.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) && (d.ArraySize % 6 != 0 || d.Width != d.Height)) {
        return E_INVALIDARG;
    }
    // Both binds are required, so the comparison is with the full pair: shader resource alone
    // fails.
    if ((d.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS) &&
        (d.BindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE)) !=
            (D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE)) {
        return E_INVALIDARG;
    }
    if (texture == nullptr) return S_FALSE;
    if (TakeCallFailure("CreateTexture2D")) return E_OUTOFMEMORY;
    // Passes the copy d, so GetDesc reports the resolved level count and not the 0 the caller may
    // have given.
    auto* t = new Texture2DImpl(this, d);
    TextureData& data = t->m_data;
    // CreateTextureStorage reads these fields, so they must be filled before it runs. Depth keeps
    // its default of 1 and target its 0, which keeps this texture off the 3D path.
    data.format = f;
    data.width = d.Width;
    data.height = d.Height;
    data.mipLevels = d.MipLevels;
    data.arraySize = d.ArraySize;
    data.samples = samples;
    data.usage = d.Usage;
    data.bindFlags = d.BindFlags;
    data.cpuAccess = d.CPUAccessFlags;
    data.miscFlags = d.MiscFlags;
    data.cube = (d.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
    gl::Hold hold(m_gl);
    CreateTextureStorage(data, initialData);
    *texture = t;
    return S_OK;
}

HRESULT DeviceImpl::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                    ID3D11Texture3D** texture) {
    if (texture) *texture = nullptr;
    if (desc == nullptr) return E_INVALIDARG;
    D3D11_TEXTURE3D_DESC d = *desc;
    const FormatInfo* f = FindFormat(d.Format);
    constexpr UINT limit = D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION;
    if (d.Width == 0 || d.Height == 0 || d.Depth == 0 || d.Width > limit || d.Height > limit || d.Depth > limit) {
        return E_INVALIDARG;
    }
    // Depth counts here as well: 16x16x64 has 7 levels.
    const UINT fullMips = FullMipCount(d.Width, d.Height, d.Depth);
    if (d.MipLevels == 0) d.MipLevels = fullMips;
    // A 3D texture has no layers, so the initial data holds one entry per level. Depth-stencil
    // binding is refused even for formats ValidTextureFormat would accept for it.
    if (d.MipLevels > fullMips || !ValidTextureFormat(f, d.BindFlags) ||
        (d.BindFlags & D3D11_BIND_DEPTH_STENCIL) ||
        !ValidUsage(d.Usage, d.BindFlags, d.CPUAccessFlags, initialData != nullptr) ||
        !ValidInitialData(initialData, d.MipLevels) || (d.MiscFlags & ~D3D11_RESOURCE_MISC_GENERATE_MIPS) != 0 ||
        (d.Usage == D3D11_USAGE_DYNAMIC && d.MipLevels != 1)) {
        return E_INVALIDARG;
    }
    if (texture == nullptr) return S_FALSE;
    if (TakeCallFailure("CreateTexture3D")) return E_OUTOFMEMORY;
    auto* t = new Texture3DImpl(this, d);
    TextureData& data = t->m_data;
    data.format = f;
    data.width = d.Width;
    data.height = d.Height;
    data.depth = d.Depth;
    data.mipLevels = d.MipLevels;
    data.usage = d.Usage;
    data.bindFlags = d.BindFlags;
    data.cpuAccess = d.CPUAccessFlags;
    data.miscFlags = d.MiscFlags;
    // Set ahead of CreateTextureStorage, which chooses the other targets itself but cannot tell a
    // 3D texture of depth 1 from a 2D one.
    data.target = GL_TEXTURE_3D;
    gl::Hold hold(m_gl);
    CreateTextureStorage(data, initialData);
    *texture = t;
    return S_OK;
}

}  // namespace platform::d3d11
