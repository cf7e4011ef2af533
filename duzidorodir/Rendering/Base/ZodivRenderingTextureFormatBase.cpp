/*
 * Builds the records that describe texture formats and finds them again by id. Each constructor
 * derives bits per pixel, channels and category from the id, then adds the record to a
 * construction-order table. RegisterFormats later passes that table to the named registry, which
 * FindById searches, while GetUnknown reads the table directly and so works before registration.
 */
#include "Rendering/Base/ZodivRenderingTextureFormatBase.h"

namespace Zodiv::PRendering {

ZODIV_DEFINE_NAMED_SEMANTIC(PTextureFormatBase, "PTextureFormatBase", "Zodiv::PRendering::PTextureFormatBase",
                            PNAMED_SEMANTIC_REPORTS);

namespace {

struct PFormatTraits {
    uint8_t m_bitsPerPixel;
    uint16_t m_channels;
};

constexpr uint16_t R = PTEXTURE_FORMAT_RED, RG = R | PTEXTURE_FORMAT_GREEN, RGB = RG | PTEXTURE_FORMAT_BLUE,
                   A = PTEXTURE_FORMAT_ALPHA, RGBA = RGB | A, D = PTEXTURE_FORMAT_DEPTH_CHANNEL,
                   DS = D | PTEXTURE_FORMAT_STENCIL_CHANNEL;

// Ids 0 to 46; later ids have neither bits nor channels.
constexpr PFormatTraits kTraits[47] = {
    {8, RGB},   {8, A},     {16, RGBA}, {16, RG},   {16, RGB},  {16, A},    {32, RGBA}, {32, RG},
    {16, RGBA}, {16, RGBA}, {16, RGB},  {32, RGBA}, {32, RGBA}, {32, RGBA}, {64, RGBA}, {4, RGBA},
    {8, RGBA},  {8, RGBA},  {4, R},     {8, RGBA},  {4, RGB},   {8, RGBA},  {8, RGBA},  {0, 0},
    {0, 0},     {0, 0},     {0, 0},     {4, RGB},   {64, RGBA}, {128, RGBA}, {16, R},   {16, RGB},
    {32, R},    {32, RGB},  {32, RG},   {32, RGBA}, {64, RG},   {64, RGBA}, {16, D},    {32, D},
    {32, DS},   {32, D},    {32, RGBA}, {32, RGBA}, {12, RGBA}, {32, RGBA}, {32, RGBA},
};

// The ranges do not overlap, so a format has at most one category: id 30 is float, id 40 is depth,
// id 5 has none.
uint32_t CategoryOf(uint32_t id) {
    if ((id >= 15 && id <= 22) || id == 27) return PTEXTURE_FORMAT_BLOCK_COMPRESSED;
    if (id >= 38 && id <= 41) return PTEXTURE_FORMAT_DEPTH;
    if (id >= 28 && id <= 37) return PTEXTURE_FORMAT_FLOAT;
    return 0;
}

// The program's formats in construction order: every record is a static
// object, so the table never holds a dangling one while the program runs.
constexpr uint32_t kMaxFormats = 64;
// Constant initialization puts the table and its count in place before the constructors of static
// records in other source files run and add themselves.
constinit PTextureFormatBase* g_formats[kMaxFormats] = {};
constinit uint32_t g_formatCount = 0;

}  // namespace

PTextureFormatBase::PTextureFormatBase(const char* name, uint32_t formatId, uint32_t usageFlags)
    : PNamedSemantic(name), m_formatId(formatId), m_bitsPerPixel(0), m_flags(0) {
    const PFormatTraits traits = formatId < 47 ? kTraits[formatId] : PFormatTraits{0, 0};
    m_bitsPerPixel = traits.m_bitsPerPixel;
    // The mask drops bits 0 to 2 and 9 to 14 of the caller's flags, so whatever was passed there
    // cannot mix with the bits derived from the id.
    m_flags = traits.m_channels | (usageFlags & ~0x7E07u) | CategoryOf(formatId);
    if (g_formatCount < kMaxFormats) g_formats[g_formatCount++] = this;
}

PTextureFormatBase::~PTextureFormatBase() {
    for (uint32_t i = 0; i < g_formatCount; ++i) {
        if (g_formats[i] != this) continue;
        // Closes the gap by moving later records down one place, which keeps construction order.
        for (uint32_t j = i + 1; j < g_formatCount; ++j) g_formats[j - 1] = g_formats[j];
        --g_formatCount;
        break;
    }
}

PResult PTextureFormatBase::RegisterFormats() {
    for (uint32_t i = 0; i < g_formatCount; ++i) {
        // Stops at the first refusal; records before it stay registered.
        if (PResult result = RegisterObject(g_formats[i]); result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

void PTextureFormatBase::UnregisterFormats() {
    for (uint32_t i = 0; i < g_formatCount; ++i) UnregisterObject(g_formats[i]);
}

PTextureFormatBase* PTextureFormatBase::FindById(uint32_t formatId) {
    for (auto* node = Registry().m_head; node != nullptr; node = node->m_next) {
        // The cast relies on each node in this registry being a PTextureFormatBase.
        auto* format = static_cast<PTextureFormatBase*>(node);
        if (format->m_formatId == formatId) return format;
    }
    return nullptr;
}

PTextureFormatBase* PTextureFormatBase::GetUnknown() {
    for (uint32_t i = 0; i < g_formatCount; ++i) {
        // Id 48 lies past the traits table, so this record has zero bits per pixel and no
        // channels.
        if (g_formats[i]->m_formatId == 48) return g_formats[i];
    }
    return nullptr;
}

}  // namespace Zodiv::PRendering
