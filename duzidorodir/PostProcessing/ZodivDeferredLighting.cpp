// Deferred lighting: its lights, targets, meshes and buffers, its binding,
// and the lighting passes of both paths.
#include "PostProcessing/ZodivDeferredLighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivCamera.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivMemory.h"
#include "ZodivPostEffectPasses.h"

namespace Zodiv::PPostProcessing {

using namespace PRendering;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// Looked up by index in bindEffect and read through the base class's enumerators, so a name moved
// here without its enumerator would feed the wrong shader parameter.
const char* const s_baseNames[PDeferredLightingBase::PARAMETER_COUNT] = {
    "NormalDepthBuffer", "DepthBuffer", "DeferredWorldTransform", "InvProjXY", "FogCoefficients", "FogColor"};

// Runs parallel to the derived class's own enumerators and fills m_d3d11Parameters.
// DeferredLightCount is not in the table: bindEffect looks it up separately into its own member.
const char* const s_d3d11Names[PDeferredLightingD3D11::PARAMETER_COUNT] = {
    "ColorBuffer",
    "ShadowBuffer",
    "LightBuffer",
    "DeferredPos",
    "DeferredDir",
    "DeferredColor",
    "DeferredSpotAngles",
    "DeferredAttenParams",
    "DeferredShadowMask",
    "DeferredAmbientColor",
    "DeferredLightConstantBuffer",
    "DeferredDirectionalLightConstantBuffer",
    "DeferredInstantLights",
    "NumDeferredLights",
    "NumDeferredDirectionalLights",
    "LightingOutputBuffer",
    "RWLightingOutputBuffer",
    "RWScatteredLightingOutputBuffer",
    "DeferredInstantIntensity",
    "DeferredInstantScatteringIntensity",
    "InstantLightColorBuffer",
};

// Keeps the two cone angles of renderLight apart. With inner and outer both 0.5 the shader gets
// about 0.499999 and 0.500001, so a falloff between them has a width above zero.
constexpr float ANGLE_EPSILON = 0.000001f;

// The four floats of a light's shadow mask: 1 in its channel when it casts a shadow.
void ShadowMask(const PDeferredLight& light, float mask[4]) {
    mask[0] = mask[1] = mask[2] = mask[3] = 0.0f;
    // The & 3 keeps the index inside the four floats: channel 2 sets mask[2], and channel 5 wraps
    // round to mask[1]. A light without a shadow leaves the mask all zero.
    if (light.m_castsShadow != 0) mask[light.m_shadowChannel & 3] = 1.0f;
}

// A vector of length zero comes back unchanged, which avoids a division by zero and the NaNs it
// would spread into the light entries.
Vector3 Normalized(const Vector3& v) {
    const float length = Vectormath::Aos::length(v);
    return length > 0.0f ? v / length : v;
}

// The size of a target's 2D texture; 0 x 0 without one.
void SizeOf(const PRenderTarget* target, uint32_t* width, uint32_t* height) {
    const PTexture2D* texture = TextureOf(target);
    *width = texture ? texture->m_width : 0;
    *height = texture ? texture->m_height : 0;
}

bool SameSize(const PRenderTarget* target, uint32_t width, uint32_t height) {
    uint32_t w = 0, h = 0;
    SizeOf(target, &w, &h);
    // A null target never matches, not even a wanted size of 0 x 0, which SizeOf would otherwise
    // report as equal. Callers may therefore read the target's members after a true answer.
    return target != nullptr && w == width && h == height;
}

// A mesh of one segment with a "Vertex" stream of three floats and 16-bit
// indices, in the cluster, and an instance over it.
PMeshInstance* CreateIndexedMesh(PCluster* cluster, const float* positions, uint32_t vertexCount,
                                 const uint16_t* indices, uint32_t indexCount) {
    // Each failure below gives null instead of an error code. createLightMeshes stores that null,
    // and bindEffect turns it into PE_NOT_INITIALIZED.
    if (cluster == nullptr) return nullptr;
    auto* mesh = static_cast<PGeometry::PMesh*>(cluster->create(GetTypeDescriptor<PGeometry::PMesh>()).m_object);
    if (mesh == nullptr || mesh->m_meshSegments.resize(1) != PE_NOERR) return nullptr;
    PGeometry::PMeshSegment& segment = mesh->m_meshSegments[0];
    segment.m_materialIndex = 0;
    segment.m_matrixIndex = -1;
    segment.m_primitiveType = PGeometry::PPRIMITIVE_TRIANGLES;
    if (segment.m_vertexData.resize(1) != PE_NOERR) return nullptr;
    // The stride of 12 bytes is three 4-byte floats, and the write below uses the same figure: the
    // 81 vertices of an 8-step sphere take 972 bytes.
    SetUpStreamBlock(segment.m_vertexData[0], 12, vertexCount, &PGeometry::g_renderDataTypeVertex, 2);
    if (WriteStreamBlock(segment.m_vertexData[0], positions, vertexCount * 12) != PE_NOERR) return nullptr;
    PGeometry::PIndexDataBlockD3D11& indexData = segment.m_indexData;
    indexData.m_type = PGeometry::PINDEX_TYPE_16;
    indexData.m_elementCount = indexCount;
    indexData.m_minimumIndex = 0;
    // The indices count from 0, so the highest one is the vertex count less one: 80 for 81
    // vertices. Callers must pass at least one vertex or this would wrap round.
    indexData.m_maximumIndex = vertexCount - 1;
    // Type and element count are set before this call, and the call comes before bind, so that the
    // block is bound with its final size.
    indexData.updateDataSize();
    if (!indexData.isBound() && indexData.bind() != PE_NOERR) return nullptr;
    PGeometry::PDataBlockMapping mapping;
    if (indexData.beginWrite(&mapping) != PE_NOERR) return nullptr;
    // Two bytes per index, capped at what was mapped: 384 indices ask for 768 bytes, and a smaller
    // mapping cuts the copy short instead of being overrun.
    std::memcpy(mapping.m_pointer, indices, std::min<uint32_t>(indexCount * 2, mapping.m_size));
    if (indexData.endWrite(&mapping) != PE_NOERR) return nullptr;
    // The instance lives in slot 0 of a one-element list allocated from the cluster and is
    // constructed in place there, so it must not be freed with a plain delete.
    PInstanceList* list = cluster->allocateInstanceList(1, GetTypeDescriptor<PMeshInstance>(), 0);
    if (list == nullptr) return nullptr;
    return ::new (list->slot(0)) PMeshInstance(mesh);
}

// A rotating constant buffer of the size, on the engine heap; 13 without memory.
PResult CreateLightConstantBuffer(PConstantBuffer** buffer, uint32_t size) {
    void* memory = AllocateAlignedMemory(sizeof(PConstantBuffer), 16);
    if (memory == nullptr) return PE_OUT_OF_MEMORY;
    *buffer = ::new (memory) PConstantBuffer();
    // The caller's pointer is already set at this point. If this or the next step fails, the
    // buffer stays reachable and DestroyBuffer can still take it down.
    if (PResult result = (*buffer)->setBufferCount(PDeferredLightingD3D11::CONSTANT_BUFFER_SLOTS); result != PE_NOERR) {
        return result;
    }
    return (*buffer)->createBuffers(size, nullptr);
}

// A structured buffer with unordered access, on the engine heap.
PResult CreateUnorderedBuffer(PStructuredBuffer** buffer, uint32_t count, uint32_t stride, uint32_t flags) {
    void* memory = AllocateAlignedMemory(sizeof(PStructuredBuffer), 16);
    if (memory == nullptr) return PE_OUT_OF_MEMORY;
    *buffer = ::new (memory) PStructuredBuffer();
    // As with the constant buffers, the pointer is stored before the resources are created, so a
    // failure here leaves an object for DestroyBuffer and not a lost allocation.
    return (*buffer)->createBuffers(count, stride, flags, nullptr);
}

// Undoes the two creators above: the memory came from AllocateAlignedMemory with placement new, so
// the destructor is called by hand and the block goes back through FreeMemory. The pointer is
// taken by reference and nulled, which makes a second call do nothing.
template <class Buffer>
void DestroyBuffer(Buffer*& buffer) {
    if (buffer == nullptr) return;
    buffer->releaseResources();
    buffer->~Buffer();
    FreeMemory(buffer);
    buffer = nullptr;
}

// An object of the cluster released from its list.
template <class T>
void ReleaseFromCluster(PCluster* cluster, T* object) {
    // The cast to bytes applies no base-class adjustment, so the offset from the type descriptor
    // is added by hand. A null object would turn into a non-null address here, so callers have to
    // pass a real one.
    cluster->releaseObject(reinterpret_cast<uint8_t*>(object) + GetTypeDescriptor<T>()->m_offsetToBase);
}

// Used for the sphere and the cone as well as the triangle. Nulling the pointer matters because
// releaseBaseResources can run twice on the same object.
void DestroyMesh(PMeshInstance*& mesh) {
    DestroyTriangleMesh(mesh);
    mesh = nullptr;
}

}  // namespace

