#pragma once
// An effect in a layout of our own: its name, how long its emitter emits,
// how long each particle lives, how many it emits per frame, and what a
// particle draws (a texture of the disposable package by name, its size and
// colour). The writer in tools/ and the reader here share this layout.
//
// Little-endian: a 16-byte header (magic, version, record size, text-table
// size), one record, then a table of NUL-terminated texts that the record
// names by offset. The reader checks every size, offset and text.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::effectkit {

constexpr uint32_t kEffectMagic = 0x58464B45;  // "EKFX"
constexpr uint32_t kEffectVersion = 1;
constexpr size_t kEffectHeaderBytes = 16;
// Record: name offset, texture offset (0xFFFFFFFF: none), emit frames,
// particle frames, particles per frame, size, colour (4 floats).
constexpr size_t kEffectRecordBytes = 40;
constexpr uint32_t kNoText = 0xFFFFFFFFu;
// Bounds that keep one instance's work small whatever the data says.
constexpr int32_t kMaxFrames = 60 * 60 * 10;
constexpr int32_t kMaxParticlesPerFrame = 256;

struct EffectDescription {
    std::string name;
    std::string texture;         // empty: untextured
    int32_t emitFrames = 1;      // frames the emitter emits; 0: a single burst
    int32_t particleFrames = 1;  // frames each particle lives
    int32_t particlesPerFrame = 1;
    float size = 1.0f;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// False with a short reason for truncated or corrupt bytes.
bool ReadEffectDescription(const void* bytes, size_t size, EffectDescription& out, std::string& error);

}  // namespace platform::effectkit
