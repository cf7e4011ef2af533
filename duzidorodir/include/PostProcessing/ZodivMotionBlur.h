#pragma once
// Motion blur: the screen-space motion of each pixel since the last matrix
// update, from the camera's move (reconstructed from the depth buffer) and
// up to sixteen object slots, blurs the colour along it. Two passes (a
// velocity buffer, then the blur) for code that drives the effect directly;
// one camera-only pass for the virtual render.
#include <cstdint>

#include "PostProcessing/ZodivPostEffect.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "ZodivMatrix.h"
#include "ZodivVectormath.h"

namespace Zodiv {
class PCamera;
}
namespace Zodiv::PRendering {
struct PShaderParameterDefinition;
}

namespace Zodiv::PPostProcessing {

class PMotionBlurBase : public PPostEffectBase {
    ZODIV_CLASS(PMotionBlurBase);

public:
    enum : uint32_t { OBJECT_SLOTS = 16 };
    enum Parameter : uint32_t {
        COLOR_BUFFER,
        DEPTH_BUFFER,
        VELOCITY_BUFFER,
        VELOCITY_SCALE,
        VIEW_TO_PREVIOUS_VIEW_PROJECTION,
        OBJECT_VIEW_TO_PREVIOUS_VIEW_PROJECTION,
        PARAMETER_COUNT
    };

    PMotionBlurBase();
    // Releases the velocity buffer's texture, the samplers' device objects
    // and the triangle's vertex blocks.
    ~PMotionBlurBase() override;

    // The object slots' matrices from the camera: each slot's move since the
    // previous update, from the camera's view to the previous view-projection.
    void updateObjectMatrices(PCamera* camera);
    // The object slots, then the camera's own matrix; the camera's view and
    // projection become the previous ones.
    void updateMatrices(PCamera* camera);

    using Matrix4 = Vectormath::Aos::Matrix4;
    Matrix4 m_previousViewMatrix = Matrix4::identity();
    Matrix4 m_previousProjectionMatrix = Matrix4::identity();
    Matrix4 m_viewToPreviousViewProjection = Matrix4::identity();
    Matrix4 m_objectWorldMatrices[OBJECT_SLOTS];
    Matrix4 m_objectPreviousWorldMatrices[OBJECT_SLOTS];
    Matrix4 m_objectViewToPreviousViewProjection[OBJECT_SLOTS];
    float m_velocityScale = 10.0f;
    PRendering::PRenderTarget* m_velocityBuffer = nullptr;
    PRendering::PMeshInstance* m_fullScreenTriangle = nullptr;
    PRendering::PSamplerState m_pointClampSampler;
    PRendering::PSamplerState m_linearClampSampler;
    PRendering::PMaterial* m_material = nullptr;
    const PRendering::PShaderParameterDefinition* m_parameters[PARAMETER_COUNT] = {};
};

class PMotionBlurD3D11 : public PMotionBlurBase {
    ZODIV_CLASS(PMotionBlurD3D11);

public:
    PMotionBlurD3D11() = default;
    // Releases the work target's texture.
    ~PMotionBlurD3D11() override;

    // The "RG16F" work target and the "RGBA8" velocity buffer, then
    // setRenderTargets; 22 once made, 0 with nothing made when the cluster
    // refuses the work target.
    PResult createRenderTargets(PCluster* cluster, uint32_t width, uint32_t height);
    // Installs a ready "RG16F" target as the work target (5 for another
    // format or no two-dimensional target, 22 once installed) and makes the
    // triangle (14 when it cannot be made).
    PResult setRenderTargets(PCluster* cluster, PRendering::PRenderTarget* target);
    // The common binding with its handles and both samplers; 21 before the triangle.
    PResult bindEffect(PCluster* cluster, PRendering::PEffectVariant* effectVariant);
    // Updates the matrices from the camera and fills the velocity buffer; 21
    // without triangle or velocity buffer. The velocity buffer stays bound.
    PResult generateVelocityBuffer(PRendering::PRenderer* renderer, PCamera* camera,
                                   PRendering::PTexture2D* depthTexture);
    // The blur by the velocity buffer, with the matrices of the last update;
    // 21 without work target or triangle. The camera is not read.
    PResult renderEffect(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination, PCamera* camera,
                         PRendering::PTexture2D* sourceTexture, PRendering::PTexture2D* depthTexture);
    // Updates the matrices and blurs by the camera's move alone, in one pass.
    PResult renderCameraMotionBlur(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination,
                                   PCamera* camera, PRendering::PTexture2D* sourceTexture,
                                   PRendering::PTexture2D* depthTexture);
    // Both targets to the new size; 1 when one is missing.
    PResult resizeRenderTargets(uint32_t width, uint32_t height);
    // The samplers' device objects and the triangle's mesh; the targets stay.
    void releaseRenderTargets();

    PRendering::PRenderTarget* m_workTarget = nullptr;

private:
    // "VelocityScale" and "ViewToPreviousViewProjection".
    PResult setMotionParameters();
    // A blur pass from the source (and the velocity texture for the two-pass form).
    PResult drawBlur(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination, PPostEffectPass pass,
                     PRendering::PTexture2D* sourceTexture, PRendering::PTexture2D* depthTexture,
                     PRendering::PTexture2D* velocity);
};

class PMotionBlur final : public PMotionBlurD3D11 {
    ZODIV_CLASS(PMotionBlur);

public:
    PMotionBlur();

    PResult initialize(uint32_t width, uint32_t height) override;
    PResult bindMaterial() override;
    PResult resize(uint32_t width, uint32_t height) override;
    // The camera-only blur with the renderer's camera.
    PResult render(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination,
                   PRendering::PTexture2D* source, PRendering::PTexture2D* depth = nullptr,
                   PRendering::PTexture2D* normalDepth = nullptr) override;
};

}  // namespace Zodiv::PPostProcessing
