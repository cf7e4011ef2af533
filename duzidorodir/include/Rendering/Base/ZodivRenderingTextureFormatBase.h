#pragma once
// Texture formats: one static named record per pixel format. Textures point at
// their record; files store the record's name. The platform's half adds the
// device formats a texture of the format is made and viewed with.
#include <cstdint>

#include "ZodivNamedSemantic.h"

namespace Zodiv::PRendering {

// Category and channel bits of a format's flag word; the usage bits given at
// construction sit between them.
enum : uint32_t {
    PTEXTURE_FORMAT_BLOCK_COMPRESSED = 0x1,  // 4 x 4 pixel blocks
    PTEXTURE_FORMAT_DEPTH = 0x2,
    PTEXTURE_FORMAT_FLOAT = 0x4,
    PTEXTURE_FORMAT_RED = 0x200,
    PTEXTURE_FORMAT_GREEN = 0x400,
    PTEXTURE_FORMAT_BLUE = 0x800,
    PTEXTURE_FORMAT_ALPHA = 0x1000,
    PTEXTURE_FORMAT_DEPTH_CHANNEL = 0x2000,
    PTEXTURE_FORMAT_STENCIL_CHANNEL = 0x4000,
};

class PTextureFormatBase : public PNamedSemantic<PTextureFormatBase> {
public:
    // Derives bits per pixel, channels and category from the id. Records are
    // static objects: each joins the program's format table as it is built.
    PTextureFormatBase(const char* name, uint32_t formatId, uint32_t usageFlags);
    ~PTextureFormatBase() override;

    // Registers every format of the program's table, in construction order;
    // the first refusal (17 or 18) stops it and is returned.
    static PResult RegisterFormats();
    static void UnregisterFormats();
    // The registered format of that id, or null.
    static PTextureFormatBase* FindById(uint32_t formatId);
    // The record textures start with ("UNKNOWN"), registered or not; null
    // when the program has none.
    static PTextureFormatBase* GetUnknown();

    bool isBlockCompressed() const { return (m_flags & PTEXTURE_FORMAT_BLOCK_COMPRESSED) != 0; }
    bool isDepth() const { return (m_flags & PTEXTURE_FORMAT_DEPTH) != 0; }
    bool isFloat() const { return (m_flags & PTEXTURE_FORMAT_FLOAT) != 0; }

    uint32_t m_formatId;
    uint8_t m_bitsPerPixel;
    uint32_t m_flags;
};
ZODIV_DECLARE_NAMED_SEMANTIC(PTextureFormatBase);

}  // namespace Zodiv::PRendering
