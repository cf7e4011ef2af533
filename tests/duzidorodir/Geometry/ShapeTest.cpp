// Shapes: index width chosen by the largest index, positions and indices
// handed out at the width users need, vertex decoding of every component
// kind, and counts that claim more than the stored bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Geometry/ZodivShape.h"
#include "ZodivDataType.h"
#include "ZodivClassDescriptor.h"
#include "ZodivDataMember.h"

namespace geometrytest {
namespace {

using namespace Zodiv;
using PGeometry::PShape;

// A PShape keeps indices and vertex data as raw bytes with a format and a count beside them, and
// the first tests check what its getters return for each format. A getter returns the stored array
// when the width already fits, otherwise it converts into a scratch array of the caller, or
// returns null if none is given. Further tests cover refused input, counts that do not fit the
// data, copying and reflection. The decoding tests call DecodeToFloat3 directly, first with chosen
// bytes and then with a table that runs through the type codes.
TEST(PShape, IndexWidthFollowsTheLargestIndex) {
    PShape shape;
    // 65535 is the largest value 16 bits can hold, so it still selects the narrow format; 65536
    // further down is the first that does not.
    const uint32_t narrow[3] = {0, 65535, 7};
    ASSERT_EQ(shape.setIndices(narrow, 3), PE_NOERR);
    EXPECT_EQ(shape.getIndexFormat(), PGeometry::PSHAPE_FORMAT_INDEX16);
    ASSERT_NE(shape.getIndices16(), nullptr);
    EXPECT_EQ(shape.getIndices16()[1], 65535);
    // The stored indices are 16 bits wide and would have to be widened, but without a scratch
    // array there is nowhere to put them.
    EXPECT_EQ(shape.getIndices32(nullptr), nullptr);
    PArray<uint32_t> scratch;
    const uint32_t* widened = shape.getIndices32(&scratch);
    ASSERT_EQ(widened, scratch.getData());
    EXPECT_EQ(std::vector<uint32_t>(widened, widened + 3), std::vector<uint32_t>(narrow, narrow + 3));

    const uint32_t wide[3] = {1, 65536, 2};
    // The same shape changes its format with the new indices, and from here on the 16-bit getter
    // returns null.
    ASSERT_EQ(shape.setIndices(wide, 3), PE_NOERR);
    EXPECT_EQ(shape.getIndexFormat(), PGeometry::PSHAPE_FORMAT_INDEX32);
    EXPECT_EQ(shape.getIndices16(), nullptr);
    const uint32_t* stored = shape.getIndices32(nullptr);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(stored, stored + 3), std::vector<uint32_t>(wide, wide + 3));
}

TEST(PShape, RefusedIndicesChangeNothingAndNoIndicesKeepTheFormat) {
    PShape shape;
    const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(shape.setIndices(indices, 6), PE_NOERR);
    // Indices come as whole triangles, and 4 is not a multiple of 3. The six indices set before
    // have to survive this refusal and the next.
    EXPECT_EQ(shape.setIndices(indices, 4), PE_INVALID);
    EXPECT_EQ(shape.setIndices(nullptr, 3), PE_NULL_POINTER);
    EXPECT_EQ(shape.getIndexCount(), 6u);
    EXPECT_EQ(shape.getIndices16()[5], 3);

    // A null pointer is accepted when the count is 0. The array is emptied, but the format stays
    // as the previous call left it.
    ASSERT_EQ(shape.setIndices(nullptr, 0), PE_NOERR);
    EXPECT_EQ(shape.getIndexCount(), 0u);
    EXPECT_EQ(shape.m_indices.getCount(), 0u);
    EXPECT_EQ(shape.getIndexFormat(), PGeometry::PSHAPE_FORMAT_INDEX16);
}

TEST(PShape, PositionsComeAsStoredOrDecodedIntoTheScratch) {
    PShape shape;
    const float triples[6] = {1, 2, 3, -4, 5, 6};
    ASSERT_EQ(shape.setVertices(triples, 2, PGeometry::PSHAPE_FORMAT_FLOAT3), PE_NOERR);
    // Three floats are already the wanted form, so the pointer leads straight into the shape's own
    // storage and no scratch is needed.
    EXPECT_EQ(shape.getVertexPositions(nullptr), reinterpret_cast<const float*>(shape.m_vertexData.getData()));

    // Four floats per vertex: the fourth is dropped.
    const float quads[8] = {1, 2, 3, 9, 4, 5, 6, 9};
    ASSERT_EQ(shape.setVertices(quads, 2, 3), PE_NOERR);
    EXPECT_EQ(shape.getVertexPositions(nullptr), nullptr);
    PArray<float> scratch;
    const float* decoded = shape.getVertexPositions(&scratch);
    ASSERT_EQ(decoded, scratch.getData());
    EXPECT_EQ(std::vector<float>(decoded, decoded + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));

    // Nothing stored: the scratch is emptied and its storage (none) comes back.
    PShape empty;
    EXPECT_EQ(empty.getVertexFormat(), PGeometry::PSHAPE_FORMAT_NONE);
    // The scratch still holds six floats from the decoding above, so the count of 0 shows that it
    // really was emptied.
    EXPECT_EQ(empty.getVertexPositions(&scratch), nullptr);
    EXPECT_EQ(scratch.getCount(), 0u);
}

TEST(PShape, CountsBeyondTheStoredBytesGiveNothing) {
    // How a shape read from a damaged file looks: counts larger than its arrays.
    PShape shape;
    const uint32_t indices[3] = {0, 1, 2};
    const float triples[9] = {};
    ASSERT_EQ(shape.setIndices(indices, 3), PE_NOERR);
    ASSERT_EQ(shape.setVertices(triples, 3, PGeometry::PSHAPE_FORMAT_FLOAT3), PE_NOERR);
    // Six 16-bit indices would need 12 bytes where 6 are stored, and four float triples 48 bytes
    // where 36 are stored. The getters have to compare before reading, or they would run past the
    // arrays.
    shape.m_indexCount = 6;
    shape.m_vertexCount = 4;
    PArray<uint32_t> indexScratch;
    PArray<float> positionScratch;
    EXPECT_EQ(shape.getIndices16(), nullptr);
    EXPECT_EQ(shape.getIndices32(&indexScratch), nullptr);
    EXPECT_EQ(shape.getVertexPositions(&positionScratch), nullptr);
}

TEST(PShape, CopiesOwnTheirArrays) {
    PShape shape;
    const uint32_t indices[3] = {0, 1, 2};
    ASSERT_EQ(shape.setIndices(indices, 3), PE_NOERR);
    PShape copy(shape);
    EXPECT_NE(copy.m_indices.getData(), shape.m_indices.getData());
    EXPECT_TRUE(copy.m_indices.isOwned());
    EXPECT_EQ(copy.getIndices16()[2], 2);
    EXPECT_EQ(copy.getIndexFormat(), shape.getIndexFormat());
}

struct DecodeCase {
    // For codes below 48, code / 4 is the component kind and code % 4 + 1 the number of
    // components: 17 is kind 4, normalised unsigned bytes, with two components.
    uint32_t code;
    std::vector<uint8_t> bytes;
    uint32_t count;
    std::vector<float> expected;
};

TEST(DecodeToFloat3, EveryComponentKindDecodes) {
    // Multi-byte values are stored low byte first, so 0x00, 0x3C is the half 0x3C00, which is 1.
    // In the packed word x takes the low 11 bits as a signed number over 1023: 0x400 is -1024 and
    // gives slightly less than -1. The top 10 bits hold z over 511, so 0x80 in the last byte is
    // -512.
    const DecodeCase cases[] = {
        // Two unsigned normalised bytes per vertex; z stays 0.
        {17, {255, 0, 0, 255}, 2, {1, 0, 0, 0, 1, 0}},
        // Signed normalised bytes: not clamped, 0x80 is exactly -1.
        {36, {0x80}, 1, {-1, 0, 0}},
        {36, {0x7F}, 1, {127.0f / 128.0f, 0, 0}},
        // Halves: one, minus two, the smallest subnormal, infinity.
        {5, {0x00, 0x3C, 0x00, 0xC0}, 1, {1, -2, 0}},
        {4, {0x01, 0x00}, 1, {std::ldexp(1.0f, -24), 0, 0}},
        {4, {0x00, 0x7C}, 1, {INFINITY, 0, 0}},
        // Unsigned and signed integers as numbers, 16-bit normalised.
        {8, {0x05, 0, 0, 0}, 1, {5, 0, 0}},
        {28, {0xFE, 0xFF, 0xFF, 0xFF}, 1, {-2, 0, 0}},
        {13, {0xFF, 0xFF, 0x00, 0x00}, 1, {1, 0, 0}},
        {41, {0x00, 0x80, 0x03, 0x00}, 1, {-32768, 3, 0}},
        // Packed 11:11:10 words.
        {50, {0xFF, 0x03, 0, 0}, 1, {1, 0, 0}},
        {50, {0x00, 0x04, 0, 0}, 1, {-1024.0f / 1023.0f, 0, 0}},
        {50, {0, 0, 0, 0x80}, 1, {0, 0, -512.0f / 511.0f}},
        // No type: nothing read, the output stays 0.
        {52, {}, 2, {0, 0, 0, 0, 0, 0}},
    };
    for (const DecodeCase& c : cases) {
        // The 99s show up any float the decoder leaves unwritten, such as a y or z that the format
        // lacks and that must become 0.
        std::vector<float> out(3 * c.count, 99.0f);
        float* end = PGeometry::DecodeToFloat3(out.data(), c.bytes.data(), c.code, c.count);
        // The return value points just past the last vertex written, three floats for each,
        // whatever the format.
        EXPECT_EQ(end, out.data() + 3 * c.count) << c.code;
        EXPECT_EQ(out, c.expected) << "code " << c.code;
    }
    EXPECT_EQ(PGeometry::DecodeToFloat3(nullptr, nullptr, 2, 1), nullptr);
}

TEST(PShape, ReflectedMembersAreHiddenAndInTheirOrder) {
    // These tests have no engine fixture, so the classes are registered here before their
    // descriptors are read.
    PGeometry::RegisterGeometryClasses();
    PClassDescriptor* shape = GetTypeDescriptor<PShape>();
    EXPECT_STREQ(shape->m_name, "PShape");
    EXPECT_EQ(shape->m_alignment, 8u);
    const char* expected[] = {"m_indices",    "m_indexFormat",  "m_indexCount",
                              "m_vertexData", "m_vertexFormat", "m_vertexCount"};
    PClassDataMember* member = shape->firstDataMember();
    for (const char* name : expected) {
        ASSERT_NE(member, nullptr) << name;
        EXPECT_STREQ(member->getName(), name);
        EXPECT_NE(member->m_flags & PCLASSMEMBER_HIDDEN, 0u) << name;
        member = shape->nextDataMember(member);
    }
    EXPECT_EQ(member, nullptr);
    // Indices are kept as plain bytes, which lets one array hold either width.
    EXPECT_STREQ(shape->findDataMember("m_indices")->m_type->m_name, "PArray<PUInt8,4>");
}

}  // namespace
}  // namespace geometrytest

