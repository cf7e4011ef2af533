/*
 * Builds a small AVI test movie in memory, colour bars with an optional sine tone, and can save it
 * to disk. TestMovieBytes checks the description, opens the encoders and muxer held by one Writer,
 * writes the header, then alternates one picture with the sound that belongs to it before draining
 * the encoders and writing the trailer. Pictures take their colours from PatternColour, which can
 * also be called on its own to learn what a column shows at a given time. Encoded packets go
 * through the muxer into MemoryOutput, whose bytes are the result. The first failure leaves its
 * message in Writer and yields an empty vector.
 */
#include "MovieWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace tools::movie {

namespace {

constexpr Rgb kPalette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// The small addition undoes rounding in the product: at 100 frames per second, frame 29 has time
// 0.29, and 0.29 * 100 comes out just under 29, which floor alone would turn into 28.
int64_t FrameIndex(const TestMovie& movie, double time) {
    return static_cast<int64_t>(std::floor(time * movie.framesPerSecond + 1e-9));
}

// The muxer writes into memory: it seeks back to fill in sizes and the index.
struct MemoryOutput {
    std::vector<uint8_t> bytes;
    // Where the next write lands. It may lie before the end, so that earlier bytes are
    // overwritten, or past it.
    size_t position = 0;

    static int Write(void* opaque, uint8_t* data, int size) {
        MemoryOutput* out = static_cast<MemoryOutput*>(opaque);
        if (size < 0) return AVERROR(EINVAL);
        size_t end = out->position + static_cast<size_t>(size);
        // Grows but never shrinks, so patching a size field near the start keeps what follows.
        // After a seek past the end, the gap is filled with zeros.
        if (end > out->bytes.size()) out->bytes.resize(end);
        std::memcpy(out->bytes.data() + out->position, data, static_cast<size_t>(size));
        out->position = end;
        return size;
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        MemoryOutput* out = static_cast<MemoryOutput*>(opaque);
        const int64_t size = static_cast<int64_t>(out->bytes.size());
        // A size query must answer without moving the position. AVSEEK_FORCE is only a hint and is
        // masked off below.
        if (whence & AVSEEK_SIZE) return size;
        int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
            case SEEK_SET: base = 0; break;
            case SEEK_CUR: base = static_cast<int64_t>(out->position); break;
            case SEEK_END: base = size; break;
            default: return AVERROR(EINVAL);
        }
        if (base + offset < 0) return AVERROR(EINVAL);
        out->position = static_cast<size_t>(base + offset);
        return base + offset;
    }
};

