/*
 * Fills the two parameter blocks a draw hands to its shaders: one with values per object, one with
 * values per pass. Both writers clear the block, store its size in the first word, then walk a
 * list of parameter definitions and switch on each definition's numeric code. The helpers above
 * them turn a matrix, vector or resource into the stored form and pass it to the checked write,
 * except for the bone and shadow matrix arrays, which go straight to the value's place and do
 * their own bounds work. Matrices, lights and mesh data come from the draw context and the light
 * list and are only read here.
 */
#include "Rendering/ZodivRenderingParameterBlocks.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShader.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivPrint.h"

namespace Zodiv::PRendering {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// Type ids compared with a definition's m_dataType, not sizes: a value of type 49 packs to 64
// bytes.
enum : uint8_t { DATA_MATRIX4X3 = 48, DATA_MATRIX4X4 = 49 };

// The size field shares its word with the light slot, so it has to be masked before it is used as
// a byte count. LightSlot takes the bits from 13 up: a field of 0x4040 gives slot 2.
uint32_t ValueSize(const PShaderParameterDefinition& d) {
    return d.m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
}
uint32_t LightSlot(const PShaderParameterDefinition& d) { return uint32_t(d.m_bufferLoc.m_size) >> 13; }

// The value's bytes into its place, through the blocks' checked write; the
// block was cleared when it was made, so what the value lacks of its size is
// zero.
void Put(uint8_t* block, const PShaderParameterDefinition& d, const void* value, uint32_t bytes) {
    WriteParameterValue(block, PBLOCK_HEADER_DRAW, &d, value, bytes);
}

// A resource record of the definition's kind, through the checked write.
template <class Record>
void PutRecord(uint8_t* block, const PShaderParameterDefinition& d, const Record& record) {
    WriteParameterRecord(block, PBLOCK_HEADER_DRAW, &d, &record, uint32_t(sizeof(record)));
}

// A matrix as the data type stores it: 4 x 3 the x, y and z of each column,
// otherwise all 16 floats. The bytes written.
uint32_t PackMatrix(const Matrix4& m, uint32_t dataType, float* out) {
    // A type other than 4 x 3 is stored as a full 4 x 4, so callers that compute a stride must
    // make the same choice. In the short form the fourth row is dropped, which loses nothing for
    // an affine matrix; the translation (column 3) lands in out[9] to out[11].
    if (dataType == DATA_MATRIX4X3) {
        for (int c = 0; c < 4; ++c) {
            out[3 * c] = m.getElem(c, 0);
            out[3 * c + 1] = m.getElem(c, 1);
            out[3 * c + 2] = m.getElem(c, 2);
        }
        return 48;
    }
    std::memcpy(out, m.m_elements, 64);
    return 64;
}

// PackMatrix runs before Put is entered, and its return value limits how much of the array is
// read. For a 4 x 3 matrix the last four floats stay unset and are not copied.
void PutMatrix(uint8_t* block, const PShaderParameterDefinition& d, const Matrix4& m) {
    float packed[16];
    Put(block, d, packed, PackMatrix(m, d.m_dataType, packed));
}

void PutFloats(uint8_t* block, const PShaderParameterDefinition& d, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    Put(block, d, value, sizeof(value));
}

// The scalar is repeated in all four components, so a shader may read it from whichever one it
// likes.
void PutSplat(uint8_t* block, const PShaderParameterDefinition& d, float v) {
    PutFloats(block, d, v, v, v, v);
}

// AffineMultiply takes its output between its two inputs; returning the result by value lets
// products be nested in one expression.
Matrix4 Affine(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    AffineMultiply(&a, &out, &b);
    return out;
}

// ---- per object ----

// The matrices of the per-object codes; false for another code.
struct PObjectMatrices {
    Matrix4 m_model, m_modelInverse, m_view, m_cameraWorld, m_viewProjection;
};

// The codes run in threes, in the order model, model-view, model-view-projection: 130 to 132 are
// the matrices, 133 to 135 their inverses, 136 to 138 the transposed inverses and 139 to 141 the
// transposes. For another code the output is left untouched.
bool ObjectMatrix(uint32_t code, const PObjectMatrices& x, Matrix4* out) {
    switch (code) {
        case 130: *out = x.m_model; return true;
        case 131: *out = Affine(x.m_view, x.m_model); return true;
        case 132: *out = x.m_viewProjection * x.m_model; return true;
        case 133: *out = x.m_modelInverse; return true;
        // The inverse of view times model is the inverse model times the inverse view, so no
        // general inversion is needed. This holds as long as the camera world matrix is the
        // inverse of the view matrix.
        case 134: *out = Affine(x.m_modelInverse, x.m_cameraWorld); return true;
        // The projection makes this product non-affine, so neither the affine multiply nor the
        // known inverses can serve and a full inverse is taken.
        case 135: *out = inverse(x.m_viewProjection * x.m_model); return true;
        case 136: *out = transpose(x.m_modelInverse); return true;
        case 137: *out = transpose(Affine(x.m_modelInverse, x.m_cameraWorld)); return true;
        case 138: *out = transpose(inverse(x.m_viewProjection * x.m_model)); return true;
        case 139: *out = transpose(x.m_model); return true;
        case 140: *out = transpose(Affine(x.m_view, x.m_model)); return true;
        case 141: *out = transpose(x.m_viewProjection * x.m_model); return true;
        default: return false;
    }
}

// Each bone of the segment: the world matrix of its pose entry times its
// inverse bind matrix, straight into the block. When fewer bones than the
// value holds are written, the next bone's first word marks the end.
void PutBones(uint8_t* block, const PShaderParameterDefinition& d, const PMeshDrawContext& draw) {
    static bool s_reported = false;
    // The matrices below are copied without the checked write, so this null test and the capacity
    // worked out next are what keep them inside the value.
    uint8_t* out = GetParameterValuePlace(block, PBLOCK_HEADER_DRAW, &d, nullptr);
    if (out == nullptr) return;
    uint32_t stride, capacity;
    if (d.m_dataType == DATA_MATRIX4X3) {
        stride = 48;
        capacity = ValueSize(d) / 48;
    } else if (d.m_dataType == DATA_MATRIX4X4) {
        stride = 64;
        // With full matrices at most 127 bones are written, even where the value's size has room
        // for 128 or more.
        capacity = ValueSize(d) / 64 < 127 ? ValueSize(d) / 64 : 127;
    } else {
        if (!s_reported) {
            s_reported = true;
            PrintTTY(PTTY_WARNING, "Could not process skeleton matrices of unknown PTypeID:%d\n", int(d.m_dataType));
        }
        return;
    }
    const PGeometry::PMeshSegment* segment = draw.m_meshSegment;
    const PMeshInstance* instance = draw.m_meshInstance;
    const PGeometry::PMesh* mesh = instance != nullptr ? instance->m_mesh : nullptr;
    const uint32_t bones = segment != nullptr ? segment->m_skinBones.getCount() : 0;
    // Bones past the capacity are dropped without a message.
    const uint32_t count = bones < capacity ? bones : capacity;
    // Indices a corrupt mesh may carry past its tables stand for the identity.
    const uint32_t poses = draw.m_nodeMatrices != nullptr && instance != nullptr ? instance->getPoseCount() : 0;
    const uint32_t skeleton = mesh != nullptr ? mesh->m_skeletonMatrices.getCount() : 0;
    for (uint32_t k = 0; k < count; ++k) {
        const PGeometry::PSkinBoneRemap& bone = segment->m_skinBones[k];
        // Pose i is read from element i + 1, so the node matrix array must hold one element more
        // than the pose count. A bone with index 2 uses element 3.
        const Matrix4 pose =
            bone.m_hierarchyMatrixIndex < poses ? draw.m_nodeMatrices[bone.m_hierarchyMatrixIndex + 1] : Matrix4::identity();
        const Matrix4 bind =
            bone.m_skeletonMatrixIndex < skeleton ? Matrix4(mesh->m_skeletonMatrices[bone.m_skeletonMatrixIndex])
                                                   : Matrix4::identity();
        float packed[16];
        // The bind matrix is applied to a vertex first and the pose second, so swapping the
        // arguments would give a wrong skin.
        PackMatrix(Affine(pose, bind), d.m_dataType, packed);
        std::memcpy(out + k * stride, packed, stride);
    }
    if (count < capacity) {
        // All bits set is a NaN when read as a float, so it cannot be mistaken for an ordinary
        // matrix element. With four bones of 48 bytes in a value for ten, it goes to byte 192.
        // When the bones fill the capacity there is no marker, and the reader has to stop at the
        // capacity itself.
        const uint32_t marker = 0xFFFFFFFFu;
        std::memcpy(out + count * stride, &marker, 4);
    }
}

// A constant-buffer record of a segment's bone buffer (null past the list).
void PutBoneBuffer(uint8_t* block, const PShaderParameterDefinition& d, const PArray<PConstantBuffer*, 8>* buffers,
                   uint32_t segmentIndex) {
    // The record is written even when no buffer is found. The test below relies on a new record
    // starting with a null buffer.
    PShaderParameterCaptureConstantBuffer record;
    if (buffers != nullptr && segmentIndex < buffers->getCount()) record.m_constantBuffer = (*buffers)[segmentIndex];
    // The index is read now, so the record names the copy of the buffer that is current while the
    // block is being written.
    if (record.m_constantBuffer != nullptr) record.m_textureBufferIndex = record.m_constantBuffer->m_currentBuffer;
    PutRecord(block, d, record);
}

// ---- per pass ----

// What a light hands to the per-pass values.
struct PLightValues {
    const PLight* m_light;
    Vector3 m_direction;  // the world matrix's z axis
    Vector3 m_position;   // its translation
};

// A null light, or one without a world matrix, gets the direction +z and the origin as its
// position. The direction keeps whatever scale the matrix carries, which is why the code using it
// normalizes.
PLightValues LightValues(const PLight* light) {
    PLightValues values{light, Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f)};
    if (light != nullptr && light->m_localToWorldMatrix != nullptr) {
        const Matrix4 world = light->m_localToWorldMatrix->getMatrix4();
        values.m_direction = world.getCol2().getXYZ();
        values.m_position = world.getTranslation();
    }
    return values;
}

