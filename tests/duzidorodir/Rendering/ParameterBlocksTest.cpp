// Per-object and per-pass parameter blocks: each value checked at its
// definition's offset for a known camera, segment, lights and shadow caster,
// and values placed outside the block left alone.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "Geometry/ZodivMesh.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingParameterBlocks.h"
#include "Rendering/ZodivRenderingShader.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "EffectsTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr uint8_t FILL = 0xCD;  // what the block holds before it is written

struct Def {
    uint8_t type, dataType;
    uint16_t offset, size;
    uint16_t elements = 0;
    uint8_t lightSlot = 0;
};

void SetDefinitions(PArray<PShaderParameterDefinition>& out, const std::vector<Def>& defs) {
    ASSERT_EQ(out.resize(uint32_t(defs.size())), PE_NOERR);
    for (size_t i = 0; i < defs.size(); ++i) {
        out[uint32_t(i)].m_parameterType = defs[i].type;
        out[uint32_t(i)].m_dataType = defs[i].dataType;
        out[uint32_t(i)].m_arrayElementCount = defs[i].elements;
        out[uint32_t(i)].m_bufferLoc.m_offset = defs[i].offset;
        out[uint32_t(i)].m_bufferLoc.m_size = uint16_t(defs[i].size | (defs[i].lightSlot << 13));
    }
}

void ExpectFloats(const std::vector<uint8_t>& block, uint32_t offset, std::vector<float> expected, const char* what,
                  float tolerance = 1e-5f) {
    ASSERT_LE(offset + 4 * expected.size(), block.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        float value;
        std::memcpy(&value, block.data() + offset + 4 * i, 4);
        EXPECT_NEAR(value, expected[i], tolerance) << what << " float " << i;
    }
}

void ExpectUntouched(const std::vector<uint8_t>& block, uint32_t offset, uint32_t size, const char* what) {
    for (uint32_t i = offset; i < offset + size && i < block.size(); ++i) ASSERT_EQ(block[i], FILL) << what << " " << i;
}

// Bytes of the block that no value is written to are cleared, not left as
// the ring held them: a record is never read out of an earlier draw's bytes.
void ExpectCleared(const std::vector<uint8_t>& block, uint32_t offset, uint32_t size, const char* what) {
    for (uint32_t i = offset; i < offset + size && i < block.size(); ++i) ASSERT_EQ(block[i], 0) << what << " " << i;
}

uint32_t Word(const std::vector<uint8_t>& block, uint32_t offset) {
    uint32_t word;
    std::memcpy(&word, block.data() + offset, 4);
    return word;
}

template <class Record>
Record RecordAt(const std::vector<uint8_t>& block, uint32_t offset) {
    Record record;
    std::memcpy(static_cast<void*>(&record), block.data() + offset, sizeof(record));
    return record;
}

