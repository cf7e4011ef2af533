/*
 * Provides an off-screen surface of two colour targets and a depth target, and a renderer that
 * copies its picture to the screen. The surface binds its current colour target and depth around a
 * scene. The renderer goes through the surface only once the copy quad exists; before that, scenes
 * go straight to whatever is bound.
 */
#include "CDoubleSurface.h"

#include <new>

#include "OverlayQuads.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingRenderTargetBinding.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingRenderer.h"

using namespace Zodiv;
using namespace Zodiv::PRendering;

namespace vor::zodiv {

namespace {

constexpr uint32_t CLEAR_COLOUR_AND_DEPTH = 3;
// Blend factors of a plain copy.
constexpr uint32_t ONE = 1;
constexpr uint32_t ZERO = 0;

}  // namespace

// The kind is tested before the casts, which check nothing themselves; any other kind of target
// gives null.
PTexture2D* PlainTexture(const PRenderTarget* target) {
    if (target == nullptr || target->m_textureKind != PRENDER_TARGET_TEXTURE_2D) return nullptr;
    return static_cast<PTexture2D*>(static_cast<PTexture2DBase*>(target->m_texture));
}

void CSurfaceBase::ReleaseTargets() { m_cluster.destroyAllInstanceLists(); }

PResult CSurfaceBase::Begin(PRenderer* renderer, uint32_t clearFlags) { return renderer->beginScene(clearFlags); }

PResult CSurfaceBase::End(PRenderer* renderer) { return renderer->endScene(); }

CDoubleSurface::CDoubleSurface(uint32_t width, uint32_t height) {
    // The order matches the target indices: Begin binds the DEPTH entry as the depth buffer.
    static const char* const s_formats[TARGET_COUNT] = {"RGBA8", "RGBA8", "DEPTH24"};
    for (int32_t i = 0; i < TARGET_COUNT; ++i) {
        m_targets[i] = PPostProcessing::CreateRenderTarget2D(&m_cluster, width, height, s_formats[i], 0, 0);
    }
}

// The targets go with the cluster.
CDoubleSurface::~CDoubleSurface() = default;

PResult CDoubleSurface::Begin(PRenderer* renderer, uint32_t clearFlags) {
    // If one target could not be made, the bindings stay untouched and the scene still runs.
    if (IsValid()) {
        const PRenderTargetBinding colour(m_targets[m_current], 0), depth(m_targets[DEPTH], 0);
        renderer->setColorRenderTarget(&colour, 0);
        renderer->setDepthRenderTarget(&depth);
    }
    return renderer->beginScene(clearFlags);
}

PResult CDoubleSurface::End(PRenderer* renderer) {
    const PResult result = renderer->endScene();
    // Unbinds only after the scene has ended, so that its drawing still lands in the targets.
    if (IsValid()) {
        renderer->setColorRenderTarget(nullptr, 0);
        renderer->setDepthRenderTarget(nullptr);
    }
    return result;
}

PTexture2D* CDoubleSurface::GetTexture(int32_t index) const {
    if (index < 0 || index >= TARGET_COUNT) return nullptr;
    return m_targets[index] != nullptr ? PlainTexture(m_targets[index]) : nullptr;
}

bool CDoubleSurface::IsValid() const {
    return m_targets[COLOR_0] != nullptr && m_targets[COLOR_1] != nullptr && m_targets[DEPTH] != nullptr;
}


void CSurfaceRendererBase::Release() {
    if (m_surface != nullptr) m_surface->ReleaseTargets();
    m_surface = nullptr;
    // Ends the quad's life and builds an empty one in the same storage, because the member's
    // destructor will run again with its owner.
    m_quad.~C2DObject();
    new (&m_quad) C2DObject();  // empty again, for the owner's destructor
    m_copyQuad = nullptr;
}

void CSurfaceRendererBase::CreateCopyQuad() {
    if (m_surface == nullptr) return;
    m_quad.Create(m_surface->GetCluster(), 0);
    m_quad.SetRect(0.0f, 1.0f, 1.0f, -1.0f);
    m_copyQuad = &m_quad;
}

PResult CSurfaceRendererBase::DrawToScreen(PRenderer* renderer) {
    if (m_surface == nullptr || !m_surface->IsValid() || m_copyQuad == nullptr) return PE_NOERR;
    if (PResult result = renderer->beginScene(CLEAR_COLOUR_AND_DEPTH); result != PE_NOERR) return result;
    const PolyDrawHandle handle = SetupAlphaBlendState(renderer);
    // Must follow the alpha-blend setup, whose blending it replaces: source times 1 plus
    // destination times 0 overwrites the screen whatever the picture's alpha.
    renderer->setBlendFunc(true, ONE, ZERO);
    DrawPolyBase(handle, m_copyQuad);
    return renderer->endScene();
}

// Leaves the destination bound and no depth target, so the caller must bind its own targets before
// drawing on.
void DrawIntoTarget(PRenderer* renderer, PRenderTarget* source, PRenderTarget* destination) {
    if (source == nullptr || destination == nullptr) return;
    const PRenderTargetBinding binding(destination, 0);
    renderer->setColorRenderTarget(&binding, 0);
    renderer->setDepthRenderTarget(nullptr);
    renderer->beginScene(0);
    DrawWhiteFill(renderer, PlainTexture(source));
    renderer->endScene();
}

PResult CSurfaceRendererBase::Begin(PRenderer* renderer, uint32_t clearFlags) {
    if (m_surface != nullptr && m_copyQuad != nullptr) return m_surface->Begin(renderer, clearFlags);
    return renderer->beginScene(clearFlags);
}

// Tests the same condition as Begin; creating the quad or releasing between the two would end the
// scene by the other path.
PResult CSurfaceRendererBase::End(PRenderer* renderer) {
    if (m_surface != nullptr && m_copyQuad != nullptr) return m_surface->End(renderer);
    return renderer->endScene();
}

}  // namespace vor::zodiv
