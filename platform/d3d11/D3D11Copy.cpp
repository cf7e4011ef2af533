// Byte-moving calls of the context: Map, UpdateSubresource, copies,
// resolves and clears.
#include <algorithm>

#include "d3d11/D3D11Context.h"

namespace platform::d3d11 {

void SwapDepthStencilWords(std::vector<uint8_t>& bytes, bool toGl);
// The bytes come in by value, so Unmap can move its shadow in without a copy.
void UploadTexture(const TextureData& t, UINT level, UINT layer, UINT x, UINT y, UINT z, UINT width, UINT height,
                   UINT depth, std::vector<uint8_t> bytes);
// Takes the caller's pitches and returns a buffer the upload can use directly; UpdateSubresource
// passes the result straight to UploadTexture.
std::vector<uint8_t> PackRows(const FormatInfo& f, const void* data, UINT rowPitch, UINT slicePitch, UINT width,
                              UINT height, UINT depth);

namespace {

// Reads a whole subresource, tightly packed.
std::vector<uint8_t> ReadSubresource(const TextureData& t, UINT subresource) {
    // The caller must already hold the GL context and have checked the subresource number, as
    // nothing here does either.
    const FormatInfo& f = *t.format;
    // Subresources count through the mips of one layer before the next layer starts: with 4 mips,
    // subresource 6 is level 2 of layer 1.
    const UINT level = subresource % t.mipLevels, layer = subresource / t.mipLevels;
    const UINT w = t.levelWidth(level), h = t.levelHeight(level), d = t.levelDepth(level);
    std::vector<uint8_t> bytes(size_t(RowBytes(f, w)) * RowCount(f, h) * d);
    // Array and cube targets address a layer through z and read one slice of it. Plain 2D and 3D
    // textures start at z 0 and read the level's full depth.
    const bool layered = t.target != GL_TEXTURE_2D && t.target != GL_TEXTURE_3D;
    const GLint z = layered ? static_cast<GLint>(layer) : 0;
    const GLsizei depth = layered ? 1 : static_cast<GLsizei>(d);
    // Compressed data is fetched as stored blocks, so it needs its own call and takes no layout or
    // type.
    if (f.flags & FORMAT_COMPRESSED) {
        gl::GetCompressedTextureSubImage(t.gl, level, 0, 0, z, (w + 3) & ~3u, (h + 3) & ~3u, depth,
                                         static_cast<GLsizei>(bytes.size()), bytes.data());
    } else {
        gl::GetTextureSubImage(t.gl, level, 0, 0, z, w, h, depth, f.layout, f.type, static_cast<GLsizei>(bytes.size()),
                               bytes.data());
    }
    // Packed depth-stencil words differ in order between GL and what the caller of Map sees; false
    // asks for the direction away from GL.
    if (f.flags & FORMAT_D24S8) SwapDepthStencilWords(bytes, false);
    return bytes;
}

// The mip and layer arithmetic has no range check of its own, so this test must come before it.
bool ValidSubresource(const TextureData& t, UINT subresource) {
    return subresource < t.subresourceCount();
}

}  // namespace

// Hands out CPU memory, never GL memory: the pointer leads into a shadow vector that Unmap later
// uploads. Buffers have one shadow and a mapped flag, while textures have one shadow for each
// subresource. The type is kept with the shadow, because Unmap chooses what to do from it.
HRESULT ContextImpl::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT,
                         D3D11_MAPPED_SUBRESOURCE* mapped) {
    log("Map", subresource, static_cast<UINT>(type));
    // Cleared before any check, so a failed call leaves a null pointer and zero pitches behind.
    if (mapped) *mapped = {};
    const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
    const bool writes = type != D3D11_MAP_READ;
    const bool discards = type == D3D11_MAP_WRITE_DISCARD || type == D3D11_MAP_WRITE_NO_OVERWRITE;
    if (type < D3D11_MAP_READ || type > D3D11_MAP_WRITE_NO_OVERWRITE || mapped == nullptr) return E_INVALIDARG;
    // An armed test failure is used up only by a call whose type and output pointer are valid.
    if (TakeCallFailure("Map")) return E_OUTOFMEMORY;
    gl::Hold hold(m_device->gl());
    if (BufferImpl* b = AsBuffer(resource)) {
        // A buffer has just subresource 0 and can't be mapped twice. The access flags must cover
        // each direction asked for, and dynamic usage pairs strictly with the two discard types:
        // dynamic buffers accept no others, and other buffers accept neither of them.
        const UINT cpu = b->m_desc.CPUAccessFlags;
        if (subresource != 0 || b->m_mapped || (reads && !(cpu & D3D11_CPU_ACCESS_READ)) ||
            (writes && !(cpu & D3D11_CPU_ACCESS_WRITE)) || (discards && b->m_desc.Usage != D3D11_USAGE_DYNAMIC) ||
            (b->m_desc.Usage == D3D11_USAGE_DYNAMIC && !discards)) {
            return E_INVALIDARG;
        }
        // A plain write also reads back first. Unmap uploads the whole shadow, so bytes the caller
        // leaves alone must already hold the buffer's current contents.
        if (reads || type == D3D11_MAP_WRITE) {
            gl::GetNamedBufferSubData(b->m_gl, 0, b->m_desc.ByteWidth, b->m_shadow.data());
        }
        b->m_mapped = true;
        b->m_mapType = type;
        *mapped = {b->m_shadow.data(), b->m_desc.ByteWidth, b->m_desc.ByteWidth};
        return S_OK;
    }
    TextureData* t = AsTexture(resource);
    if (t == nullptr || !ValidSubresource(*t, subresource)) return E_INVALIDARG;
    // The same access and usage rules as for buffers, checked against the texture's own flags.
    if ((reads && !(t->cpuAccess & D3D11_CPU_ACCESS_READ)) || (writes && !(t->cpuAccess & D3D11_CPU_ACCESS_WRITE)) ||
        (discards && t->usage != D3D11_USAGE_DYNAMIC) || (t->usage == D3D11_USAGE_DYNAMIC && !discards)) {
        return E_INVALIDARG;
    }
    // The tables are sized at the first map, so textures that are never mapped carry no shadows.
    // An empty entry means that the subresource isn't mapped.
    if (t->shadows.size() != t->subresourceCount()) {
        t->shadows.resize(t->subresourceCount());
        t->mapTypes.resize(t->subresourceCount());
    }
    std::vector<uint8_t>& shadow = t->shadows[subresource];
    if (!shadow.empty()) return E_INVALIDARG;  // already mapped
    const UINT level = subresource % t->mipLevels;
    // The shadow is tightly packed, so the row pitch is exactly one row's bytes. Callers must step
    // by the returned pitches. For block formats RowCount gives the number of stored rows, which
    // is what the depth pitch needs.
    const UINT rowPitch = RowBytes(*t->format, t->levelWidth(level));
    const UINT depthPitch = rowPitch * RowCount(*t->format, t->levelHeight(level));
    // A discard skips the read-back and starts from zeros. The vector still gets its full size,
    // since being non-empty is what marks the subresource as mapped.
    if (type == D3D11_MAP_WRITE_DISCARD) {
        shadow.assign(size_t(depthPitch) * t->levelDepth(level), 0);
    } else {
        shadow = ReadSubresource(*t, subresource);
    }
    t->mapTypes[subresource] = type;
    *mapped = {shadow.data(), rowPitch, depthPitch};
    return S_OK;
}

