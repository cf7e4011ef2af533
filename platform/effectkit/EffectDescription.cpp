#include "effectkit/EffectDescription.h"

#include <cmath>
#include <cstring>

namespace platform::effectkit {
namespace {

uint32_t ReadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float ReadFloat(const uint8_t* p) {
    const uint32_t word = ReadWord(p);
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

// A text of the table: starts inside it and ends with a NUL inside it.
bool GetText(const uint8_t* table, size_t size, uint32_t offset, std::string& out) {
    if (offset >= size) return false;
    const void* end = std::memchr(table + offset, 0, size - offset);
    if (end == nullptr) return false;
    out.assign(reinterpret_cast<const char*>(table + offset), static_cast<const uint8_t*>(end) - (table + offset));
    return true;
}

}  // namespace

bool ReadEffectDescription(const void* bytes, size_t size, EffectDescription& out, std::string& error) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (p == nullptr || size < kEffectHeaderBytes) {
        error = "effect: truncated header";
        return false;
    }
    if (ReadWord(p) != kEffectMagic) {
        error = "effect: not an effect description";
        return false;
    }
    if (ReadWord(p + 4) != kEffectVersion) {
        error = "effect: unknown version";
        return false;
    }
    const uint32_t recordBytes = ReadWord(p + 8);
    const uint32_t textBytes = ReadWord(p + 12);
    if (recordBytes != kEffectRecordBytes) {
        error = "effect: unknown record size";
        return false;
    }
    if (size - kEffectHeaderBytes < kEffectRecordBytes) {
        error = "effect: truncated record";
        return false;
    }
    if (textBytes != size - kEffectHeaderBytes - kEffectRecordBytes) {
        error = "effect: text table does not match the bytes";
        return false;
    }
    const uint8_t* record = p + kEffectHeaderBytes;
    const uint8_t* table = record + kEffectRecordBytes;
    EffectDescription effect;
    if (!GetText(table, textBytes, ReadWord(record), effect.name) || effect.name.empty()) {
        error = "effect: bad name";
        return false;
    }
    const uint32_t textureOffset = ReadWord(record + 4);
    if (textureOffset != kNoText && !GetText(table, textBytes, textureOffset, effect.texture)) {
        error = "effect: bad texture name";
        return false;
    }
    effect.emitFrames = int32_t(ReadWord(record + 8));
    effect.particleFrames = int32_t(ReadWord(record + 12));
    effect.particlesPerFrame = int32_t(ReadWord(record + 16));
    if (effect.emitFrames < 0 || effect.emitFrames > kMaxFrames || effect.particleFrames < 1 ||
        effect.particleFrames > kMaxFrames || effect.particlesPerFrame < 0 ||
        effect.particlesPerFrame > kMaxParticlesPerFrame) {
        error = "effect: frame or particle count out of range";
        return false;
    }
    effect.size = ReadFloat(record + 20);
    for (int i = 0; i < 4; ++i) effect.colour[i] = ReadFloat(record + 24 + 4 * i);
    if (!std::isfinite(effect.size)) {
        error = "effect: bad size";
        return false;
    }
    out = std::move(effect);
    return true;
}

}  // namespace platform::effectkit
