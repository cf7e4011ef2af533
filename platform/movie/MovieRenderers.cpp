// The two renderers a movie graph ends in: the video mixing renderer, which
// paints each picture letter-boxed onto its clipping window's client area,
// and the audio renderer, which plays the sound through the audio kit's
// mixer (the OpenAL context current on the thread).
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <new>
#include <vector>

#include "movie/MovieFilters.h"
#include "movie/MovieTesting.h"
#include "win32/Win32Monitor.h"
#include "win32/Win32Window.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform::movie::detail {

using win32::E_FAIL;
using win32::E_INVALIDARG;
using win32::E_NOINTERFACE;
using win32::E_POINTER;
using win32::IsEqualGUID;
using win32::S_OK;

namespace {

class VideoRenderer;
// Renderers in order of creation; back() is the newest, the one the testing functions read.
std::vector<VideoRenderer*>& LiveRenderers() {
    static std::vector<VideoRenderer*> renderers;
    return renderers;
}

LONG Width(const RECT& r) {
    return r.right - r.left;
}
LONG Height(const RECT& r) {
    return r.bottom - r.top;
}

// The largest picture a window can show: the monitor its centre is on, where
// the game fits a movie in full screen (the primary monitor's without a
// window), or the window's client area where that is larger.
void LargestMode(win32::HWND window, LONG* width, LONG* height) {
    // The origin lies on the primary monitor, which makes it the choice when there is no window.
    win32::POINT centre{0, 0};
    win32::RECT placed{0, 0, 0, 0};
    if (window != nullptr && win32::GetWindowRect(window, &placed)) {
        // A window at {100, 50, 740, 530} is 640 by 480, so its centre is (420, 290).
        centre = {placed.left + Width(placed) / 2, placed.top + Height(placed) / 2};
    }
    win32::MONITORINFO info{sizeof(win32::MONITORINFO), {}, {}, 0};
    if (!win32::GetMonitorInfoA(win32::MonitorFromPoint(centre, win32::MONITOR_DEFAULTTOPRIMARY), &info)) {
        // With no monitor to ask, the size falls to zero and the client area alone decides.
        info.rcMonitor = {0, 0, 0, 0};
    }
    *width = Width(info.rcMonitor);
    *height = Height(info.rcMonitor);
    win32::RECT client{0, 0, 0, 0};
    if (window != nullptr && win32::GetClientRect(window, &client)) {
        *width = std::max(*width, Width(client));
        *height = std::max(*height, Height(client));
    }
}

// Keeps the last picture and redraws the whole surface from it whenever a picture arrives or the
// position or aspect mode changes. Present and the setters lead to Paint, which converts the
// picture to BGRA, scales the source rectangle and copies it into m_surface.
class VideoRenderer final : public Renderer, public VideoSink, public IVMRFilterConfig, public IVMRWindowlessControl {
public:
    VideoRenderer() : Renderer(FilterKind::Video) { LiveRenderers().push_back(this); }
    ~VideoRenderer() override {
        // The frame and both scaling contexts may still be null here, which these calls accept.
        av_frame_free(&m_frame);
        sws_freeContext(m_toBgra);
        sws_freeContext(m_scale);
        auto& live = LiveRenderers();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }

    // Several bases bring their own IUnknown; these three overrides send them all to the one count
    // and identity in Filter.
    HRESULT QueryInterface(REFIID iid, void** object) override { return Filter::QueryInterface(iid, object); }
    ULONG AddRef() override { return Filter::AddRef(); }
    ULONG Release() override { return Filter::Release(); }

    // Windowless rendering needs the mode set before the first connection.
    HRESULT ConnectStream(MovieSource& source, int32_t stream) override {
        if (m_mode != VMRMode_Windowless) return VFW_E_CANNOT_RENDER;
        HRESULT result = source.Connect(stream, this, nullptr);
        if (FAILED(result)) return result;
        int32_t width = 0, height = 0;
        // The size is known only once the source has connected the stream, so the check comes
        // after and has to undo the connection. With a largest size of 1920 by 1080, a 1920 by
        // 1080 picture passes and one 1921 wide does not.
        source.GetVideoSize(&width, &height);
        // A picture larger than the window can ever show is not taken: its
        // buffers are sized from it.
        LONG largestWidth = 0, largestHeight = 0;
        LargestMode(m_window, &largestWidth, &largestHeight);
        if (width > largestWidth || height > largestHeight) {
            source.Disconnect(stream);
            return VFW_E_CANNOT_RENDER;
        }
        m_nativeWidth = width;
        m_nativeHeight = height;
        // A new connection shows the whole picture, whatever source rectangle was set before.
        m_source = {0, 0, m_nativeWidth, m_nativeHeight};
        return S_OK;
    }
    // A zero size makes Paint leave the surface black, even though the last frame is still held.
    void Disconnected() override { m_nativeWidth = m_nativeHeight = 0; }

