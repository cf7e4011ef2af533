/*
 * Demuxes and decodes a movie file with FFmpeg and hands its frames to sinks in step with a clock
 * the caller supplies. Open collects the usable streams, Connect gives one of them a decoder and a
 * sink, and Pump then shows due pictures and calls ReadPacket until enough is decoded ahead.
 * ReceiveFrames empties the decoders, putting pictures into a time-sorted queue and passing sound
 * straight on. The end times and drained flags carry progress from one Pump to the next, and
 * Rewind resets them. Open comes first, since the other calls index the streams it collects.
 */
#include "movie/MovieSource.h"

#include <algorithm>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace platform::movie::detail {

namespace {

// Sound is queued this far ahead of the clock so the mixer never starves
// between two frames.
constexpr double kAudioLead = 0.1;
// A clock that sums frame steps lands a rounding error short of a picture's
// time; it still shows that picture.
constexpr double kTimeTolerance = 1e-6;
// Pictures decoded ahead of the clock, at most, while sound is read ahead.
constexpr size_t kPicturesAhead = 4;

void QuietLibraries() {
    // The log level is global to FFmpeg in this process, so setting it once serves every source.
    static std::once_flag once;
    // A damaged file is reported through the graph's results, not printed.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

// The queue owns its frames and each stream its decoder. Both free functions accept null, so
// unconnected streams and a source that never opened need no check.
MovieSource::~MovieSource() {
    ClearPictures();
    for (Stream& stream : m_streams) avcodec_free_context(&stream.decoder);
    avformat_close_input(&m_format);
}

HRESULT MovieSource::Open(const std::string& hostPath) {
    QuietLibraries();
    if (avformat_open_input(&m_format, hostPath.c_str(), nullptr, nullptr) < 0) return VFW_E_UNKNOWN_FILE_TYPE;
    // On this failure m_format stays open and the destructor closes it.
    if (avformat_find_stream_info(m_format, nullptr) < 0) return VFW_E_INVALID_FILE_FORMAT;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVCodecParameters* parameters = m_format->streams[i]->codecpar;
        bool video = parameters->codec_type == AVMEDIA_TYPE_VIDEO;
        bool audio = parameters->codec_type == AVMEDIA_TYPE_AUDIO;
        if (!video && !audio) continue;
        if (video && (parameters->width <= 0 || parameters->height <= 0)) continue;
        Stream stream;
        // Skipped streams make the two numberings differ: in a file of data, video, audio, the
        // video is entry 0 here but has file index 1.
        stream.index = static_cast<int32_t>(i);
        stream.video = video;
        m_streams.push_back(stream);
    }
    // The failure time is read once, so a later change does not reach a source already open.
    m_failAfter = SourceFailureTime();
    return m_streams.empty() ? VFW_E_UNKNOWN_FILE_TYPE : S_OK;
}

HRESULT MovieSource::Connect(int32_t index, VideoSink* video, AudioSink* audio) {
    Stream& stream = m_streams[index];
    if (stream.decoder) return VFW_E_ALREADY_CONNECTED;
    const AVCodecParameters* parameters = m_format->streams[stream.index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr) return VFW_E_CANNOT_RENDER;
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    if (decoder == nullptr) return win32::E_OUTOFMEMORY;
    if (avcodec_parameters_to_context(decoder, parameters) < 0 || avcodec_open2(decoder, codec, nullptr) < 0) {
        avcodec_free_context(&decoder);
        return VFW_E_CANNOT_RENDER;
    }
    // ReceiveFrames divides by the sample rate to get a frame's length, so a stream without one is
    // refused here.
    if (!stream.video && (decoder->sample_rate <= 0 || decoder->ch_layout.nb_channels <= 0)) {
        avcodec_free_context(&decoder);
        return VFW_E_CANNOT_RENDER;
    }
    // Stored only after every check has passed, because a non-null decoder is what marks the
    // stream as connected.
    stream.decoder = decoder;
    stream.videoSink = video;
    stream.audioSink = audio;
    return S_OK;
}

void MovieSource::Disconnect(int32_t index) {
    Stream& stream = m_streams[index];
    // A queued picture does not record its stream, so the queue is emptied whole.
    if (stream.video) ClearPictures();
    avcodec_free_context(&stream.decoder);
    stream.videoSink = nullptr;
    stream.audioSink = nullptr;
}

void MovieSource::GetVideoSize(int32_t* width, int32_t* height) const {
    *width = 0;
    *height = 0;
    for (const Stream& stream : m_streams) {
        if (!stream.video) continue;
        *width = m_format->streams[stream.index]->codecpar->width;
        *height = m_format->streams[stream.index]->codecpar->height;
        return;
    }
}

MovieSource::Result MovieSource::Pump(double t) {
    for (;;) {
        const AVFrame* due = nullptr;
        const double dueBy = t + kTimeTolerance;
        // With t = 1.0 and pictures at 0.96, 1.0 and 1.04, the first is dropped, the second shown
        // and the third stays queued.
        while (!m_pictures.empty() && m_pictures.front().time <= dueBy) {
            // Only the latest due picture is shown; older ones are skipped.
            if (m_pictures.size() > 1 && m_pictures[1].time <= dueBy) {
                av_frame_free(&m_pictures.front().frame);
                m_pictures.pop_front();
                continue;
            }
            due = m_pictures.front().frame;
            break;
        }
        if (due) {
            for (Stream& stream : m_streams) {
                if (stream.videoSink) stream.videoSink->Present(due);
            }
            // The frame is freed as soon as Present returns, so a sink that needs it longer must
            // hold its own reference or copy.
            av_frame_free(&m_pictures.front().frame);
            m_pictures.pop_front();
        }
        bool needPicture = false, needSound = false;
        for (const Stream& stream : m_streams) {
            // Drained streams ask for nothing more; otherwise this loop would not finish at the
            // end of the file.
            if (!stream.decoder || stream.drained) continue;
            // Video is satisfied by one waiting picture, sound by reaching past the lead: at t =
            // 2.0, m_audioEnd must exceed 2.1.
            if (stream.video) needPicture = needPicture || m_pictures.empty();
            else needSound = needSound || m_audioEnd <= t + kAudioLead;
        }
        // Sound that is still short once a few pictures wait has ended, or its
        // packets do not decode: the file is not read further for it.
        if (needSound && m_pictures.size() >= kPicturesAhead) needSound = false;
        if (!needPicture && !needSound) break;
        if (!ReadPacket(t)) return Result::Failed;
    }
    for (const Stream& stream : m_streams) {
        if (stream.decoder && !stream.drained) return Result::Playing;
    }
    // The last picture keeps its full length: one at 9.96 lasting 0.04 puts m_end at 10.0, and
    // Ended is reported from then on.
    return m_pictures.empty() && t + kTimeTolerance >= m_end ? Result::Ended : Result::Playing;
}

bool MovieSource::ReadPacket(double t) {
    if (m_demuxEnded) {
        // Reached when a stream was connected after the file had run out; marking it drained lets
        // Pump stop asking.
        for (Stream& stream : m_streams) stream.drained = true;
        return true;
    }
    // A negative m_failAfter turns this off.
    if (m_failAfter >= 0.0 && t >= m_failAfter) return false;
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) return false;
    int result = av_read_frame(m_format, packet);
    if (result == AVERROR_EOF) {
        av_packet_free(&packet);
        m_demuxEnded = true;
        for (Stream& stream : m_streams) {
            if (!stream.decoder) continue;
            // A null packet tells the decoder that no more input follows, so it releases the
            // frames it still holds for reordering.
            avcodec_send_packet(stream.decoder, nullptr);
            ReceiveFrames(stream);
            stream.drained = true;
        }
        return true;
    }
    if (result < 0) {
        av_packet_free(&packet);
        return false;
    }
    // Packets of unconnected streams match nothing and are discarded.
    for (Stream& stream : m_streams) {
        if (stream.index != packet->stream_index || !stream.decoder) continue;
        // A damaged packet is dropped, as a decoder filter would.
        if (avcodec_send_packet(stream.decoder, packet) >= 0) ReceiveFrames(stream);
    }
    av_packet_free(&packet);
    return true;
}

