// Views: their descriptions checked against the resource and turned into
// what GL binds (a texture view, a level and layer, a buffer range).
#include "d3d11/D3D11Objects.h"

namespace platform::d3d11 {
namespace {

// The part of a texture a view covers.
struct Span {
    // The defaults describe one level and one layer of a plain 2D texture, so code that picks no
    // layers still gets a valid span. For volumes, the shader view path leaves the layer fields
    // unused, while the target path counts depth slices in them.
    UINT firstLevel = 0, levels = 1, firstLayer = 0, layers = 1;
    GLenum target = GL_TEXTURE_2D;
};

// A null view format, as FindFormat may return, gives false here, so callers that passed this test
// may dereference the format. The texture itself may be typeless; the view may not, because a
// typeless format doesn't say how to read the bits.
bool SameFamily(const FormatInfo* view, const TextureData& t) {
    return view != nullptr && view->family == t.format->family && !(view->flags & FORMAT_TYPELESS);
}

// A GL view of the span in the format, or the texture itself when the view
// covers all of it as it is.
HRESULT MakeRange(const TextureData& t, const Span& s, GLenum internal, bool stencil, bool forceView,
                  TextureRange* range) {
    // A volume has no array layers in GL, so its span is judged by levels alone.
    const UINT layerCount = t.target == GL_TEXTURE_3D ? 1 : t.arraySize;
    // A zero level count also arrives from LevelsOf when the first level lies past the end, and it
    // is refused here.
    if (s.levels == 0 || s.firstLevel + s.levels > t.mipLevels || s.layers == 0 ||
        (t.target != GL_TEXTURE_3D && s.firstLayer + s.layers > layerCount)) {
        return E_INVALIDARG;
    }
    range->internal = internal;
    // Example: a texture with 10 levels and 4 layers is whole for levels 0 to 9 and layers 0 to 3.
    // Starting at level 1 or taking 3 layers makes it a part.
    const bool whole = s.firstLevel == 0 && s.levels == t.mipLevels && s.firstLayer == 0 &&
                       (t.target == GL_TEXTURE_3D || s.layers == layerCount);
    // Sharing the resource's own texture needs the same target and format too: a one-layer array
    // read as a plain 2D texture still gets a GL view. A stencil view is never shared, because the
    // mode set below is texture state and would change how the resource's depth is sampled
    // elsewhere.
    if (whole && s.target == t.target && internal == t.storage && !stencil && !forceView) {
        range->texture = t.gl;
        return S_OK;
    }
    // glTextureView wants a name that has no target yet. glCreateTextures would give it one and
    // the call would fail, so the name comes from glGenTextures.
    gl::GenTextures(1, &range->texture);
    // GL demands a first layer of 0 and a layer count of 1 when the source is a volume.
    gl::TextureView(range->texture, s.target, t.gl, internal, s.firstLevel, s.levels,
                    t.target == GL_TEXTURE_3D ? 0 : s.firstLayer, t.target == GL_TEXTURE_3D ? 1 : s.layers);
    // Combined depth-stencil textures sample depth by default; this switches the new view to the
    // stencil part.
    if (stencil) gl::TextureParameteri(range->texture, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_STENCIL_INDEX);
    // Ownership makes the view's destructor delete this name. The sharing path above doesn't set
    // it, since that texture belongs to the resource.
    range->ownsTexture = true;
    return S_OK;
}

// Targets: one level, one layer or all layers of the span. A view is made
// only when the format differs or a part of the layers is asked for.
HRESULT MakeTargetRange(const TextureData& t, const Span& s, GLenum internal, TextureRange* range) {
    // Depth slices play the role of layers here, and their number is taken at the chosen level
    // because a volume gets shallower down its mip chain. The target in the span isn't read in
    // this function; the texture's own target decides.
    const UINT layerCount = t.target == GL_TEXTURE_3D ? t.levelDepth(s.firstLevel) : t.arraySize;
    if (s.firstLevel >= t.mipLevels || s.layers == 0 || s.firstLayer + s.layers > layerCount) return E_INVALIDARG;
    range->internal = internal;
    range->level = static_cast<GLint>(s.firstLevel);
    // A layer index has a meaning just for arrays, cubes and volumes. Plain 2D textures,
    // multisampled or not, are attached without one.
    const bool layered = t.target != GL_TEXTURE_2D && t.target != GL_TEXTURE_2D_MULTISAMPLE;
    // A framebuffer attachment can name one layer or take the whole level, so these two cases need
    // no GL view. With 6 layers, asking for layer 3 alone stores layer 3, and asking for all 6
    // stores -1. Asking for layers 2 to 4 matches neither and goes on to the view below.
    if (internal == t.storage && (s.layers == 1 || s.layers == layerCount)) {
        range->texture = t.gl;
        range->layer = (layered && s.layers == 1) ? static_cast<GLint>(s.firstLayer) : -1;
        return S_OK;
    }
    if (t.target == GL_TEXTURE_3D) return E_INVALIDARG;  // GL has no views of volume slices
    GLenum target = t.target;
    // A cube view needs its layers in sixes, while a 2D array view takes any number of faces, so
    // cubes are viewed as arrays here.
    if (t.target == GL_TEXTURE_CUBE_MAP || t.target == GL_TEXTURE_CUBE_MAP_ARRAY) target = GL_TEXTURE_2D_ARRAY;
    gl::GenTextures(1, &range->texture);
    gl::TextureView(range->texture, target, t.gl, internal, s.firstLevel, 1, s.firstLayer, s.layers);
    range->ownsTexture = true;
    // The view numbers its levels and layers from zero, so the level asked for is now level 0.
    // Keeping the old number would attach a level the view doesn't have. The -1 takes in the
    // view's layers together.
    range->level = 0;
    range->layer = -1;
    return S_OK;
}

// The view a null description asks for: the whole resource in its format.
D3D11_SHADER_RESOURCE_VIEW_DESC DefaultShaderView(const BufferImpl* b, const TextureData* t) {
    // Exactly one of the two pointers is expected to be set, and the buffer wins if it is. The
    // result goes through the same checks as a caller's description.
    D3D11_SHADER_RESOURCE_VIEW_DESC d{};
    if (b != nullptr) {
        d.Format = DXGI_FORMAT_UNKNOWN;
        d.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        d.Buffer.FirstElement = 0;
        // A structured buffer of 256 bytes with a stride of 16 gives 16 elements. Without a stride
        // the count is 0, which BufferRange refuses, so such a buffer needs an explicit
        // description.
        d.Buffer.NumElements = b->m_desc.StructureByteStride ? b->m_desc.ByteWidth / b->m_desc.StructureByteStride : 0;
        return d;
    }
    d.Format = t->format->format;
    if (t->target == GL_TEXTURE_3D) {
        d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
        d.Texture3D = {0, t->mipLevels};
    } else if (t->cube) {
        // Array size counts faces: 6 is a single cube and 12 is an array of 2. The cube-array
        // member is filled in both cases because its first two fields share their place in the
        // union with those of the single cube.
        d.ViewDimension = t->arraySize > 6 ? D3D11_SRV_DIMENSION_TEXTURECUBEARRAY : D3D11_SRV_DIMENSION_TEXTURECUBE;
        d.TextureCubeArray = {0, t->mipLevels, 0, t->arraySize / 6};
    } else if (t->samples > 1) {
        d.ViewDimension = t->arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY : D3D11_SRV_DIMENSION_TEXTURE2DMS;
        d.Texture2DMSArray = {0, t->arraySize};
    } else {
        d.ViewDimension = t->arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DARRAY : D3D11_SRV_DIMENSION_TEXTURE2D;
        // The same union overlap serves the non-array case: first level and level count sit at the
        // start of both members, and the layer fields are then not read.
        d.Texture2DArray = {0, t->mipLevels, 0, t->arraySize};
    }
    return d;
}

// A buffer range viewed as elements of a size; false when it does not fit.
bool BufferRange(const BufferImpl& b, UINT first, UINT count, UINT elementSize, GLintptr* offset, GLsizeiptr* size) {
    // The sum is made in 64 bits because 32 would wrap: first element 0x40000000 at 4 bytes each
    // would come out as offset 0 and seem to fit.
    const uint64_t end = (uint64_t(first) + count) * elementSize;
    // An element size of 0 is how the unordered access path reports a format that doesn't suit the
    // buffer. On false, offset and size are left untouched.
    if (count == 0 || elementSize == 0 || end > b.m_desc.ByteWidth) return false;
    *offset = static_cast<GLintptr>(uint64_t(first) * elementSize);
    *size = static_cast<GLsizeiptr>(uint64_t(count) * elementSize);
    return true;
}

// The texture is a window on the buffer's storage, not a copy, so later writes to the buffer show
// through it. The caller needs a current GL context and takes over the name, recording that with
// ownsTexture.
GLuint BufferTexture(const BufferImpl& b, GLenum internal, GLintptr offset, GLsizeiptr size) {
    GLuint texture = 0;
    gl::CreateTextures(GL_TEXTURE_BUFFER, 1, &texture);
    gl::TextureBufferRange(texture, internal, b.m_gl, offset, size);
    return texture;
}

// The all-ones count asks for the levels from the first one down. With 10 levels in total,
// starting at 3 gives 7. Starting at 10 gives 0 instead of wrapping round, and MakeRange then
// refuses the span. An explicit count passes through unchecked and is tested there as well.
UINT LevelsOf(UINT asked, UINT first, UINT total) {
    return asked == 0xFFFFFFFFu ? (first < total ? total - first : 0) : asked;
}

}  // namespace

// Applies the level and layer that MakeTargetRange chose. A null range detaches whatever was bound
// at the attachment. A negative layer attaches the whole level, which for arrays, cubes and
// volumes makes a layered attachment where the shader can pick the layer.
void AttachView(GLuint framebuffer, GLenum attachment, const TextureRange* range) {
    if (range == nullptr) {
        gl::NamedFramebufferTexture(framebuffer, attachment, 0, 0);
    } else if (range->layer < 0) {
        gl::NamedFramebufferTexture(framebuffer, attachment, range->texture, range->level);
    } else {
        gl::NamedFramebufferTextureLayer(framebuffer, attachment, range->texture, range->level, range->layer);
    }
}

// The view holds a reference to its resource for its whole life. Ranges that share the resource's
// texture, and the plain buffer pointer set by the create methods, rely on that reference.
template <typename Interface, typename Desc>
ViewImpl<Interface, Desc>::ViewImpl(DeviceImpl* device, ID3D11Resource* resource, const Desc& desc)
    : Child<Interface>(device), m_resource(resource), m_desc(desc) {
    m_resource->AddRef();
}

// Creation can fail and release the view while the create method still has its own hold, so
// gl::Hold has to allow nesting. The resource is released last, after the GL view made from it is
// gone.
template <typename Interface, typename Desc>
ViewImpl<Interface, Desc>::~ViewImpl() {
    if (m_range.ownsTexture) {
        gl::Hold hold(this->m_device->gl());
        gl::DeleteTextures(1, &m_range.texture);
    }
    m_resource->Release();
}

// The hidden counter is a buffer, apart from the texture range that the base destructor cleans up.
// Zero means the view was made without one.
UnorderedAccessViewImpl::~UnorderedAccessViewImpl() {
    if (m_counter != 0) {
        gl::Hold hold(m_device->gl());
        gl::DeleteBuffers(1, &m_counter);
    }
}

// A first round of checks runs before anything is allocated. After that the view object exists,
// and each later failure goes into result, so the single exit at the end can release it along with
// the GL names it already owns.
HRESULT DeviceImpl::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                             ID3D11ShaderResourceView** view) {
    if (view) *view = nullptr;
    BufferImpl* b = AsBuffer(resource);
    TextureData* t = AsTexture(resource);
    if ((b == nullptr && t == nullptr)) return E_INVALIDARG;
    const UINT bind = b ? b->m_desc.BindFlags : t->bindFlags;
    if (!(bind & D3D11_BIND_SHADER_RESOURCE)) return E_INVALIDARG;
    const D3D11_SHADER_RESOURCE_VIEW_DESC d = desc ? *desc : DefaultShaderView(b, t);
    // Asked before the view is allocated, so returning here leaves nothing to clean up.
    if (TakeCallFailure("CreateShaderResourceView")) return E_OUTOFMEMORY;
    gl::Hold hold(m_gl);
    auto* v = new ShaderResourceViewImpl(this, resource, d);
    // This may be null, for instance for an unknown format. Structured and raw buffer views do
    // without it; the other branches test it before use.
    v->m_format = FindFormat(d.Format);
    HRESULT result = S_OK;
    if (b != nullptr) {
        v->m_buffer = b;
        const bool structured = (b->m_desc.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0;
        if (d.ViewDimension == D3D11_SRV_DIMENSION_BUFFER) {
            // A structured buffer takes its element size from its stride, so the view must not
            // name a format. Any other buffer has to name one that is known. This test comes first
            // because the range check below reads the format's byte size.
            if (structured ? d.Format != DXGI_FORMAT_UNKNOWN : v->m_format == nullptr) {
                result = E_INVALIDARG;
            } else if (!BufferRange(*b, d.Buffer.FirstElement, d.Buffer.NumElements,
                                    structured ? b->m_desc.StructureByteStride : v->m_format->bytes, &v->m_offset,
                                    &v->m_size)) {
                result = E_INVALIDARG;
            } else if (!structured) {
                // Typed elements are read through a buffer texture. Structured views need none:
                // the offset and size just computed are enough to bind the buffer range.
                v->m_range.texture = BufferTexture(*b, v->m_format->internal, v->m_offset, v->m_size);
                v->m_range.ownsTexture = true;
            }
        } else if (d.ViewDimension == D3D11_SRV_DIMENSION_BUFFEREX && (d.BufferEx.Flags & D3D11_BUFFEREX_SRV_FLAG_RAW)) {
            // Raw views count in 32-bit words: first element 4 and 16 elements give offset 16 and
            // size 64.
            if (d.Format != DXGI_FORMAT_R32_TYPELESS || !(b->m_desc.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS) ||
                !BufferRange(*b, d.BufferEx.FirstElement, d.BufferEx.NumElements, 4, &v->m_offset, &v->m_size)) {
                result = E_INVALIDARG;
            }
        } else {
            result = E_INVALIDARG;
        }
    } else {
        // These two formats name the stencil part of a combined texture, which MakeRange turns
        // into a GL view with stencil sampling.
        const bool stencil = d.Format == DXGI_FORMAT_X24_TYPELESS_G8_UINT || d.Format == DXGI_FORMAT_X32_TYPELESS_G8X24_UINT;
        Span s;
        switch (d.ViewDimension) {
            case D3D11_SRV_DIMENSION_TEXTURE2D:
                s = {d.Texture2D.MostDetailedMip, LevelsOf(d.Texture2D.MipLevels, d.Texture2D.MostDetailedMip, t->mipLevels),
                     0, 1, GL_TEXTURE_2D};
                break;
            case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
                s = {d.Texture2DArray.MostDetailedMip,
                     LevelsOf(d.Texture2DArray.MipLevels, d.Texture2DArray.MostDetailedMip, t->mipLevels),
                     d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize, GL_TEXTURE_2D_ARRAY};
                break;
            case D3D11_SRV_DIMENSION_TEXTURE2DMS:
                // Multisampled textures have a single level, so there is no mip field to read.
                s = {0, 1, 0, 1, GL_TEXTURE_2D_MULTISAMPLE};
                break;
            case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
                s = {0, 1, d.Texture2DMSArray.FirstArraySlice, d.Texture2DMSArray.ArraySize,
                     GL_TEXTURE_2D_MULTISAMPLE_ARRAY};
                break;
            case D3D11_SRV_DIMENSION_TEXTURE3D:
                // Shader views of a volume take in its full depth; the one layer given here is a
                // placeholder that MakeRange ignores.
                s = {d.Texture3D.MostDetailedMip, LevelsOf(d.Texture3D.MipLevels, d.Texture3D.MostDetailedMip, t->mipLevels),
                     0, 1, GL_TEXTURE_3D};
                break;
            case D3D11_SRV_DIMENSION_TEXTURECUBE:
                s = {d.TextureCube.MostDetailedMip,
                     LevelsOf(d.TextureCube.MipLevels, d.TextureCube.MostDetailedMip, t->mipLevels), 0, 6,
                     GL_TEXTURE_CUBE_MAP};
                break;
            case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY:
                // The first face is already counted in layers, but the size is in cubes, so 2
                // cubes become 12 layers.
                s = {d.TextureCubeArray.MostDetailedMip,
                     LevelsOf(d.TextureCubeArray.MipLevels, d.TextureCubeArray.MostDetailedMip, t->mipLevels),
                     d.TextureCubeArray.First2DArrayFace, d.TextureCubeArray.NumCubes * 6, GL_TEXTURE_CUBE_MAP_ARRAY};
                break;
            default:
                result = E_INVALIDARG;
        }
        const bool volume = t->target == GL_TEXTURE_3D;
        const bool cubeView = s.target == GL_TEXTURE_CUBE_MAP || s.target == GL_TEXTURE_CUBE_MAP_ARRAY;
        const bool multisampled = s.target == GL_TEXTURE_2D_MULTISAMPLE || s.target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
        // Volumes and multisampled textures can be viewed only as what they are. A cube is freer:
        // it may also be read as a 2D array of faces, but a cube view needs a texture made as a
        // cube. SameFamily stands in this test to rule out a null format before it is dereferenced
        // below.
        if (SUCCEEDED(result) && (!SameFamily(v->m_format, *t) || volume != (s.target == GL_TEXTURE_3D) ||
                                  (cubeView && !t->cube) || multisampled != (t->samples > 1))) {
            result = E_INVALIDARG;
        }
        // The view's own format is used just where the storage is exactly what the resource's
        // format calls for. If the texture was stored in a different GL format, the view stays
        // with that storage format.
        if (SUCCEEDED(result)) {
            // Depth storage keeps its own format; the view's format only picks
            // depth or stencil.
            const GLenum internal = (t->format->flags & (FORMAT_DEPTH | FORMAT_STENCIL)) || (t->storage != t->format->internal)
                                        ? t->storage
                                        : v->m_format->internal;
            result = MakeRange(*t, s, internal, stencil, false, &v->m_range);
        }
    }
    // A call without a place for the view still does the full work as a test of the description,
    // then drops the object and answers S_FALSE. On success the first reference passes to the
    // caller.
    if (FAILED(result) || view == nullptr) {
        v->Release();
        return FAILED(result) ? result : S_FALSE;
    }
    *view = v;
    return S_OK;
}

// Follows the same order as the shader view: early checks, allocation, then one exit that releases
// the object on failure. Texture views here cover a single level.
HRESULT DeviceImpl::CreateUnorderedAccessView(ID3D11Resource* resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
                                              ID3D11UnorderedAccessView** view) {
    if (view) *view = nullptr;
    BufferImpl* b = AsBuffer(resource);
    TextureData* t = AsTexture(resource);
    if (b == nullptr && t == nullptr) return E_INVALIDARG;
    if (!((b ? b->m_desc.BindFlags : t->bindFlags) & D3D11_BIND_UNORDERED_ACCESS)) return E_INVALIDARG;
    D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
    if (desc != nullptr) {
        d = *desc;
    } else if (b != nullptr) {
        // A structured buffer's stride tells the element size. Other buffers give no hint of how
        // to read them, so they need a description.
        if (!(b->m_desc.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED)) return E_INVALIDARG;
        d.Format = DXGI_FORMAT_UNKNOWN;
        d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        d.Buffer = {0, b->m_desc.ByteWidth / b->m_desc.StructureByteStride, 0};
    } else {
        d.Format = t->format->format;
        d.ViewDimension = t->target == GL_TEXTURE_3D ? D3D11_UAV_DIMENSION_TEXTURE3D
                          : t->arraySize > 1        ? D3D11_UAV_DIMENSION_TEXTURE2DARRAY
                                                    : D3D11_UAV_DIMENSION_TEXTURE2D;
        // The level is 0, so the full depth of the volume is the right slice count. A plain 2D
        // view needs nothing more, as the zeroed description already means level 0.
        if (d.ViewDimension == D3D11_UAV_DIMENSION_TEXTURE3D) d.Texture3D = {0, 0, t->depth};
        if (d.ViewDimension == D3D11_UAV_DIMENSION_TEXTURE2DARRAY) d.Texture2DArray = {0, 0, t->arraySize};
    }
    if (TakeCallFailure("CreateUnorderedAccessView")) return E_OUTOFMEMORY;
    gl::Hold hold(m_gl);
    auto* v = new UnorderedAccessViewImpl(this, resource, d);
    v->m_format = FindFormat(d.Format);
    HRESULT result = S_OK;
    if (b != nullptr) {
        v->m_buffer = b;
        const bool structured = (b->m_desc.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0;
        const UINT flags = d.Buffer.Flags;
        const bool raw = (flags & D3D11_BUFFER_UAV_FLAG_RAW) != 0;
        const bool counted = (flags & (D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER)) != 0;
        // Stays 0 when the format doesn't fit the kind of view, and BufferRange below turns that
        // into a failure. The branches therefore needn't set an error themselves.
        UINT elementSize = 0;
        // Append and counter views count structures, so they need a structured buffer, and a raw
        // view can't carry a counter.
        if (d.ViewDimension != D3D11_UAV_DIMENSION_BUFFER || (counted && !structured) || (raw && counted)) {
            result = E_INVALIDARG;
        } else if (raw) {
            if (d.Format == DXGI_FORMAT_R32_TYPELESS && (b->m_desc.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS)) {
                elementSize = 4;
            }
        } else if (structured) {
            if (d.Format == DXGI_FORMAT_UNKNOWN) elementSize = b->m_desc.StructureByteStride;
        } else if (v->m_format != nullptr && !(v->m_format->flags & FORMAT_TYPELESS)) {
            elementSize = v->m_format->bytes;
        }
        if (SUCCEEDED(result) &&
            !BufferRange(*b, d.Buffer.FirstElement, d.Buffer.NumElements, elementSize, &v->m_offset, &v->m_size)) {
            result = E_INVALIDARG;
        }
        // Typed access goes through a buffer texture. The format can't be null here, since a
        // missing one would have left the element size at 0.
        if (SUCCEEDED(result) && !raw && !structured) {
            v->m_range.texture = BufferTexture(*b, v->m_format->internal, v->m_offset, v->m_size);
            v->m_range.internal = v->m_format->internal;
            v->m_range.ownsTexture = true;
        }
        // GL has no counter hidden behind a view, so a buffer of 4 bytes, starting at zero, holds
        // it. It is made after the checks have passed and belongs to this view alone.
        if (SUCCEEDED(result) && counted) {
            const uint32_t zero = 0;
            gl::CreateBuffers(1, &v->m_counter);
            gl::NamedBufferData(v->m_counter, 4, &zero, GL_DYNAMIC_DRAW);
        }
    } else {
        Span s;
        switch (d.ViewDimension) {
            case D3D11_UAV_DIMENSION_TEXTURE2D:
                s = {d.Texture2D.MipSlice, 1, 0, 1, GL_TEXTURE_2D};
                break;
            case D3D11_UAV_DIMENSION_TEXTURE2DARRAY:
                s = {d.Texture2DArray.MipSlice, 1, d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize,
                     GL_TEXTURE_2D_ARRAY};
                break;
            case D3D11_UAV_DIMENSION_TEXTURE3D:
                // The all-ones size takes the slices from the first to the end of the level. With
                // 8 slices, starting at 0 gives 8 and starting at 7 gives 1, and MakeTargetRange
                // accepts both. Starting at 2 gives 6, which it refuses, as a volume can be bound
                // by one slice or whole.
                s = {d.Texture3D.MipSlice, 1, d.Texture3D.FirstWSlice,
                     d.Texture3D.WSize == 0xFFFFFFFFu ? t->levelDepth(d.Texture3D.MipSlice) - d.Texture3D.FirstWSlice
                                                      : d.Texture3D.WSize,
                     GL_TEXTURE_3D};
                break;
            default:
                result = E_INVALIDARG;
        }
        if (SUCCEEDED(result) && (!SameFamily(v->m_format, *t) || (s.target == GL_TEXTURE_3D) != (t->target == GL_TEXTURE_3D))) {
            result = E_INVALIDARG;
        }
        // Passing the storage format keeps a difference in format from forcing a GL view; one is
        // made just for a part of an array's layers.
        if (SUCCEEDED(result)) result = MakeTargetRange(*t, s, t->storage, &v->m_range);
        // Image units reinterpret the storage in the view's format by themselves.
        if (SUCCEEDED(result)) v->m_range.internal = v->m_format->internal;
    }
    if (FAILED(result) || view == nullptr) {
        v->Release();
        return FAILED(result) ? result : S_FALSE;
    }
    *view = v;
    return S_OK;
}

namespace {

// Render-target and depth-stencil views share their span rules.
template <typename View>
HRESULT MakeTargetView(View* v, const TextureData& t, const Span& s) {
    if (!SameFamily(v->m_format, t)) return E_INVALIDARG;
    // A colour view in a format other than the storage gets a GL view, which is how one texture
    // can be written in two formats of a family. Depth keeps its storage format and so avoids that
    // step.
    const GLenum internal = (t.format->flags & (FORMAT_DEPTH | FORMAT_STENCIL)) ? t.storage : v->m_format->internal;
    HRESULT result = MakeTargetRange(t, s, internal, &v->m_range);
    // The size comes from the span, not from the finished range, whose level may have been reset
    // to 0 for a GL view.
    v->m_width = t.levelWidth(s.firstLevel);
    v->m_height = t.levelHeight(s.firstLevel);
    v->m_samples = t.samples;
    return result;
}

// Checks that the dimension suits the texture and gathers the fields into a span. When ok comes
// back false the span must not be used. Level and slice bounds aren't tested here; MakeTargetRange
// does that.
Span TargetSpan(const TextureData& t, D3D11_RTV_DIMENSION dimension, UINT mip, UINT first, UINT size, bool* ok) {
    const bool multisampled = t.samples > 1;
    *ok = true;
    switch (dimension) {
        case D3D11_RTV_DIMENSION_TEXTURE2D:
            *ok = !multisampled && t.target != GL_TEXTURE_3D;
            return {mip, 1, 0, 1, GL_TEXTURE_2D};
        // Cube textures come in this way too, with their faces as layers.
        case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
            *ok = !multisampled && t.target != GL_TEXTURE_3D;
            return {mip, 1, first, size, GL_TEXTURE_2D_ARRAY};
        case D3D11_RTV_DIMENSION_TEXTURE2DMS:
            *ok = multisampled;
            return {0, 1, 0, 1, GL_TEXTURE_2D_MULTISAMPLE};
        case D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY:
            *ok = multisampled;
            return {0, 1, first, size, GL_TEXTURE_2D_MULTISAMPLE_ARRAY};
        case D3D11_RTV_DIMENSION_TEXTURE3D:
            *ok = t.target == GL_TEXTURE_3D;
            return {mip, 1, first, size == 0xFFFFFFFFu ? t.levelDepth(mip) - first : size, GL_TEXTURE_3D};
        default:
            *ok = false;
            return {};
    }
}

}  // namespace

// Buffers are refused here, as just textures are looked up. Unlike the shader view, the dimension
// is checked before the object is allocated.
HRESULT DeviceImpl::CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                           ID3D11RenderTargetView** view) {
    if (view) *view = nullptr;
    TextureData* t = AsTexture(resource);
    if (t == nullptr || !(t->bindFlags & D3D11_BIND_RENDER_TARGET)) return E_INVALIDARG;
    D3D11_RENDER_TARGET_VIEW_DESC d{};
    if (desc != nullptr) {
        d = *desc;
    } else {
        // With no description the resource's format becomes the view's, and a typeless one can't
        // be rendered to.
        if (t->format->flags & FORMAT_TYPELESS) return E_INVALIDARG;
        d.Format = t->format->format;
        if (t->target == GL_TEXTURE_3D) {
            d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
            d.Texture3D = {0, 0, t->depth};
        } else if (t->samples > 1) {
            d.ViewDimension = t->arraySize > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D11_RTV_DIMENSION_TEXTURE2DMS;
            d.Texture2DMSArray = {0, t->arraySize};
        } else {
            d.ViewDimension = t->arraySize > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DARRAY : D3D11_RTV_DIMENSION_TEXTURE2D;
            d.Texture2DArray = {0, 0, t->arraySize};
        }
    }
    bool ok = false;
    // One layer at level 0 suits the dimensions that carry no such fields. Unknown dimensions keep
    // these values too and are turned down by TargetSpan.
    UINT mip = 0, first = 0, size = 1;
    switch (d.ViewDimension) {
        case D3D11_RTV_DIMENSION_TEXTURE2D:
            mip = d.Texture2D.MipSlice;
            break;
        case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
            mip = d.Texture2DArray.MipSlice, first = d.Texture2DArray.FirstArraySlice, size = d.Texture2DArray.ArraySize;
            break;
        case D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY:
            first = d.Texture2DMSArray.FirstArraySlice, size = d.Texture2DMSArray.ArraySize;
            break;
        case D3D11_RTV_DIMENSION_TEXTURE3D:
            mip = d.Texture3D.MipSlice, first = d.Texture3D.FirstWSlice, size = d.Texture3D.WSize;
            break;
        default:
            break;
    }
    const Span s = TargetSpan(*t, d.ViewDimension, mip, first, size, &ok);
    if (!ok) return E_INVALIDARG;
    if (TakeCallFailure("CreateRenderTargetView")) return E_OUTOFMEMORY;
    gl::Hold hold(m_gl);
    auto* v = new RenderTargetViewImpl(this, resource, d);
    v->m_format = FindFormat(d.Format);
    // The format test comes first, so MakeTargetView isn't run for an unknown or non-renderable
    // format.
    HRESULT result = (v->m_format && (v->m_format->flags & FORMAT_RENDERABLE)) ? MakeTargetView(v, *t, s) : E_INVALIDARG;
    if (FAILED(result) || view == nullptr) {
        v->Release();
        return FAILED(result) ? result : S_FALSE;
    }
    *view = v;
    return S_OK;
}

HRESULT DeviceImpl::CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                           ID3D11DepthStencilView** view) {
    if (view) *view = nullptr;
    TextureData* t = AsTexture(resource);
    if (t == nullptr || !(t->bindFlags & D3D11_BIND_DEPTH_STENCIL)) return E_INVALIDARG;
    D3D11_DEPTH_STENCIL_VIEW_DESC d{};
    if (desc != nullptr) {
        d = *desc;
    } else {
        if (t->format->flags & FORMAT_TYPELESS) return E_INVALIDARG;
        d.Format = t->format->format;
        if (t->samples > 1) {
            d.ViewDimension = t->arraySize > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY : D3D11_DSV_DIMENSION_TEXTURE2DMS;
            d.Texture2DMSArray = {0, t->arraySize};
        } else {
            d.ViewDimension = t->arraySize > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DARRAY : D3D11_DSV_DIMENSION_TEXTURE2D;
            d.Texture2DArray = {0, 0, t->arraySize};
        }
    }
    // The two enumerations number their dimensions differently: 2D is 3 for depth-stencil views
    // but 4 for render targets. The table, indexed by the depth-stencil value, lets both share
    // TargetSpan. Its first three entries lead to a refusal.
    static const D3D11_RTV_DIMENSION asTarget[] = {D3D11_RTV_DIMENSION_UNKNOWN,        D3D11_RTV_DIMENSION_UNKNOWN,
                                                   D3D11_RTV_DIMENSION_UNKNOWN,        D3D11_RTV_DIMENSION_TEXTURE2D,
                                                   D3D11_RTV_DIMENSION_TEXTURE2DARRAY, D3D11_RTV_DIMENSION_TEXTURE2DMS,
                                                   D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY};
    // The range test has to come before the table lookup, which it keeps within the seven entries.
    // Flag bits above the lowest two are refused.
    if (d.ViewDimension < 0 || d.ViewDimension > 6 || (d.Flags & ~3u) != 0) return E_INVALIDARG;
    UINT mip = 0, first = 0, size = 1;
    if (d.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2D) mip = d.Texture2D.MipSlice;
    if (d.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2DARRAY) {
        mip = d.Texture2DArray.MipSlice, first = d.Texture2DArray.FirstArraySlice, size = d.Texture2DArray.ArraySize;
    }
    if (d.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY) {
        first = d.Texture2DMSArray.FirstArraySlice, size = d.Texture2DMSArray.ArraySize;
    }
    bool ok = false;
    const Span s = TargetSpan(*t, asTarget[d.ViewDimension], mip, first, size, &ok);
    const FormatInfo* f = FindFormat(d.Format);
    // The view's format must have a depth part; stencil alone isn't enough. Testing this before
    // the allocation means that MakeTargetView and its range checks are the only later source of
    // failure.
    if (!ok || f == nullptr || !(f->flags & FORMAT_DEPTH) || !(f->flags & FORMAT_RENDERABLE)) return E_INVALIDARG;
    if (TakeCallFailure("CreateDepthStencilView")) return E_OUTOFMEMORY;
    gl::Hold hold(m_gl);
    auto* v = new DepthStencilViewImpl(this, resource, d);
    v->m_format = f;
    HRESULT result = MakeTargetView(v, *t, s);
    if (FAILED(result) || view == nullptr) {
        v->Release();
        return FAILED(result) ? result : S_FALSE;
    }
    *view = v;
    return S_OK;
}

}  // namespace platform::d3d11
