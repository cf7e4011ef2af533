/*
 * Turns two little-endian binary descriptions, global audio settings and cue sheets, into structs,
 * refusing input whose counts, ranges or texts do not hold. Each public reader empties its result,
 * runs an internal reader and empties the result again if that fails. The internal readers take
 * the header first, then walk the records with a cursor while setting text offsets aside. The
 * names are looked up last, because the text table begins where the final record ends.
 */
#include "audio/AudioDescription.h"

#include <cmath>
#include <cstring>
#include <set>

namespace platform::audio {
namespace {

// Reads little-endian words from a byte range, remembering the first fault.
class Cursor {
public:
    Cursor(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    size_t Remaining() const { return m_size - m_at; }
    size_t Position() const { return m_at; }

    // A refused read returns false and leaves both the position and out as they were. Int, Float
    // and Bytes keep the same rule, so the result has to be tested unless the caller has measured
    // the remaining bytes first.
    bool Word(uint32_t& out) {
        if (Remaining() < 4) return false;
        const uint8_t* p = m_bytes + m_at;
        // Building the word byte by byte gives the same value on any host byte order and needs no
        // alignment of the input.
        out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        m_at += 4;
        return true;
    }
    bool Int(int32_t& out) {
        uint32_t word;
        if (!Word(word)) return false;
        out = int32_t(word);
        return true;
    }
    bool Float(float& out) {
        uint32_t word;
        if (!Word(word)) return false;
        std::memcpy(&out, &word, 4);
        return true;
    }
    bool Bytes(uint8_t* out, size_t count) {
        if (Remaining() < count) return false;
        std::memcpy(out, m_bytes + m_at, count);
        m_at += count;
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_at = 0;
};

// The text table: the bytes after the records. Every named text starts
// inside it and ends with a NUL inside it.
class Texts {
public:
    Texts(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    // Offsets count from the start of the table and may point into the middle of a text: with
    // "abc" stored at 0, offset 1 yields "bc". Even an empty text needs its NUL, so an empty table
    // refuses every offset.
    bool Get(uint32_t offset, std::string& out) const {
        if (offset >= m_size) return false;
        const void* end = std::memchr(m_bytes + offset, 0, m_size - offset);
        if (!end) return false;
        out.assign(reinterpret_cast<const char*>(m_bytes + offset),
                   static_cast<const uint8_t*>(end) - (m_bytes + offset));
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_size;
};

bool Fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}

// Takes the 16 header bytes and hands back the two counts unchecked, as their limits depend on the
// kind of description. The magic is compared before the version, so a file of another kind is
// reported as such.
bool ReadHeader(Cursor& cursor, uint32_t magic, uint32_t& first, uint32_t& second, std::string& error) {
    uint32_t fileMagic = 0, version = 0;
    if (!cursor.Word(fileMagic) || !cursor.Word(version) || !cursor.Word(first) || !cursor.Word(second))
        return Fail(error, "truncated header");
    if (fileMagic != magic) return Fail(error, "not a description of this kind");
    if (version != kDescriptionVersion) return Fail(error, "unknown version");
    return true;
}

bool ReadAcf(const void* data, size_t size, AcfDescription& out, std::string& error) {
    if (!data) return Fail(error, "no data");
    const auto* bytes = static_cast<const uint8_t*>(data);
    Cursor cursor(bytes, size);
    uint32_t categoryCount = 0, settingCount = 0;
    if (!ReadHeader(cursor, kAcfMagic, categoryCount, settingCount, error)) return false;
    if (categoryCount > uint32_t(kMaxCategories)) return Fail(error, "too many categories");
    // Dividing the remaining bytes avoids the overflow that multiplying a large count could cause.
    // With 24 bytes left, 24 / 12 allows two categories and refuses three. It also bounds the
    // resize below by the size of the input.
    if (categoryCount > cursor.Remaining() / kCategoryBytes) return Fail(error, "truncated categories");

    struct PendingName {
        std::string* target;
        uint32_t offset;
    };
    // Holds pointers into out, which stay valid because categories and busSettings are each
    // resized once, before any pointer into them is taken. Growing either vector later would leave
    // them dangling.
    std::vector<PendingName> names;
    std::set<int32_t> ids;
    out.categories.resize(categoryCount);
    for (CategoryDescription& category : out.categories) {
        uint32_t nameOffset = 0;
        // These reads go untested because the count check above has already shown that every
        // category record fits.
        cursor.Int(category.id);
        cursor.Word(nameOffset);
        cursor.Float(category.volume);
        if (category.id < 0 || category.id >= kMaxCategories) return Fail(error, "category id out of range");
        if (!ids.insert(category.id).second) return Fail(error, "category id given twice");
        // NaN and infinity are refused along with negative volumes; values above 1 pass.
        if (!std::isfinite(category.volume) || category.volume < 0.0f) return Fail(error, "bad category volume");
        names.push_back({&category.name, nameOffset});
    }

    if (settingCount > cursor.Remaining() / kBusSettingBytes) return Fail(error, "truncated bus settings");
    out.busSettings.resize(settingCount);
    for (BusSettingDescription& setting : out.busSettings) {
        uint32_t nameOffset = 0, effectCount = 0;
        // Tested per setting, since the check before the loop leaves out the effects. With two
        // settings in 52 bytes, 52 / 8 passes, but a first setting with one effect takes 48, and
        // the 4 left cannot hold the second record.
        if (!cursor.Word(nameOffset) || !cursor.Word(effectCount)) return Fail(error, "truncated bus settings");
        if (effectCount > cursor.Remaining() / kEffectBytes) return Fail(error, "truncated effects");
        setting.effects.resize(effectCount);
        for (EffectDescription& effect : setting.effects) {
            cursor.Int(effect.bus);
            cursor.Int(effect.kind);
            cursor.Bytes(effect.parameters, kEffectParameterBytes);
            if (effect.bus < 0 || effect.bus >= kMaxBuses) return Fail(error, "effect bus out of range");
            if (effect.kind < 0) return Fail(error, "bad effect kind");
        }
        names.push_back({&setting.name, nameOffset});
    }

    Texts texts(bytes + cursor.Position(), cursor.Remaining());
    for (const PendingName& name : names)
        if (!texts.Get(name.offset, *name.target)) return Fail(error, "text outside the text table");
    return true;
}

bool ReadCueSheet(const void* data, size_t size, CueSheetDescription& out, std::string& error) {
    if (!data) return Fail(error, "no data");
    const auto* bytes = static_cast<const uint8_t*>(data);
    Cursor cursor(bytes, size);
    // The second header word of a cue sheet is read to get past it and is otherwise ignored.
    uint32_t cueCount = 0, unused = 0;
    if (!ReadHeader(cursor, kSheetMagic, cueCount, unused, error)) return false;
    if (cueCount > cursor.Remaining() / kCueBytes) return Fail(error, "truncated cues");

    std::vector<uint32_t> nameOffsets(cueCount), waveOffsets(cueCount);
    std::set<int32_t> indices;
    out.cues.resize(cueCount);
    for (uint32_t i = 0; i < cueCount; ++i) {
        CueDescription& cue = out.cues[i];
        uint32_t flags = 0;
        cursor.Int(cue.index);
        cursor.Word(nameOffsets[i]);
        cursor.Word(waveOffsets[i]);
        cursor.Word(flags);
        cursor.Int(cue.lengthMs);
        cursor.Int(cue.category);
        cue.loop = (flags & kCueFlagLoop) != 0;
        // A single unknown bit is enough to refuse the cue: flags of 3 leave 2 after the loop bit
        // is masked out.
        if (flags & ~kCueFlagLoop) return Fail(error, "unknown cue flags");
        // The highest index is itself allowed, 32767 included, while the category limit below is
        // exclusive.
        if (cue.index < 0 || cue.index > kMaxCueIndex) return Fail(error, "cue index out of range");
        if (!indices.insert(cue.index).second) return Fail(error, "cue index given twice");
        if (cue.category < 0 || cue.category >= kMaxCategories) return Fail(error, "cue category out of range");
        // A looping cue has no length; every other cue has one.
        if (cue.loop ? cue.lengthMs != -1 : cue.lengthMs < 0) return Fail(error, "cue length does not fit its loop flag");
    }

    Texts texts(bytes + cursor.Position(), cursor.Remaining());
    for (uint32_t i = 0; i < cueCount; ++i) {
        if (!texts.Get(nameOffsets[i], out.cues[i].name) || !texts.Get(waveOffsets[i], out.cues[i].wave))
            return Fail(error, "text outside the text table");
        // A cue must have a name, whereas an empty wave text is accepted.
        if (out.cues[i].name.empty()) return Fail(error, "cue without a name");
    }
    return true;
}

}  // namespace

// A refused description leaves nothing half-read behind.
bool ReadAcfDescription(const void* data, size_t size, AcfDescription& out, std::string& error) {
    // Whatever out held before is gone even when the read fails, so a caller who wants to keep old
    // settings must read into a separate object. The error text is written on failure and left
    // alone on success.
    out = {};
    if (ReadAcf(data, size, out, error)) return true;
    out = {};
    return false;
}

bool ReadCueSheetDescription(const void* data, size_t size, CueSheetDescription& out, std::string& error) {
    out = {};
    if (ReadCueSheet(data, size, out, error)) return true;
    out = {};
    return false;
}

}  // namespace platform::audio