// The vector must not be zero, since its length is divided by without a test.
Vector3 Normalized(const Vector3& v) { return v / Vectormath::Aos::length(v); }

// Writes one split's matrix, or the identity when there is no such split. Only a caster with too
// few splits is reported, and on each request: split 2 of a caster with two splits prints the
// warning, while a missing caster is silent.
void PutShadowTransform(uint8_t* block, const PShaderParameterDefinition& d, const PShadowCaster* caster,
                        uint32_t split) {
    if (caster != nullptr && split < caster->m_splits.getCount()) {
        PutMatrix(block, d, caster->m_splits[split].m_worldToShadowMap);
        return;
    }
    if (caster != nullptr) {
        PrintTTY(PTTY_WARNING, "Shadow split transform %d requested by shader; shadow caster only has %d splits.\n",
                 int(split), int(caster->m_splits.getCount()));
    }
    PutMatrix(block, d, Matrix4::identity());
}

// The split matrices one after another (identity matrices without a light),
// only when the whole array fits.
void PutShadowTransformArray(uint8_t* block, const PShaderParameterDefinition& d, const PShadowCaster* caster,
                             bool hasLight) {
    uint8_t* out = GetParameterValuePlace(block, PBLOCK_HEADER_DRAW, &d, nullptr);
    if (out == nullptr) return;
    // A lit slot without a caster leaves the array as the block's clearing left it, all zero,
    // whereas a slot without a light gets identity matrices.
    if (hasLight && caster == nullptr) return;
    // The same choice as in PackMatrix; a different stride here would leave gaps or let matrices
    // overlap.
    const uint32_t stride = d.m_dataType == DATA_MATRIX4X3 ? 48 : 64;
    uint32_t count = d.m_arrayElementCount;
    if (hasLight && caster->m_splits.getCount() < count) count = caster->m_splits.getCount();
    // The count ends up as the smallest of the declared elements, the caster's splits and what the
    // size can hold. Four elements of 64 bytes in a value of 192 bytes come down to three.
    if (count * stride > ValueSize(d)) count = ValueSize(d) / stride;
    for (uint32_t i = 0; i < count; ++i) {
        float packed[16];
        PackMatrix(hasLight ? caster->m_splits[i].m_worldToShadowMap : Matrix4::identity(), d.m_dataType, packed);
        std::memcpy(out + i * stride, packed, stride);
    }
}

