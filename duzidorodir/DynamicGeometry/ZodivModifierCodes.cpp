// The fourteen built-in modifier codes and their registry. Streams are read
// and written with unaligned accesses: batches start anywhere in a source.
#include "DynamicGeometry/ZodivModifierCodes.h"

#include <cstring>

#include "DynamicGeometry/ZodivModifierNetwork.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "ZodivClassRegistration.h"
#include "ZodivMatrix.h"

namespace Zodiv::PDynamicGeometry {

ZODIV_DEFINE_NAMED_SEMANTIC(PModifier, "PModifier", "Zodiv::PDynamicGeometry::PModifier", PNAMED_SEMANTIC_SILENT)

PNamedSemanticDescriptorForType<PModifier>* GetModifierDescriptor() {
    return ZodivNamedSemanticDescriptorOf(static_cast<const PModifier*>(nullptr));
}

// Holds the morph weights of a modifier instance. MorphParameterFunction finds an entry through
// m_info of the network input, so the order here follows those numbers and not the modifier's
// input order.
ZODIV_CONCRETE_CLASS(PMorphModifierWeightsUserDataObject, PBase) {
    ZODIV_MEMBER(m_weights, PCLASSMEMBER_READ_ONLY);
}

void RegisterMorphWeightsClass() { RegisterClasses({GetTypeDescriptor<PMorphModifierWeightsUserDataObject>()}); }

PModifier::PModifier(const char* name, const PModifierStreamSlot* inputs, uint32_t inputCount,
                     const PModifierStreamSlot* outputs, uint32_t outputCount,
                     PModifierParameterFunction parameterFunction, PModifierExecuteFunction executeFunction)
    : PNamedSemantic(name), m_parameterFunction(parameterFunction), m_executeFunction(executeFunction) {
    // PARRAY_NOT_OWNED is set in the count, so the arrays point at the caller's tables without
    // owning them. The tables must outlive the modifier; the ones passed below are static. The
    // const_cast only satisfies setArray.
    m_inputSlots.setArray(const_cast<PModifierStreamSlot*>(inputs), inputCount | PARRAY_NOT_OWNED);
    m_outputSlots.setArray(const_cast<PModifierStreamSlot*>(outputs), outputCount | PARRAY_NOT_OWNED);
}

namespace {

float LoadFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void StoreFloat(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// The modifier the context's network is about to call; null when there is none.
const PModifierAndInputs* CurrentModifier(const PModifierDrawContext* context) {
    // A missing network, an index at or past the end and an empty entry all give null;
    // MorphParameterFunction then reports a block of zero bytes.
    const PModifierNetwork* network = context->m_network;
    if (!network || context->m_modifierIndex >= network->m_modifiers.getCount()) return nullptr;
    const PModifierAndInputs& modifier = network->m_modifiers[context->m_modifierIndex];
    return modifier.m_modifier ? &modifier : nullptr;
}

// ---- Morph ----

template <uint32_t M, uint32_t N>
void MorphExecute(const void* parameterBlock, uint32_t count, const uint8_t* const* inputs, uint8_t* const* outputs,
                  PModifierStateArgs*) {
    // An output the network does not keep has nowhere to go.
    if (count == 0 || !outputs[0]) return;
    const float* weights = static_cast<const float*>(parameterBlock);
    // Zeroed: the optimiser cannot see that activeCount bounds the reads.
    float activeWeights[M] = {};
    const uint8_t* active[M] = {};
    uint32_t activeCount = 0;
    // Moves the inputs that count to the front and leaves the rest unread. Weights 0, 0.5, 0, 1
    // give activeCount = 2, activeWeights 0.5 and 1, and the streams of inputs 1 and 3, so the
    // two-input loop below runs even in a four-input morph.
    for (uint32_t k = 0; k < M; ++k) {
        if (weights[k] != 0.0f || weights[k] != weights[k]) {  // NaN counts as active
            activeWeights[activeCount] = weights[k];
            active[activeCount++] = inputs[k];
        }
    }
    // Sixty-four bits, because the byte count can pass 32: 300 million elements of four floats
    // take 4.8 billion bytes.
    const uint64_t n = uint64_t(count) * N;
    uint8_t* out = outputs[0];
    // With no active input the sum is zero, and it has to be written, or the output would keep its
    // old contents.
    if (activeCount == 0) {
        std::memset(out, 0, n * 4);
        return;
    }
    // A lone weight of exactly 1 is a plain copy. memmove allows the output to overlap the input.
    if (activeCount == 1 && activeWeights[0] == 1.0f) {
        std::memmove(out, active[0], n * 4);
        return;
    }
    // Streams of floats are 4-aligned: they are read and written as floats,
    // with the count of active inputs fixed so that the loop vectorises.
    const float* in[M];
    for (uint32_t a = 0; a < M; ++a) in[a] = reinterpret_cast<const float*>(active[a]);
    // sums[j] depends on element j of the inputs alone, so an output may be the very stream it
    // reads.
    float* sums = reinterpret_cast<float*>(out);
    if constexpr (M >= 4) {
        if (activeCount == 4) {
            const float *a = in[0], *b = in[1], *c = in[2], *d = in[3];
            const float wa = activeWeights[0], wb = activeWeights[1], wc = activeWeights[2], wd = activeWeights[3];
            for (uint64_t j = 0; j < n; ++j) sums[j] = wa * a[j] + wb * b[j] + wc * c[j] + wd * d[j];
            return;
        }
    }
    if constexpr (M >= 3) {
        if (activeCount == 3) {
            const float *a = in[0], *b = in[1], *c = in[2];
            const float wa = activeWeights[0], wb = activeWeights[1], wc = activeWeights[2];
            for (uint64_t j = 0; j < n; ++j) sums[j] = wa * a[j] + wb * b[j] + wc * c[j];
            return;
        }
    }
    if (activeCount == 2) {
        const float *a = in[0], *b = in[1];
        const float wa = activeWeights[0], wb = activeWeights[1];
        for (uint64_t j = 0; j < n; ++j) sums[j] = wa * a[j] + wb * b[j];
        return;
    }
    // What remains is one input with a weight other than 1, NaN included; NaN then spreads to the
    // whole output.
    const float* a = in[0];
    const float wa = activeWeights[0];
    for (uint64_t j = 0; j < n; ++j) sums[j] = wa * a[j];
}

// ---- Skinning ----

using Vectormath::Aos::Matrix4;

struct Float3 {
    float x, y, z;
};

// Float by float: a 12-byte block copy would go through memory.
Float3 Load3(const uint8_t* p) { return {LoadFloat(p), LoadFloat(p + 4), LoadFloat(p + 8)}; }

void Store3(uint8_t* p, const Float3& v) {
    StoreFloat(p, v.x);
    StoreFloat(p + 4, v.y);
    StoreFloat(p + 8, v.z);
}

// Column j of a palette matrix (16 floats, column-major).
inline const float* Column(const float* m, uint32_t j) { return m + 4 * j; }

Float3 TransformPoint(const float* m, const Float3& p) {
    return {Column(m, 0)[0] * p.x + Column(m, 1)[0] * p.y + Column(m, 2)[0] * p.z + Column(m, 3)[0],
            Column(m, 0)[1] * p.x + Column(m, 1)[1] * p.y + Column(m, 2)[1] * p.z + Column(m, 3)[1],
            Column(m, 0)[2] * p.x + Column(m, 1)[2] * p.y + Column(m, 2)[2] * p.z + Column(m, 3)[2]};
}

// Leaves out the translation column, as directions must not move. Any scale in the matrix stays in
// the result, which is not normalised.
Float3 Rotate(const float* m, const Float3& v) {
    return {Column(m, 0)[0] * v.x + Column(m, 1)[0] * v.y + Column(m, 2)[0] * v.z,
            Column(m, 0)[1] * v.x + Column(m, 1)[1] * v.y + Column(m, 2)[1] * v.z,
            Column(m, 0)[2] * v.x + Column(m, 1)[2] * v.y + Column(m, 2)[2] * v.z};
}

// The weighted sum of the point through all four bones (zero weights too).
Float3 SkinPoint(const float* palette, const uint8_t* weights, const uint8_t* bones, const Float3& p) {
    // The weights are used as given: they must add up to 1 for a point to stay in place under
    // identity bones. Weights 0.75, 0.25, 0, 0 on bones that take x to 4 and 8 give 3 + 2 = 5.
    Float3 sum = {0.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < 4; ++k) {
        const float w = LoadFloat(weights + 4 * k);
        // A bone's matrix is read even when its weight is zero, so all four indices must lie
        // within the palette.
        const Float3 q = TransformPoint(palette + 16 * bones[k], p);
        sum.x += w * q.x;
        sum.y += w * q.y;
        sum.z += w * q.z;
    }
    return sum;
}

// palette[i] = (L x) H[hierarchy index] x S[skeleton index]; an index beyond
// the draw's matrices takes the identity in its place.
uint64_t SkinPalette(void* block, PModifierDrawContext* context, bool local) {
    // Works in two passes: with a null block it returns only the size, with a block it also fills
    // it. Without a draw command or mesh segment the size is zero.
    const PRendering::PMeshDrawContext* draw = context->m_drawCommand;
    if (!draw || !draw->m_meshSegment) return 0;
    const PArray<PGeometry::PSkinBoneRemap>& bones = draw->m_meshSegment->m_skinBones;
    const uint64_t bytes = 64ull * bones.getCount();
    if (!block) return bytes;
    const PRendering::PMeshInstance* instance = draw->m_meshInstance;
    const uint32_t hierarchyCount = instance && draw->m_nodeMatrices ? instance->getPoseCount() : 0;
    const PGeometry::PMesh* mesh = instance ? instance->m_mesh : nullptr;
    const uint32_t skeletonCount = mesh ? mesh->m_skeletonMatrices.getCount() : 0;
    Matrix4 inverseWorld = Matrix4::identity();
    // Inverted once, ahead of the loop. Entry 0 of the node matrices is the one that local results
    // are relative to.
    if (local && draw->m_nodeMatrices) AffineInverseCopy(&inverseWorld, &draw->m_nodeMatrices[0]);
    Matrix4* palette = static_cast<Matrix4*>(block);
    for (uint32_t i = 0; i < bones.getCount(); ++i) {
        const uint32_t h = bones[i].m_hierarchyMatrixIndex, s = bones[i].m_skeletonMatrixIndex;
        // Poses start after entry 0, hence h + 1. With three poses h = 2 reads entry 3, and h = 3
        // takes the identity.
        Matrix4 hierarchy = h < hierarchyCount ? draw->m_nodeMatrices[h + 1] : Matrix4::identity();
        const Matrix4 skeleton = s < skeletonCount ? Matrix4(mesh->m_skeletonMatrices[s]) : Matrix4::identity();
        if (local) {
            const Matrix4 world = hierarchy;
            // The second argument receives the result. world is a copy, so the product is not
            // written over a factor still being read.
            AffineMultiply(&inverseWorld, &hierarchy, &world);
        }
        AffineMultiply(&hierarchy, &palette[i], &skeleton);
    }
    return bytes;
}

// ---- The code records ----

using PGeometry::GetRenderDataTypeObject;

// Four entries serve the largest morph. A morph code takes as many from the front as the count it
// passes, so Morph22 uses two for input and one for output.
const PModifierStreamSlot kAny2[4] = {{nullptr, PMODIFIER_FLOAT2}, {nullptr, PMODIFIER_FLOAT2},
                                      {nullptr, PMODIFIER_FLOAT2}, {nullptr, PMODIFIER_FLOAT2}};
const PModifierStreamSlot kAny3[4] = {{nullptr, PMODIFIER_FLOAT3}, {nullptr, PMODIFIER_FLOAT3},
                                      {nullptr, PMODIFIER_FLOAT3}, {nullptr, PMODIFIER_FLOAT3}};
const PModifierStreamSlot kAny4[4] = {{nullptr, PMODIFIER_FLOAT4}, {nullptr, PMODIFIER_FLOAT4},
                                      {nullptr, PMODIFIER_FLOAT4}, {nullptr, PMODIFIER_FLOAT4}};

// Called while the static tables below are initialised, so the type lookup has to work that early.
PModifierStreamSlot Slot(const char* type, uint32_t dataType) { return {GetRenderDataTypeObject(type), dataType}; }

// The slot order is the order in which the execute function indexes its streams: here positions 0,
// normals 1, weights 2, bones 3. Change both together.
const PModifierStreamSlot kSkinIn[4] = {Slot("SkinnableVertex", 2), Slot("SkinnableNormal", 2), Slot("SkinWeights", 3),
                                        Slot("SkinIndices", 19)};
// The tangent moves the weights to 3 and the bones to 4, as SkinTangentExecute expects.
const PModifierStreamSlot kSkinTangentIn[5] = {Slot("SkinnableVertex", 2), Slot("SkinnableNormal", 2),
                                               Slot("SkinnableTangent", 2), Slot("SkinWeights", 3),
                                               Slot("SkinIndices", 19)};
const PModifierStreamSlot kSkinVertexIn[3] = {Slot("SkinnableVertex", 2), Slot("SkinWeights", 3),
                                              Slot("SkinIndices", 19)};
const PModifierStreamSlot kWorldOut[2] = {Slot("WorldVertex", 2), Slot("WorldNormal", 2)};
const PModifierStreamSlot kLocalOut[2] = {Slot("Vertex", 2), Slot("Normal", 2)};
const PModifierStreamSlot kLocalTangentOut[3] = {Slot("Vertex", 2), Slot("Normal", 2), Slot("Tangent", 2)};

// The first digit is the number of inputs, the second the floats per element. The input count has
// to equal the template's first argument: MorphParameterFunction writes one weight per input slot
// and MorphExecute reads M of them.
PModifier s_morph22("Morph22", kAny2, 2, kAny2, 1, MorphParameterFunction, MorphExecute<2, 2>);
PModifier s_morph32("Morph32", kAny2, 3, kAny2, 1, MorphParameterFunction, MorphExecute<3, 2>);
PModifier s_morph42("Morph42", kAny2, 4, kAny2, 1, MorphParameterFunction, MorphExecute<4, 2>);
PModifier s_morph23("Morph23", kAny3, 2, kAny3, 1, MorphParameterFunction, MorphExecute<2, 3>);
PModifier s_morph33("Morph33", kAny3, 3, kAny3, 1, MorphParameterFunction, MorphExecute<3, 3>);
PModifier s_morph43("Morph43", kAny3, 4, kAny3, 1, MorphParameterFunction, MorphExecute<4, 3>);
PModifier s_morph24("Morph24", kAny4, 2, kAny4, 1, MorphParameterFunction, MorphExecute<2, 4>);
PModifier s_morph34("Morph34", kAny4, 3, kAny4, 1, MorphParameterFunction, MorphExecute<3, 4>);
PModifier s_morph44("Morph44", kAny4, 4, kAny4, 1, MorphParameterFunction, MorphExecute<4, 4>);
// World and local forms share an execute function; they differ in the palette and in the output
// slots.
PModifier s_skin("Skin", kSkinIn, 4, kWorldOut, 2, SkinWorldParameterFunction, SkinExecute);
PModifier s_skinLocal("SkinLocal", kSkinIn, 4, kLocalOut, 2, SkinLocalParameterFunction, SkinExecute);
PModifier s_skinLocalTangent("SkinLocalTangent", kSkinTangentIn, 5, kLocalTangentOut, 3, SkinLocalParameterFunction,
                             SkinTangentExecute);
PModifier s_skinVertex("SkinVertex", kSkinVertexIn, 3, kWorldOut, 1, SkinWorldParameterFunction, SkinVertexExecute);
PModifier s_skinVertexLocal("SkinVertexLocal", kSkinVertexIn, 3, kLocalOut, 1, SkinLocalParameterFunction,
                            SkinVertexExecute);

PModifier* const s_codes[PMODIFIER_CODE_COUNT] = {&s_morph22, &s_morph32, &s_morph42,  &s_morph23,
                                                  &s_morph33, &s_morph43, &s_morph24,  &s_morph34,
                                                  &s_morph44, &s_skin,    &s_skinLocal, &s_skinLocalTangent,
                                                  &s_skinVertex, &s_skinVertexLocal};

}  // namespace

PModifier* GetBuiltInModifier(uint32_t index) { return index < PMODIFIER_CODE_COUNT ? s_codes[index] : nullptr; }

PResult RegisterModifierCodes() {
    for (PModifier* code : s_codes) {
        // A start-up that failed later leaves its codes in: starting again
        // finds them, which is no duplicate.
        if (PModifier::FindObject(code->getName()) == code) continue;
        // A different object under the same name is not skipped and goes to RegisterObject. The
        // first failure ends the loop and leaves earlier codes registered.
        if (PResult result = PModifier::RegisterObject(code); result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

void UnregisterModifierCodes() {
    for (PModifier* code : s_codes) PModifier::UnregisterObject(code);
}

uint64_t MorphParameterFunction(void* block, PModifierDrawContext* context) {
    const PModifierAndInputs* modifier = CurrentModifier(context);
    if (!modifier) return 0;
    const uint32_t m = modifier->m_modifier->getInputCount();
    // A null block asks for the size: Morph32 has three inputs and needs 12 bytes.
    if (!block) return 4ull * m;
    float* weights = static_cast<float*>(block);
    const PModifierNetworkInstance* instance = context->m_networkInstance;
    // The cast is unchecked, so the user data of a morph modifier must be of this class. No
    // instance or no user data leaves each weight at 1.
    const auto* user = instance ? static_cast<const PMorphModifierWeightsUserDataObject*>(
                                      instance->getModifierUserData(context->m_modifierIndex))
                                : nullptr;
    const PModifierNetwork& network = *context->m_network;
    for (uint32_t k = 0; k < m; ++k) {
        // An input whose m_source is not negative keeps 1 even when there is user data.
        float weight = 1.0f;
        const PRenderStreamInput* source = k < modifier->m_inputs.getCount() ? &modifier->m_inputs[k] : nullptr;
        if (user && source && source->m_source < 0) {
            // For a network input with user data the default turns to 0, so an input without a
            // weight drops out. If its m_info is 5, eight weights give m_weights[5] and four give
            // 0.
            weight = 0.0f;
            if (uint32_t(source->m_stream) < network.m_inputs.getCount()) {
                const uint32_t j = network.m_inputs[uint32_t(source->m_stream)].m_info;
                if (j < user->m_weights.getCount()) weight = user->m_weights[j];
            }
        }
        weights[k] = weight;
    }
    return 4ull * m;
}

uint64_t SkinWorldParameterFunction(void* block, PModifierDrawContext* context) {
    return SkinPalette(block, context, false);
}

// The palette includes the inverse of node matrix 0, which cancels that transform in the skinned
// result.
uint64_t SkinLocalParameterFunction(void* block, PModifierDrawContext* context) {
    return SkinPalette(block, context, true);
}

// The stream pointers are taken into locals first: stores through byte
// pointers could alias the pointer arrays, which the loop would then reload
// for every vertex.
void SkinExecute(const void* palette, uint32_t count, const uint8_t* const* inputs, uint8_t* const* outputs,
                 PModifierStateArgs*) {
    const float* matrices = static_cast<const float*>(palette);
    // Strides are fixed: 12 bytes for a position or normal, 16 for four weights, 4 for four byte
    // indices. The ull factors keep offsets in 64 bits, since 12 * v passes 32 bits from vertex
    // 357,913,942.
    const uint8_t *positions = inputs[0], *normals = inputs[1], *weights = inputs[2], *bones = inputs[3];
    uint8_t *outPositions = outputs[0], *outNormals = outputs[1];
    if (outPositions)
        for (uint32_t v = 0; v < count; ++v)
            Store3(outPositions + 12ull * v,
                   SkinPoint(matrices, weights + 16ull * v, bones + 4ull * v, Load3(positions + 12ull * v)));
    // A normal takes the first bone alone, at full weight: one rotation per vertex instead of
    // four. The order of a vertex's bones therefore matters here, though not for positions.
    if (outNormals)
        for (uint32_t v = 0; v < count; ++v)
            Store3(outNormals + 12ull * v, Rotate(matrices + 16 * bones[4ull * v], Load3(normals + 12ull * v)));
}

void SkinTangentExecute(const void* palette, uint32_t count, const uint8_t* const* inputs, uint8_t* const* outputs,
                        PModifierStateArgs*) {
    const float* matrices = static_cast<const float*>(palette);
    const uint8_t *positions = inputs[0], *weights = inputs[3], *bones = inputs[4];
    if (uint8_t* outPositions = outputs[0])
        for (uint32_t v = 0; v < count; ++v)
            Store3(outPositions + 12ull * v,
                   SkinPoint(matrices, weights + 16ull * v, bones + 4ull * v, Load3(positions + 12ull * v)));
    // Normals and tangents turn by the first bone alone.
    for (uint32_t k = 1; k < 3; ++k) {
        // One index serves both sides, because normal and tangent are slots 1 and 2 among the
        // inputs and the outputs alike.
        const uint8_t* directions = inputs[k];
        uint8_t* out = outputs[k];
        if (!out) continue;
        for (uint32_t v = 0; v < count; ++v)
            Store3(out + 12ull * v, Rotate(matrices + 16 * bones[4ull * v], Load3(directions + 12ull * v)));
    }
}

void SkinVertexExecute(const void* palette, uint32_t count, const uint8_t* const* inputs, uint8_t* const* outputs,
                       PModifierStateArgs*) {
    const float* matrices = static_cast<const float*>(palette);
    // Without a normal slot the weights come at 1 and the bones at 2, matching kSkinVertexIn.
    const uint8_t *positions = inputs[0], *weights = inputs[1], *bones = inputs[2];
    uint8_t* outPositions = outputs[0];
    if (!outPositions) return;
    for (uint32_t v = 0; v < count; ++v)
        Store3(outPositions + 12ull * v,
               SkinPoint(matrices, weights + 16ull * v, bones + 4ull * v, Load3(positions + 12ull * v)));
}

}  // namespace Zodiv::PDynamicGeometry
