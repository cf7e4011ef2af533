#pragma once
// The stand-in's inside, not for callers: a movie file demuxed and decoded
// by FFmpeg, pumped up to a movie time, its frames handed to the renderers.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "movie/DShow.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;

namespace platform::movie::detail {

// ---- Shared state of the stand-in ----

void CountObject(int delta);
// True (once) when a test asked the named call to fail.
bool TakeFailure(const char* method);
double FrameStep();
double SourceFailureTime();

// Where decoded frames go: the renderer a stream's pin is connected to.
class VideoSink {
public:
    virtual void Present(const AVFrame* frame) = 0;

protected:
    ~VideoSink() = default;
};

class AudioSink {
public:
    virtual void Queue(const AVFrame* frame) = 0;
    // Drops what is queued.
    virtual void Stop() = 0;

protected:
    ~AudioSink() = default;
};

class MovieSource {
public:
    enum class Result { Playing, Ended, Failed };

    MovieSource() = default;
    ~MovieSource();
    MovieSource(const MovieSource&) = delete;
    MovieSource& operator=(const MovieSource&) = delete;

    // A host path; the results AddSourceFilter reports.
    HRESULT Open(const std::string& hostPath);

    // The file's video and audio streams, in file order: these are the pins.
    int32_t GetStreamCount() const { return static_cast<int32_t>(m_streams.size()); }
    bool IsVideo(int32_t stream) const { return m_streams[stream].video; }
    bool IsConnected(int32_t stream) const { return m_streams[stream].decoder != nullptr; }
    // Opens the stream's decoder and sends its frames to the sink (one of the two).
    HRESULT Connect(int32_t stream, VideoSink* video, AudioSink* audio);
    void Disconnect(int32_t stream);
    void GetVideoSize(int32_t* width, int32_t* height) const;

    // Decodes what is due by time t (seconds from the start): the latest
    // due picture is presented, sound is queued a little ahead.
    Result Pump(double t);
    // Back to the start, nothing queued.
    void Rewind();
    // Pictures decoded and not yet shown.
    size_t QueuedPictureCount() const { return m_pictures.size(); }

private:
    struct Stream {
        int32_t index = -1;  // in the file
        bool video = false;
        AVCodecContext* decoder = nullptr;
        VideoSink* videoSink = nullptr;
        AudioSink* audioSink = nullptr;
        double nextTime = 0.0;  // where a frame without a time stamp goes
        bool drained = false;
    };
    struct Picture {
        AVFrame* frame;
        double time;
    };

    // One packet demuxed and decoded; false when the file cannot be read.
    bool ReadPacket(double t);
    void ReceiveFrames(Stream& stream);
    double FrameTime(const Stream& stream, const AVFrame* frame) const;
    void ClearPictures();

    AVFormatContext* m_format = nullptr;
    std::vector<Stream> m_streams;
    std::deque<Picture> m_pictures;
    double m_failAfter = -1.0;
    double m_end = 0.0;       // end of the last decoded frame of any connected stream
    double m_audioEnd = 0.0;  // end of the sound queued so far
    bool m_demuxEnded = false;
};

}  // namespace platform::movie::detail
