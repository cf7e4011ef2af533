/*
 * Drives the picture viewer as a small step machine to which the task forwards its updates, events
 * and drawing. The load's event leads to OnLoaded, which builds the picture and starts View;
 * closing then runs through FadeOut and Close to Finish. m_update picks the work of a frame while
 * m_event tells whether the load is still awaited, and the two move separately. Zoom and Pan
 * change numbers that Place turns into the quad Draw renders.
 */
#include "GalleryIllustration.h"

#include <algorithm>

#include "MenuState.h"
#include "Mouse.h"
#include "Pad.h"
#include "PolyBase.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "ScriptVariables.h"
#include "TAvsRun.h"
#include "TFade.h"
#include "TLoadCatAsset.h"

namespace {

constexpr int32_t PICTURE_CLUSTER_TYPE = 3;
constexpr uint32_t VIEWER_MOUSE_RIGHT = 2;
constexpr vor::TaskEventCode PICTURE_LOADED = 0, PICTURE_LOAD_FAILED = -1;

}  // namespace

// The owner is still being constructed here, so it is used just to take the loader child or the
// failure event. Either way an event reaches OnLoaded, which is the one place that decides between
// viewing and closing.
PictureViewerState::PictureViewerState(TGalleryIllustration* owner, const char* path, vor::TaskEventCode closeCode)
    : m_owner(owner), m_closeCode(closeCode) {
    if (m_package.Resize(1) == Zodiv::PE_NOERR) {
        m_owner->AddChild(
            new vor::zodiv::TLoadCatAsset(path, m_package.GetAsset(0), PICTURE_LOADED, PICTURE_LOAD_FAILED, 0));
    } else {
        // No slot: the first update reports the missing picture.
        m_owner->PostEvent(PICTURE_LOAD_FAILED);
    }
    TFade::StartFade(0.3f, 1.0f, 0.0f, 0.0f, 0.0f);
    VariableHandle("$nowloading").Set(1);
}

PictureViewerState::~PictureViewerState() {
    // The picture was built from a cluster of the package, so it has to go before the slot is
    // released.
    delete m_picture;
    m_picture = nullptr;
    if (m_package.GetSlotCount() > 0) CCatAssetManager::ReleaseAsset(m_package.GetAsset(0));
}

int32_t PictureViewerState::Update() {
    switch (m_update) {
        case Step::WaitLoad:
            return vor::TASK_WAITING;
        case Step::View:
            View();
            return vor::TASK_RUNNING;
        // Closing takes two spans of 0.25 s: the fade started in View covers the screen, the
        // picture is hidden behind it, and the second fade uncovers the screen before Finish.
        case Step::FadeOut:
            m_timer += vor::GetFrameTime();
            if (m_timer >= CLOSE_FADE) {
                if (m_picture != nullptr) m_picture->SetVisible(false);
                TFade::StartFade(CLOSE_FADE, 0.0f, 0.0f, 0.0f, 0.0f);
                m_timer = 0.0f;
                m_update = Step::Close;
            }
            return vor::TASK_RUNNING;
        case Step::Close:
            m_timer += vor::GetFrameTime();
            return m_timer >= CLOSE_FADE ? Finish() : vor::TASK_RUNNING;
        default:
            return vor::TASK_RUNNING;
    }
}

int32_t PictureViewerState::OnEvent(vor::TaskEventCode) {
    // OnLoaded moves m_event to Ignore, so a later event, such as one from the gallery_icon
    // script, changes nothing and just returns the owner's present state.
    if (m_event == Step::WaitLoad) return OnLoaded();
    return m_owner->GetState();
}

int32_t PictureViewerState::Finish() {
    if (vor::Task* parent = m_owner->GetParent()) parent->PostEvent(m_closeCode);
    return vor::TASK_FINISHED;
}