    void Present(const AVFrame* frame) override {
        av_frame_free(&m_frame);
        // The clone shares the decoder's reference-counted data instead of copying pixels, and
        // keeps it alive for repaints after this call returns. Should it fail, the null frame
        // paints black.
        m_frame = av_frame_clone(frame);
        ++m_presented;
        Paint();
    }

    // IVMRFilterConfig
    HRESULT SetRenderingMode(DWORD mode) override {
        if (TakeFailure("SetRenderingMode")) return E_FAIL;
        if (mode != VMRMode_Windowed && mode != VMRMode_Windowless) return E_INVALIDARG;
        // The mode is settled once connected, because ConnectStream has already judged by it.
        if (m_input.m_peer) return VFW_E_WRONG_STATE;
        m_mode = mode;
        return S_OK;
    }
    HRESULT GetRenderingMode(DWORD* mode) override {
        if (mode == nullptr) return E_POINTER;
        *mode = m_mode;
        return S_OK;
    }

    // IVMRWindowlessControl
    HRESULT GetNativeVideoSize(LONG* width, LONG* height, LONG* aspectWidth, LONG* aspectHeight) override {
        if (m_input.m_peer == nullptr) return VFW_E_NOT_CONNECTED;
        // Each output is optional. The aspect equals the pixel size, so pixels are taken as
        // square.
        if (width) *width = m_nativeWidth;
        if (height) *height = m_nativeHeight;
        if (aspectWidth) *aspectWidth = m_nativeWidth;
        if (aspectHeight) *aspectHeight = m_nativeHeight;
        return S_OK;
    }
    HRESULT SetVideoPosition(const RECT* source, const RECT* destination) override {
        if (source == nullptr && destination == nullptr) return E_POINTER;
        if (source) {
            // Paint computes a pointer into the converted picture from this rectangle, so it must
            // lie wholly inside. Before a connection the native size is zero and every source
            // rectangle is refused.
            if (source->left < 0 || source->top < 0 || Width(*source) <= 0 || Height(*source) <= 0 ||
                source->right > m_nativeWidth || source->bottom > m_nativeHeight) {
                return E_INVALIDARG;
            }
            m_source = *source;
        }
        if (destination) {
            LONG largestWidth = 0, largestHeight = 0;
            LargestMode(m_window, &largestWidth, &largestHeight);
            // The size is limited because Paint allocates a picture from it; the position is free,
            // as Paint clips. An empty rectangle is accepted and shows black.
            if (Width(*destination) < 0 || Height(*destination) < 0 || Width(*destination) > largestWidth ||
                Height(*destination) > largestHeight) {
                return E_INVALIDARG;
            }
            m_destination = *destination;
            // Tells an empty rectangle set on purpose from none set at all, in which case the
            // picture fills the client area.
            m_destinationSet = true;
        }
        Paint();
        return S_OK;
    }
    HRESULT GetVideoPosition(RECT* source, RECT* destination) override {
        if (source == nullptr || destination == nullptr) return E_POINTER;
        *source = m_source;
        *destination = m_destination;
        return S_OK;
    }
    HRESULT SetAspectRatioMode(DWORD mode) override {
        if (mode != VMR_ARMODE_NONE && mode != VMR_ARMODE_LETTER_BOX) return E_INVALIDARG;
        m_aspectMode = mode;
        Paint();
        return S_OK;
    }
    HRESULT SetVideoClippingWindow(HWND window) override {
        if (TakeFailure("SetVideoClippingWindow")) return E_FAIL;
        // Windowless mode has to be chosen first. The new window takes effect at the next Paint.
        if (m_mode != VMRMode_Windowless) return VFW_E_WRONG_STATE;
        if (!win32::IsWindow(window)) return E_INVALIDARG;
        m_window = window;
        return S_OK;
    }