// Segment world matrix M = translation (1, 2, 3) x scale 2; camera at
// (0, 0, 10) looking down -z, so V = translation (0, 0, -10); projection
// with P00 = P11 = 1 and near 1, far 11, whose 0..1 depth terms are -1.1 and
// -1.1. So V x M takes p to 2p + (1, 2, -7) and P x V x M has the columns
// (2, 0, 0, 0), (0, 2, 0, 0), (0, 0, -2.2, -2), (1, 2, 6.6, 7).
class ParameterBlocks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { effectstest::StartRenderingModule(); }

    void SetUp() override {
        m_camera.m_projectionMatrix = Matrix4(0.0f);
        m_camera.m_projectionMatrix.setElem(0, 0, 1.0f).setElem(1, 1, 1.0f).setElem(2, 3, -1.0f);
        m_camera.m_nearPlane = 1.0f;
        m_camera.m_farPlane = 11.0f;
        m_cameraWorld = Matrix4::translation(Vector3(0.0f, 0.0f, 10.0f));
        m_view = Matrix4::translation(Vector3(0.0f, 0.0f, -10.0f));
        Matrix4ToMatrix4x3(&m_camera.m_viewMatrix, &m_view);
        m_model = Matrix4::translation(Vector3(1.0f, 2.0f, 3.0f)) * Matrix4::scale(Vector3(2.0f));

        m_draw.m_camera = &m_camera;
        m_draw.m_cameraWorldMatrix = &m_cameraWorld;
        m_draw.m_viewMatrix = &m_view;
        m_draw.m_segmentWorldMatrix = &m_model;
        m_draw.m_segmentWorldInverse = affineInverse(m_model);
        m_draw.m_effectVariant = &m_variant;
    }

    std::vector<uint8_t> PerObject(const std::vector<Def>& defs, uint16_t size) {
        SetDefinitions(m_variant.m_untweakableShaderParameterDefinitions, defs);
        m_variant.m_untweakableParameterBufferSize = size;
        std::vector<uint8_t> block(size + 64u, FILL);  // room behind the block shows overruns
        EXPECT_TRUE(WritePerObjectParameters(m_draw, block.data()));
        EXPECT_EQ(Word(block, 0), size);
        ExpectUntouched(block, size, 64, "behind the block");
        return block;
    }

    std::vector<uint8_t> PerPass(const std::vector<Def>& defs, uint32_t size, const PMeshSegmentContext* lights) {
        SetDefinitions(m_shader.m_parameterDefinitionsForPasses, defs);
        m_shader.m_parameterBufferSize = size;
        std::vector<uint8_t> block(size + 64u, FILL);
        WritePerPassParameters(m_draw, m_shader, lights, block.data());
        EXPECT_EQ(Word(block, 0), size);
        ExpectUntouched(block, size, 64, "behind the block");
        return block;
    }

    PCamera m_camera;
    Matrix4 m_cameraWorld, m_view, m_model;
    PEffectVariant m_variant{nullptr};
    PShader m_shader;
    PMeshDrawContext m_draw;
};

TEST_F(ParameterBlocks, PerObjectMatricesInTheirForms) {
    const std::vector<uint8_t> block = PerObject(
        {
            {128, 3, 4, 16},     // eyeDirectionOS
            {129, 3, 20, 16},    // eyePositionOS
            {130, 48, 36, 48},   // model
            {131, 48, 84, 48},   // modelview
            {132, 49, 132, 64},  // modelviewproj
            {133, 48, 196, 48},  // modeli
            {134, 48, 244, 48},  // modelviewi
            {135, 49, 292, 64},  // modelviewproji
            {137, 49, 356, 64},  // modelviewit
            {139, 49, 420, 64},  // modelt
            {140, 49, 484, 64},  // modelviewt
            {141, 49, 548, 64},  // modelviewprojt
            {142, 0, 612, 4},    // boneCount: no instance, no bones
            {130, 48, 0, 48},    // offset 0 holds the size: never written
            {132, 49, 640, 64},  // ends past the block
            {136, 49, 616, 64},  // modelit, ends exactly at the block's end
        },
        680);
    ExpectFloats(block, 4, {0, 0, 0.5f, 0}, "eyeDirectionOS");
    ExpectFloats(block, 20, {-0.5f, -1, 3.5f, 1}, "eyePositionOS");
    ExpectFloats(block, 36, {2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 2, 3}, "model");
    ExpectFloats(block, 84, {2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 2, -7}, "modelview");
    const std::vector<float> mvp = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -2.2f, -2, 1, 2, 6.6f, 7};
    ExpectFloats(block, 132, mvp, "modelviewproj");
    ExpectFloats(block, 196, {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, -0.5f, -1, -1.5f}, "modeli");
    ExpectFloats(block, 244, {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, -0.5f, -1, 3.5f}, "modelviewi");
    ExpectFloats(block, 356, {0.5f, 0, 0, -0.5f, 0, 0.5f, 0, -1, 0, 0, 0.5f, 3.5f, 0, 0, 0, 1}, "modelviewit");
    ExpectFloats(block, 420, {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1}, "modelt");
    ExpectFloats(block, 484, {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, -7, 0, 0, 0, 1}, "modelviewt");
    ExpectFloats(block, 548, {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, -2.2f, 6.6f, 0, 0, -2, 7}, "modelviewprojt");
    ExpectFloats(block, 612, {0}, "boneCount");
    // modelviewproji times modelviewproj is the identity.
    Matrix4 inverseMvp, forward;
    std::memcpy(inverseMvp.m_elements, block.data() + 292, 64);
    std::memcpy(forward.m_elements, mvp.data(), 64);
    const Matrix4 product = inverseMvp * forward;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m_elements[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << i;
    ExpectFloats(block, 616, {0.5f, 0, 0, -0.5f, 0, 0.5f, 0, -1, 0, 0, 0.5f, -1.5f, 0, 0, 0, 1}, "modelit");
    EXPECT_EQ(Word(block, 0), 680u);  // not overwritten by the definition at 0
}