// Ends a mapping and, unless it was read-only, uploads the shadow. Unmapping something that isn't
// mapped does nothing.
void ContextImpl::Unmap(ID3D11Resource* resource, UINT subresource) {
    log("Unmap", subresource, 0);
    gl::Hold hold(m_device->gl());
    if (BufferImpl* b = AsBuffer(resource)) {
        if (!b->m_mapped) return;
        b->m_mapped = false;
        // A read-only mapping changes nothing in GL, so anything the caller wrote into the shadow
        // is dropped.
        if (b->m_mapType == D3D11_MAP_READ) return;
        if (b->m_mapType == D3D11_MAP_WRITE_DISCARD) {
            // Fresh storage: the draws still reading the old contents keep it.
            gl::NamedBufferData(b->m_gl, b->m_desc.ByteWidth, b->m_shadow.data(), GL_STREAM_DRAW);
        } else {
            // The storage stays the same here, and the full width is written because Unmap isn't
            // told which bytes changed.
            gl::NamedBufferSubData(b->m_gl, 0, b->m_desc.ByteWidth, b->m_shadow.data());
        }
        return;
    }
    TextureData* t = AsTexture(resource);
    if (t == nullptr || subresource >= t->shadows.size() || t->shadows[subresource].empty()) return;
    // Moved out and then cleared, so the entry is empty again before any return below and the
    // subresource can be mapped once more.
    std::vector<uint8_t> bytes = std::move(t->shadows[subresource]);
    t->shadows[subresource].clear();
    if (t->mapTypes[subresource] == D3D11_MAP_READ) return;
    const UINT level = subresource % t->mipLevels, layer = subresource / t->mipLevels;
    UploadTexture(*t, level, layer, 0, 0, 0, t->levelWidth(level), t->levelHeight(level), t->levelDepth(level),
                  std::move(bytes));
}