    // Hands out a copy of the surface as last painted, four bytes per pixel in B, G, R, A order;
    // both sizes are 0 before the first Paint.
    bool Read(int32_t* width, int32_t* height, std::vector<uint8_t>* pixels) const {
        *width = m_surfaceWidth;
        *height = m_surfaceHeight;
        *pixels = m_surface;
        return true;
    }
    int32_t m_presented = 0;

private:
    // The picture onto the window's client area: black where it does not reach.
    void Paint() {
        RECT client{0, 0, 0, 0};
        if (m_window == nullptr || !win32::GetClientRect(m_window, &client)) {
            // Without a window the surface reaches from the origin to the destination's far
            // corner: {10, 20, 330, 260} gives 330 by 260.
            client = {0, 0, std::max<LONG>(m_destination.right, 0), std::max<LONG>(m_destination.bottom, 0)};
        }
        // No larger than the window can be shown.
        LONG largestWidth = 0, largestHeight = 0;
        LargestMode(m_window, &largestWidth, &largestHeight);
        m_surfaceWidth = std::min(Width(client), largestWidth);
        m_surfaceHeight = std::min(Height(client), largestHeight);
        // Starting from zero on every call clears what an earlier picture or position left behind.
        m_surface.assign(static_cast<size_t>(m_surfaceWidth) * m_surfaceHeight * 4, 0);
        // Every fourth byte is alpha; setting it to 255 turns the zeroed surface into opaque
        // black.
        for (size_t i = 3; i < m_surface.size(); i += 4) m_surface[i] = 255;
        if (m_frame == nullptr || m_nativeWidth <= 0 || m_nativeHeight <= 0) return;

        RECT target = m_destinationSet ? m_destination : client;
        LONG w = Width(target), h = Height(target);
        if (m_aspectMode == VMR_ARMODE_LETTER_BOX) {
            // Keep the source's shape: bars above and below, or at the sides.
            int64_t sw = Width(m_source), sh = Height(m_source);
            // The products are compared in 64 bits to avoid both division and overflow. A 640 by
            // 480 source in an 800 by 480 target is too narrow, so w becomes 640 with 80 at each
            // side. A 1920 by 800 source in a 640 by 480 target gets h = 266 with the top moved
            // down by 107.
            if (int64_t(w) * sh > int64_t(h) * sw) w = static_cast<LONG>(int64_t(h) * sw / sh);
            else h = static_cast<LONG>(int64_t(w) * sh / sw);
            // Width(target) still gives the full width here, so half the spare room goes to the
            // left. Afterwards only left and top of the target are used, together with w and h.
            target.left += (Width(target) - w) / 2;
            target.top += (Height(target) - h) / 2;
        }
        // The conversion stands last so that it is not done for a picture that cannot be drawn.
        if (w <= 0 || h <= 0 || w > largestWidth || h > largestHeight || !ToBgra()) return;

        std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 4);
        // Reuses the context while sizes stay the same and otherwise frees it and makes another,
        // so the result must replace the old pointer.
        m_scale = sws_getCachedContext(m_scale, Width(m_source), Height(m_source), AV_PIX_FMT_BGRA, w, h,
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (m_scale == nullptr) return;
        const int inStride = m_nativeWidth * 4;
        // Cropping is done by the start pointer alone, while the stride stays that of the full
        // picture. For a 640 wide picture with top 2 and left 10 the offset is 2 * 2560 + 40 =
        // 5160 bytes.
        const uint8_t* in[1] = {m_bgra.data() + static_cast<size_t>(m_source.top) * inStride + m_source.left * 4};
        uint8_t* out[1] = {picture.data()};
        const int outStride = w * 4;
        sws_scale(m_scale, in, &inStride, 0, Height(m_source), out, &outStride);

        for (LONG y = 0; y < h; ++y) {
            LONG sy = target.top + y;
            // A target may hang over any edge of the surface; rows and columns outside are
            // skipped, not shifted.
            if (sy < 0 || sy >= m_surfaceHeight) continue;
            for (LONG x = 0; x < w; ++x) {
                LONG sx = target.left + x;
                if (sx < 0 || sx >= m_surfaceWidth) continue;
                uint8_t* to = &m_surface[(static_cast<size_t>(sy) * m_surfaceWidth + sx) * 4];
                const uint8_t* from = &picture[(static_cast<size_t>(y) * w + x) * 4];
                // Three bytes are copied and the fourth is left, so the surface stays opaque.
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            }
        }
    }

