#pragma once
// The gallery's picture viewer: loads one illustration's package, fades in,
// fits the picture to cover a 1920 x 1080 frame, lets the player zoom
// (never below the covering scale, never above 2) and pan (never showing a
// border), and fades out and back when closed. It posts its close code to
// the gallery when it ends; a package without a picture closes it at once.
#include <cstdint>

#include "CCatAssetManager.h"
#include "ZodivTask.h"

namespace vor::zodiv {
class C2DObject;
}
class TGalleryIllustration;

class PictureViewerState {
public:
    static constexpr float FRAME_WIDTH = 1920.0f;
    static constexpr float FRAME_HEIGHT = 1080.0f;
    static constexpr float MAX_ZOOM = 2.0f;
    static constexpr float CLOSE_FADE = 0.25f;
    enum class Step { WaitLoad, View, FadeOut, Close, Ignore };

    PictureViewerState(TGalleryIllustration* owner, const char* path, vor::TaskEventCode closeCode);
    ~PictureViewerState();
    PictureViewerState(const PictureViewerState&) = delete;
    PictureViewerState& operator=(const PictureViewerState&) = delete;

    int32_t Update();
    int32_t OnEvent(vor::TaskEventCode code);

    // Zoom by a pinch's amount, clamped to minimum .. 2; the offset is kept
    // inside the picture.
    void Zoom(float delta);
    // A one-finger drag in screen fractions; the offset is kept inside.
    void Pan(float dx, float dy);
    // The quad at the current offset and zoom.
    void Place();

    Step GetUpdateStep() const { return m_update; }
    float GetZoom() const { return m_zoom; }
    float GetMinimumZoom() const { return m_minimumZoom; }
    float GetOffsetX() const { return m_offsetX; }
    float GetOffsetY() const { return m_offsetY; }
    float GetPictureWidth() const { return m_pictureWidth; }
    float GetPictureHeight() const { return m_pictureHeight; }
    vor::zodiv::C2DObject* GetPicture() const { return m_picture; }

private:
    int32_t OnLoaded();
    void View();
    void ClampOffset();
    int32_t Finish();

    TGalleryIllustration* m_owner;
    vor::TaskEventCode m_closeCode;
    float m_timer = 0.0f;
    vor::zodiv::C2DObject* m_picture = nullptr;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    float m_zoom = 1.0f;
    float m_minimumZoom = 1.0f;
    float m_pictureWidth = 0.0f;
    float m_pictureHeight = 0.0f;
    CCatAssetManager m_package;
    Step m_update = Step::WaitLoad;
    Step m_event = Step::WaitLoad;
};

class TGalleryIllustration : public vor::zodiv::ZodivTask {
public:
    TGalleryIllustration(const char* path, vor::TaskEventCode closeCode);
    ~TGalleryIllustration() override;

    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;
    void Draw(Zodiv::PRendering::PRenderer* renderer) override;

    PictureViewerState* GetViewer() const { return m_state; }

private:
    PictureViewerState* m_state;
};