// Everything the writer opened, closed in one place whatever happens.
struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* toYuv = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    AVIOContext* io = nullptr;
    MemoryOutput output;
    std::string error;

    // Runs after success and after a failure at any step, so members may still be null; the free
    // functions accept that, and only io needs the test because its buffer is read through it. The
    // buffer is freed through io since libavformat may have replaced the one first allocated, and
    // freeing the format context does not release a custom io.
    ~Writer() {
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        sws_freeContext(toYuv);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
    }

    bool Fail(const char* what) {
        error = what;
        return false;
    }

    // Sends one frame (null: the end) and writes every packet that comes out.
    bool Encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame) {
        // One frame in does not mean one packet out, hence the loop: EAGAIN says the encoder wants
        // more input, EOF that it is drained after the null frame. Once null was sent, the encoder
        // takes no more frames.
        if (avcodec_send_frame(encoder, frame) < 0) return Fail("the encoder refused a frame");
        for (;;) {
            int result = avcodec_receive_packet(encoder, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
            if (result < 0) return Fail("the encoder failed");
            // The muxer may choose its own stream time base when the header is written, so
            // timestamps are converted from the encoder's units here.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, which lets one packet
            // serve both streams.
            if (av_interleaved_write_frame(format, packet) < 0) return Fail("a packet could not be written");
        }
    }

    bool OpenVideo(const TestMovie& movie) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (codec == nullptr) return Fail("no MPEG-4 encoder");
        videoStream = avformat_new_stream(format, nullptr);
        video = avcodec_alloc_context3(codec);
        if (videoStream == nullptr || video == nullptr) return Fail("out of memory");
        video->width = movie.width;
        video->height = movie.height;
        video->time_base = {1, movie.framesPerSecond};
        video->framerate = {movie.framesPerSecond, 1};
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        // At most half a second between key frames: 25 frames per second gives 12.
        video->gop_size = movie.framesPerSecond / 2;
        video->max_b_frames = 0;
        // Fine quantising keeps the flat bars at their colours.
        video->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
        // With the QSCALE flag this asks for a constant quantiser of 2, expressed in lambda units.
        video->global_quality = FF_QP2LAMBDA * 2;
        // Has to be set before the encoder opens, because that is when it decides whether its
        // headers go into extradata or into the stream.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(video, codec, nullptr) < 0) return Fail("the MPEG-4 encoder did not open");
        // Copied after opening so that the extradata made by the encoder reaches the muxer.
        if (avcodec_parameters_from_context(videoStream->codecpar, video) < 0) return Fail("out of memory");
        videoStream->time_base = video->time_base;
        picture = av_frame_alloc();
        if (picture == nullptr) return Fail("out of memory");
        picture->format = video->pix_fmt;
        picture->width = movie.width;
        picture->height = movie.height;
        if (av_frame_get_buffer(picture, 0) < 0) return Fail("out of memory");
        // Source and destination sizes are equal, so only the pixel format changes.
        toYuv = sws_getContext(movie.width, movie.height, AV_PIX_FMT_RGB24, movie.width, movie.height,
                               AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        return toYuv != nullptr || Fail("no colour conversion");
    }

    bool OpenAudio(const TestMovie& movie) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (codec == nullptr) return Fail("no PCM encoder");
        audioStream = avformat_new_stream(format, nullptr);
        audio = avcodec_alloc_context3(codec);
        if (audioStream == nullptr || audio == nullptr) return Fail("out of memory");
        audio->sample_fmt = AV_SAMPLE_FMT_S16;
        audio->sample_rate = movie.sampleRate;
        av_channel_layout_default(&audio->ch_layout, 1);
        // One tick per sample, so a sound frame's timestamp is simply the index of its first
        // sample.
        audio->time_base = {1, movie.sampleRate};
        audio->flags |= AV_CODEC_FLAG_BITEXACT;
        if (avcodec_open2(audio, codec, nullptr) < 0) return Fail("the PCM encoder did not open");
        if (avcodec_parameters_from_context(audioStream->codecpar, audio) < 0) return Fail("out of memory");
        audioStream->time_base = audio->time_base;
        // No buffer yet: the number of samples varies from frame to frame, so WriteSound allocates
        // it.
        sound = av_frame_alloc();
        return sound != nullptr || Fail("out of memory");
    }

    bool WritePicture(const TestMovie& movie, int64_t index) {
        // swscale's vector loads read a few bytes past a row's end: padding keeps
        // the last row's from running off the end of the buffer.
        std::vector<uint8_t> rgb(static_cast<size_t>(movie.width) * movie.height * 3 + AV_INPUT_BUFFER_PADDING_SIZE);
        double time = static_cast<double>(index) / movie.framesPerSecond;
        // The colour depends on the column alone, so it is looked up once per x and copied down
        // the rows.
        for (int32_t x = 0; x < movie.width; ++x) {
            Rgb c = PatternColour(movie, x, time);
            for (int32_t y = 0; y < movie.height; ++y) {
                uint8_t* p = &rgb[(static_cast<size_t>(y) * movie.width + x) * 3];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
        }
        // The encoder may still hold a reference to the previous picture; this gives the frame its
        // own buffer in that case, so the pixels can be overwritten.
        if (av_frame_make_writable(picture) < 0) return Fail("out of memory");
        const uint8_t* in[1] = {rgb.data()};
        const int inStride = movie.width * 3;
        sws_scale(toYuv, in, &inStride, 0, movie.height, picture->data, picture->linesize);
        picture->pts = index;
        return Encode(video, videoStream, picture);
    }

    // The tone's samples from first to first + count.
    bool WriteSound(const TestMovie& movie, int64_t first, int32_t count) {
        // Drops the previous block's buffer and resets the fields, which is why format, rate,
        // count and layout are all set again.
        av_frame_unref(sound);
        sound->format = AV_SAMPLE_FMT_S16;
        sound->sample_rate = movie.sampleRate;
        sound->nb_samples = count;
        av_channel_layout_default(&sound->ch_layout, 1);
        if (av_frame_get_buffer(sound, 0) < 0) return Fail("out of memory");
        int16_t* samples = reinterpret_cast<int16_t*>(sound->data[0]);
        const double step = 2.0 * M_PI * movie.toneHz / movie.sampleRate;
        for (int32_t i = 0; i < count; ++i) {
            // The phase comes from the absolute sample index, so the sine continues without a
            // click from one block to the next. The amplitude must stay within 1 for the result to
            // fit 16 bits; 0.5 peaks at 16384.
            double value = movie.toneAmplitude * std::sin(step * static_cast<double>(first + i));
            samples[i] = static_cast<int16_t>(std::lround(value * 32767.0));
        }
        sound->pts = first;
        return Encode(audio, audioStream, sound);
    }
};

}  // namespace

