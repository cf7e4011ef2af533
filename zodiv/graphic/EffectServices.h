#pragma once
// What the screen effects ask of the game above the drawing layer: the effect
// manager's texture table and its particle effects, and the game's pause
// bits. The game installs the answers at boot; until then there is no
// texture, no effect starts (id 0) and nothing is paused.
#include <cstdint>

namespace Zodiv::PRendering {
class PTexture2D;
}

namespace vor::zodiv {

using EffectTextureReader = Zodiv::PRendering::PTexture2D* (*)(int32_t index);
using EffectStarter = int64_t (*)(const char* name, const float* matrix, const float* colour);
using PauseFlagWriter = void (*)(int32_t flags);
using PauseFlagReader = bool (*)(int32_t mask);

void SetEffectTextureReader(EffectTextureReader reader);
void SetEffectStarter(EffectStarter starter);
void SetPauseFlagAccess(PauseFlagWriter writer, PauseFlagReader reader);

// An entry of the effect texture table; null without the table.
Zodiv::PRendering::PTexture2D* GetEffectTableTexture(int32_t index);
// A particle effect started by name at the matrix (16 floats), tinted by the
// colour (null: white); its id, 0 when nothing started.
int64_t StartParticleEffect(const char* name, const float* matrix, const float* colour);
void SetGamePauseFlags(int32_t flags);
bool IsGamePauseFlag(int32_t mask);

}  // namespace vor::zodiv