TEST_F(ParameterBlocks, WithoutACameraTheRowIsNull) {
    SetDefinitions(m_variant.m_untweakableShaderParameterDefinitions, {{130, 48, 4, 48}});
    m_variant.m_untweakableParameterBufferSize = 52;
    std::vector<uint8_t> block(52, FILL);
    m_draw.m_camera = nullptr;
    EXPECT_FALSE(WritePerObjectParameters(m_draw, block.data()));
    ExpectUntouched(block, 0, 52, "block");
}

// A run-time mesh of four pose entries and three skeleton matrices, posed by
// the node matrices the draw hands over: node h (pose entry h - 1) is a
// translation by (h, 0, 0), skeleton matrix s a scale by s + 1.
class SkinnedBlocks : public ParameterBlocks {
protected:
    void SetUp() override {
        ParameterBlocks::SetUp();
        ASSERT_EQ(m_mesh.m_defaultPose.resize(4), PE_NOERR);
        ASSERT_EQ(m_mesh.m_matrixParents.resize(4), PE_NOERR);
        for (uint32_t i = 0; i < 4; ++i) {
            m_mesh.m_defaultPose[i] = Matrix4::identity();
            m_mesh.m_matrixParents[i] = -1;
        }
        ASSERT_EQ(m_mesh.m_skeletonMatrices.resize(3), PE_NOERR);
        for (uint32_t s = 0; s < 3; ++s) m_mesh.m_skeletonMatrices[s] = Matrix4::scale(Vector3(float(s + 1)));
        ASSERT_EQ(m_mesh.m_meshSegments.resize(1), PE_NOERR);
        m_instance = new PMeshInstance(&m_mesh);
        for (uint32_t h = 0; h < 5; ++h) m_nodes[h] = Matrix4::translation(Vector3(float(h), 0.0f, 0.0f));
        m_draw.m_meshInstance = m_instance;
        m_draw.m_nodeMatrices = m_nodes;
        m_draw.m_meshSegment = &m_mesh.m_meshSegments[0];
    }
    void TearDown() override {
        delete m_instance;
        m_mesh.clear();
    }
    // Bone k uses pose entry k % 4 and skeleton matrix k % 3.
    void SetBones(uint32_t count) {
        PArray<PGeometry::PSkinBoneRemap>& bones = m_mesh.m_meshSegments[0].m_skinBones;
        ASSERT_EQ(bones.resize(count), PE_NOERR);
        for (uint32_t k = 0; k < count; ++k) {
            bones[k].m_hierarchyMatrixIndex = uint16_t(k % 4);
            bones[k].m_skeletonMatrixIndex = uint16_t(k % 3);
        }
    }
    static std::vector<float> Bone(uint32_t k) {
        const float s = float(k % 3 + 1), h = float(k % 4 + 1);
        return {s, 0, 0, 0, s, 0, 0, 0, s, h, 0, 0};
    }

