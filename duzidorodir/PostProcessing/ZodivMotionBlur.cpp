// Motion blur: the matrix updates, targets, binding, the velocity, blur and
// camera-only passes, and the virtual operations.
#include "PostProcessing/ZodivMotionBlur.h"

#include <cstring>

#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivCamera.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivPostEffectPasses.h"

namespace Zodiv::PPostProcessing {

using namespace PRendering;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;

namespace {

// Blurs an image by motion, using matrices that take a pixel's position at its depth into the
// previous frame's projection. Targets and the full-screen triangle must exist before an effect is
// bound, because binding attaches the material to that triangle. The full blur takes two calls in
// order: generateVelocityBuffer updates the matrices and fills the velocity target, then
// renderEffect reads it. The camera-only path does both steps in renderCameraMotionBlur and is
// what render uses. Both paths share one material and one matrix history, which moves on with each
// update.
const char* const s_parameterNames[PMotionBlurBase::PARAMETER_COUNT] = {
    "ColorBuffer", "DepthBuffer", "VelocityBuffer", "VelocityScale", "ViewToPreviousViewProjection",
    "ObjectViewToPreviousViewProjection"};

Matrix4 Inverse(const Matrix4& m) {
    Matrix4 out;
    InvertMatrix(&out, &m);
    return out;
}

// Takes (x d, y d, d, 1) of a pixel at depth d back to the camera's view space.
Matrix4 Unprojection(const Matrix4& projection) {
    // Only the two diagonal scales are used, so the projection must be a symmetric perspective
    // with neither scale 0. With p[0] = 2, a pixel at x = 0.5 and depth 10 arrives as 5 and leaves
    // as 5 / 2 = 2.5, with view z = -10. Projecting back gives 2 * 2.5 / 10 = 0.5.
    const float* p = projection.m_elements;
    return {Vector4(1.0f / p[0], 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.0f / p[5], 0.0f, 0.0f),
            Vector4(0.0f, 0.0f, -1.0f, 0.0f), Vector4(0.0f, 0.0f, 0.0f, 1.0f)};
}

}  // namespace

PMotionBlurBase::PMotionBlurBase() {
    // With identity in both world matrices, the object step cancels out and a slot follows the
    // camera's motion alone.
    for (uint32_t i = 0; i < OBJECT_SLOTS; ++i) {
        m_objectWorldMatrices[i] = Matrix4::identity();
        m_objectPreviousWorldMatrices[i] = Matrix4::identity();
        m_objectViewToPreviousViewProjection[i] = Matrix4::identity();
    }
    SetUpPointClamp(m_pointClampSampler);
    SetUpLinearClamp(m_linearClampSampler);
}

// Works after releaseRenderTargets too: the samplers are tested before release and a null triangle
// is accepted.
PMotionBlurBase::~PMotionBlurBase() {
    ReleaseRenderTargetTexture(m_velocityBuffer);
    ReleaseSamplerObjects(m_pointClampSampler, m_linearClampSampler);
    DestroyTriangleMesh(m_fullScreenTriangle);
    m_fullScreenTriangle = nullptr;
}

// The product reads right to left: pixel to view space, to the current world, to the object's own
// space, to the world where the object was last time, then to the previous projection. If an
// object moved from x = 3 to x = 5, a point now at 5.5 is 0.5 in the object and lands at 3.5.
// World matrices must be invertible.
void PMotionBlurBase::updateObjectMatrices(PCamera* camera) {
    const Matrix4 unprojection = Unprojection(camera->m_projectionMatrix);
    const Matrix4 fromView = Inverse(camera->m_viewMatrix.toMatrix4()) * unprojection;
    const Matrix4 previous = m_previousProjectionMatrix * m_previousViewMatrix;
    for (uint32_t i = 0; i < OBJECT_SLOTS; ++i) {
        m_objectViewToPreviousViewProjection[i] =
            previous * m_objectPreviousWorldMatrices[i] * Inverse(m_objectWorldMatrices[i]) * fromView;
        // Saved only after the product has used the old value; saved earlier, the two world
        // matrices would cancel and the object's own motion would vanish.
        m_objectPreviousWorldMatrices[i] = m_objectWorldMatrices[i];
    }
}

// Call once per frame. A second call with an unchanged camera would find the previous matrices
// equal to the current ones and yield no motion.
void PMotionBlurBase::updateMatrices(PCamera* camera) {
    // Must come first, since it still needs the previous view and projection that the end of this
    // method overwrites.
    updateObjectMatrices(camera);
    const Matrix4 view = camera->m_viewMatrix.toMatrix4();
    // The same chain as for objects without the object step, so it holds for points that stand
    // still in the world.
    m_viewToPreviousViewProjection =
        m_previousProjectionMatrix * m_previousViewMatrix * Inverse(view) * Unprojection(camera->m_projectionMatrix);
    m_previousViewMatrix = view;
    m_previousProjectionMatrix = camera->m_projectionMatrix;
}

PMotionBlurD3D11::~PMotionBlurD3D11() { ReleaseRenderTargetTexture(m_workTarget); }

PResult PMotionBlurD3D11::createRenderTargets(PCluster* cluster, uint32_t width, uint32_t height) {
    if (m_workTarget != nullptr) return PE_SET_ONCE;
    PResult result = PE_NOERR;
    PRenderTarget* target = CreateRenderTarget2D(cluster, width, height, "RG16F", 0, 0, &result);
    // A cluster that refuses an object leaves the effect without targets, and no failure.
    if (target == nullptr) return result;
    // A failure here is not reported: the pointer stays null and generateVelocityBuffer answers
    // PE_NOT_INITIALIZED, while the camera-only blur does not need this target.
    m_velocityBuffer = CreateRenderTarget2D(cluster, width, height, "RGBA8", 0, 0, nullptr);
    return setRenderTargets(cluster, target);
}

PResult PMotionBlurD3D11::setRenderTargets(PCluster* cluster, PRenderTarget* target) {
    if (m_workTarget != nullptr) return PE_SET_ONCE;
    // TextureOf gives null for anything but a two-dimensional target with a texture, so such
    // targets fail the format test below before any field has changed.
    const PTexture2D* texture = TextureOf(target);
    const char* format = texture ? texture->getFormatName() : nullptr;
    if (format == nullptr || std::strcmp(format, "RG16F") != 0) return PE_INVALID;
    m_workTarget = target;
    m_fullScreenTriangle = CreateFullScreenTriangle(cluster);
    return m_fullScreenTriangle ? PE_NOERR : PE_RESOURCE;
}

PResult PMotionBlurD3D11::bindEffect(PCluster* cluster, PEffectVariant* effectVariant) {
    if (PResult result = BindEffectMaterial(cluster, effectVariant, m_effectMaterial, m_fullScreenTriangle, &m_material);
        result != PE_NOERR) {
        return result;
    }
    // The parameter enum indexes both arrays, so its order must match s_parameterNames. Handles
    // come from this variant and are looked up again at each bind.
    for (uint32_t i = 0; i < PARAMETER_COUNT; ++i) m_parameters[i] = FindShaderParameter(effectVariant, s_parameterNames[i]);
    return BindSamplers(m_material, m_pointClampSampler, m_linearClampSampler, false);
}

// Shares its material with drawBlur, which leaves colour and velocity textures set in it; that is
// why both are written as null here before the velocity target is drawn into.
PResult PMotionBlurD3D11::generateVelocityBuffer(PRenderer* renderer, PCamera* camera, PTexture2D* depthTexture) {
    if (m_fullScreenTriangle == nullptr || m_velocityBuffer == nullptr || m_material == nullptr) {
        return PE_NOT_INITIALIZED;
    }
    // Without a camera there is no move to measure.
    if (camera == nullptr) return PE_NULL_POINTER;
    // The history has moved on from here, even if a later step fails.
    updateMatrices(camera);
    PMaterial* material = m_material;
    // The target drawn into is never also an input.
    if (PResult result = WriteInOrder(
            [&] {
                // Point sampling keeps depths unmixed; a blend across an edge would be a depth
                // that lies on neither surface.
                return SetTextureParameter(material, m_parameters[DEPTH_BUFFER], &m_pointClampSampler, depthTexture);
            },
            [&] { return SetTextureParameter(material, m_parameters[COLOR_BUFFER], nullptr, nullptr); },
            [&] { return SetTextureParameter(material, m_parameters[VELOCITY_BUFFER], nullptr, nullptr); });
        result != PE_NOERR) {
        return result;
    }
    if (PResult result = setMotionParameters(); result != PE_NOERR) return result;
    // Slot 0 is computed but not uploaded.
    if (PResult result = SetValueParameter(material, m_parameters[OBJECT_VIEW_TO_PREVIOUS_VIEW_PROJECTION],
                                           &m_objectViewToPreviousViewProjection[1],
                                           sizeof(Matrix4) * (OBJECT_SLOTS - 1));
        result != PE_NOERR) {
        return result;
    }
    // The target stays bound to slot 0 afterwards, until the next pass sets its own colour target
    // there.
    return DrawFullScreenPass(renderer, m_velocityBuffer, PPostEffectPass::GenerateVelocityBuffer, m_fullScreenTriangle,
                              PCLEAR_COLOUR);
}

PResult PMotionBlurD3D11::setMotionParameters() {
    if (PResult result = SetValueParameter(m_material, m_parameters[VELOCITY_SCALE], &m_velocityScale, sizeof(float));
        result != PE_NOERR) {
        return result;
    }
    return SetValueParameter(m_material, m_parameters[VIEW_TO_PREVIOUS_VIEW_PROJECTION], &m_viewToPreviousViewProjection,
                             sizeof(Matrix4));
}

PResult PMotionBlurD3D11::drawBlur(PRenderer* renderer, PRenderTarget* destination, PPostEffectPass pass,
                                   PTexture2D* sourceTexture, PTexture2D* depthTexture, PTexture2D* velocity) {
    PMaterial* material = m_material;
    if (PResult result = WriteInOrder(
            [&] {
                // Colour may be blended between texels, unlike depth, hence the linear sampler.
                return SetTextureParameter(material, m_parameters[COLOR_BUFFER], &m_linearClampSampler, sourceTexture);
            },
            [&] {
                return SetTextureParameter(material, m_parameters[DEPTH_BUFFER], &m_pointClampSampler, depthTexture);
            });
        result != PE_NOERR) {
        return result;
    }
    // The camera-only pass comes with a null velocity, and this test keeps that null from being
    // written.
    if (pass == PPostEffectPass::RenderMotionBlur) {
        if (PResult result = SetTextureParameter(material, m_parameters[VELOCITY_BUFFER], &m_linearClampSampler, velocity);
            result != PE_NOERR) {
            return result;
        }
    }
    if (PResult result = setMotionParameters(); result != PE_NOERR) return result;
    if (PResult result = DrawFullScreenPass(renderer, destination, pass, m_fullScreenTriangle); result != PE_NOERR) {
        return result;
    }
    // Direct3D 11 does not allow a resource to be a render target and a shader input at once, so
    // the destination is unbound to let a later pass read it.
    return UnbindColourTarget(renderer);
}

// The camera is ignored: the matrices are those left by generateVelocityBuffer, which must have
// run earlier in the same frame.
PResult PMotionBlurD3D11::renderEffect(PRenderer* renderer, PRenderTarget* destination, PCamera*,
                                       PTexture2D* sourceTexture, PTexture2D* depthTexture) {
    if (m_workTarget == nullptr || m_fullScreenTriangle == nullptr || m_material == nullptr) return PE_NOT_INITIALIZED;
    return drawBlur(renderer, destination, PPostEffectPass::RenderMotionBlur, sourceTexture, depthTexture,
                    TextureOf(m_velocityBuffer));
}

// Updates the matrices itself, so it must not share a frame with generateVelocityBuffer. It needs
// neither the work target nor the velocity target.
PResult PMotionBlurD3D11::renderCameraMotionBlur(PRenderer* renderer, PRenderTarget* destination, PCamera* camera,
                                                 PTexture2D* sourceTexture, PTexture2D* depthTexture) {
    if (m_fullScreenTriangle == nullptr || m_material == nullptr) return PE_NOT_INITIALIZED;
    if (camera == nullptr) return PE_NULL_POINTER;
    updateMatrices(camera);
    return drawBlur(renderer, destination, PPostEffectPass::RenderCameraMotionBlur, sourceTexture, depthTexture,
                    nullptr);
}

// Both targets must exist; a missing velocity target ends the call with PE_NULL_POINTER before the
// work target is touched.
PResult PMotionBlurD3D11::resizeRenderTargets(uint32_t width, uint32_t height) {
    if (PResult result = ResizeWorkTarget(m_velocityBuffer, width, height); result != PE_NOERR) return result;
    return ResizeWorkTarget(m_workTarget, width, height);
}

// With the triangle null, the passes and a new bind answer PE_NOT_INITIALIZED. The target textures
// are released by the destructors.
void PMotionBlurD3D11::releaseRenderTargets() {
    ReleaseSamplerObjects(m_pointClampSampler, m_linearClampSampler);
    DestroyTriangleMesh(m_fullScreenTriangle);
    m_fullScreenTriangle = nullptr;
}

PMotionBlur::PMotionBlur() { m_classDescriptor = GetTypeDescriptor<PMotionBlur>(); }

PResult PMotionBlur::initialize(uint32_t width, uint32_t height) {
    return InitializeWithTargets(*this, width, height);
}

PResult PMotionBlur::bindMaterial() { return BindEffectOfMaterial(*this); }

PResult PMotionBlur::resize(uint32_t width, uint32_t height) {
    return ResizeWithTargets(*this, width, height, [&] { return resizeRenderTargets(width, height); });
}

PResult PMotionBlur::render(PRenderer* renderer, PRenderTarget* destination, PTexture2D* source, PTexture2D* depth,
                            PTexture2D*) {
    PResult result = PE_NOERR;
    if (!prepareRender(source, &result)) return result;
    // A null renderer gives a null camera, which renderCameraMotionBlur rejects before the
    // renderer is used.
    return renderCameraMotionBlur(renderer, destination, renderer ? renderer->getCamera() : nullptr, source, depth);
}

}  // namespace Zodiv::PPostProcessing