// ---- Lights and the base ----

PDeferredLight::PDeferredLight() : m_transform(PMatrix4x3::identity()) {}

PDeferredLightingBase::PDeferredLightingBase() {
    SetUpPointClamp(m_pointClampSampler);
    m_shadowMapSampler.m_minFilter = PSAMPLER_FILTER_LINEAR;
    m_shadowMapSampler.m_magFilter = PSAMPLER_FILTER_LINEAR;
    m_shadowMapSampler.m_wrapS = m_shadowMapSampler.m_wrapT = PSAMPLER_WRAP_CLAMP_TO_EDGE;
    // With the compare flag the sampler returns the outcome of a depth comparison instead of a
    // depth, and linear filtering then blends neighbouring outcomes, which softens shadow edges.
    m_shadowMapSampler.m_flags |= PSAMPLER_COMPARE;
}

PDeferredLightingBase::~PDeferredLightingBase() { releaseBaseResources(); }

// Runs from releaseResources of the derived class and again from the base destructor. By the
// second run the three mesh pointers are null.
void PDeferredLightingBase::releaseBaseResources() {
    ReleaseSamplerObjects(m_pointClampSampler, m_shadowMapSampler);
    DestroyMesh(m_fullScreenTriangle);
    DestroyMesh(m_pointLightSphere);
    DestroyMesh(m_spotLightCone);
}

// ---- Meshes ----

PMeshInstance* CreateSphereMesh(PCluster* cluster, uint32_t n) {
    // The indices are 16 bits wide, so the grid may have at most 65536 vertices: n = 255 gives 256
    // x 256 and a last index of 65535. Zero is refused because the steps below divide by n.
    if (n == 0 || (n + 1) * (n + 1) > 65536) return nullptr;
    const uint32_t side = n + 1;
    std::vector<float> positions(size_t(side) * side * 3);
    // Theta goes once round the y axis while phi goes from pole to pole, hence the full turn
    // against the half turn. For n = 8 the steps are 45 and 22.5 degrees.
    const float thetaStep = 2.0f * float(M_PI) / float(n), phiStep = float(M_PI) / float(n);
    float theta = 0.0f;
    // The loop includes i = n, so the last column repeats the positions of the first. That costs n
    // + 1 vertices but lets the index loop use i + 1 without wrapping round.
    for (uint32_t i = 0; i <= n; ++i, theta += thetaStep) {
        float phi = 0.0f;
        for (uint32_t j = 0; j <= n; ++j, phi += phiStep) {
            float* v = &positions[(size_t(i) * side + j) * 3];
            // The radius is 1, so renderLight can scale the mesh by the light's outer range alone.
            // Where phi is 0 every column meets at the pole (0, 1, 0).
            v[0] = std::cos(theta) * std::sin(phi);
            v[1] = std::cos(phi);
            v[2] = std::sin(theta) * std::sin(phi);
        }
    }
    std::vector<uint16_t> indices(size_t(6) * n * n);
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            // l and m are the same step of phi in neighbouring columns. With n = 8, i = 1 and j =
            // 2 they are 11 and 20, giving the triangles 11, 20, 12 and 12, 20, 21. At each pole
            // one triangle of the cell collapses to no area.
            const uint16_t l = uint16_t(i * side + j), m = uint16_t((i + 1) * side + j);
            const uint16_t quad[6] = {l, m, uint16_t(l + 1), uint16_t(l + 1), m, uint16_t(m + 1)};
            std::memcpy(&indices[size_t(6) * (i * n + j)], quad, sizeof(quad));
        }
    }
    return CreateIndexedMesh(cluster, positions.data(), side * side, indices.data(), uint32_t(indices.size()));
}

