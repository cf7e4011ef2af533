// Shapes: triangle geometry kept on the CPU, and the decoding of vertex data
// into float triples.
#include "Geometry/ZodivShape.h"

#include <cstring>

#include "ZodivDataType.h"

namespace Zodiv::PGeometry {

ZODIV_CONCRETE_CLASS(PShape, PBase) {
    ZODIV_MEMBER(m_indices, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_indexFormat, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_indexCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_vertexData, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_vertexFormat, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_vertexCount, PCLASSMEMBER_HIDDEN);
}

void RegisterGeometryClasses() {
    PClassDescriptor* shape = GetTypeDescriptor<PShape>();
    if (!shape->membersRegistered()) shape->registerMembers();
}

namespace {

// Stored data is little-endian whatever the machine.
uint32_t ReadLE(const uint8_t* bytes, uint32_t width) {
    // Bytes are joined by shifting, so neither the machine's byte order nor the alignment of the
    // pointer matters: 0x34, 0x12 with width 2 gives 0x1234. The width may be at most 4, as a
    // larger one would shift past 32 bits.
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i) value |= uint32_t(bytes[i]) << (8 * i);
    return value;
}

float FloatFromBits(uint32_t bits) {
    float value;
    // Copying the bytes reinterprets them without breaking the aliasing rules, as a pointer cast
    // would.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Flipping the sign bit and then subtracting it spreads it upwards. For 11 bits, 0x7FF ^ 0x400 is
// 0x3FF, and minus 0x400 gives -1. The value must have no bits set above the given width.
int32_t SignExtend(uint32_t value, uint32_t bits) {
    const uint32_t sign = 1u << (bits - 1);
    return int32_t((value ^ sign) - sign);
}

// One component of a kind (the code's group of four) from its bytes.
float DecodeComponent(uint32_t kind, const uint8_t* bytes) {
    switch (kind) {
        case 1:
            return PRendering::HalfToFloat(ReadLE(bytes, 2));
        case 2:
            return float(ReadLE(bytes, 4));
        case 3:
            return float(ReadLE(bytes, 2)) / 65535.0f;
        case 4:
            return float(bytes[0]) / 255.0f;
        case 5:
            return float(ReadLE(bytes, 2));
        case 6:
            return float(bytes[0]);
        case 7:
            return float(int32_t(ReadLE(bytes, 4)));
        case 8:
            // Signed normalised values divide by a power of two, so -32768 gives exactly -1 while
            // 32767 stays just below 1. The unsigned kinds above divide by their maximum and do
            // reach 1.
            return float(SignExtend(ReadLE(bytes, 2), 16)) * (1.0f / 32768.0f);
        case 9:
            return float(SignExtend(bytes[0], 8)) * (1.0f / 128.0f);
        case 10:
            return float(SignExtend(ReadLE(bytes, 2), 16));
        case 11:
            return float(SignExtend(bytes[0], 8));
        default:
            return FloatFromBits(ReadLE(bytes, 4));
    }
}

// Whether the array holds the bytes its counts claim: loaded counts are checked
// before anything reads through them.
bool Holds(const PArray<uint8_t, 4>& array, uint64_t bytes) {
    return array.getCount() >= bytes;
}

// Component width in bytes of each kind, 32-bit floats first.
constexpr uint32_t kComponentWidth[12] = {4, 2, 4, 2, 1, 2, 1, 4, 2, 1, 2, 1};

}  // namespace

// Writes three floats per element and returns the position after the last one, or null when there
// is no output. The source must hold count tightly packed elements, since nothing here checks its
// size.
float* DecodeToFloat3(float* out, const void* source, uint32_t dataType, uint32_t count) {
    if (!out) return nullptr;
    // Clearing first supplies the components an element lacks: a two-component type comes out with
    // its third value as 0.
    std::memset(out, 0, size_t(count) * 3 * sizeof(float));
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    if (dataType == 50) {
        // One packed word: 11, 11 and 10 signed bits.
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t word = ReadLE(bytes + 4ull * i, 4);
            // The positive maximum 1023 maps to 1, while the lowest value, -1024, lands slightly
            // below -1.
            out[3 * i] = float(SignExtend(word & 0x7FFu, 11)) / 1023.0f;
            out[3 * i + 1] = float(SignExtend((word >> 11) & 0x7FFu, 11)) / 1023.0f;
            // The unsigned shift leaves just the top 10 bits, so no mask is needed here.
            out[3 * i + 2] = float(SignExtend(word >> 22, 10)) / 511.0f;
        }
        return out + 3ull * count;
    }
    // Codes come in groups of four per kind: code 6 is 6 / 4 = 1, half floats. Codes from 48 up,
    // other than 50, are read as 32-bit floats, which also keeps the table index below 12.
    const uint32_t kind = dataType < 48 ? dataType / 4 : 0;
    const uint32_t width = kComponentWidth[kind];
    const uint32_t elementSize = PRendering::GetDataTypeSize(dataType);
    uint32_t components = elementSize / width;
    // A four-component element, say 16 bytes at width 4, gives 4 here and loses its last
    // component. The stride below still uses the full element size.
    if (components > 3) components = 3;
    for (uint32_t i = 0; i < count && components != 0; ++i) {
        const uint8_t* vertex = bytes + uint64_t(i) * elementSize;
        for (uint32_t c = 0; c < components; ++c) out[3 * i + c] = DecodeComponent(kind, vertex + c * width);
    }
    return out + 3ull * count;
}