// Writes caller memory straight into a default-usage resource. The data pointer refers to the
// first byte of the box, not of the resource. Bad arguments are dropped silently, as the method
// has no result to report them with.
void ContextImpl::UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box,
                                    const void* data, UINT rowPitch, UINT depthPitch) {
    log("UpdateSubresource", subresource, 0);
    if (data == nullptr) return;
    gl::Hold hold(m_device->gl());
    if (BufferImpl* b = AsBuffer(resource)) {
        if (subresource != 0 || b->m_desc.Usage != D3D11_USAGE_DEFAULT) return;
        // For buffers the box counts bytes, and only left and right matter: left 16 and right 48
        // write 32 bytes at offset 16.
        const UINT left = box ? box->left : 0, right = box ? box->right : b->m_desc.ByteWidth;
        if (left >= right || right > b->m_desc.ByteWidth) return;
        if (left == 0 && right == b->m_desc.ByteWidth) {
            // The whole buffer: fresh storage, as the platform's drivers rename it.
            gl::NamedBufferData(b->m_gl, right, data, GL_STATIC_DRAW);
        } else {
            gl::NamedBufferSubData(b->m_gl, left, right - left, data);
        }
        return;
    }
    TextureData* t = AsTexture(resource);
    // Dynamic, staging and immutable textures are refused along with multisampled and
    // depth-stencil ones.
    if (t == nullptr || !ValidSubresource(*t, subresource) || t->usage != D3D11_USAGE_DEFAULT || t->samples > 1 ||
        (t->bindFlags & D3D11_BIND_DEPTH_STENCIL)) {
        return;
    }
    const UINT level = subresource % t->mipLevels, layer = subresource / t->mipLevels;
    D3D11_BOX whole = {0, 0, 0, t->levelWidth(level), t->levelHeight(level), t->levelDepth(level)};
    // Binds to the caller's box or to the local one without a copy, so both cases share the checks
    // and the arithmetic below.
    const D3D11_BOX& r = box ? *box : whole;
    // An empty, inverted or overhanging box drops the whole update; nothing is clamped to the
    // level.
    if (r.left >= r.right || r.top >= r.bottom || r.front >= r.back || r.right > whole.right ||
        r.bottom > whole.bottom || r.back > whole.back) {
        return;
    }
    const UINT w = r.right - r.left, h = r.bottom - r.top, d = r.back - r.front;
    UploadTexture(*t, level, layer, r.left, r.top, r.front, w, h, d,
                  PackRows(*t->format, data, rowPitch, depthPitch, w, h, d));
}

// Shared by both copy calls and the single-sample resolve. It takes no hold itself, so callers
// must hold the context and validate both subresource numbers first. A null box means the whole
// source level.
void ContextImpl::copyTexture(TextureData& dst, UINT dstSub, UINT x, UINT y, UINT z, TextureData& src, UINT srcSub,
                              const D3D11_BOX* box) {
    const UINT srcLevel = srcSub % src.mipLevels, srcLayer = srcSub / src.mipLevels;
    const UINT dstLevel = dstSub % dst.mipLevels, dstLayer = dstSub / dst.mipLevels;
    D3D11_BOX whole = {0, 0, 0, src.levelWidth(srcLevel), src.levelHeight(srcLevel), src.levelDepth(srcLevel)};
    const D3D11_BOX& r = box ? *box : whole;
    if (r.left >= r.right || r.top >= r.bottom || r.front >= r.back || r.right > whole.right ||
        r.bottom > whole.bottom || r.back > whole.back) {
        return;
    }
    const UINT w = r.right - r.left, h = r.bottom - r.top, d = r.back - r.front;
    // The box was checked against the source level; this checks where it lands, against the size
    // of the destination level, which can be a different mip.
    if (x + w > dst.levelWidth(dstLevel) || y + h > dst.levelHeight(dstLevel) || z + d > dst.levelDepth(dstLevel)) {
        return;
    }
    // GL takes an array layer or cube face in the z argument, while a 3D texture needs its real
    // slice there. Each side is decided separately, so a slice of a 3D texture can be copied to an
    // array layer and back.
    const bool srcLayered = src.target != GL_TEXTURE_2D && src.target != GL_TEXTURE_3D &&
                            src.target != GL_TEXTURE_2D_MULTISAMPLE;
    const bool dstLayered = dst.target != GL_TEXTURE_2D && dst.target != GL_TEXTURE_3D &&
                            dst.target != GL_TEXTURE_2D_MULTISAMPLE;
    gl::CopyImageSubData(src.gl, src.target, srcLevel, r.left, r.top, srcLayered ? srcLayer : r.front, dst.gl,
                         dst.target, dstLevel, x, y, dstLayered ? dstLayer : z, w, h, d);
}