// A texture record of the split's shadow map with the caster's comparison
// sampler; no texture when the split or a plain texture target is missing.
void PutShadowMap(uint8_t* block, const PShaderParameterDefinition& d, const PShadowCaster* caster, uint32_t split) {
    static bool s_reported = false;
    PShaderParameterCaptureBufferTexture2D record;
    if (caster != nullptr) {
        // The record points at the sampler inside the caster, so the caster has to live until the
        // block has been used. The cast only removes const because the record's field is not
        // const.
        record.m_samplerState = const_cast<PSamplerState*>(&caster->m_compareSampler);
        if (split < caster->m_splits.getCount()) {
            const PRenderTarget* map = caster->m_splits[split].m_shadowMap;
            if (map == nullptr && !s_reported) {
                s_reported = true;
                PrintTTY(PTTY_WARNING, "Error: shadow caster has no shadow map for this split.\n");
            }
            // The kind has to be checked before the casts, which are valid only for a plain 2D
            // texture. A target of another kind leaves the record without a texture but still with
            // its sampler.
            if (map != nullptr && map->m_textureKind == PRENDER_TARGET_TEXTURE_2D)
                record.m_texture = static_cast<PTexture2D*>(static_cast<PTextureCommonBase*>(map->m_texture));
        }
    }
    PutRecord(block, d, record);
}