PMeshInstance* CreateConeMesh(PCluster* cluster, uint32_t n) {
    // The two extra vertices are the tip and the centre of the base; with them the total must
    // still fit 16-bit indices. Zero is refused because the step divides by n.
    if (n == 0 || n + 2 > 65536) return nullptr;
    // The zero fill already places vertex 0, the tip, at the origin. Vertex 1 then needs its z
    // alone, and the rim starts at vertex 2.
    std::vector<float> positions(size_t(n + 2) * 3, 0.0f);
    positions[5] = -1.0f;  // the centre of the base
    const float step = 2.0f * float(M_PI) / float(n);
    float alpha = 0.0f;
    for (uint32_t c = 0; c < n; ++c, alpha += step) {
        float* v = &positions[size_t(c + 2) * 3];
        // The rim has radius 1 and lies at z = -1, so a scale of (radius, radius, range) turns the
        // unit cone into the volume of a spot light.
        v[0] = std::cos(alpha);
        v[1] = std::sin(alpha);
        v[2] = -1.0f;
    }
    std::vector<uint16_t> indices(size_t(6) * n);
    for (uint32_t c = 0; c < n; ++c) {
        // The modulo closes the rim: with n = 16 the last step has here = 17 and next = (16 % 16)
        // + 2 = 2, the first rim vertex. Unlike the sphere, no rim vertex is repeated.
        const uint16_t here = uint16_t(c + 2), next = uint16_t((c + 1) % n + 2);
        // The first three indices form a side triangle from the tip, the last three a slice of the
        // base around vertex 1. Both see the rim edge in opposite directions, which keeps the
        // winding consistent over the closed cone.
        const uint16_t triangles[6] = {0, here, next, next, here, 1};
        std::memcpy(&indices[size_t(6) * c], triangles, sizeof(triangles));
    }
    return CreateIndexedMesh(cluster, positions.data(), n + 2, indices.data(), uint32_t(indices.size()));
}

PResult ResizeRenderTarget(PRenderTarget* target, uint32_t width, uint32_t height) {
    return ResizeWorkTarget(target, width, height);
}

// ---- Set-up ----

PDeferredLightingD3D11::~PDeferredLightingD3D11() {
    // The buffers and meshes go first, then the textures of the targets. The target objects
    // themselves were made in a cluster and are not deleted here.
    releaseResources();
    for (PRenderTarget* target :
         {m_outputTarget, m_lightTarget, m_colorTarget, m_normalDepthTarget, m_shadowTarget, m_depthTarget}) {
        ReleaseRenderTargetTexture(target);
    }
    // Kept out of the list above because it is not one of the six targets of the set;
    // setRenderTargets makes it itself at a fixed size.
    ReleaseRenderTargetTexture(m_instantLightColorTarget);
}

// Makes the six targets in the cluster and hands them to setRenderTargets, which does the checking
// and the rest of the set-up. It works once per object, and initialize calls it before any
// binding.
PResult PDeferredLightingD3D11::createRenderTargets(PCluster* cluster, uint32_t width, uint32_t height,
                                                   uint8_t msaaType) {
    if (m_targetSetKind != 0) return PE_SET_ONCE;
    if (msaaType != 0 && msaaType != 2) return PE_INVALID;
    PResult result = PE_NOERR;
    PRenderTarget* targets[6] = {};
    // A cluster that refuses an object leaves the set incomplete, and no failure.
    targets[0] = CreateRenderTarget2D(cluster, width, height, "RGBA8", 0, 0, &result);
    // The result may be PE_NOERR here, as the comment above says. m_targetSetKind is then still
    // unset and no mesh exists, so bindEffect and renderEffect refuse later on.
    if (targets[0] == nullptr) return result;
    struct Made {
        const char* m_format;
        uint8_t m_msaa;
    };
    // Normal-and-depth, colour and depth share the sample type that was asked for, while light and
    // shadow stay at 0, as setRenderTargets demands. The half-float format lets the light target
    // hold values above 1, which RGBA8 would clip.
    const Made made[5] = {{"RGBA16F", 0}, {"RGBA8", msaaType}, {"RGBA8", msaaType}, {"RGBA8", 0},
                          {"DEPTH24S8", msaaType}};
    for (uint32_t i = 0; i < 5; ++i) {
        targets[i + 1] = CreateRenderTarget2D(cluster, width, height, made[i].m_format, 0, made[i].m_msaa, &result);
        if (targets[i + 1] == nullptr) return result;
    }
    // The creation order is light, normal-and-depth, colour, shadow, depth.
    PRenderTarget* const set[6] = {targets[0], targets[1], targets[3], targets[2], targets[4], targets[5]};
    // The argument order is output, light, colour, normal-and-depth, shadow, depth, so the third
    // and fourth entries trade places compared with the order of creation.
    return setRenderTargets(cluster, set);
}

// The depth target sets the size and sample type that the others are held to. All the checks come
// before the first member is written, so a refused set leaves the object as it was.
PResult PDeferredLightingD3D11::setRenderTargets(PCluster* cluster, PRenderTarget* const targets[6]) {
    if (m_targetSetKind != 0) return PE_SET_ONCE;
    PRenderTarget* output = targets[0];
    PRenderTarget* light = targets[1];
    PRenderTarget* colour = targets[2];
    PRenderTarget* normalDepth = targets[3];
    PRenderTarget* shadow = targets[4];
    PRenderTarget* depth = targets[5];
    if (depth == nullptr || (depth->m_msaaType != 0 && depth->m_msaaType != 2)) return PE_INVALID;
    uint32_t width = 0, height = 0;
    SizeOf(depth, &width, &height);
    if (!SameSize(output, width, height) || !SameSize(light, width, height)) return PE_INVALID;
    // These two must have the sample type of the depth target as well as its size: D3D11 needs
    // equal sample counts for colour and depth targets that are bound together.
    for (PRenderTarget* target : {normalDepth, colour}) {
        if (!SameSize(target, width, height) || target->m_msaaType != depth->m_msaaType) return PE_INVALID;
    }
    if (!SameSize(shadow, width, height) || shadow->m_msaaType != 0) return PE_INVALID;

    m_outputTarget = output;
    m_lightTarget = light;
    m_colorTarget = colour;
    m_normalDepthTarget = normalDepth;
    m_shadowTarget = shadow;
    m_depthTarget = depth;
    // From here on the set counts as taken, so a second call gets PE_SET_ONCE even when one of the
    // steps below fails.
    m_targetSetKind = TARGET_SET_GBUFFER;
    // The result carries no information: createLightMeshes reports success even if a mesh came out
    // null. bindEffect is where a missing mesh is noticed.
    createLightMeshes(cluster);
    if (PResult result = createTiledBuffers(width, height); result != PE_NOERR) return result;
    PResult result = PE_NOERR;
    // Always 128 x 128, whatever the screen size, and so left alone by resizeRenderTargets.
    m_instantLightColorTarget = CreateRenderTarget2D(cluster, 128, 128, "RGBA8", 0, 0, &result);
    if (m_instantLightColorTarget == nullptr) return result;
    if (result = createLightBuffers(); result != PE_NOERR) return result;
    // Below feature level 11_0 createLightBuffers makes no instant light buffers, and the tiled
    // path needs them. Clearing the flag sends renderEffect down the path that draws one mesh per
    // light.
    if (PRenderInterface::GetInstance().getFeatureLevel() < platform::d3d11::D3D_FEATURE_LEVEL_11_0) {
        m_useTiledLighting = 0;
    }
    return PE_NOERR;
}