void ContextImpl::CopyResource(ID3D11Resource* destination, ID3D11Resource* source) {
    log("CopyResource", 0, 0);
    // Copying a resource onto itself would change nothing, so it ends here.
    if (destination == nullptr || source == nullptr || destination == source) return;
    gl::Hold hold(m_device->gl());
    BufferImpl* db = AsBuffer(destination);
    BufferImpl* sb = AsBuffer(source);
    if (db && sb) {
        // The widths must match exactly, because the copy has no range to fall back on.
        if (db->m_desc.ByteWidth == sb->m_desc.ByteWidth && db->m_desc.Usage != D3D11_USAGE_IMMUTABLE) {
            gl::CopyNamedBufferSubData(sb->m_gl, db->m_gl, 0, 0, sb->m_desc.ByteWidth);
        }
        return;
    }
    TextureData* dt = AsTexture(destination);
    TextureData* st = AsTexture(source);
    // Everything that shapes the subresource list must agree. Formats need only share a family, so
    // a typed and a differently typed variant can be copied bit for bit.
    if (dt == nullptr || st == nullptr || dt->usage == D3D11_USAGE_IMMUTABLE || dt->width != st->width ||
        dt->height != st->height || dt->depth != st->depth || dt->mipLevels != st->mipLevels ||
        dt->arraySize != st->arraySize || dt->samples != st->samples || dt->format->family != st->format->family) {
        return;
    }
    // Equal mip and array counts mean that a number names the same level and layer on both sides.
    for (UINT s = 0; s < st->subresourceCount(); ++s) copyTexture(*dt, s, 0, 0, 0, *st, s, nullptr);
}

void ContextImpl::CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y,
                                        UINT z, ID3D11Resource* source, UINT sourceSubresource,
                                        const D3D11_BOX* box) {
    log("CopySubresourceRegion", destinationSubresource, sourceSubresource);
    if (destination == nullptr || source == nullptr) return;
    gl::Hold hold(m_device->gl());
    BufferImpl* db = AsBuffer(destination);
    BufferImpl* sb = AsBuffer(source);
    if (db && sb) {
        const UINT left = box ? box->left : 0, right = box ? box->right : sb->m_desc.ByteWidth;
        // The sum is widened to 64 bits because x comes from the caller: x 0xFFFFFFF0 plus 32
        // bytes would wrap to 16 in 32 bits and pass the test.
        if (destinationSubresource != 0 || sourceSubresource != 0 || left >= right || right > sb->m_desc.ByteWidth ||
            uint64_t(x) + (right - left) > db->m_desc.ByteWidth) {
            return;
        }
        // Source arguments come before destination ones, both for the buffers and for the offsets.
        gl::CopyNamedBufferSubData(sb->m_gl, db->m_gl, left, x, right - left);
        return;
    }
    TextureData* dt = AsTexture(destination);
    TextureData* st = AsTexture(source);
    if (dt == nullptr || st == nullptr || !ValidSubresource(*dt, destinationSubresource) ||
        !ValidSubresource(*st, sourceSubresource) || dt->format->family != st->format->family ||
        dt->samples != st->samples) {
        return;
    }
    copyTexture(*dt, destinationSubresource, x, y, z, *st, sourceSubresource, box);
}

void ContextImpl::CopyStructureCount(ID3D11Buffer* destination, UINT offset, ID3D11UnorderedAccessView* source) {
    log("CopyStructureCount", offset, 0);
    auto* b = static_cast<BufferImpl*>(destination);
    auto* v = static_cast<UnorderedAccessViewImpl*>(source);
    // The counter is one 32-bit value, so the offset must be aligned and leave room for 4 bytes:
    // in a 16-byte buffer 12 is accepted and 16 is not. A view without a counter has 0 in
    // m_counter.
    if (b == nullptr || v == nullptr || v->m_counter == 0 || offset % 4 != 0 || uint64_t(offset) + 4 > b->m_desc.ByteWidth) {
        return;
    }
    gl::Hold hold(m_device->gl());
    gl::CopyNamedBufferSubData(v->m_counter, b->m_gl, 0, offset, 4);
}