    PGeometry::PMesh m_mesh;
    PMeshInstance* m_instance = nullptr;
    Matrix4 m_nodes[5];
};

TEST_F(SkinnedBlocks, BoneMatricesUpToTheValuesCapacity) {
    struct Row {
        uint32_t bones, written;
        bool marker;
    };
    for (const Row& row : {Row{7, 7, true}, Row{13, 10, false}, Row{10, 10, false}, Row{0, 0, true}}) {
        SetBones(row.bones);
        const std::vector<uint8_t> block = PerObject({{143, 48, 16, 480}, {142, 0, 4, 4}}, 496);
        ExpectFloats(block, 4, {3.0f}, "boneCount");
        for (uint32_t k = 0; k < row.written; ++k) ExpectFloats(block, 16 + 48 * k, Bone(k), "bone");
        if (row.marker) {
            EXPECT_EQ(Word(block, 16 + 48 * row.written), 0xFFFFFFFFu) << row.bones;
            ExpectCleared(block, 16 + 48 * row.written + 4, 44, "behind the marker");
        }
    }

    // 4 x 4 bones: 16 floats each.
    SetBones(2);
    const std::vector<uint8_t> block = PerObject({{143, 49, 4, 127 * 64}}, 4 + 127 * 64);
    ExpectFloats(block, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}, "bone 0");
    EXPECT_EQ(Word(block, 4 + 2 * 64), 0xFFFFFFFFu);
}

TEST_F(SkinnedBlocks, OtherBoneDataTypesAreNotWritten) {
    SetBones(2);
    testsupport::CapturedOutput output;
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t> block = PerObject({{143, 3, 4, 96}}, 100);
        ExpectCleared(block, 4, 96, "bones");
    }
    // Said once per run at most.
    const std::string text = output.take();
    const std::string message = "Could not process skeleton matrices of unknown PTypeID:3\n";
    EXPECT_LE(text.size(), message.size());
    if (!text.empty()) {
        EXPECT_EQ(text, message);
    }
}

// Lights in slots 0-2 of the segment's set: a directional light with a
// two-split shadow caster, a point light (inner range 1, outer 3) and a spot
// light without a shadow caster; slot 3 is empty. Definitions name their
// slot in bits 13-15 of their size.
class PerPassBlocks : public ParameterBlocks {
protected:
    void SetUp() override {
        ParameterBlocks::SetUp();
        m_sun.m_lightType = &GetDirectionalLightType();
        m_sunWorld.setMatrix(Matrix4::translation(Vector3(5.0f, 6.0f, 7.0f)) * Matrix4::rotationX(float(M_PI / 2)));
        m_sun.m_localToWorldMatrix = &m_sunWorld;
        m_sun.setColorRGBA(1.0f, 0.5f, 0.25f, 1.0f);
        m_sun.setIntensity(2.0f);
        ASSERT_EQ(m_caster.setLight(&m_sun, &GetCombinedCascadedShadowMapType(), 2), PE_NOERR);
        for (uint32_t s = 0; s < 2; ++s) {
            m_caster.m_splits[s].m_worldToShadowMap = Matrix4::scale(Vector3(float(s + 2)));
            m_caster.m_splits[s].m_worldToShadowMap.setElem(3, 0, 0.25f);
        }
        m_caster.m_splits[0].m_shadowMap = &m_map;
        m_lamp.m_lightType = &GetPointLightType();
        m_lamp.setRange(1.0f, 3.0f);
        m_spot.m_lightType = &GetSpotLightType();
        m_spot.setInnerConeAngle(0.25f);
        m_spot.setOuterConeAngle(0.5f);
        m_spot.setRange(2.0f, 4.0f);
        m_lights.m_lights[0] = &m_sun;
        m_lights.m_lights[1] = &m_lamp;
        m_lights.m_lights[2] = &m_spot;
        m_lights.m_lightCount = 3;
        ASSERT_EQ(m_segment.m_vertexData.resize(1), PE_NOERR);
        m_draw.m_meshSegment = &m_segment;
    }