PResult PDeferredLightingD3D11::createLightMeshes(PCluster* cluster) {
    m_fullScreenTriangle = CreateFullScreenTriangle(cluster);
    // Coarse meshes are enough as they only bound the lit area: 8 steps make 81 vertices and 384
    // indices, and the 16-sided cone below makes 18 vertices and 96 indices.
    m_pointLightSphere = CreateSphereMesh(cluster, 8);
    m_spotLightCone = CreateConeMesh(cluster, 16);
    return PE_NOERR;
}

PResult PDeferredLightingD3D11::createTiledBuffers(uint32_t width, uint32_t height) {
    // The old buffers go first because the creators overwrite the pointers without looking at
    // them. A width or height of zero then leaves both null and still counts as success.
    DestroyBuffer(m_lightingOutputBuffer);
    DestroyBuffer(m_scatteredLightingOutputBuffer);
    if (width == 0 || height == 0) return PE_NOERR;
    // One element of 8 bytes per pixel: at 1920 x 1080 that is 2073600 elements, or 16588800
    // bytes, for each of the two buffers.
    if (PResult result = CreateUnorderedBuffer(&m_lightingOutputBuffer, width * height, 8, 0); result != PE_NOERR) {
        return result;
    }
    return CreateUnorderedBuffer(&m_scatteredLightingOutputBuffer, width * height, 8, 0);
}

PResult PDeferredLightingD3D11::createLightBuffers() {
    // One slot holds TILED_LIGHTS entries. generateTiledLighting writes up to byte 152 of a light
    // entry and byte 44 of a directional one, so the two entry sizes must not fall below that.
    if (PResult result = CreateLightConstantBuffer(&m_lightConstantBuffer, TILED_LIGHTS * LIGHT_ENTRY_SIZE);
        result != PE_NOERR) {
        return result;
    }
    if (PResult result =
            CreateLightConstantBuffer(&m_directionalLightConstantBuffer, TILED_LIGHTS * DIRECTIONAL_LIGHT_ENTRY_SIZE);
        result != PE_NOERR) {
        return result;
    }
    // Stopping here is a success, not an error: the constant buffers exist, and the two instant
    // light buffers stay null.
    if (PRenderInterface::GetInstance().getFeatureLevel() < platform::d3d11::D3D_FEATURE_LEVEL_11_0) return PE_NOERR;
    // The entries have the same size as those of the light constant buffer, and the flag gives the
    // buffer a counter beside its elements.
    if (PResult result =
            CreateUnorderedBuffer(&m_instantLightBuffer, INSTANT_LIGHTS, LIGHT_ENTRY_SIZE, PSTRUCTURED_BUFFER_COUNTER);
        result != PE_NOERR) {
        return result;
    }
    return CreateUnorderedBuffer(&m_instantLightCountBuffer, 4, 4, 0);
}

// Needs the three meshes, so the target set has to be in place first. It may be called again with
// another variant: the previous material is released and every parameter is looked up afresh.
PResult PDeferredLightingD3D11::bindEffect(PCluster* cluster, PEffectVariant* effectVariant) {
    if (m_fullScreenTriangle == nullptr || m_pointLightSphere == nullptr || m_spotLightCone == nullptr) {
        return PE_NOT_INITIALIZED;
    }
    if (cluster == nullptr || effectVariant == nullptr) return PE_NULL_POINTER;
    if (m_material != nullptr) {
        // The draws recorded with it copied its values; the set goes with it.
        PGeometry::PMaterialSet* old = m_fullScreenTriangle->m_materialSet;
        // The parameter buffer is reached through the material, so it has to be released before
        // it. The old set was read from the triangle beforehand for the same reason, as its
        // pointer is cleared below.
        ReleaseFromCluster(cluster, m_material->m_parameterBuffer);
        ReleaseFromCluster(cluster, m_material);
        m_material = nullptr;
        // The three meshes share one material set. It is therefore released once, and all three
        // pointers are cleared so that none refers to it if the binding below fails.
        if (old != nullptr) ReleaseFromCluster(cluster, old);
        m_fullScreenTriangle->m_materialSet = m_pointLightSphere->m_materialSet = m_spotLightCone->m_materialSet =
            nullptr;
    }
    if (PResult result = BindEffectMaterial(cluster, effectVariant, m_effectMaterial, m_fullScreenTriangle, &m_material);
        result != PE_NOERR) {
        return result;
    }
    // BindEffectMaterial was given the triangle alone. The sphere and the cone take over its set,
    // so whichever mesh a light picks, it is drawn with the values of the same material.
    m_pointLightSphere->m_materialSet = m_spotLightCone->m_materialSet = m_fullScreenTriangle->m_materialSet;
    // The base class has to be named here: inside this class a plain PARAMETER_COUNT means the
    // derived one, which the loop further down uses for its own table.
    for (uint32_t i = 0; i < PDeferredLightingBase::PARAMETER_COUNT; ++i) {
        m_parameters[i] = FindShaderParameter(effectVariant, s_baseNames[i]);
    }
    // The sampler objects are created before the material is given the samplers. Any failure from
    // here on returns with m_material already set but with some parameters not yet looked up.
    if (PResult result = CreateSamplerObjects(m_pointClampSampler, m_shadowMapSampler); result != PE_NOERR) return result;
    if (PResult result = SetSamplerParameter(m_material, "PointClampSampler", &m_pointClampSampler); result != PE_NOERR) {
        return result;
    }
    if (PResult result = SetSamplerParameter(m_material, "ShadowMapSampler", &m_shadowMapSampler); result != PE_NOERR) {
        return result;
    }
    for (uint32_t i = 0; i < PARAMETER_COUNT; ++i) m_d3d11Parameters[i] = FindShaderParameter(effectVariant, s_d3d11Names[i]);
    // This one may be missing from an effect: generateInstantLighting tests it for null and then
    // leaves the count buffer alone.
    m_deferredLightCount = FindShaderParameter(effectVariant, "DeferredLightCount");
    return PE_NOERR;
}