// Averages a multisampled source into a single-sampled destination with a framebuffer blit, using
// the device's two scratch framebuffers as the read and draw sides.
void ContextImpl::ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source,
                                     UINT sourceSubresource, DXGI_FORMAT) {
    log("ResolveSubresource", destinationSubresource, sourceSubresource);
    TextureData* dt = AsTexture(destination);
    TextureData* st = AsTexture(source);
    if (dt == nullptr || st == nullptr || dt->samples != 1 || !ValidSubresource(*dt, destinationSubresource) ||
        !ValidSubresource(*st, sourceSubresource) || dt->width != st->width || dt->height != st->height ||
        dt->format->family != st->format->family) {
        return;
    }
    gl::Hold hold(m_device->gl());
    if (st->samples == 1) {
        // One sample resolves to itself.
        copyTexture(*dt, destinationSubresource, 0, 0, 0, *st, sourceSubresource, nullptr);
        return;
    }
    // Multisampled textures have a single mip, so the source subresource number is the layer
    // itself. Textures that aren't arrays pass -1 for the layer.
    const TextureRange from{st->gl, st->storage, 0, st->arraySize > 1 ? GLint(sourceSubresource) : -1, false};
    const TextureRange to{dt->gl, dt->storage, GLint(destinationSubresource % dt->mipLevels),
                          dt->arraySize > 1 ? GLint(destinationSubresource / dt->mipLevels) : -1, false};
    AttachView(m_device->m_scratch[0], GL_COLOR_ATTACHMENT0, &from);
    AttachView(m_device->m_scratch[1], GL_COLOR_ATTACHMENT0, &to);
    gl::NamedFramebufferReadBuffer(m_device->m_scratch[0], GL_COLOR_ATTACHMENT0);
    gl::NamedFramebufferDrawBuffer(m_device->m_scratch[1], GL_COLOR_ATTACHMENT0);
    // The blit is not masked or scissored.
    gl::Disable(GL_SCISSOR_TEST);
    gl::ColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::BlitNamedFramebuffer(m_device->m_scratch[0], m_device->m_scratch[1], 0, 0, st->width, st->height, 0, 0,
                             dt->width, dt->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Detached again so the scratch framebuffers don't go on referring to textures that may be
    // deleted before the next use.
    AttachView(m_device->m_scratch[0], GL_COLOR_ATTACHMENT0, nullptr);
    AttachView(m_device->m_scratch[1], GL_COLOR_ATTACHMENT0, nullptr);
    // Scissoring belongs to the rasterizer state and the colour mask to the blend state. Both were
    // changed directly in GL, so both are marked as out of step.
    m_rasterizerDirty = m_blendDirty = true;
}

// Attaches the view to a scratch framebuffer and clears that, which leaves the application's own
// target bindings alone.
void ContextImpl::ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) {
    log("ClearRenderTargetView", 0, 0);
    auto* v = static_cast<RenderTargetViewImpl*>(view);
    if (v == nullptr || colour == nullptr) return;
    gl::Hold hold(m_device->gl());
    const GLuint fbo = m_device->m_scratch[0];
    AttachView(fbo, GL_COLOR_ATTACHMENT0, &v->m_range);
    gl::NamedFramebufferDrawBuffer(fbo, GL_COLOR_ATTACHMENT0);
    // Clears are not masked or scissored.
    gl::Disable(GL_SCISSOR_TEST);
    gl::ColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // GL has separate clear calls for float, signed and unsigned targets, and using the wrong one
    // leaves an integer target undefined. The conversion cuts off fractions, so 2.7 clears to 2.
    if (v->m_format->flags & FORMAT_INTEGER) {
        if (v->m_format->flags & FORMAT_SIGNED) {
            const GLint values[4] = {GLint(colour[0]), GLint(colour[1]), GLint(colour[2]), GLint(colour[3])};
            gl::ClearNamedFramebufferiv(fbo, GL_COLOR, 0, values);
        } else {
            const GLuint values[4] = {GLuint(colour[0]), GLuint(colour[1]), GLuint(colour[2]), GLuint(colour[3])};
            gl::ClearNamedFramebufferuiv(fbo, GL_COLOR, 0, values);
        }
    } else {
        gl::ClearNamedFramebufferfv(fbo, GL_COLOR, 0, colour);
    }
    AttachView(fbo, GL_COLOR_ATTACHMENT0, nullptr);
    m_rasterizerDirty = m_blendDirty = true;
}