// The segment's data block holding the render data type, as a data-block record.
void PutDataBlock(uint8_t* block, const PShaderParameterDefinition& d, const PGeometry::PMeshSegment* segment,
                  const PGeometry::PRenderDataType& type, bool report) {
    // The record is written whether or not a block is found, so the shader parameter then names no
    // block rather than an old one.
    PShaderParameterCaptureBufferDataBlock record;
    PGeometry::PDataBlockD3D11* found = nullptr;
    if (segment != nullptr) segment->findVertexStream(&type, found);
    if (found == nullptr && report)
        PrintTTY(PTTY_WARNING, "Could not find data block on mesh instance for shader parameter.\n");
    // Segments hold their blocks as the Direct3D 11 half, which the final class extends by nothing.
    record.m_dataBlock = static_cast<PGeometry::PDataBlock*>(found);
    if (found != nullptr) record.m_textureBufferIndex = found->m_currentBuffer;
    PutRecord(block, d, record);
}

// The index data is a member of the segment, so unlike a vertex stream it can be missing only when
// the segment itself is. The record points into the segment, which must outlive its use.
void PutIndexDataBlock(uint8_t* block, const PShaderParameterDefinition& d, const PGeometry::PMeshSegment* segment,
                       bool report) {
    PShaderParameterCaptureBufferIndexDataBlock record;
    if (segment == nullptr && report)
        PrintTTY(PTTY_WARNING, "Could not find index data block on mesh instance for shader parameter.\n");
    if (segment != nullptr) {
        record.m_indexDataBlock =
            static_cast<PGeometry::PIndexDataBlock*>(const_cast<PGeometry::PIndexDataBlockD3D11*>(&segment->m_indexData));
        record.m_textureBufferIndex = segment->m_indexData.m_currentBuffer;
    }
    PutRecord(block, d, record);
}

// The light's kind is decided by the address of its type descriptor, so only these exact types
// match.
bool IsPointLight(const PLight& light) { return light.m_lightType == &GetPointLightType(); }
bool IsSpotLight(const PLight& light) { return light.m_lightType == &GetSpotLightType(); }

}  // namespace