// Stops at the first target that fails, leaving the ones before it at the new size. The tiled
// buffers follow last, as they hold one element per pixel and the dispatches are sized by the
// depth target.
PResult PDeferredLightingD3D11::resizeRenderTargets(uint32_t width, uint32_t height) {
    if (m_targetSetKind == TARGET_SET_GBUFFER) {
        for (PRenderTarget* target :
             {m_outputTarget, m_lightTarget, m_colorTarget, m_normalDepthTarget, m_shadowTarget, m_depthTarget}) {
            if (PResult result = ResizeRenderTarget(target, width, height); result != PE_NOERR) return result;
        }
    }
    return createTiledBuffers(width, height);
}

// Also called by the destructor. The helpers null each pointer, so a further call finds no buffer
// or mesh left to destroy.
void PDeferredLightingD3D11::releaseResources() {
    DestroyBuffer(m_lightConstantBuffer);
    DestroyBuffer(m_directionalLightConstantBuffer);
    DestroyBuffer(m_lightingOutputBuffer);
    DestroyBuffer(m_scatteredLightingOutputBuffer);
    DestroyBuffer(m_instantLightBuffer);
    DestroyBuffer(m_instantLightCountBuffer);
    releaseBaseResources();
}

// ---- Lighting ----

PResult PDeferredLightingD3D11::setTexture(Parameter parameter, PTexture2D* texture) {
    // Takes only the derived class's enumerators. Textures of the base parameters, such as the
    // depth buffer, are written through m_parameters directly, because the two enumerations
    // overlap in value.
    return SetTextureParameter(m_material, m_d3d11Parameters[parameter], &m_pointClampSampler, texture);
}

// Writes the values common to both paths, then either runs the compute passes and one composite,
// or draws each light into the light target and composites that. The refusals come first, so
// nothing is recorded for an object that is not ready.
PResult PDeferredLightingD3D11::renderEffect(PRenderer* renderer, PCamera* camera, PRenderTarget* destination) {
    if (m_targetSetKind != TARGET_SET_GBUFFER || m_normalDepthTarget == nullptr) return PE_WRONG_TYPE;
    if (m_outputTarget == nullptr || m_shadowTarget == nullptr) return PE_WRONG_TYPE;
    if (m_colorTarget == nullptr) return PE_WRONG_TYPE;
    if (m_depthTarget == nullptr) return PE_WRONG_TYPE;
    // Bound without its meshes, or without a camera to light from: refused before anything is recorded.
    if (m_material == nullptr || m_fullScreenTriangle == nullptr) return PE_NOT_INITIALIZED;
    if (camera == nullptr) return PE_NULL_POINTER;
    PMaterial* material = m_material;
    // The targets of the set are read as textures here. Their contents must have been drawn before
    // this call, since nothing below fills them except the light target.
    if (PResult result = WriteInOrder([&] { return setTexture(COLOR_BUFFER, TextureOf(m_colorTarget)); },
                                      [&] {
                                          return SetTextureParameter(material, m_parameters[DEPTH_BUFFER],
                                                                     &m_pointClampSampler, TextureOf(m_depthTarget));
                                      },
                                      [&] {
                                          return SetTextureParameter(material, m_parameters[NORMAL_DEPTH_BUFFER],
                                                                     &m_pointClampSampler,
                                                                     TextureOf(m_normalDepthTarget));
                                      },
                                      [&] { return setTexture(SHADOW_BUFFER, TextureOf(m_shadowTarget)); },
                                      [&] { return setTexture(LIGHT_BUFFER, TextureOf(m_lightTarget)); });
        result != PE_NOERR) {
        return result;
    }
    const float* p = camera->m_projectionMatrix.m_elements;
    // A projection with x and y scales of 1.25 and 2 gives 0.8 and 0.5. Both scales are divisors
    // and must not be zero.
    const float invProjXY[4] = {1.0f / p[0], 1.0f / p[5], p[2], p[3]};
    // The third value is one over the length of the fog range, so the shader can multiply instead
    // of divide. Distances of 10 and 110 give 0.01; if the far one is not beyond the near one, the
    // length is held at 0.0001 and the value becomes 10000.
    const float fog[4] = {m_fogNearDistance, m_fogDistance, 1.0f / std::max(m_fogDistance - m_fogNearDistance, 0.0001f),
                          m_fogAmount};
    if (PResult result = WriteInOrder(
            [&] { return SetValueParameter(material, m_parameters[INV_PROJ_XY], invProjXY, sizeof(invProjXY)); },
            [&] {
                return SetValueParameter(material, m_d3d11Parameters[DEFERRED_INSTANT_INTENSITY],
                                         &m_instantLightIntensity, sizeof(float));
            },
            [&] {
                return SetValueParameter(material, m_d3d11Parameters[DEFERRED_INSTANT_SCATTERING_INTENSITY],
                                         &m_instantLightScatteringIntensity, sizeof(float));
            },
            [&] { return SetValueParameter(material, m_parameters[FOG_COEFFICIENTS], fog, sizeof(fog)); },
            [&] { return SetValueParameter(material, m_parameters[FOG_COLOR], &m_fogColor, sizeof(m_fogColor)); },
            [&] { return setTexture(INSTANT_LIGHT_COLOR_BUFFER, TextureOf(m_instantLightColorTarget)); });
        result != PE_NOERR) {
        return result;
    }
    // A null destination is allowed and sends the picture to the object's own output target.
    PRenderTarget* output = destination ? destination : m_outputTarget;
    const PRenderTargetBinding outputBinding(output, 0);

    if (m_useTiledLighting != 0) {
        // The compute passes report nothing: the composite runs whatever they did.
        generateTiledLighting(renderer, camera);
        // Comes after the tiled pass and binds the same lighting output buffer, so the order of
        // the two dispatches matters.
        generateInstantLighting(renderer);
        if (PResult result = renderer->setColorRenderTarget(&outputBinding, 0); result != PE_NOERR) return result;
        if (PResult result = renderer->beginScene(PCLEAR_COLOUR); result != PE_NOERR) return result;
        renderer->m_sceneRenderPassType = &GetPostEffectPassType(PPostEffectPass::CompositeToScreenTiled);
        // The result is kept and not returned at once, so that endScene runs even after a failed
        // draw. If both fail, the error of the draw is the one reported.
        const PResult drawn = renderer->renderMeshInstance(m_fullScreenTriangle, m_fullScreenTriangle->m_materialSet,
                                                           nullptr, renderer->getFrameCounter());
        const PResult ended = renderer->endScene();
        if (drawn != PE_NOERR || ended != PE_NOERR) return drawn != PE_NOERR ? drawn : ended;
        // The output is unbound so that a later pass can read it as a texture; D3D11 does not let
        // a resource be a target and a shader input at the same time.
        if (PResult result = renderer->setColorRenderTarget(nullptr, 0); result != PE_NOERR) return result;
        return renderer->setDepthRenderTarget(nullptr);
    }

    const PRenderTargetBinding lightBinding(m_lightTarget, 0);
    if (PResult result = renderer->setColorRenderTarget(&lightBinding, 0); result != PE_NOERR) return result;
    // The lights are drawn with no depth target bound. The depth of the scene is read in the
    // shader instead, through the depth texture set above.
    if (PResult result = renderer->setDepthRenderTarget(nullptr); result != PE_NOERR) return result;
    const Vector4& ambient = m_ambientColor;
    // The ambient colour is used as the clear colour, so a pixel that no light reaches already
    // holds the ambient term. The tiled path passes the same colour as a shader value instead.
    if (PResult result = renderer->setClearColor(ambient.getX(), ambient.getY(), ambient.getZ(), ambient.getW());
        result != PE_NOERR) {
        return result;
    }
    if (PResult result = renderer->beginScene(PCLEAR_COLOUR); result != PE_NOERR) return result;
    // The main light goes first, then the others in order until one fails. The count is capped at
    // MAX_LIGHTS so that a larger m_lightCount cannot run past the lights.
    PResult lit = renderLight(renderer, m_mainLight);
    for (uint32_t i = 0; lit == PE_NOERR && i < std::min(m_lightCount, uint32_t(MAX_LIGHTS)); ++i) {
        lit = renderLight(renderer, m_lights[i]);
    }
    // A scene left open would refuse every later target change and scene.
    const PResult ended = renderer->endScene();
    if (lit != PE_NOERR || ended != PE_NOERR) return lit != PE_NOERR ? lit : ended;
    // The light target has to be unbound before the composite, which reads it as LightBuffer.
    if (PResult result = renderer->setColorRenderTarget(nullptr, 0); result != PE_NOERR) return result;
    if (PResult result = renderer->setDepthRenderTarget(nullptr); result != PE_NOERR) return result;
    if (PResult result =
            DrawFullScreenPass(renderer, output, PPostEffectPass::CompositeToScreen, m_fullScreenTriangle, PCLEAR_COLOUR);
        result != PE_NOERR) {
        return result;
    }
    if (PResult result = renderer->setColorRenderTarget(nullptr, 0); result != PE_NOERR) return result;
    return renderer->setDepthRenderTarget(nullptr);
}