void ContextImpl::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) {
    log("ClearDepthStencilView", flags, stencil);
    auto* v = static_cast<DepthStencilViewImpl*>(view);
    if (v == nullptr || (flags & (D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL)) == 0) return;
    gl::Hold hold(m_device->gl());
    const GLuint fbo = m_device->m_scratch[0];
    // Formats with stencil go on the combined attachment point, so both parts can be reached
    // through one attachment.
    const bool hasStencil = (v->m_format->flags & FORMAT_STENCIL) != 0;
    const GLenum attachment = hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    AttachView(fbo, attachment, &v->m_range);
    // There is no colour attachment, so colour output is switched off.
    gl::NamedFramebufferDrawBuffer(fbo, GL_NONE);
    gl::Disable(GL_SCISSOR_TEST);
    // GL clears obey the depth and stencil write masks, so both are opened fully first; a state
    // with depth writes off would otherwise turn the clear into nothing.
    gl::DepthMask(GL_TRUE);
    gl::StencilMask(0xFF);
    if (flags & D3D11_CLEAR_DEPTH) gl::ClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &depth);
    // A stencil request on a depth-only format is ignored, while the depth part still happens.
    if ((flags & D3D11_CLEAR_STENCIL) && hasStencil) {
        const GLint value = stencil;
        gl::ClearNamedFramebufferiv(fbo, GL_STENCIL, 0, &value);
    }
    AttachView(fbo, attachment, nullptr);
    m_rasterizerDirty = m_depthStencilDirty = true;
}

namespace {

void ClearUav(UnorderedAccessViewImpl* v, const void* values, bool floats) {
    // A buffer view with no texture behind its range is filled directly through the buffer. The
    // one-component format reads only the first value: {7, 8, 9, 10} fills each 32-bit word with
    // 7.
    if (v->m_buffer != nullptr && v->m_range.texture == 0) {
        // Raw and structured views: the first value in every 32 bits.
        gl::ClearNamedBufferSubData(v->m_buffer->m_gl, GL_R32UI, v->m_offset, v->m_size, GL_RED_INTEGER,
                                    floats ? GL_FLOAT : GL_UNSIGNED_INT, values);
        return;
    }
    const FormatInfo& f = *v->m_format;
    const GLenum layout = (f.flags & FORMAT_INTEGER) ? GL_RGBA_INTEGER : GL_RGBA;
    const GLenum type = floats ? GL_FLOAT : ((f.flags & FORMAT_SIGNED) ? GL_INT : GL_UNSIGNED_INT);
    // Typed buffer views are also cleared in place, but in their own format and with all four
    // values as the source.
    if (v->m_buffer != nullptr) {
        gl::ClearNamedBufferSubData(v->m_buffer->m_gl, f.internal, v->m_offset, v->m_size, layout, type, values);
        return;
    }
    TextureData* t = AsTexture(v->m_resource);
    const GLint level = v->m_range.level;
    const bool layered = t->target != GL_TEXTURE_2D && t->target != GL_TEXTURE_3D;
    // An array has the same number of layers at each level, while a 3D texture's depth depends on
    // the level.
    const UINT depth = layered ? t->arraySize : t->levelDepth(level);
    // A negative layer means the whole view: start at 0 and cover the full depth. Layer 3 starts
    // at 3 and covers one slice.
    gl::ClearTexSubImage(t->gl, level, 0, 0, v->m_range.layer < 0 ? 0 : v->m_range.layer, t->levelWidth(level),
                         t->levelHeight(level), v->m_range.layer < 0 ? depth : 1, layout, type, values);
}

}  // namespace

void ContextImpl::ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView* view, const UINT values[4]) {
    // The log call comes before the null check, so it has to guard its own read of the first
    // value.
    log("ClearUnorderedAccessViewUint", values ? values[0] : 0, 0);
    if (view == nullptr || values == nullptr) return;
    gl::Hold hold(m_device->gl());
    ClearUav(static_cast<UnorderedAccessViewImpl*>(view), values, false);
}

void ContextImpl::ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView* view, const float values[4]) {
    log("ClearUnorderedAccessViewFloat", 0, 0);
    if (view == nullptr || values == nullptr) return;
    gl::Hold hold(m_device->gl());
    ClearUav(static_cast<UnorderedAccessViewImpl*>(view), values, true);
}

}  // namespace platform::d3d11