// Returns false, with the block untouched, when the draw has no camera or no effect variant.
// Otherwise the block must have room for the variant's whole buffer size.
bool WritePerObjectParameters(const PMeshDrawContext& draw, uint8_t* block) {
    const PCamera* camera = draw.m_camera;
    if (camera == nullptr || draw.m_effectVariant == nullptr) return false;
    const PEffectVariant& variant = *draw.m_effectVariant;
    const uint32_t size = variant.m_untweakableParameterBufferSize;
    // Ring bytes of earlier frames would be read as this draw's records
    // where no definition writes: the block starts cleared.
    if (size >= 4) {
        std::memset(block, 0, size);
        // The size goes in after the clearing, which would wipe it. A block of less than four
        // bytes cannot hold this word and is skipped.
        std::memcpy(block, &size, 4);
    }

    PObjectMatrices x;
    Matrix4 projection = camera->m_projectionMatrix;
    // Works on a copy, so the camera's stored projection keeps its own near and far terms.
    SetProjectionMatrixNearFar(&projection, camera->m_nearPlane, camera->m_farPlane);
    x.m_viewProjection = projection * camera->m_viewMatrix.toMatrix4();
    x.m_model = draw.m_segmentWorldMatrix != nullptr ? *draw.m_segmentWorldMatrix : Matrix4::identity();
    // The inverse is taken from the draw and not computed here, so it must belong to the same
    // matrix as m_segmentWorldMatrix. If one is changed without the other, codes 133 to 138 no
    // longer fit 130 to 132.
    x.m_modelInverse = draw.m_segmentWorldInverse;
    x.m_view = draw.m_viewMatrix != nullptr ? *draw.m_viewMatrix : Matrix4::identity();
    x.m_cameraWorld = draw.m_cameraWorldMatrix != nullptr ? *draw.m_cameraWorldMatrix : Matrix4::identity();

    const PMeshInstance* instance = draw.m_meshInstance;
    for (const PShaderParameterDefinition& d : variant.m_untweakableShaderParameterDefinitions) {
        Matrix4 m;
        // The matrix codes are tried first, which leaves the switch with the values that need the
        // draw itself.
        if (ObjectMatrix(d.m_parameterType, x, &m)) {
            PutMatrix(block, d, m);
            continue;
        }
        switch (d.m_parameterType) {
            case 128:
            case 129: {
                // Column 2 is the camera's z axis and column 3 its position, both brought into the
                // object's space. The axis has w = 0, so the translation does not touch it; the
                // position has w = 1 and is moved. The axis is not normalized, so a scaled object
                // changes its length.
                const Vector4 eye = x.m_modelInverse * x.m_cameraWorld.getCol(d.m_parameterType == 128 ? 2 : 3);
                Put(block, d, eye.m_elements, 16);
                break;
            }
            case 142: {
                // The count is stored as a float, not an integer, and is 0 without an instance or
                // mesh.
                const float bones = instance != nullptr && instance->m_mesh != nullptr
                                        ? float(instance->m_mesh->m_skeletonMatrices.getCount())
                                        : 0.0f;
                Put(block, d, &bones, 4);
                break;
            }
            case 143:
                PutBones(block, d, draw);
                break;
            case 144:
            case 145:
                // Both codes look up the buffer by the draw's segment index, in two separate lists
                // of the instance. Without an instance the record is written with no buffer.
                PutBoneBuffer(block, d,
                              instance == nullptr        ? nullptr
                              : d.m_parameterType == 144 ? &instance->m_skinMatrixBuffers
                                                         : &instance->m_spareSkinMatrixBuffers,
                              draw.m_segmentIndex);
                break;
            default: break;
        }
    }
    return true;
}

// Gives the terms for a falloff that is linear in the squared distance: m_attenuation0 * d * d +
// m_attenuation1. With an outer range of 10 and an inner range of 5 they are -1/75 and 1.3333,
// which gives 1 at distance 5 and 0 at distance 10. The two ranges must differ. Lights that are
// neither point nor spot keep the default coefficients.
PLightCoefficients ComputeLightCoefficients(const PLight& light) {
    PLightCoefficients k;
    if (!IsPointLight(light) && !IsSpotLight(light)) return k;
    const float a = light.m_outerRange, b = light.m_innerRange;
    k.m_attenuation0 = -1.0f / (a * a - b * b);
    k.m_attenuation1 = b * b / (a * a - b * b) + 1.0f;
    if (IsSpotLight(light)) {
        // m_spot0 * cos + m_spot1 is 1 at the inner cone and 0 at the outer one. If the cosines
        // are 1 and 0.5, the terms are 2 and -1. The small offsets widen the gap between the two
        // angles and match those of codes 196 to 199.
        const float c = std::cos(light.m_innerConeAngle - 0.000001f);
        const float d = std::cos(light.m_outerConeAngle + 0.000001f);
        k.m_spot0 = -1.0f / (d - c);
        k.m_spot1 = d / (d - c);
    }
    return k;
}

// Entries without a split get 100000. Two splits ending at 10 and 40 give 10, 40, 100000, 100000.
void GetShadowSplitDistances(const PShadowCaster& caster, float distances[4]) {
    for (uint32_t i = 0; i < 4; ++i)
        distances[i] = i < caster.m_splits.getCount() ? caster.m_splits[i].m_farPlane : 100000.0f;
}

