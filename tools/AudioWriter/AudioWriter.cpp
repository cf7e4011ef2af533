/*
 * Builds the audio descriptions and test tones as byte vectors in memory; only WriteTone touches
 * the disk. Both description writers emit a four-word header and then the records, gathering texts
 * on the side and appending them last, so a record holds an offset counted from the start of the
 * text block. Tones are synthesised as floats and encoded by libsndfile through callbacks over a
 * MemoryFile, whose contents are complete only once the sound file has been closed.
 */
#include "AudioWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace tools::audio {
namespace {

using namespace platform::audio;

class Bytes {
public:
    // Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
    void Word(uint32_t value) {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(value >> (8 * i)));
    }
    void Int(int32_t value) { Word(uint32_t(value)); }
    void Float(float value) {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        Word(word);
    }
    void Raw(const uint8_t* data, size_t size) { m_bytes.insert(m_bytes.end(), data, data + size); }
    std::vector<uint8_t>& Data() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Texts are appended once each and named by offset.
class TextTable {
public:
    // Offsets count the terminating zeros: adding "beep", "loop" and "beep" again returns 0, 5 and
    // 0. The search is linear, which suits short lists.
    uint32_t Add(const std::string& text) {
        for (size_t i = 0; i < m_texts.size(); ++i)
            if (m_texts[i] == text) return m_offsets[i];
        uint32_t offset = uint32_t(m_bytes.size());
        m_texts.push_back(text);
        m_offsets.push_back(offset);
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        return offset;
    }
    const std::vector<uint8_t>& Data() const { return m_bytes; }

private:
    std::vector<std::string> m_texts;
    std::vector<uint32_t> m_offsets;
    std::vector<uint8_t> m_bytes;
};

}  // namespace

// Categories take 12 bytes each, but a setting's size depends on its effect count, so a reader has
// to walk the settings in order to reach the texts.
std::vector<uint8_t> WriteAcf(const AcfDescription& acf) {
    Bytes out;
    TextTable texts;
    out.Word(kAcfMagic);
    out.Word(kDescriptionVersion);
    out.Word(uint32_t(acf.categories.size()));
    out.Word(uint32_t(acf.busSettings.size()));
    for (const CategoryDescription& category : acf.categories) {
        out.Int(category.id);
        out.Word(texts.Add(category.name));
        out.Float(category.volume);
    }
    for (const BusSettingDescription& setting : acf.busSettings) {
        out.Word(texts.Add(setting.name));
        out.Word(uint32_t(setting.effects.size()));
        for (const EffectDescription& effect : setting.effects) {
            out.Int(effect.bus);
            out.Int(effect.kind);
            // Copied at full length with no size stored, which keeps effect entries equally long
            // whatever their kind.
            out.Raw(effect.parameters, kEffectParameterBytes);
        }
    }
    out.Raw(texts.Data().data(), texts.Data().size());
    return std::move(out.Data());
}

std::vector<uint8_t> WriteCueSheet(const CueSheetDescription& sheet) {
    Bytes out;
    TextTable texts;
    out.Word(kSheetMagic);
    out.Word(kDescriptionVersion);
    out.Word(uint32_t(sheet.cues.size()));
    // Keeps the header at four words, as in WriteAcf; the 24-byte cue records start at byte 16.
    out.Word(0);
    for (const CueDescription& cue : sheet.cues) {
        out.Int(cue.index);
        out.Word(texts.Add(cue.name));
        out.Word(texts.Add(cue.wave));
        out.Word(cue.loop ? kCueFlagLoop : 0);
        out.Int(cue.lengthMs);
        out.Int(cue.category);
    }
    out.Raw(texts.Data().data(), texts.Data().size());
    return std::move(out.Data());
}

// The order of the values is the layout of the block. They fill its first 32 bytes, low byte
// first, and anything beyond is left as the caller had it.
void WriteReverbParameters(const Reverb& reverb, uint8_t parameters[kEffectParameterBytes]) {
    const float values[8] = {reverb.decayTime, reverb.density, reverb.diffusion,       reverb.gain,
                             reverb.gainHF,    reverb.decayHFRatio, reverb.reflectionsGain, reverb.lateGain};
    for (int i = 0; i < 8; ++i) {
        uint32_t word;
        std::memcpy(&word, &values[i], 4);
        for (int b = 0; b < 4; ++b) parameters[4 * i + b] = uint8_t(word >> (8 * b));
    }
}

namespace {

// libsndfile writes into a growing byte vector.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    sf_count_t at = 0;
};

sf_count_t MemoryLength(void* user) {
    return sf_count_t(static_cast<MemoryFile*>(user)->bytes.size());
}

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->at : sf_count_t(file->bytes.size());
    // A seek before the start fails and leaves the position alone; one past the end is allowed.
    if (base + offset < 0) return -1;
    file->at = base + offset;
    return file->at;
}

sf_count_t MemoryRead(void* out, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    // Clamped to zero because a seek may have put the position past the end.
    const sf_count_t available = std::max<sf_count_t>(0, sf_count_t(file->bytes.size()) - file->at);
    const sf_count_t n = std::min(count, available);
    if (n > 0) std::memcpy(out, file->bytes.data() + file->at, size_t(n));
    file->at += n;
    return n;
}

sf_count_t MemoryWrite(const void* in, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const size_t end = size_t(file->at + count);
    // Grows but never shrinks, so going back to rewrite a header keeps the data after it. Writing
    // 2 bytes at position 14 of a 10-byte file gives 16 bytes, with zeros in the gap.
    if (end > file->bytes.size()) file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->at, in, size_t(count));
    file->at += count;
    return count;
}

sf_count_t MemoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->at;
}

}  // namespace

std::vector<uint8_t> ToneBytes(const Tone& tone) {
    SF_INFO info{};
    info.channels = tone.channels;
    info.samplerate = tone.samplingRate;
    switch (tone.format) {
        case WaveFormat::Wav: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
        case WaveFormat::Flac: info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16; break;
        case WaveFormat::OggVorbis: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    }
    SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    MemoryFile memory;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) return {};
    std::vector<float> samples(size_t(tone.frames) * size_t(tone.channels));
    const double step = 2.0 * std::numbers::pi * tone.frequency / tone.samplingRate;
    for (int32_t frame = 0; frame < tone.frames; ++frame) {
        // The phase comes from the frame number instead of a running sum, so rounding errors don't
        // pile up over a long tone.
        const float value = float(tone.amplitude * std::sin(step * frame));
        for (int32_t channel = 0; channel < tone.channels; ++channel)
            samples[size_t(frame) * size_t(tone.channels) + size_t(channel)] = value;
    }
    const bool written = sf_writef_float(file, samples.data(), tone.frames) == tone.frames;
    // Closing comes first in the condition so that it happens even after a short write. It also
    // flushes the encoder and completes the header, so the bytes must not be taken earlier.
    if (sf_close(file) != 0 || !written) return {};
    return std::move(memory.bytes);
}

bool WriteTone(const std::string& path, const Tone& tone) {
    const std::vector<uint8_t> bytes = ToneBytes(tone);
    // Checked before opening, so a tone that cannot be encoded leaves an existing file untouched.
    if (bytes.empty()) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Rounds down: 4800 frames at 48000 Hz give 100 ms. The product is 64 bits wide because 32 would
// overflow beyond 2,147,483 frames, about 45 seconds at that rate. The sampling rate must not be
// zero.
int32_t ToneLengthMs(const Tone& tone) {
    return int32_t(int64_t(tone.frames) * 1000 / tone.samplingRate);
}

}  // namespace tools::audio