namespace geometrytest {
namespace {

using namespace Zodiv;

// Four components of one kind as stored (little-endian), and what they decode to.
struct KindRow {
    uint32_t width;
    // The value sits in the low bits of the word; only the first width bytes of it are written
    // out.
    uint32_t bits[4];
    float expected[4];
};

TEST(DecodeToFloat3, EveryDataTypeCodeDecodesItsStoredForm) {
    // The row number is code / 4, so the rows must stay in this order. In the s32 row 0x7FFFFFFF
    // is 2147483647, which a float cannot hold and rounds to 2147483648.
    const KindRow kinds[12] = {
        {4, {0x3FC00000u, 0xC0200000u, 0x00000000u, 0x42C80000u}, {1.5f, -2.5f, 0.0f, 100.0f}},  // float
        {2, {0x3E00u, 0xC100u, 0x8000u, 0x5640u}, {1.5f, -2.5f, -0.0f, 100.0f}},                  // half
        {4, {7u, 0u, 4000000000u, 1u}, {7.0f, 0.0f, 4000000000.0f, 1.0f}},                        // u32
        {2, {65535u, 0u, 13107u, 1u}, {1.0f, 0.0f, 13107.0f / 65535.0f, 1.0f / 65535.0f}},        // u16 norm
        {1, {255u, 0u, 51u, 1u}, {1.0f, 0.0f, 51.0f / 255.0f, 1.0f / 255.0f}},                    // u8 norm
        {2, {300u, 0u, 65535u, 1u}, {300.0f, 0.0f, 65535.0f, 1.0f}},                              // u16
        {1, {200u, 0u, 255u, 1u}, {200.0f, 0.0f, 255.0f, 1.0f}},                                  // u8
        {4, {0xFFFFFFF9u, 0x7FFFFFFFu, 0x80000000u, 1u}, {-7.0f, 2147483648.0f, -2147483648.0f, 1.0f}},  // s32
        {2, {0xC000u, 0x8000u, 0x7FFFu, 1u}, {-0.5f, -1.0f, 32767.0f / 32768.0f, 1.0f / 32768.0f}},  // s16 norm
        {1, {0xC0u, 0x80u, 0x7Fu, 1u}, {-0.5f, -1.0f, 127.0f / 128.0f, 1.0f / 128.0f}},          // s8 norm
        {2, {0xFED4u, 0x8000u, 0x7FFFu, 1u}, {-300.0f, -32768.0f, 32767.0f, 1.0f}},               // s16
        {1, {0x9Cu, 0x80u, 0x7Fu, 1u}, {-100.0f, -128.0f, 127.0f, 1.0f}},                         // s8
    };
    // Twelve kinds with one to four components each make 48 codes. Code 17 takes row 4 and two
    // components, so its size must be 2 bytes.
    for (uint32_t code = 0; code < 48; ++code) {
        const KindRow& kind = kinds[code / 4];
        const uint32_t components = code % 4 + 1;
        ASSERT_EQ(Zodiv::PRendering::GetDataTypeSize(code), kind.width * components) << code;
        // Two vertices: the components in order, then the same ones turned round by one.
        std::vector<uint8_t> bytes;
        std::vector<float> expected;
        for (uint32_t vertex = 0; vertex < 2; ++vertex) {
            for (uint32_t c = 0; c < components; ++c) {
                // The second vertex starts one component later: with three components it reads 1,
                // 2, 0. Its values differ from the first vertex's, so a wrong step between
                // vertices is noticed unless there is just one component.
                const uint32_t source = (c + vertex) % components;
                // Low byte first: the half 0x3E00 becomes 0x00, 0x3E.
                for (uint32_t b = 0; b < kind.width; ++b) bytes.push_back(uint8_t(kind.bits[source] >> (8 * b)));
                // A fourth component is stored and has to be stepped over, but it never reaches
                // the output.
                if (c < 3) expected.push_back(kind.expected[source]);
            }
            while (expected.size() % 3 != 0) expected.push_back(0.0f);
        }
        std::vector<float> out(6, 99.0f);
        EXPECT_EQ(PGeometry::DecodeToFloat3(out.data(), bytes.data(), code, 2), out.data() + 6) << code;
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(out[i], expected[i]) << "code " << code << " float " << i;
            // -0.0f and 0.0f compare equal, so the sign is checked separately; the half 0x8000 has
            // to stay negative.
            EXPECT_EQ(std::signbit(out[i]), std::signbit(expected[i])) << "code " << code << " float " << i;
        }
    }
    // The matrices give their first three floats; the packed word its three
    // fields; codes from 51 on give nothing.
    std::vector<float> matrices(32);
    // Each float holds its position counted from 1, so the decoded values tell where they were
    // read. With 16 floats to a matrix the second vertex would begin with 17.
    for (size_t i = 0; i < matrices.size(); ++i) matrices[i] = float(i + 1);
    for (uint32_t code : {48u, 49u}) {
        const uint32_t floats = Zodiv::PRendering::GetDataTypeSize(code) / 4;
        std::vector<float> out(6, 99.0f);
        PGeometry::DecodeToFloat3(out.data(), matrices.data(), code, 2);
        EXPECT_EQ(out, (std::vector<float>{1, 2, 3, float(floats + 1), float(floats + 2), float(floats + 3)})) << code;
    }
    // z is 511 in the top 10 bits, y is 0x7FF, which is -1 as a signed 11-bit number, and x is
    // 1023. Decoded that is 1, -1/1023 and 1.
    const uint32_t packed = (uint32_t(511) << 22) | (uint32_t(0x7FF) << 11) | 1023u;
    std::vector<float> out(3, 99.0f);
    PGeometry::DecodeToFloat3(out.data(), &packed, 50, 1);
    EXPECT_EQ(out, (std::vector<float>{1.0f, -1.0f / 1023.0f, 1.0f}));
    for (uint32_t code : {51u, 52u, 60u, 255u}) {
        std::vector<float> none(3, 99.0f);
        // The source holds non-zero floats, so zeros in the output show that these codes copy
        // nothing from it and still overwrite the 99s.
        PGeometry::DecodeToFloat3(none.data(), matrices.data(), code, 1);
        EXPECT_EQ(none, (std::vector<float>{0, 0, 0})) << code;
    }
}

}  // namespace
}  // namespace geometrytest