    PLight m_sun, m_lamp, m_spot;
    PWorldMatrix m_sunWorld;
    PShadowCaster m_caster;
    PTexture2D m_texture;
    PRenderTarget m_map{&m_texture};
    PMeshSegmentContext m_lights;
    PGeometry::PMeshSegment m_segment;
};

TEST_F(PerPassBlocks, LightValuesBySlot) {
    const std::vector<uint8_t> block = PerPass(
        {
            {192, 3, 16, 16},               // lightColor
            {193, 3, 32, 16},               // lightIntensity
            {194, 3, 48, 16},               // lightColorIntensity
            {195, 3, 64, 16},               // lightAttenuation: endless
            {195, 3, 80, 16, 0, 1},         // lightAttenuation of the lamp
            {200, 3, 96, 16, 0, 2},         // lightSpotAngles of the spot
            {201, 3, 112, 16},              // lightDirectionOS
            {202, 3, 128, 16},              // lightPositionOS
            {203, 3, 144, 16},              // lightDirectionWS
            {204, 3, 160, 16},              // lightPositionWS
            {205, 3, 176, 16},              // lightDirectionCS
            {206, 3, 192, 16},              // lightPositionCS
            {207, 3, 208, 16},              // combined coefficients, any slot
            {208, 3, 224, 16},
            {209, 3, 240, 16},
            {210, 3, 256, 16},
            {196, 3, 272, 16, 0, 2},        // inner cone angle - 0.000001
            {199, 3, 288, 16, 0, 2},        // cos(outer + 0.000001)
            {203, 3, 304, 16, 0, 3},        // empty slot: zeros
            {192, 3, 0, 16},                // over the size word: never written
            {192, 3, 328, 16},              // past the end
        },
        336, &m_lights);
    ExpectFloats(block, 16, {1, 0.5f, 0.25f, 1}, "lightColor");
    ExpectFloats(block, 32, {2, 2, 2, 2}, "lightIntensity");
    ExpectFloats(block, 48, {2, 1, 0.5f, 2}, "lightColorIntensity");
    ExpectFloats(block, 64, {99999, 100000, 0, -100000}, "endless attenuation");
    ExpectFloats(block, 80, {1, 3, 0.5f, -0.5f}, "lamp attenuation");
    const float c = std::cos(0.25f), d = std::cos(0.5f);
    ExpectFloats(block, 96, {0.25f, 0.5f, c, d}, "spot angles");
    // The sun's z axis is turned onto -y, its position is (5, 6, 7); the
    // segment's inverse halves and shifts by (-0.5, -1, -1.5); the view
    // shifts by (0, 0, -10).
    ExpectFloats(block, 112, {0, -1, 0, 0}, "lightDirectionOS");
    ExpectFloats(block, 128, {2, 2, 2, 1}, "lightPositionOS");
    ExpectFloats(block, 144, {0, -1, 0, 0}, "lightDirectionWS");
    ExpectFloats(block, 160, {5, 6, 7, 1}, "lightPositionWS");
    ExpectFloats(block, 176, {0, -1, 0, 0}, "lightDirectionCS");
    ExpectFloats(block, 192, {5, 6, -3, 1}, "lightPositionCS");
    const PLightCoefficients spot = ComputeLightCoefficients(m_spot);
    ExpectFloats(block, 208, {0, -0.125f, spot.m_attenuation0, 0}, "attenuation 0");
    ExpectFloats(block, 224, {1, 1.125f, spot.m_attenuation1, 1}, "attenuation 1");
    ExpectFloats(block, 240, {0, 0, spot.m_spot0, 0}, "spot 0");
    ExpectFloats(block, 256, {1, 1, spot.m_spot1, 1}, "spot 1");
    EXPECT_NEAR(spot.m_attenuation0, -1.0f / 12.0f, 1e-6f);
    EXPECT_NEAR(spot.m_attenuation1, 4.0f / 12.0f + 1.0f, 1e-6f);
    const float ci = std::cos(0.25f - 0.000001f), co = std::cos(0.5f + 0.000001f);
    EXPECT_NEAR(spot.m_spot0, -1.0f / (co - ci), 1e-2f);
    EXPECT_NEAR(spot.m_spot1, co / (co - ci), 1e-2f);
    ExpectFloats(block, 272, {0.25f - 0.000001f, 0.25f - 0.000001f, 0.25f - 0.000001f, 0.25f - 0.000001f}, "inner");
    ExpectFloats(block, 288, {co, co, co, co}, "cos outer");
    ExpectFloats(block, 304, {0, 0, 0, 0}, "empty slot");
    EXPECT_EQ(Word(block, 0), 336u);
    ExpectCleared(block, 320, 16, "past the end");
}