// Times count from the stream's own start: with a 1/90000 time base, start 3600 and stamp 93600
// give 1.0 second. A frame without a stamp follows the previous one, and one before the start is
// moved to 0.
double MovieSource::FrameTime(const Stream& stream, const AVFrame* frame) const {
    const AVStream* s = m_format->streams[stream.index];
    int64_t stamp = frame->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE) return stream.nextTime;
    if (s->start_time != AV_NOPTS_VALUE) stamp -= s->start_time;
    return std::max(0.0, static_cast<double>(stamp) * av_q2d(s->time_base));
}

void MovieSource::ReceiveFrames(Stream& stream) {
    const AVStream* s = m_format->streams[stream.index];
    for (;;) {
        AVFrame* frame = av_frame_alloc();
        if (frame == nullptr) return;
        // A negative result covers both "needs more input" and "fully drained", since one packet
        // may yield no frame or several.
        if (avcodec_receive_frame(stream.decoder, frame) < 0) {
            av_frame_free(&frame);
            return;
        }
        double time = FrameTime(stream, frame);
        double length = 0.0;
        if (stream.video) {
            // A picture without its own duration lasts one step of the frame rate, 0.04 seconds at
            // 25/1, or zero if no rate is known.
            AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
            if (frame->pkt_duration > 0) length = static_cast<double>(frame->pkt_duration) * av_q2d(s->time_base);
            else if (rate.num > 0 && rate.den > 0) length = av_q2d(av_inv_q(rate));
        } else {
            length = static_cast<double>(frame->nb_samples) / stream.decoder->sample_rate;
        }
        stream.nextTime = time + length;
        m_end = std::max(m_end, time + length);
        if (stream.video) {
            m_pictures.push_back({frame, time});
            // Decoding may deliver pictures out of time order, while Pump relies on the front
            // being the earliest. Equal times keep their decoding order.
            std::stable_sort(m_pictures.begin(), m_pictures.end(),
                             [](const Picture& a, const Picture& b) { return a.time < b.time; });
        } else {
            // Advances even when no sink takes the sound, so Pump's demand is still met.
            m_audioEnd = std::max(m_audioEnd, time + length);
            if (stream.audioSink) stream.audioSink->Queue(frame);
            av_frame_free(&frame);
        }
    }
}

void MovieSource::ClearPictures() {
    for (Picture& picture : m_pictures) av_frame_free(&picture.frame);
    m_pictures.clear();
}

void MovieSource::Rewind() {
    ClearPictures();
    av_seek_frame(m_format, -1, 0, AVSEEK_FLAG_BACKWARD);
    for (Stream& stream : m_streams) {
        // Flushing drops held frames and also takes a decoder out of the drained state, without
        // which it would accept no packets after the end was reached.
        if (stream.decoder) avcodec_flush_buffers(stream.decoder);
        stream.nextTime = 0.0;
        stream.drained = false;
        if (stream.audioSink) stream.audioSink->Stop();
    }
    // Both ends only ever grow while decoding, so they must be reset or the second playing would
    // count as already decoded.
    m_end = 0.0;
    m_audioEnd = 0.0;
    m_demuxEnded = false;
}

}  // namespace platform::movie::detail