// Unlike the per-object writer, this one has no failing case: a null light list counts as no
// lights, and a null owner means LOD view 0. The block must have room for the shader's whole
// parameter buffer size.
void WritePerPassParameters(const PMeshDrawContext& draw, const PShader& shader, const PMeshSegmentContext* lights,
                            uint8_t* block, const PSceneWideSettings* owner) {
    const uint32_t size = shader.m_parameterBufferSize;
    if (size >= 4) {
        std::memset(block, 0, size);
        std::memcpy(block, &size, 4);
    }
    const uint32_t lightCount = lights == nullptr                              ? 0
                                : lights->m_lightCount < PMeshSegmentContext::MAX_LIGHTS ? lights->m_lightCount
                                                                                          : PMeshSegmentContext::MAX_LIGHTS;
    const Matrix4 modelInverse = draw.m_segmentWorldInverse;
    const Matrix4 view = draw.m_viewMatrix != nullptr ? *draw.m_viewMatrix : Matrix4::identity();

    // The four lights' coefficients, formed once per block when asked for.
    bool haveCoefficients = false;
    // Indexed by coefficient first and light second, so each row is one shader vector that holds
    // the same term for four lights.
    float coefficients[4][4];
    auto combined = [&](uint32_t which) {
        if (!haveCoefficients) {
            for (uint32_t i = 0; i < 4; ++i) {
                // A place without a light takes the default coefficients, so the four components
                // are defined for any light count.
                const PLightCoefficients k =
                    i < lightCount && lights->m_lights[i] != nullptr ? ComputeLightCoefficients(*lights->m_lights[i])
                                                                     : PLightCoefficients();
                coefficients[0][i] = k.m_attenuation0;
                coefficients[1][i] = k.m_attenuation1;
                coefficients[2][i] = k.m_spot0;
                coefficients[3][i] = k.m_spot1;
            }
            haveCoefficients = true;
        }
        return coefficients[which];
    };

    for (const PShaderParameterDefinition& d : shader.m_parameterDefinitionsForPasses) {
        const uint32_t code = d.m_parameterType;
        const uint32_t slot = LightSlot(d);
        // The slot comes from the definition, so one shader may read several lights. A slot past
        // the count, or an empty one, leaves the light and its caster null, and the code below has
        // to cope with both.
        const PLight* light = slot < lightCount ? lights->m_lights[slot] : nullptr;
        const PShadowCaster* caster = light != nullptr ? light->m_shadowCaster : nullptr;
        const bool report = light == nullptr;

        // Values that do not depend on the light.
        switch (code) {
            case 207:
            case 208:
            case 209:
            case 210:
                // Code 207 selects row 0 and code 210 row 3. The returned pointer leads into the
                // local table, so it is good only within this call.
                Put(block, d, combined(code - 207), 16);
                continue;
            case 215:
                PutShadowTransformArray(block, d, caster, light != nullptr);
                continue;
            case 222:
                PutDataBlock(block, d, draw.m_meshSegment, PGeometry::g_renderDataTypeVertex, report);
                continue;
            case 223:
                PutDataBlock(block, d, draw.m_meshSegment, PGeometry::g_renderDataTypeNormal, report);
                continue;
            case 224:
                PutDataBlock(block, d, draw.m_meshSegment, PGeometry::g_renderDataTypeColor, report);
                continue;
            case 225:
                PutDataBlock(block, d, draw.m_meshSegment, PGeometry::g_renderDataTypeST, report);
                continue;
            case 226:
                PutIndexDataBlock(block, d, draw.m_meshSegment, report);
                continue;
            case 227:
                PutSplat(block, d,
                         GetLODBlendWeight(draw.m_meshInstance, owner != nullptr ? owner->m_lodViewIndex : 0));
                continue;
            default: break;
        }

        if (light == nullptr) {
            if (code >= 211 && code <= 214) {
                PutMatrix(block, d, Matrix4::identity());
            } else if (code >= 217 && code <= 220) {
                PutShadowMap(block, d, nullptr, 0);
            } else {
                const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                Put(block, d, zeros, sizeof(zeros));
            }
            continue;
        }

        const PLightValues l = LightValues(light);
        const float inner = light->m_innerConeAngle, outer = light->m_outerConeAngle;
        switch (code) {
            case 192:
                Put(block, d, light->m_color.m_elements, 16);
                break;
            case 193:
                PutSplat(block, d, light->m_intensity);
                break;
            case 194: {
                // All four components are scaled, w included.
                const Vector4 c = light->m_color * light->m_intensity;
                Put(block, d, c.m_elements, 16);
                break;
            }
            case 195: {
                const float a = light->m_innerRange, b = light->m_outerRange;
                if (b == FLT_MAX) {
                    // An outer range of FLT_MAX means no falloff. The zero factor with the offset
                    // -100000 keeps the falloff term below 0 at every distance, which is the side
                    // of the inner range.
                    PutFloats(block, d, 99999.0f, 100000.0f, 0.0f, -100000.0f);
                } else {
                    const float span = std::fmax(b - a, 0.000001f);
                    // The last two terms give d * z + w, which is 0 at the inner range and 1 at
                    // the outer. Ranges of 5 and 10 yield 0.2 and -1. The lower bound on the span
                    // prevents a division by zero when the ranges are equal.
                    PutFloats(block, d, a, b, 1.0f / span, -a / span);
                }
                break;
            }
            case 196:
                PutSplat(block, d, inner - 0.000001f);
                break;
            case 197:
                PutSplat(block, d, outer + 0.000001f);
                break;
            case 198:
                PutSplat(block, d, std::cos(inner - 0.000001f));
                break;
            case 199:
                PutSplat(block, d, std::cos(outer + 0.000001f));
                break;
            case 200: {
                const float cosInner = std::cos(inner), cosOuter = std::cos(outer);
                // Holds the outer angle and its cosine at least 0.001 away from the inner ones.
                // With both angles at 0.5 the vector is 0.5, 0.501, 0.8776, 0.8766.
                PutFloats(block, d, inner, inner + std::fmax(outer - inner, 0.001f), cosInner,
                          cosInner - std::fmax(cosInner - cosOuter, 0.001f));
                break;
            }
            case 201: {
                // Only the upper 3 x 3 part is applied, because a direction must not be
                // translated. The length is restored afterwards, since the object's scale would
                // change it.
                const Vector3 v = Normalized(modelInverse.getUpper3x3() * l.m_direction);
                PutFloats(block, d, v.getX(), v.getY(), v.getZ(), 0.0f);
                break;
            }
            case 202: {
                // Setting w = 1 makes the translation count, as a position needs. Codes 204 and
                // 206 give the same point in world and view space.
                const Vector4 p = modelInverse * Vector4(l.m_position, 1.0f);
                PutFloats(block, d, p.getX(), p.getY(), p.getZ(), 1.0f);
                break;
            }
            case 203: {
                const Vector3 v = Normalized(l.m_direction);
                PutFloats(block, d, v.getX(), v.getY(), v.getZ(), 0.0f);
                break;
            }
            case 204:
                PutFloats(block, d, l.m_position.getX(), l.m_position.getY(), l.m_position.getZ(), 1.0f);
                break;
            case 205: {
                // The view-space counterpart of code 201, taken with the draw's view matrix, or
                // the identity when the draw has none.
                const Vector3 v = Normalized(view.getUpper3x3() * l.m_direction);
                PutFloats(block, d, v.getX(), v.getY(), v.getZ(), 0.0f);
                break;
            }
            case 206: {
                const Vector4 p = view * Vector4(l.m_position, 1.0f);
                PutFloats(block, d, p.getX(), p.getY(), p.getZ(), 1.0f);
                break;
            }
            case 211:
            case 212:
            case 213:
            case 214:
                PutShadowTransform(block, d, caster, code - 211);
                break;
            case 216: {
                // Starts with four unreachable distances, so a light without a caster is treated
                // like a caster without splits.
                float distances[4] = {100000.0f, 100000.0f, 100000.0f, 100000.0f};
                if (caster != nullptr) GetShadowSplitDistances(*caster, distances);
                Put(block, d, distances, sizeof(distances));
                break;
            }
            case 217:
            case 218:
            case 219:
            case 220:
                PutShadowMap(block, d, caster, code - 217);
                break;
            default: {
                const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                Put(block, d, zeros, sizeof(zeros));
                break;
            }
        }
    }
}

}  // namespace Zodiv::PRendering