TEST_F(PerPassBlocks, ShadowValuesFromTheLightsCaster) {
    testsupport::CapturedOutput output;
    const std::vector<uint8_t> block = PerPass(
        {
            {211, 48, 16, 48},           // shadowTransformSplit0, 4 x 3
            {212, 49, 64, 64},           // shadowTransformSplit1, 4 x 4
            {213, 49, 128, 64},          // split 2 of two: a warning
            {215, 48, 192, 144, 3},      // shadowTransformArray: two of three written
            {216, 3, 336, 16},           // shadowSplitDistances
            {217, 52, 352, 24},          // shadowMapSplit0
            {218, 52, 376, 24},          // shadowMapSplit1: no map
            {211, 49, 400, 64, 0, 3},    // empty slot: identity
            {215, 48, 464, 96, 2, 3},    // empty slot: identities
            {217, 52, 560, 24, 0, 3},    // empty slot: no texture
            {216, 3, 584, 16, 0, 1},     // the lamp has no caster: no splits
            {215, 48, 600, 48, 1, 1},    // no caster: nothing written
        },
        648, &m_lights);
    const std::vector<float> split0 = {2, 0, 0, 0, 2, 0, 0, 0, 2, 0.25f, 0, 0};
    const std::vector<float> split1 = {3, 0, 0, 0, 3, 0, 0, 0, 3, 0.25f, 0, 0};
    ExpectFloats(block, 16, split0, "split 0");
    ExpectFloats(block, 64, {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0.25f, 0, 0, 1}, "split 1");
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectFloats(block, 128, identity, "split 2");
    ExpectFloats(block, 192, split0, "array 0");
    ExpectFloats(block, 240, split1, "array 1");
    ExpectCleared(block, 288, 48, "array 2");
    ExpectFloats(block, 336, {50, 100, 100000, 100000}, "distances");

    const auto map0 = RecordAt<PShaderParameterCaptureBufferTexture2D>(block, 352);
    EXPECT_EQ(map0.m_parameterType, 66u);
    EXPECT_EQ(map0.m_textureBufferIndex, 0u);
    EXPECT_EQ(map0.m_samplerState, &m_caster.m_compareSampler);
    EXPECT_EQ(map0.m_texture, &m_texture);
    const auto map1 = RecordAt<PShaderParameterCaptureBufferTexture2D>(block, 376);
    EXPECT_EQ(map1.m_parameterType, 66u);
    EXPECT_EQ(map1.m_texture, nullptr);

    ExpectFloats(block, 400, identity, "empty slot");
    const std::vector<float> identity4x3 = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    ExpectFloats(block, 464, identity4x3, "empty slot array 0");
    ExpectFloats(block, 512, identity4x3, "empty slot array 1");
    const auto none = RecordAt<PShaderParameterCaptureBufferTexture2D>(block, 560);
    EXPECT_EQ(none.m_parameterType, 66u);
    EXPECT_EQ(none.m_texture, nullptr);
    EXPECT_EQ(none.m_samplerState, nullptr);
    ExpectFloats(block, 584, {100000, 100000, 100000, 100000}, "no caster");
    ExpectCleared(block, 600, 48, "no caster array");

    const std::string text = output.take();
    EXPECT_NE(text.find("Shadow split transform 2 requested by shader; shadow caster only has 2 splits.\n"),
              std::string::npos)
        << text;
}

