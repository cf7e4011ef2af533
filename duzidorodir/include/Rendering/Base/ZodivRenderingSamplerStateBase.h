#pragma once
// The platform-neutral half of a sampler state: how a shader samples a
// texture. Settings are fixed once the device sampler exists.
#include <cstdint>

#include "ZodivReflect.h"
#include "ZodivResult.h"

namespace Zodiv::PRendering {

enum PSamplerStateFilterFormatType : uint32_t {
    PSAMPLER_FILTER_NEAREST = 0,
    PSAMPLER_FILTER_LINEAR = 1,
    PSAMPLER_FILTER_NEAREST_MIP_NEAREST = 2,
    PSAMPLER_FILTER_LINEAR_MIP_NEAREST = 3,
    PSAMPLER_FILTER_NEAREST_MIP_LINEAR = 4,
    PSAMPLER_FILTER_LINEAR_MIP_LINEAR = 5,
};

enum PSamplerStateWrapFormatType : uint32_t {
    PSAMPLER_WRAP_CLAMP = 0,
    PSAMPLER_WRAP_REPEAT = 1,
    PSAMPLER_WRAP_CLAMP_TO_EDGE = 2,
    PSAMPLER_WRAP_CLAMP_TO_BORDER = 3,
    PSAMPLER_WRAP_MIRRORED_REPEAT = 4,
};

enum : uint32_t {
    PSAMPLER_COMPARE = 0x40,
    PSAMPLER_CREATED = 0x80,  // set by the platform's half
};

class PSamplerStateBase : public PBase {
    ZODIV_CLASS(PSamplerStateBase);

public:
    // Each setter answers 22, changing nothing, once the device sampler exists.
    PResult setMinFilter(PSamplerStateFilterFormatType filter);
    // 5 for a filter above linear.
    PResult setMagFilter(PSamplerStateFilterFormatType filter);
    PResult setWrapS(PSamplerStateWrapFormatType wrap);
    PResult setWrapT(PSamplerStateWrapFormatType wrap);
    PResult setWrapR(PSamplerStateWrapFormatType wrap);
    PResult setLodBias(float bias);
    PResult setMaxAnisotropy(float anisotropy);
    PResult setBorderColor(uint32_t colour);
    PResult setBaseLevel(uint32_t level);
    PResult setMaxLevel(uint32_t level);
    PResult setEnableCompare(bool enable);

    uint8_t m_minFilter = PSAMPLER_FILTER_LINEAR_MIP_LINEAR;
    uint8_t m_magFilter = PSAMPLER_FILTER_LINEAR;
    uint8_t m_wrapS = PSAMPLER_WRAP_REPEAT;
    uint8_t m_wrapT = PSAMPLER_WRAP_REPEAT;
    uint8_t m_wrapR = PSAMPLER_WRAP_REPEAT;
    float m_lodBias = 0.0f;
    float m_maxAnisotropy = 1.0f;
    uint32_t m_borderColor = 0;  // red in the lowest byte, then green, blue, alpha
    uint32_t m_baseLevel = 0;
    uint32_t m_maxLevel = 1024;
    uint32_t m_flags = 0;

private:
    bool isFixed() const { return (m_flags & PSAMPLER_CREATED) != 0; }
};

}  // namespace Zodiv::PRendering