// Writes one light into the shared material and draws the mesh that covers it. The next light
// overwrites the same values, which works because a recorded draw has copied them already.
PResult PDeferredLightingD3D11::renderLight(PRenderer* renderer, const PDeferredLight& light) {
    const Matrix4 transform = light.m_transform.toMatrix4();
    // Column 3 of the transform is the position and column 2 the axis. The w of 1 and 0 below
    // marks the first as a point and the second as a direction.
    const Vector4 position = transform.getCol3();
    const Vector4 axis = transform.getCol2();
    const float pos[4] = {position.getX(), position.getY(), position.getZ(), 1.0f};
    const float dir[4] = {axis.getX(), axis.getY(), axis.getZ(), 0.0f};
    // A spot cone is as wide at its base as the tangent of the outer angle times the range: 45
    // degrees and a range of 10 give a radius of 10, 30 degrees about 5.77. Other types scale
    // evenly, so the sphere's radius is the outer range.
    const float side =
        light.m_type == PDeferredLight::SPOT ? std::tan(light.m_outerConeAngle) * light.m_outerRange : light.m_outerRange;
    const Matrix4 world = transform * Matrix4::scale(Vector3(side, side, light.m_outerRange));
    const float inner = light.m_innerConeAngle - ANGLE_EPSILON, outer = light.m_outerConeAngle + ANGLE_EPSILON;
    // Both the angles and their cosines are handed on. A cosine falls as its angle grows, so the
    // inner value is the larger one of the pair.
    const float angles[4] = {inner, outer, std::cos(inner), std::cos(outer)};
    const float attenuation[4] = {light.m_innerRange, light.m_outerRange, 0.0f, 0.0f};
    float mask[4];
    ShadowMask(light, mask);
    PMaterial* material = m_material;
    if (PResult result = WriteInOrder(
            [&] { return SetValueParameter(material, m_d3d11Parameters[DEFERRED_POS], pos, sizeof(pos)); },
            [&] { return SetValueParameter(material, m_d3d11Parameters[DEFERRED_DIR], dir, sizeof(dir)); },
            [&] { return SetValueParameter(material, m_parameters[DEFERRED_WORLD_TRANSFORM], &world, sizeof(world)); },
            [&] {
                return SetValueParameter(material, m_d3d11Parameters[DEFERRED_COLOR], &light.m_color,
                                         sizeof(light.m_color));
            },
            [&] {
                return SetValueParameter(material, m_d3d11Parameters[DEFERRED_SPOT_ANGLES], angles, sizeof(angles));
            },
            [&] {
                return SetValueParameter(material, m_d3d11Parameters[DEFERRED_ATTEN_PARAMS], attenuation,
                                         sizeof(attenuation));
            },
            [&] { return SetValueParameter(material, m_d3d11Parameters[DEFERRED_SHADOW_MASK], mask, sizeof(mask)); });
        result != PE_NOERR) {
        return result;
    }
    if (PResult result = renderer->clear(PCLEAR_STENCIL); result != PE_NOERR) return result;
    PMeshInstance* mesh = nullptr;
    PPostEffectPass pass = PPostEffectPass::RenderPointLight;
    switch (light.m_type) {
        case PDeferredLight::POINT: mesh = m_pointLightSphere; break;
        case PDeferredLight::SPOT:
            mesh = m_spotLightCone;
            pass = PPostEffectPass::RenderSpotLight;
            break;
        case PDeferredLight::DIRECTIONAL:
            // A directional light has no position or range to bound it, so it is drawn over the
            // whole screen.
            mesh = m_fullScreenTriangle;
            pass = PPostEffectPass::RenderDirectionalLight;
            break;
        // An unknown type draws nothing and still counts as success, so the loop in renderEffect
        // goes on to the next light.
        default: return PE_NOERR;
    }
    if (mesh == nullptr) return PE_NOT_INITIALIZED;
    // Has to be set before the draw, and again for every light, since lights of different types
    // use different passes.
    renderer->m_sceneRenderPassType = &GetPostEffectPassType(pass);
    return renderer->renderMeshInstance(mesh, mesh->m_materialSet, nullptr, renderer->getFrameCounter());
}

