// The post-effect base, the effect list, the shared operations and the steps
// the effects' passes share.
#include "PostProcessing/ZodivPostEffect.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivPostEffectPasses.h"

namespace Zodiv::PPostProcessing {

using namespace PRendering;

// ---- The base ----

PEffectVariant* PPostEffectBase::getEffectVariant() const {
    return m_effectMaterial ? m_effectMaterial->m_effectVariant : nullptr;
}

// Each side falls back on its own: 0 x 720 on a 1920 x 1080 screen gives 1920 x 720. If the screen
// size cannot be read, a side given as 0 stays 0.
PResult PPostEffectBase::initialize(uint32_t width, uint32_t height) {
    uint32_t screenWidth = 0, screenHeight = 0;
    if (width == 0 || height == 0) GetScreenSize(&screenWidth, &screenHeight);
    m_width = width ? width : screenWidth;
    m_height = height ? height : screenHeight;
    m_initialized = true;
    return PE_NOERR;
}

// Records which material was bound, so that prepareRender can tell when it has been replaced.
// Effects with their own binding call this last, after success.
PResult PPostEffectBase::bindMaterial() {
    m_boundMaterial = m_effectMaterial;
    return PE_NOERR;
}

PResult PPostEffectBase::resize(uint32_t width, uint32_t height) {
    m_width = width;
    m_height = height;
    return PE_NOERR;
}

bool PPostEffectBase::isActive() const {
    return m_effectMaterial != nullptr && m_effectMaterial->m_effectVariant != nullptr && m_enabled;
}

// The pass type is compared by address, so only the one shared transparent pass object matches;
// for an active effect the caller's answer then decides.
bool PPostEffectBase::usesSceneRenderPass(const PSceneRenderPassType* passType, bool answer) const {
    return isActive() && passType == &GetTransparentPassType() && answer;
}

// Draws nothing; the first call only initializes, at the source's size or, without a source, at
// the screen's.
PResult PPostEffectBase::render(PRenderer*, PRenderTarget*, PTexture2D* source, PTexture2D*, PTexture2D*) {
    if (!m_initialized) {
        return initialize(source ? source->m_width : 0, source ? source->m_height : 0);
    }
    return PE_NOERR;
}

// The common start of an effect's render: initialize on first use, require a source, rebind a
// changed material, require a variant. On false, the caller returns *result as it stands; on true
// it is PE_NOERR.
bool PPostEffectBase::prepareRender(PTexture2D* source, PResult* result) {
    if (!m_initialized) {
        *result = initialize(source ? source->m_width : 0, source ? source->m_height : 0);
        if (*result != PE_NOERR) return false;
    }
    *result = PE_INVALID;
    if (source == nullptr) return false;
    // Compares pointers, so a new variant inside the same material does not cause a rebind. When
    // an effect's bind fails, m_boundMaterial keeps its old value and the next render tries again.
    if (m_effectMaterial != m_boundMaterial) bindMaterial();
    *result = PE_NOT_INITIALIZED;
    if (getEffectVariant() == nullptr) return false;
    *result = PE_NOERR;
    return true;
}

// ---- The effect list ----

PPostEffectManager::PPostEffectManager(const PPostEffectManager& other)
    : m_postEffects(other.m_postEffects), m_reserved(other.m_reserved) {
    m_workTargets[0] = other.m_workTargets[0];
    m_workTargets[1] = other.m_workTargets[1];
}

PPostEffectManager& PPostEffectManager::operator=(const PPostEffectManager& other) {
    if (this == &other) return *this;
    m_postEffects = other.m_postEffects;
    m_workTargets[0] = other.m_workTargets[0];
    m_workTargets[1] = other.m_workTargets[1];
    m_reserved = other.m_reserved;
    return *this;
}

PPostEffectManager::~PPostEffectManager() {
    ReleaseRenderTargetTexture(m_workTargets[0]);
    ReleaseRenderTargetTexture(m_workTargets[1]);
    m_postEffects.setArray(nullptr, 0);
}

PBase* PPostEffectManager::getPostEffect(uint32_t index) const {
    if (index >= m_postEffects.getCount()) return nullptr;
    return m_postEffects[index];
}

PClassDescriptor* PPostEffectManager::getPostEffectClassDescriptor(uint32_t index) const {
    // An empty entry answers null just like an index past the end.
    if (index >= m_postEffects.getCount() || m_postEffects[index] == nullptr) return nullptr;
    return const_cast<PClassDescriptor*>(m_postEffects[index]->m_classDescriptor);
}

// ---- Shared operations ----

void SetUpStreamBlock(PGeometry::PDataBlockD3D11& block, uint32_t stride, uint32_t elementCount,
                      PGeometry::PRenderDataType* type, uint8_t dataType) {
    block.initialize(stride, elementCount, 1);
    // The result of initialize is not examined; the count shows whether there is a stream to
    // describe.
    if (block.m_streams.getCount() == 1) {
        block.m_streams[0].m_offset = 0;
        block.m_streams[0].m_renderDataType = type;
        block.m_streams[0].m_type = dataType;
    }
    block.updateDataSize();
}

PResult WriteStreamBlock(PGeometry::PDataBlockD3D11& block, const float* values, uint32_t bytes) {
    if (!block.isBound()) {
        if (PResult result = block.bind(); result != PE_NOERR) return result;
    }
    PGeometry::PDataBlockMapping mapping;
    // Nothing returns between beginWrite and endWrite, so a mapping that was opened is closed
    // again.
    if (PResult result = block.beginWrite(&mapping); result != PE_NOERR) return result;
    // Copies no more than the mapping holds, whatever size the caller gives.
    std::memcpy(mapping.m_pointer, values, std::min(bytes, mapping.m_size));
    return block.endWrite(&mapping);
}

// Mesh, material set and instance belong to the cluster, so the early returns delete nothing and
// callers must not delete the result.
PMeshInstance* CreateFullScreenTriangle(PCluster* cluster) {
    if (cluster == nullptr) return nullptr;
    auto* mesh = static_cast<PGeometry::PMesh*>(cluster->create(GetTypeDescriptor<PGeometry::PMesh>()).m_object);
    if (mesh == nullptr || mesh->m_meshSegments.resize(1) != PE_NOERR) return nullptr;
    PGeometry::PMeshSegment& segment = mesh->m_meshSegments[0];
    segment.m_materialIndex = 0;
    segment.m_matrixIndex = -1;
    segment.m_primitiveType = PGeometry::PPRIMITIVE_TRIANGLES;
    if (segment.m_vertexData.resize(2) != PE_NOERR) return nullptr;
    // The strides match the arrays below: 3 vertices of 12 bytes are the 9 floats of positions,
    // and 3 of 8 bytes are the 6 floats of coordinates.
    SetUpStreamBlock(segment.m_vertexData[0], 12, 3, &PGeometry::g_renderDataTypeVertex, 2);
    SetUpStreamBlock(segment.m_vertexData[1], 8, 3, &PGeometry::g_renderDataTypeST, 1);
    // One oversized triangle covers the whole -1 to 1 square: its long edge runs from (3, -1) to
    // (-1, 3) and passes exactly through the corner (1, 1). A single triangle also leaves no
    // diagonal seam across the screen.
    static const float s_positions[9] = {-1.0f, -1.0f, 1.0f, 3.0f, -1.0f, 1.0f, -1.0f, 3.0f, 1.0f};
    // Coordinates reach 2 so that the visible part spans 0 to 1: x = 1 is halfway from -1 to 3,
    // and halfway from 0 to 2 is 1.
    static const float s_coordinates[6] = {0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 2.0f};
    // Without its vertices the triangle would draw nothing: no triangle then.
    if (WriteStreamBlock(segment.m_vertexData[0], s_positions, sizeof(s_positions)) != PE_NOERR ||
        WriteStreamBlock(segment.m_vertexData[1], s_coordinates, sizeof(s_coordinates)) != PE_NOERR) {
        return nullptr;
    }
    PInstanceList* list = cluster->allocateInstanceList(1, GetTypeDescriptor<PMeshInstance>(), 0);
    if (list == nullptr) return nullptr;
    // Constructed in place in the list's storage, which the cluster allocated.
    return ::new (list->slot(0)) PMeshInstance(mesh);
}

// Releases device resources only; the target and texture objects remain, and a null target or one
// without a texture is accepted.
void ReleaseRenderTargetTexture(PRenderTarget* renderTarget) {
    if (renderTarget == nullptr || renderTarget->m_texture == nullptr) return;
    PTextureCommonBase* texture = renderTarget->m_texture;
    // The texture is held through a common base, so m_textureKind alone tells which class to cast
    // to. A kind that disagrees with the object would make the cast invalid.
    switch (renderTarget->m_textureKind) {
        case PRENDER_TARGET_TEXTURE_2D: {
            auto* t = static_cast<PTexture2DD3D11*>(static_cast<PTexture2DBase*>(texture));
            if (t->isCreated()) t->releaseResources();
            break;
        }
        case PRENDER_TARGET_TEXTURE_3D: {
            auto* t = static_cast<PTexture3DD3D11*>(static_cast<PTexture3DBase*>(texture));
            if (t->isCreated()) t->releaseResources();
            break;
        }
        case PRENDER_TARGET_TEXTURE_CUBE_MAP: {
            auto* t = static_cast<PTextureCubeMapD3D11*>(static_cast<PTextureCubeMapBase*>(texture));
            if (t->isCreated()) t->releaseResources();
            break;
        }
        default:
            break;
    }
}

// ---- Steps the passes share ----

void GetScreenSize(uint32_t* width, uint32_t* height) {
    uint32_t pitch = 0;
    *width = *height = 0;
    // Both sides are zeroed again on failure, in case the call had already written one of them.
    if (PRenderInterface::GetInstance().getBackBufferSize(width, height, &pitch) != PE_NOERR) *width = *height = 0;
}

void SetUpPointClamp(PSamplerState& sampler) {
    sampler.m_minFilter = PSAMPLER_FILTER_NEAREST;
    sampler.m_magFilter = PSAMPLER_FILTER_NEAREST;
    sampler.m_wrapS = sampler.m_wrapT = sampler.m_wrapR = PSAMPLER_WRAP_CLAMP_TO_EDGE;
}

void SetUpLinearClamp(PSamplerState& sampler) {
    sampler.m_minFilter = PSAMPLER_FILTER_LINEAR;
    sampler.m_magFilter = PSAMPLER_FILTER_LINEAR;
    sampler.m_wrapS = sampler.m_wrapT = sampler.m_wrapR = PSAMPLER_WRAP_CLAMP_TO_EDGE;
}

// If the second sampler fails, the first stays created; ReleaseSamplerObjects tests each on its
// own and so copes with that state.
PResult CreateSamplerObjects(PSamplerState& first, PSamplerState& second) {
    if (PResult result = first.createResources(); result != PE_NOERR) return result;
    return second.createResources();
}

void ReleaseSamplerObjects(PSamplerState& first, PSamplerState& second) {
    if (first.isCreated()) first.releaseResources();
    if (second.isCreated()) second.releaseResources();
}

namespace {

// Buffers of one layout: the same variant definitions and size.
bool SameLayout(const PParameterBuffer* a, const PParameterBuffer* b) {
    // The definitions are compared by address: two arrays with equal contents still count as
    // different layouts. Copying between unlike layouts would put values at the wrong offsets.
    return a != nullptr && b != nullptr && a->m_parameterBufferSize == b->m_parameterBufferSize &&
           a->m_tweakableShaderParameterDefinitions.getData() == b->m_tweakableShaderParameterDefinitions.getData();
}

}  // namespace

PResult BindEffectMaterial(PCluster* cluster, PEffectVariant* variant, const PMaterial* effectMaterial,
                           PMeshInstance* triangle, PMaterial** ownMaterial) {
    // Tested before anything is created, which is why an effect's targets and triangle have to be
    // made before its material is bound.
    if (triangle == nullptr) return PE_NOT_INITIALIZED;
    if (cluster == nullptr || variant == nullptr) return PE_NULL_POINTER;
    PMaterial* material = variant->createMaterial(cluster);
    if (material == nullptr) return PE_OUT_OF_MEMORY;
    *ownMaterial = material;
    PParameterBuffer* target = material->m_parameterBuffer;
    const PParameterBuffer* source = effectMaterial ? effectMaterial->m_parameterBuffer : nullptr;
    // The values only: the header names each buffer's own variant and definitions.
    if (SameLayout(source, target)) PParameterBuffer::copyParameters(target, source);
    // The set's single entry sits at index 0, the material index that CreateFullScreenTriangle
    // gives its segment.
    auto* set = static_cast<PGeometry::PMaterialSet*>(
        cluster->create(GetTypeDescriptor<PGeometry::PMaterialSet>()).m_object);
    if (set == nullptr || set->m_materials.resize(1) != PE_NOERR) return PE_OUT_OF_MEMORY;
    set->m_materials.getData()[0] = material;
    // DrawFullScreenPass takes the material from here, so attaching the set is what makes later
    // draws use the new one.
    triangle->m_materialSet = set;
    return PE_NOERR;
}

PResult SetSamplerParameter(PMaterial* material, const char* name, PSamplerState* sampler) {
    PParameterHandle handle = FindShaderParameter(material->m_effectVariant, name);
    // A variant without this sampler is no error, so one binding routine serves effects that use
    // both samplers, one or neither.
    if (handle == nullptr) return PE_NOERR;
    return PParameterBuffer::setSamplerParameter(material->m_parameterBuffer, handle, sampler);
}

PResult BindSamplers(PMaterial* material, PSamplerState& pointClamp, PSamplerState& linearClamp, bool linearFirst) {
    if (PResult result = CreateSamplerObjects(pointClamp, linearClamp); result != PE_NOERR) return result;
    const char* names[2] = {"PointClampSampler", "LinearClampSampler"};
    PSamplerState* samplers[2] = {&pointClamp, &linearClamp};
    for (uint32_t i = 0; i < 2; ++i) {
        // With linearFirst, k runs 1, 0 and the linear sampler is written first; otherwise it runs
        // 0, 1. The order decides which write has already happened when one fails.
        const uint32_t k = linearFirst ? 1 - i : i;
        if (PResult result = SetSamplerParameter(material, names[k], samplers[k]); result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

PResult SetTextureParameter(PMaterial* material, PParameterHandle handle, PSamplerState* sampler,
                            PTexture2D* texture) {
    // A parameter the effect lacks counts as written, so passes can set their full list of inputs
    // without testing each handle.
    if (handle == nullptr) return PE_NOERR;
    PShaderParameterCaptureBufferTexture2D record;
    record.m_samplerState = sampler;
    record.m_texture = texture;
    return PParameterBuffer::setTextureParameter(material->m_parameterBuffer, handle, &record);
}

PResult SetValueParameter(PMaterial* material, PParameterHandle handle, const void* source, uint32_t sourceBytes) {
    // The handle is tested before the buffer, so a missing buffer is an error only when the
    // parameter exists.
    if (handle == nullptr) return PE_NOERR;
    PParameterBuffer* buffer = material->m_parameterBuffer;
    if (buffer == nullptr) return PE_OUT_OF_RANGE;
    // A parameter larger than the value gets the value's bytes: never a read past the value.
    return PParameterBuffer::setParameter(buffer, handle, source, sourceBytes);
}

// The triangle must not be null and must already have its material set; neither is tested here.
PResult DrawFullScreenPass(PRenderer* renderer, PRenderTarget* target, PPostEffectPass pass, PMeshInstance* triangle,
                           uint32_t clearFlags, bool bindDefault) {
    const PRenderTargetBinding binding(target, 0);
    // The condition groups as (target || bindDefault): a target or the flag passes the binding,
    // and only a null target without the flag passes null.
    if (PResult result = renderer->setColorRenderTarget(target || bindDefault ? &binding : nullptr, 0);
        result != PE_NOERR) {
        return result;
    }
    // With no depth target bound, a pass is free to read the scene's depth texture as an input.
    if (PResult result = renderer->setDepthRenderTarget(nullptr); result != PE_NOERR) return result;
    if (PResult result = renderer->beginScene(clearFlags); result != PE_NOERR) return result;
    // The draw call takes no pass argument, so the type has to be in the renderer before it. It is
    // left set afterwards.
    renderer->m_sceneRenderPassType = &GetPostEffectPassType(pass);
    const PResult drawn =
        renderer->renderMeshInstance(triangle, triangle->m_materialSet, nullptr, renderer->getFrameCounter());
    // A scene left open would refuse every later target change and scene.
    const PResult ended = renderer->endScene();
    // The draw's failure comes first, as the earlier cause; the result of ending the scene counts
    // only when the draw succeeded.
    return drawn != PE_NOERR ? drawn : ended;
}

PResult UnbindColourTarget(PRenderer* renderer) { return renderer->setColorRenderTarget(nullptr, 0); }

PTexture2D* TextureOf(const PRenderTarget* target) {
    // The kind is tested before the cast below, which is valid only for two-dimensional textures.
    if (target == nullptr || target->m_textureKind != PRENDER_TARGET_TEXTURE_2D || target->m_texture == nullptr) {
        return nullptr;
    }
    return static_cast<PTexture2D*>(static_cast<PTexture2DBase*>(target->m_texture));
}

PRenderTarget* CreateWorkTarget(PCluster* cluster, uint32_t width, uint32_t height) {
    return CreateRenderTarget2D(cluster, width, height, "RGBA8", 0, 0, nullptr);
}

PResult ResizeWorkTarget(PRenderTarget* target, uint32_t width, uint32_t height) {
    PTexture2D* texture = TextureOf(target);
    if (texture == nullptr) return PE_NULL_POINTER;
    // An unchanged size returns early and so keeps the device resources and their contents.
    if (texture->m_width == width && texture->m_height == height) return PE_NOERR;
    if (texture->isCreated()) {
        // If the release fails, the old dimensions stay in place.
        if (PResult result = texture->releaseResources(); result != PE_NOERR) return result;
    }
    return texture->setDimensions(width, height, texture->m_format, 0);
}

// Clears the mesh but not the instance, whose pointer the callers then set to null themselves.
void DestroyTriangleMesh(PMeshInstance* triangle) {
    if (triangle != nullptr && triangle->m_mesh != nullptr) triangle->m_mesh->clear();
}

}  // namespace Zodiv::PPostProcessing