    // The decoded picture as B, G, R, A at its native size.
    bool ToBgra() {
        // m_source and the strides are based on the native size, so a frame of another size is not
        // drawn.
        if (m_frame->width != m_nativeWidth || m_frame->height != m_nativeHeight) return false;
        // The frame's pixel format is part of the request, so a change of format during the movie
        // gives a new context.
        m_toBgra = sws_getCachedContext(m_toBgra, m_frame->width, m_frame->height,
                                        static_cast<AVPixelFormat>(m_frame->format), m_nativeWidth, m_nativeHeight,
                                        AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (m_toBgra == nullptr) return false;
        m_bgra.resize(static_cast<size_t>(m_nativeWidth) * m_nativeHeight * 4);
        uint8_t* out[1] = {m_bgra.data()};
        const int outStride = m_nativeWidth * 4;
        sws_scale(m_toBgra, m_frame->data, m_frame->linesize, 0, m_frame->height, out, &outStride);
        return true;
    }

    // Reached from Filter::QueryInterface for ids it does not know itself.
    HRESULT QueryOther(REFIID iid, void** object) override {
        if (IsEqualGUID(iid, IID_IVMRFilterConfig)) {
            *object = static_cast<IVMRFilterConfig*>(this);
        } else if (IsEqualGUID(iid, IID_IVMRWindowlessControl)) {
            *object = static_cast<IVMRWindowlessControl*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    DWORD m_mode = VMRMode_Windowed;
    DWORD m_aspectMode = VMR_ARMODE_LETTER_BOX;
    HWND m_window = nullptr;
    int32_t m_nativeWidth = 0, m_nativeHeight = 0;
    // In pixels of the native picture, whereas m_destination is in the client area's coordinates.
    RECT m_source{0, 0, 0, 0};
    RECT m_destination{0, 0, 0, 0};
    bool m_destinationSet = false;
    AVFrame* m_frame = nullptr;
    SwsContext* m_toBgra = nullptr;
    SwsContext* m_scale = nullptr;
    // The whole picture at native size, kept between calls so that its memory is reused.
    std::vector<uint8_t> m_bgra;
    std::vector<uint8_t> m_surface;
    int32_t m_surfaceWidth = 0, m_surfaceHeight = 0;
};

// Sound as 16-bit buffers queued on one OpenAL source of the current context.
class AudioRenderer final : public Renderer, public AudioSink {
public:
    AudioRenderer() : Renderer(FilterKind::Audio) {}
    ~AudioRenderer() override { ReleaseVoice(); }

    HRESULT ConnectStream(MovieSource& source, int32_t stream) override {
        ALCcontext* context = alcGetCurrentContext();
        // Checked before connecting, so without a context the source is never touched.
        if (context == nullptr) return VFW_E_NO_AUDIO_HARDWARE;
        HRESULT result = source.Connect(stream, nullptr, this);
        if (FAILED(result)) return result;
        // Clears an error left by earlier calls, so that the check below speaks of alGenSources
        // alone.
        alGetError();
        alGenSources(1, &m_voice);
        if (alGetError() != AL_NO_ERROR) {
            m_voice = 0;
            // The stream was already connected, and the graph links pins only on success, so it
            // has to be undone here.
            source.Disconnect(stream);
            return VFW_E_NO_AUDIO_HARDWARE;
        }
        // A source name means something only in the context it was made in, so Usable compares
        // against this one before each use.
        m_context = context;
        return S_OK;
    }
    void Disconnected() override { ReleaseVoice(); }

    void Queue(const AVFrame* frame) override {
        if (!Usable() || !Convert(frame)) return;
        // Played buffers are given back before another is added, so the queue does not grow over
        // the length of the movie.
        Recycle();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        // OpenAL copies the samples, which leaves m_samples free for the next frame. 1024 stereo
        // samples are 2048 values, or 4096 bytes.
        alBufferData(buffer, m_channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, m_samples.data(),
                     static_cast<ALsizei>(m_samples.size() * sizeof(int16_t)), frame->sample_rate);
        alSourceQueueBuffers(m_voice, 1, &buffer);
        // Sound that arrives while paused or stopped is only queued; Run starts it.
        if (m_running) KeepPlaying();
    }
    void Run() override {
        // Remembered even when there is no usable voice yet, since Queue looks at it later.
        m_running = true;
        if (Usable()) KeepPlaying();
    }
    void Pause() override {
        // Cleared first thing so that Queue does not start the source again during a pause.
        m_running = false;
        if (Usable()) alSourcePause(m_voice);
    }
    void Stop() override {
        m_running = false;
        if (!Usable()) return;
        // Stopping marks every queued buffer as processed, which lets Recycle empty the queue
        // completely.
        alSourceStop(m_voice);
        Recycle();
    }

private:
    bool Usable() const { return m_voice != 0 && alcGetCurrentContext() == m_context; }

    // A source that ran dry stops; it plays again once sound is queued.
    void KeepPlaying() {
        ALint state = 0, queued = 0;
        alGetSourcei(m_voice, AL_SOURCE_STATE, &state);
        alGetSourcei(m_voice, AL_BUFFERS_QUEUED, &queued);
        // Playing a source that already plays would start it over from its first queued buffer,
        // hence the check of its state.
        if (state != AL_PLAYING && queued > 0) alSourcePlay(m_voice);
    }

    // Gives back the buffers already played (all of them once stopped).
    void Recycle() {
        ALint processed = 0;
        alGetSourcei(m_voice, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint buffer = 0;
            // Buffers leave from the front of the queue, oldest first, and one can be deleted only
            // after it is unqueued.
            alSourceUnqueueBuffers(m_voice, 1, &buffer);
            alDeleteBuffers(1, &buffer);
        }
    }

    bool Convert(const AVFrame* frame) {
        int inChannels = frame->ch_layout.nb_channels;
        if (inChannels <= 0 || frame->sample_rate <= 0 || frame->nb_samples <= 0) return false;
        // The resampler is kept from frame to frame and rebuilt only when channels, format or rate
        // change.
        if (m_resampler == nullptr || inChannels != m_inChannels || frame->format != m_inFormat ||
            frame->sample_rate != m_rate) {
            swr_free(&m_resampler);
            m_inChannels = inChannels;
            m_inFormat = frame->format;
            m_rate = frame->sample_rate;
            // Mono stays mono and everything else is mixed to stereo: six channels become two. The
            // rate is not changed.
            m_channels = inChannels == 1 ? 1 : 2;
            AVChannelLayout out, in;
            av_channel_layout_default(&out, m_channels);
            // Returning here leaves the resampler null, so the next frame tries the setup again.
            if (av_channel_layout_copy(&in, &frame->ch_layout) < 0) return false;
            bool ready = swr_alloc_set_opts2(&m_resampler, &out, AV_SAMPLE_FMT_S16, m_rate, &in,
                                             static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                             nullptr) >= 0 &&
                         swr_init(m_resampler) >= 0;
            // The resampler holds its own copy of the layout by now, so this one is released
            // whether or not the setup worked.
            av_channel_layout_uninit(&in);
            if (!ready) {
                swr_free(&m_resampler);
                return false;
            }
        }
        // An upper bound for what the conversion can give, including samples held back earlier.
        int capacity = swr_get_out_samples(m_resampler, frame->nb_samples);
        if (capacity <= 0) return false;
        m_samples.resize(static_cast<size_t>(capacity) * m_channels);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_samples.data())};
        // The output is interleaved and needs one pointer; extended_data reaches every plane of
        // the input, however many channels it has.
        int converted = swr_convert(m_resampler, out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
        if (converted <= 0) return false;
        // Cut down to what was really written, because Queue takes the byte count from this size.
        m_samples.resize(static_cast<size_t>(converted) * m_channels);
        return true;
    }

    // Runs on disconnection and again on destruction; the second run finds no voice and no
    // resampler.
    void ReleaseVoice() {
        swr_free(&m_resampler);
        // OpenAL calls act on the current context, so when that is not the voice's own, the name
        // is only forgotten.
        if (!Usable()) {
            m_voice = 0;
            return;
        }
        alSourceStop(m_voice);
        // The buffers have to come off the source before it is deleted, as they are deleted
        // separately.
        Recycle();
        alDeleteSources(1, &m_voice);
        m_voice = 0;
    }

    ALCcontext* m_context = nullptr;
    ALuint m_voice = 0;
    bool m_running = false;
    SwrContext* m_resampler = nullptr;
    // The first three describe the input the resampler was built for; m_channels is the output
    // count. The starting format of -1 matches no real sample format.
    int m_inChannels = 0, m_inFormat = -1, m_rate = 0, m_channels = 2;
    std::vector<int16_t> m_samples;
};

}  // namespace

HRESULT CreateVideoRenderer(REFIID iid, void** object) {
    // IBaseFilter picks the base through which the creation reference is dropped, so only the
    // reference from QueryInterface remains.
    return CreateObject<VideoRenderer, IBaseFilter>(iid, object);
}

HRESULT CreateAudioRenderer(REFIID iid, void** object) {
    return CreateObject<AudioRenderer, IBaseFilter>(iid, object);
}

}  // namespace platform::movie::detail

namespace platform::movie::testing {

bool ReadVideoSurface(int32_t* width, int32_t* height, std::vector<uint8_t>* pixels) {
    auto& live = detail::LiveRenderers();
    // The outputs are left unwritten when no renderer exists.
    if (live.empty()) return false;
    return live.back()->Read(width, height, pixels);
}

int32_t GetPresentedFrameCount() {
    auto& live = detail::LiveRenderers();
    // Counts pictures handed to the newest renderer, including those Paint could not draw;
    // repaints do not add to it.
    return live.empty() ? 0 : live.back()->m_presented;
}

}  // namespace platform::movie::testing