namespace {

// The slot after the current one, mapped once the GPU has let it go.
PResult MapNextSlot(PConstantBuffer* buffer, uint32_t* slot, uint8_t** data) {
    void* pointer = nullptr;
    if (PResult result = buffer->mapNext(slot, &pointer); result != PE_NOERR) return result;
    *data = static_cast<uint8_t*>(pointer);
    return PE_NOERR;
}

// Must follow each successful MapNextSlot. The mapped mark is cleared in any case, but the slot
// becomes the current one only if the unmap succeeded; otherwise the buffer stays on the slot it
// used before.
PResult UnmapSlot(PConstantBuffer* buffer, uint32_t slot) {
    const PResult result = buffer->unmap(slot);
    buffer->m_mapped = 0;
    if (result == PE_NOERR) buffer->m_currentBuffer = slot;
    return result;
}

// Copies raw bytes to a fixed offset in an entry. The offsets used below are the layout that the
// shader reads, so they can only be changed together with it.
void Put(uint8_t* entry, uint32_t offset, const void* value, uint32_t bytes) { std::memcpy(entry + offset, value, bytes); }

}  // namespace

// Packs the lights into two constant buffers, directional ones in the first and the rest in the
// second, then binds them with their counts and dispatches one group per screen tile. Positions
// and directions are written in view space, unlike in renderLight, which uses world space.
PResult PDeferredLightingD3D11::generateTiledLighting(PRenderer* renderer, PCamera* camera) {
    if (m_directionalLightConstantBuffer == nullptr || m_lightConstantBuffer == nullptr || camera == nullptr) {
        return PE_NOT_INITIALIZED;
    }
    const Matrix4 view = camera->m_viewMatrix.toMatrix4();
    // The upper 3x3 part turns directions without moving them; the translation of the view must
    // affect positions only.
    const Vectormath::Aos::Matrix3 view3 = view.getUpper3x3();
    const uint32_t count = std::min(m_lightCount, uint32_t(MAX_LIGHTS));

    uint32_t slot = 0;
    uint8_t* data = nullptr;
    if (PResult result = MapNextSlot(m_directionalLightConstantBuffer, &slot, &data); result != PE_NOERR) return result;
    // Fills 44 bytes of an entry: the colour at 0, the shadow mask at 16 and the direction at 32.
    auto writeDirectional = [&](uint8_t* entry, const PDeferredLight& light) {
        float mask[4];
        ShadowMask(light, mask);
        const Vector3 direction = Normalized(view3 * light.m_transform.toMatrix4().getCol2().getXYZ());
        const float dir[3] = {direction.getX(), direction.getY(), direction.getZ()};
        Put(entry, 0, &light.m_color, 16);
        Put(entry, 16, mask, 16);
        Put(entry, 32, dir, 12);
    };
    uint32_t directional = 0;
    const Vector4& main = m_mainLight.m_color;
    // The main light gets entry 0 only if one of its colour channels is above 0.0001; a black one
    // takes up no room. Its type is not looked at here, unlike in renderLight.
    if (main.getX() > 0.0001f || main.getY() > 0.0001f || main.getZ() > 0.0001f) {
        writeDirectional(data, m_mainLight);
        directional = 1;
    }
    // Directional lights are packed without gaps. With the main light on and lights of the types
    // directional, point, directional, the first and third land in entries 1 and 2, and the count
    // ends at 3.
    for (uint32_t i = 0; i < count && directional < TILED_LIGHTS; ++i) {
        if (m_lights[i].m_type != PDeferredLight::DIRECTIONAL) continue;
        writeDirectional(data + directional * DIRECTIONAL_LIGHT_ENTRY_SIZE, m_lights[i]);
        ++directional;
    }
    if (PResult result = UnmapSlot(m_directionalLightConstantBuffer, slot); result != PE_NOERR) return result;

    // slot and data are used again for the second buffer, which is possible because the first one
    // has been unmapped.
    if (PResult result = MapNextSlot(m_lightConstantBuffer, &slot, &data); result != PE_NOERR) return result;
    uint32_t lights = 0;
    for (uint32_t i = 0; i < count && lights < TILED_LIGHTS; ++i) {
        const PDeferredLight& light = m_lights[i];
        // Everything that is not directional goes into this buffer, an unknown type included; the
        // type itself is written at byte 148 of the entry. Entries are packed without gaps, so
        // entry numbers differ from light indices.
        if (light.m_type == PDeferredLight::DIRECTIONAL) continue;
        uint8_t* entry = data + lights * LIGHT_ENTRY_SIZE;
        const Matrix4 transform = light.m_transform.toMatrix4();
        // The inverse takes a point from view space into the space of the light. Vectormath stores
        // columns, so the transpose makes the copied 64 bytes run row by row.
        const Matrix4 toLight = transpose(inverse(view * transform));
        float mask[4];
        ShadowMask(light, mask);
        // The view is applied to the whole column, so its w of 1 brings in the camera's
        // translation.
        const Vector4 position = view * transform.getCol3();
        const Vector3 direction = Normalized(view3 * transform.getCol2().getXYZ());
        const float pos[3] = {position.getX(), position.getY(), position.getZ()};
        const float dir[3] = {direction.getX(), direction.getY(), direction.getZ()};
        const float tanOuter = std::tan(light.m_outerConeAngle);
        const float radius = tanOuter * light.m_outerRange;
        const float cosines[2] = {std::cos(light.m_innerConeAngle - ANGLE_EPSILON),
                                  std::cos(light.m_outerConeAngle - ANGLE_EPSILON)};
        const float ranges[3] = {light.m_innerRange, light.m_outerRange, tanOuter};
        Put(entry, 0, toLight.m_elements, 64);
        Put(entry, 64, mask, 16);
        Put(entry, 80, &light.m_color, 16);
        Put(entry, 96, pos, 12);
        // The radius fills the 16 bytes begun by the three floats of the position, and
        // m_tiledValue does the same behind the direction. Shader constant buffers are packed in
        // such units of 16 bytes.
        Put(entry, 108, &radius, 4);
        Put(entry, 112, dir, 12);
        Put(entry, 124, &light.m_tiledValue, 4);
        Put(entry, 128, cosines, 8);
        Put(entry, 136, ranges, 12);
        Put(entry, 148, &light.m_type, 4);
        ++lights;
    }
    if (PResult result = UnmapSlot(m_lightConstantBuffer, slot); result != PE_NOERR) return result;

    PMaterial* material = m_material;
    PParameterBuffer* buffer = material->m_parameterBuffer;
    if (PResult result = WriteInOrder(
            [&] {
                return PParameterBuffer::setConstantBufferParameter(
                    buffer, m_d3d11Parameters[DEFERRED_LIGHT_CONSTANT_BUFFER], m_lightConstantBuffer);
            },
            [&] {
                return PParameterBuffer::setConstantBufferParameter(
                    buffer, m_d3d11Parameters[DEFERRED_DIRECTIONAL_LIGHT_CONSTANT_BUFFER],
                    m_directionalLightConstantBuffer);
            },
            [&] {
                // The counts tell the shader how many entries are valid. Entries behind them are
                // not written in this call and may hold anything.
                return SetValueParameter(material, m_d3d11Parameters[NUM_DEFERRED_LIGHTS], &lights, sizeof(lights));
            },
            [&] {
                return SetValueParameter(material, m_d3d11Parameters[NUM_DEFERRED_DIRECTIONAL_LIGHTS], &directional,
                                         sizeof(directional));
            },
            [&] {
                return SetValueParameter(material, m_d3d11Parameters[DEFERRED_AMBIENT_COLOR], &m_ambientColor,
                                         sizeof(m_ambientColor));
            },
            [&] {
                // The same output buffer is bound twice: as a writable one here and, at the end of
                // the list, as a read-only one under LightingOutputBuffer.
                return PParameterBuffer::setRWStructuredBufferParameter(
                    buffer, m_d3d11Parameters[RW_LIGHTING_OUTPUT_BUFFER], m_lightingOutputBuffer);
            },
            [&] {
                return PParameterBuffer::setRWStructuredBufferParameter(
                    buffer, m_d3d11Parameters[RW_SCATTERED_LIGHTING_OUTPUT_BUFFER], m_scatteredLightingOutputBuffer);
            },
            [&] {
                return PParameterBuffer::setStructuredBufferParameter(buffer, m_d3d11Parameters[LIGHTING_OUTPUT_BUFFER],
                                                                      m_lightingOutputBuffer);
            });
        result != PE_NOERR) {
        return result;
    }
    uint32_t width = 0, height = 0;
    SizeOf(m_depthTarget, &width, &height);
    renderer->m_sceneRenderPassType = &GetPostEffectPassType(PPostEffectPass::GenerateLightingTiled);
    // The division rounds up, so a partly covered tile at the right or bottom edge still gets a
    // group. If TILE_SIZE were 16, 1920 x 1080 would need 120 x 68 groups, the last row being half
    // used.
    return renderer->dispatch(material->m_effectVariant, buffer, (width + TILE_SIZE - 1) / TILE_SIZE,
                              (height + TILE_SIZE - 1) / TILE_SIZE, 1);
}