// Takes a triangle list and stores it in the narrowest format that fits. The count must be a
// multiple of three; a null pointer is accepted only together with a count of zero.
PResult PShape::setIndices(const uint32_t* indices, uint32_t count) {
    if (!indices && count != 0) return PE_NULL_POINTER;
    if (count % 3 != 0) return PE_INVALID;
    if (count == 0) {
        m_indexCount = 0;
        // Borrowed storage is not resized; the zero count alone marks the shape as having no
        // indices.
        if (m_indices.isOwned()) m_indices.resize(0);
        return PE_NOERR;
    }
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] > largest) largest = indices[i];
    // One large index widens them all: a maximum of 65535 still fits 16 bits, 65536 makes every
    // index take 4 bytes.
    const bool narrow = largest <= 0xFFFF;
    const uint64_t bytes = uint64_t(count) * (narrow ? 2 : 4);
    // The size is computed in 64 bits, so a huge count is refused here instead of wrapping to a
    // small allocation.
    if (bytes > PARRAY_COUNT_MASK) return PE_OUT_OF_MEMORY;
    if (m_indices.m_count != bytes && m_indices.resize(uint32_t(bytes)) != PE_NOERR) return PE_OUT_OF_MEMORY;
    uint8_t* out = m_indices.getData();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t width = narrow ? 2 : 4;
        for (uint32_t b = 0; b < width; ++b) out[i * width + b] = uint8_t(indices[i] >> (8 * b));
    }
    // Format and count change only once the bytes are written, so the error returns above leave
    // both as they were.
    m_indexFormat = narrow ? PSHAPE_FORMAT_INDEX16 : PSHAPE_FORMAT_INDEX32;
    m_indexCount = count;
    return PE_NOERR;
}

// Copies the vertices unconverted, in their given data type; decoding waits until
// getVertexPositions is called.
PResult PShape::setVertices(const void* vertices, uint32_t count, uint32_t dataType) {
    if (!vertices && count != 0) return PE_NULL_POINTER;
    const uint64_t bytes = uint64_t(count) * PRendering::GetDataTypeSize(dataType);
    if (bytes > PARRAY_COUNT_MASK) return PE_OUT_OF_MEMORY;
    if (m_vertexData.m_count != bytes && m_vertexData.resize(uint32_t(bytes)) != PE_NOERR) return PE_OUT_OF_MEMORY;
    if (bytes != 0) std::memcpy(m_vertexData.getData(), vertices, size_t(bytes));
    // The format is kept in one byte, so it holds type codes up to 255.
    m_vertexFormat = uint8_t(dataType);
    m_vertexCount = count;
    return PE_NOERR;
}

// Stored bytes read as wider values must sit on their boundary: a corrupt
// file may place them anywhere.
static bool AlignedFor(const void* data, uintptr_t alignment) {
    return reinterpret_cast<uintptr_t>(data) % alignment == 0;
}

// Gives the stored indices in place, without conversion. Null means the shape holds another
// format, too few bytes for its count, or misaligned data, so callers with 32-bit shapes need
// getIndices32.
const uint16_t* PShape::getIndices16() const {
    if (m_indexFormat != PSHAPE_FORMAT_INDEX16 || !Holds(m_indices, 2ull * m_indexCount) ||
        !AlignedFor(m_indices.getData(), 2))
        return nullptr;
    return reinterpret_cast<const uint16_t*>(m_indices.getData());
}

// 32-bit indices are returned in place and scratch is not touched; 16-bit ones are widened into
// scratch, which must then outlive the returned pointer.
const uint32_t* PShape::getIndices32(PArray<uint32_t>* scratch) const {
    if (m_indexFormat == PSHAPE_FORMAT_INDEX32)
        return Holds(m_indices, 4ull * m_indexCount) && AlignedFor(m_indices.getData(), 4)
                   ? reinterpret_cast<const uint32_t*>(m_indices.getData())
                   : nullptr;
    if (m_indexFormat != PSHAPE_FORMAT_INDEX16 || !Holds(m_indices, 2ull * m_indexCount) || !scratch ||
        scratch->resize(m_indexCount) != PE_NOERR)
        return nullptr;
    const uint8_t* bytes = m_indices.getData();
    for (uint32_t i = 0; i < m_indexCount; ++i) (*scratch)[i] = ReadLE(bytes + 2ull * i, 2);
    return scratch->getData();
}

// Float triples are returned in place; other formats are decoded into scratch, so the result may
// point into either and lasts only as long as that storage.
const float* PShape::getVertexPositions(PArray<float>* scratch) const {
    if (!Holds(m_vertexData, uint64_t(m_vertexCount) * PRendering::GetDataTypeSize(m_vertexFormat))) return nullptr;
    if (m_vertexFormat == PSHAPE_FORMAT_FLOAT3)
        return AlignedFor(m_vertexData.getData(), 4) ? reinterpret_cast<const float*>(m_vertexData.getData()) : nullptr;
    // The 64-bit check comes before the 32-bit multiplication in the resize call, which could
    // otherwise wrap for a large count.
    if (!scratch || uint64_t(m_vertexCount) * 3 > PARRAY_COUNT_MASK || scratch->resize(m_vertexCount * 3) != PE_NOERR)
        return nullptr;
    DecodeToFloat3(scratch->getData(), m_vertexData.getData(), m_vertexFormat, m_vertexCount);
    return scratch->getData();
}

}  // namespace Zodiv::PGeometry
