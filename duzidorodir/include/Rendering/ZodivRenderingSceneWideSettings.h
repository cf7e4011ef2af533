#pragma once
// The application's scene-wide settings: the record every renderer carries
// as its owner context. The scene-wide parameters read its values and
// timing; choosing a shader variant reads the active lights and LOD view.
#include <cstdint>

#include "ZodivArray.h"

namespace Zodiv::PRendering {

class PLight;
class PSamplerState;
class PStructuredBuffer;
class PTexture2D;

struct PSceneWideSettings {
    float m_globalAmbientColor[3] = {0.0f, 0.0f, 0.0f};
    PTexture2D* m_ditherNoiseTexture = nullptr;
    PSamplerState* m_ditherNoiseSampler = nullptr;
    PStructuredBuffer* m_deferredLightBuffer = nullptr;     // read-write
    PStructuredBuffer* m_capturedTriangleBuffer = nullptr;  // read-write
    float m_time = 0.0f;
    PArray<PLight*> m_activeLights;
    uint32_t m_lodBlendEnabled = 0;  // LOD blending counts only when not 0
    uint32_t m_lodViewIndex = 0;
};

}  // namespace Zodiv::PRendering