// Time is first snapped to the start of its frame, so any moment within a frame gives the same
// colour. Each segment shifts the bars by one palette entry: with width 320, 10 frames per second
// and segments of 1 second, x = 100 at 2.5 s is bar 1 in segment 2, entry 3, white. Expects x from
// 0 to width - 1 and a time that is not negative.
Rgb PatternColour(const TestMovie& movie, int32_t x, double time) {
    int64_t frame = FrameIndex(movie, time);
    double frameTime = static_cast<double>(frame) / movie.framesPerSecond;
    int64_t segment = static_cast<int64_t>(std::floor(frameTime / movie.segmentSeconds + 1e-9));
    int64_t bar = static_cast<int64_t>(x) * 4 / movie.width;
    return kPalette[(bar + segment) % 4];
}

std::vector<uint8_t> TestMovieBytes(const TestMovie& movie, std::string* error) {
    Writer w;
    // The lambda lets each step leave early with false while the result is still handled in one
    // place below.
    bool ok = [&] {
        // A width divisible by 4 gives four equal bars; it also makes the width even, which the
        // halved chroma planes need, as they do an even height.
        if (movie.width <= 0 || movie.height <= 0 || movie.width % 4 != 0 || movie.height % 2 != 0 ||
            movie.framesPerSecond <= 0 || movie.seconds <= 0.0 || movie.segmentSeconds <= 0.0 ||
            movie.sampleRate <= 0) {
            return w.Fail("unusable movie description");
        }
        // Applies to the whole process, not just to this movie.
        av_log_set_level(AV_LOG_ERROR);
        if (avformat_alloc_output_context2(&w.format, nullptr, "avi", nullptr) < 0) return w.Fail("no AVI muxer");
        w.format->flags |= AVFMT_FLAG_BITEXACT;
        w.packet = av_packet_alloc();
        if (w.packet == nullptr) return w.Fail("out of memory");
        if (!w.OpenVideo(movie)) return false;
        // Without a tone there is no audio stream at all, and w.audio stays null, which later
        // steps test. Both streams must exist before the header is written.
        if (movie.toneHz > 0.0f && !w.OpenAudio(movie)) return false;
        constexpr int kBufferSize = 4096;
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
        if (buffer == nullptr) return w.Fail("out of memory");
        w.io = avio_alloc_context(buffer, kBufferSize, 1, &w.output, nullptr, &MemoryOutput::Write, &MemoryOutput::Seek);
        if (w.io == nullptr) {
            // The context takes charge of the buffer only once it exists, so here it is still ours
            // to free.
            av_free(buffer);
            return w.Fail("out of memory");
        }
        w.format->pb = w.io;
        if (avformat_write_header(w.format, nullptr) < 0) return w.Fail("the header cannot be written");

        const int64_t frames = static_cast<int64_t>(std::llround(movie.seconds * movie.framesPerSecond));
        // A tone length of zero or less means the tone lasts as long as the pictures.
        const int64_t soundEnd =
            movie.toneSeconds > 0.0 ? std::llround(movie.toneSeconds * movie.sampleRate) : INT64_MAX;
        for (int64_t i = 0; i < frames; ++i) {
            if (!w.WritePicture(movie, i)) return false;
            // Both bounds use the same rounding down, so one frame's end is the next one's start
            // and no sample is lost or repeated: 44100 Hz at 24 frames per second gives 0 to 1837,
            // then 1837 to 3675. Past soundEnd the range is empty and nothing is written.
            int64_t first = i * movie.sampleRate / movie.framesPerSecond;
            int64_t next = std::min((i + 1) * movie.sampleRate / movie.framesPerSecond, soundEnd);
            if (w.audio && first < next) {
                if (!w.WriteSound(movie, first, static_cast<int32_t>(next - first))) return false;
            }
        }
        // Packets still held by the encoders must come out before the trailer closes the file.
        if (!w.Encode(w.video, w.videoStream, nullptr)) return false;
        if (w.audio && !w.Encode(w.audio, w.audioStream, nullptr)) return false;
        if (av_write_trailer(w.format) < 0) return w.Fail("the index cannot be written");
        // Pushes what remains in the 4096-byte buffer into output before its bytes are taken.
        avio_flush(w.io);
        return true;
    }();
    if (!ok) {
        if (error) *error = w.error;
        return {};
    }
    // A member of a local is not moved implicitly; without std::move the whole movie would be
    // copied.
    return std::move(w.output.bytes);
}

bool WriteTestMovie(const std::string& path, const TestMovie& movie, std::string* error) {
    std::vector<uint8_t> bytes = TestMovieBytes(movie, error);
    // Empty means failure, and TestMovieBytes has already filled in error; no file is created
    // then.
    if (bytes.empty()) return false;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open shows up here too, since the stream stays in its failed state through the
    // write.
    if (file.good()) return true;
    if (error) *error = "the file cannot be written";
    return false;
}

}  // namespace tools::movie
