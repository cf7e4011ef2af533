/*
 * Forwards effect and pause requests to installed function pointers, so this layer needs no link
 * to the game code that answers them. Each call tests its pointer first and otherwise gives a
 * neutral answer. Arguments pass through unchanged, a null colour included.
 */
#include "EffectServices.h"

namespace vor::zodiv {

namespace {

EffectTextureReader s_textureReader = nullptr;
EffectStarter s_starter = nullptr;
PauseFlagWriter s_pauseWriter = nullptr;
PauseFlagReader s_pauseReader = nullptr;

}  // namespace

void SetEffectTextureReader(EffectTextureReader reader) { s_textureReader = reader; }
void SetEffectStarter(EffectStarter starter) { s_starter = starter; }

// The two are replaced together; a null in either place switches off just that direction.
void SetPauseFlagAccess(PauseFlagWriter writer, PauseFlagReader reader) {
    s_pauseWriter = writer;
    s_pauseReader = reader;
}

Zodiv::PRendering::PTexture2D* GetEffectTableTexture(int32_t index) {
    return s_textureReader != nullptr ? s_textureReader(index) : nullptr;
}

int64_t StartParticleEffect(const char* name, const float* matrix, const float* colour) {
    return s_starter != nullptr ? s_starter(name, matrix, colour) : 0;
}

void SetGamePauseFlags(int32_t flags) {
    if (s_pauseWriter != nullptr) s_pauseWriter(flags);
}

bool IsGamePauseFlag(int32_t mask) { return s_pauseReader != nullptr && s_pauseReader(mask); }

}  // namespace vor::zodiv