int32_t PictureViewerState::OnLoaded() {
    VariableHandle("$nowloading").Set(0);
    m_event = Step::Ignore;
    CCatAsset* slot = m_package.GetSlotCount() > 0 ? m_package.GetAsset(0) : nullptr;
    Zodiv::PCluster* cluster = nullptr;
    if (slot != nullptr && CCatAssetManager::FinishAsset(slot) == Zodiv::PE_NOERR)
        cluster = CCatAssetManager::GetCluster(slot, 0, PICTURE_CLUSTER_TYPE);
    if (cluster == nullptr) return Finish();
    m_picture = new vor::zodiv::C2DObject(cluster, 0);
    const Zodiv::PRendering::PTexture2DBase* texture = m_picture->GetTexture();
    // A cluster without a texture has nothing to fit.
    if (texture == nullptr || texture->m_width == 0 || texture->m_height == 0) return Finish();
    m_pictureWidth = float(texture->m_width);
    m_pictureHeight = float(texture->m_height);
    // The larger ratio makes both sides cover the frame: 1024 x 1024 gives max(1.875, 1.055) =
    // 1.875, drawn as 1920 x 1920.
    m_minimumZoom = m_zoom = std::max(FRAME_WIDTH / m_pictureWidth, FRAME_HEIGHT / m_pictureHeight);
    m_picture->SetUVRect(0.0f, 0.0f, m_pictureWidth, m_pictureHeight);
    m_picture->SetColorScale(1.0f, 1.0f, 1.0f, 1.0f);
    Place();
    TFade::StartFade(0.5f, 0.0f, 0.0f, 0.0f, 0.0f);
    m_owner->AddChild(new TAvsRun(MENU_SCRIPT_FOLDER, "gallery_icon", nullptr));
    m_update = Step::View;
    return vor::TASK_RUNNING;
}

void PictureViewerState::View() {
    const vor::Pad pad = vor::GetPad(0);
    if (pad.IsPressed(vor::PAD_CIRCLE) || vor::GetMouse(0).IsPressed(VIEWER_MOUSE_RIGHT)) {
        TFade::StartFade(CLOSE_FADE, 1.0f, 0.0f, 0.0f, 0.0f);
        m_timer = 0.0f;
        m_update = Step::FadeOut;
    }
    Zoom(pad.GetPinch());
    float dx = 0.0f, dy = 0.0f;
    if (pad.GetTouchDrag(&dx, &dy)) Pan(dx, dy);
    Place();
}

void PictureViewerState::Zoom(float delta) {
    // A small picture may need more than MAX_ZOOM to cover: 800 x 450 needs 2.4, so the upper
    // bound rises to 2.4 too and std::clamp keeps a valid range.
    m_zoom = std::clamp(m_zoom + delta, m_minimumZoom, std::max(m_minimumZoom, MAX_ZOOM));
    ClampOffset();
}

void PictureViewerState::Pan(float dx, float dy) {
    // The vertical offset runs against dy, the horizontal one with dx: a drag of 0.1 in both gives
    // -72 and +108 before clamping.
    m_offsetY -= dy * 720.0f;
    m_offsetX += dx * 1080.0f;
    ClampOffset();
}

// The offset may reach half of what overhangs the frame: 2048 x 1152 at zoom 1.5 is 3072 x 1728,
// so x stays within 576 and y within 324 either way. The zoom must be at least the covering one,
// or the bounds cross.
void PictureViewerState::ClampOffset() {
    const float halfWidth = m_zoom * m_pictureWidth * 0.5f;
    const float halfHeight = m_zoom * m_pictureHeight * 0.5f;
    m_offsetX = std::min(m_offsetX, halfWidth - FRAME_WIDTH * 0.5f);
    m_offsetY = std::min(m_offsetY, halfHeight - FRAME_HEIGHT * 0.5f);
    m_offsetX = std::max(m_offsetX, FRAME_WIDTH * 0.5f - halfWidth);
    m_offsetY = std::max(m_offsetY, FRAME_HEIGHT * 0.5f - halfHeight);
}

void PictureViewerState::Place() {
    if (m_picture == nullptr) return;
    const float halfWidth = m_zoom * m_pictureWidth * 0.5f;
    const float halfHeight = m_zoom * m_pictureHeight * 0.5f;
    // The rectangle is in fractions of the frame: 1920 x 1080 at zoom 1 and offset 0 gives
    // position 0, 0 and size 1, 1.
    m_picture->SetRectRotateCenter((m_offsetX - halfWidth) / FRAME_WIDTH + 0.5f,
                                   (m_offsetY - halfHeight) / FRAME_HEIGHT + 0.5f, 2.0f * halfWidth / FRAME_WIDTH,
                                   2.0f * halfHeight / FRAME_HEIGHT, 0.0f);
}

TGalleryIllustration::TGalleryIllustration(const char* path, vor::TaskEventCode closeCode)
    : m_state(new PictureViewerState(this, path, closeCode)) {}

TGalleryIllustration::~TGalleryIllustration() { delete m_state; }

int32_t TGalleryIllustration::Update() { return m_state->Update(); }

int32_t TGalleryIllustration::OnEvent(vor::TaskEventCode code) { return m_state->OnEvent(code); }

void TGalleryIllustration::Draw(Zodiv::PRendering::PRenderer* renderer) {
    vor::zodiv::C2DObject* picture = m_state->GetPicture();
    if (picture == nullptr) return;
    vor::zodiv::DrawPolyBase(vor::zodiv::SetupAlphaBlendState(renderer), picture);
}