TEST_F(PerPassBlocks, PerDrawValuesWithAndWithoutLights) {
    testsupport::CapturedOutput output;
    m_segment.m_vertexData[0].m_currentBuffer = 2;
    m_segment.m_indexData.m_currentBuffer = 1;
    // The segment's one block has no streams: no "Vertex" data block.
    const std::vector<uint8_t> block = PerPass(
        {
            {222, 52, 16, 24, 0, 3},   // ObjectVertexPositionBuffer, no light: warned
            {222, 52, 40, 24},         // with a light: not warned
            {226, 52, 64, 24, 0, 3},   // ObjectIndexBuffer
            {227, 3, 88, 16},          // lodBlendValue
            {194, 3, 104, 16, 0, 3},   // other codes without a light: zeros
        },
        120, &m_lights);
    const auto vertex = RecordAt<PShaderParameterCaptureBufferDataBlock>(block, 16);
    EXPECT_EQ(vertex.m_parameterType, 222u);
    EXPECT_EQ(vertex.m_dataBlock, nullptr);
    const auto index = RecordAt<PShaderParameterCaptureBufferIndexDataBlock>(block, 64);
    EXPECT_EQ(index.m_parameterType, 226u);
    EXPECT_EQ(static_cast<const void*>(index.m_indexDataBlock), static_cast<const void*>(&m_segment.m_indexData));
    EXPECT_EQ(index.m_textureBufferIndex, 1u);
    ExpectFloats(block, 88, {1, 1, 1, 1}, "lodBlendValue");
    ExpectFloats(block, 104, {0, 0, 0, 0}, "zeros");
    const std::string text = output.take();
    const std::string message = "Could not find data block on mesh instance for shader parameter.\n";
    EXPECT_EQ(text, message);

    // Without a segment the index record is empty and that is said too; a
    // block without lights gives the light values of no light.
    m_draw.m_meshSegment = nullptr;
    const std::vector<uint8_t> bare = PerPass({{226, 52, 16, 24}, {207, 3, 40, 16}, {211, 48, 56, 48}}, 104, nullptr);
    EXPECT_EQ(RecordAt<PShaderParameterCaptureBufferIndexDataBlock>(bare, 16).m_indexDataBlock, nullptr);
    ExpectFloats(bare, 40, {0, 0, 0, 0}, "no lights");
    ExpectFloats(bare, 56, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "no caster");
    EXPECT_EQ(output.take(), "Could not find index data block on mesh instance for shader parameter.\n");
}

TEST(LightCoefficients, PointSpotAndOtherLights) {
    effectstest::StartRenderingModule();
    PLight light;
    light.setRange(1.0f, 3.0f);
    PLightCoefficients k = ComputeLightCoefficients(light);
    EXPECT_FLOAT_EQ(k.m_attenuation0, -0.125f);
    EXPECT_FLOAT_EQ(k.m_attenuation1, 1.125f);
    EXPECT_EQ(k.m_spot0, 0.0f);
    EXPECT_EQ(k.m_spot1, 1.0f);
    light.m_lightType = &GetDirectionalLightType();
    k = ComputeLightCoefficients(light);
    EXPECT_EQ(k.m_attenuation0, 0.0f);
    EXPECT_EQ(k.m_attenuation1, 1.0f);

    PShadowCaster caster;
    float distances[4];
    GetShadowSplitDistances(caster, distances);
    for (float distance : distances) EXPECT_EQ(distance, 100000.0f);
}

}  // namespace