// Uses the buffers that createLightBuffers makes at feature level 11_0 and above, and the material
// values that renderEffect has already written.
PResult PDeferredLightingD3D11::generateInstantLighting(PRenderer* renderer) {
    PMaterial* material = m_material;
    PParameterBuffer* buffer = material->m_parameterBuffer;
    if (PResult result = PParameterBuffer::setStructuredBufferParameter(
            buffer, m_d3d11Parameters[DEFERRED_INSTANT_LIGHTS], m_instantLightBuffer);
        result != PE_NOERR) {
        return result;
    }
    if (m_deferredLightCount != nullptr) {
        // Cleared before it is bound, so the count left by an earlier frame is not carried into
        // this dispatch.
        if (PResult result = renderer->clearUnorderedAccessBuffer(m_instantLightCountBuffer, 0); result != PE_NOERR) {
            return result;
        }
        if (PResult result =
                PParameterBuffer::setStructuredBufferParameter(buffer, m_deferredLightCount, m_instantLightCountBuffer);
            result != PE_NOERR) {
            return result;
        }
    }
    // The output buffer is bound again here because the tiled pass can return early, before its
    // own bindings, and its result is not looked at.
    if (PResult result = WriteInOrder(
            [&] {
                return PParameterBuffer::setRWStructuredBufferParameter(
                    buffer, m_d3d11Parameters[RW_LIGHTING_OUTPUT_BUFFER], m_lightingOutputBuffer);
            },
            [&] {
                return PParameterBuffer::setStructuredBufferParameter(buffer, m_d3d11Parameters[LIGHTING_OUTPUT_BUFFER],
                                                                      m_lightingOutputBuffer);
            });
        result != PE_NOERR) {
        return result;
    }
    uint32_t width = 0, height = 0;
    SizeOf(m_depthTarget, &width, &height);
    renderer->m_sceneRenderPassType = &GetPostEffectPassType(PPostEffectPass::GenerateLightingInstantLightsTiled);
    // Covers the same grid of tiles as the tiled pass, again taken from the depth target and not
    // from the destination.
    return renderer->dispatch(material->m_effectVariant, buffer, (width + TILE_SIZE - 1) / TILE_SIZE,
                              (height + TILE_SIZE - 1) / TILE_SIZE, 1);
}

// ---- The final class ----

PDeferredLighting::PDeferredLighting() { m_classDescriptor = GetTypeDescriptor<PDeferredLighting>(); }

PResult PDeferredLighting::initialize(uint32_t width, uint32_t height) {
    uint32_t screenWidth = 0, screenHeight = 0;
    GetScreenSize(&screenWidth, &screenHeight);
    // Zero stands for the screen's size, for each side separately: 0 x 720 on a 1920 x 1080 screen
    // makes targets of 1920 x 720. The last argument asks for targets without multisampling.
    if (PResult result = createRenderTargets(&GetPostProcessingCluster(), width ? width : screenWidth,
                                             height ? height : screenHeight, 0);
        result != PE_NOERR) {
        return result;
    }
    m_width = screenWidth;
    m_height = screenHeight;
    // Set only after the targets were accepted, so a failed call leaves the object uninitialised.
    m_initialized = true;
    return PE_NOERR;
}

PResult PDeferredLighting::bindMaterial() { return BindEffectOfMaterial(*this); }

PResult PDeferredLighting::resize(uint32_t width, uint32_t height) {
    // The work on the targets is passed in as a callback, so ResizeWithTargets decides whether and
    // when it runs.
    return ResizeWithTargets(*this, width, height, [&] { return resizeRenderTargets(width, height); });
}

// Answers false for every pass type.
bool PDeferredLighting::usesSceneRenderPass(const PSceneRenderPassType*, bool) const { return false; }

PResult PDeferredLighting::render(PRenderer* renderer, PRenderTarget* destination, PTexture2D* source, PTexture2D*,
                                  PTexture2D*) {
    PResult result = PE_NOERR;
    if (!prepareRender(source, &result)) return result;
    // The source goes no further than prepareRender, as the lighting reads its own targets. A null
    // renderer gives a null camera, which renderEffect refuses with an error before it uses the
    // renderer.
    return renderEffect(renderer, renderer ? renderer->getCamera() : nullptr, destination);
}

}  // namespace Zodiv::PPostProcessing
