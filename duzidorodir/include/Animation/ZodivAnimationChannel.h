#pragma once
// Keyed animation data: the key data types (what a key means and how many
// floats it holds), channels of keys over shared key times, and constant
// channels. Loaded from clusters and read-only while networks evaluate them.
#include <cstdint>

#include "Animation/ZodivAnimationChannelTarget.h"
#include "ZodivArray.h"
#include "ZodivNamedSemantic.h"

namespace Zodiv::PAnimation {

// Type indices: alphabetical by name. The count sizes every per-kind table.
enum : uint32_t {
    PANIMATION_KEY_CAMERA_FOV = 0,
    PANIMATION_KEY_CAMERA_ORTHOGRAPHIC_SIZE = 1,
    PANIMATION_KEY_CAMERA_ZFAR = 2,
    PANIMATION_KEY_CAMERA_ZNEAR = 3,
    PANIMATION_KEY_LIGHT_COLOR = 4,
    PANIMATION_KEY_LIGHT_FALLOFF_AND_PENUMBRA = 5,
    PANIMATION_KEY_LIGHT_INTENSITY = 6,
    PANIMATION_KEY_MORPH_TARGET_WEIGHT = 7,
    PANIMATION_KEY_ROTATION = 8,
    PANIMATION_KEY_SCALE = 9,
    PANIMATION_KEY_SHADER_PARAMETER_F1 = 10,
    PANIMATION_KEY_SHADER_PARAMETER_F2 = 11,
    PANIMATION_KEY_SHADER_PARAMETER_F3 = 12,
    PANIMATION_KEY_SHADER_PARAMETER_F4 = 13,
    PANIMATION_KEY_TRANSLATION = 14,
    PANIMATION_KEY_USER_ATTRIBUTE_BOOL = 15,
    PANIMATION_KEY_USER_ATTRIBUTE_FLOAT = 16,
    PANIMATION_KEY_USER_ATTRIBUTE_INT = 17,
    PANIMATION_KEY_USER_ATTRIBUTE_VECTOR = 18,
    PANIMATION_KEY_TYPE_COUNT = 19,
};

// Interpolation kinds (m_interp): how the network kernel blends two keys.
enum PAnimationInterpolation : int32_t {
    PANIMATION_INTERP_LINEAR = 0,      // component-wise
    PANIMATION_INTERP_QUATERNION = 1,  // shortest-arc spherical blend of x, y, z, w
    PANIMATION_INTERP_STEP = 2,        // the earlier key holds
    PANIMATION_INTERP_NOT_SET = 3,
};

// Kind index = m_interp + 4 x key-type index: below this.
constexpr uint32_t PANIMATION_CHANNEL_KIND_COUNT = 4 * PANIMATION_KEY_TYPE_COUNT;

// One static record per key data type; files store it by name. "Rotation"
// keys are quaternions (x, y, z, w).
class PAnimationKeyDataType : public PNamedSemantic<PAnimationKeyDataType> {
public:
    constexpr PAnimationKeyDataType(const char* name, uint32_t componentCount, uint32_t typeIndex)
        : PNamedSemantic(name), m_componentCount(componentCount), m_typeIndex(typeIndex) {}

    // The record of a type index, registered or not; null at 19 and above.
    static PAnimationKeyDataType* GetByIndex(uint32_t typeIndex);
    // Registers the 19 types in the module's start-up order; the first
    // refusal (17 or 18) stops it and is returned.
    static PResult RegisterKeyDataTypes();
    // Unregisters them in the same order.
    static PResult UnregisterKeyDataTypes();

    uint32_t m_componentCount;  // floats per key
    uint32_t m_typeIndex;
};
ZODIV_DECLARE_NAMED_SEMANTIC(PAnimationKeyDataType);

// What every channel shares: its target, the meaning of its keys and how
// the network kernel blends them.
class PAnimationChannelBase : public PAnimationChannelTarget {
    ZODIV_CLASS(PAnimationChannelBase);

public:
    // m_interp + 4 x the key type's index; just m_interp without a key type.
    uint32_t getKindIndex() const;

    PAnimationKeyDataType* m_keyType = nullptr;
    int32_t m_interp = PANIMATION_INTERP_LINEAR;
};

// Ascending key times, shared by the channels keyed at the same times.
class PAnimationChannelTimes : public PBase {
    ZODIV_CLASS(PAnimationChannelTimes);

public:
    // The index of the key at or before time and the fraction towards the
    // next key: before the first key index 0 with a negative fraction, at or
    // after the last key the last index with 0. No keys: 0 and 0, nothing read.
    uint32_t findKey(float time, float* fraction) const;
    // The first and the last key time; 7 when there are none.
    PResult getTimeRange(float* first, float* last) const;

    PArray<float> m_timeKeys;
    uint32_t m_keyCount = 0;
};

// Keys of one value over time.
class PAnimationChannel : public PAnimationChannelBase {
    ZODIV_CLASS(PAnimationChannel);

public:
    // The first float of value key n (the key type's component count apart);
    // null when n is not below the key count.
    const float* getValueKey(uint32_t n) const;
    // The value at a time into out[0..3], quaternion-blended for "Rotation"
    // keys whatever m_interp says; 7 without key times (out untouched).
    PResult evaluate(float time, float* out) const;
    // The blend of key k and key k + 1 at fraction f; a key that does not
    // exist leaves the other as it is, no key gives zeros. Returns 0.
    PResult interpolateKeys(uint32_t k, float f, float* out) const;

    PAnimationChannelTimes* m_times = nullptr;
    PArray<float> m_valueKeys;
    uint32_t m_keyCount = 0;
};

// One value held over the clip's constant interval. Held by value in its clip.
class PAnimationConstantChannel : public PAnimationChannelBase {
    ZODIV_CLASS(PAnimationConstantChannel);

public:
    float m_value[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // the key type's first components count
};

// The network kernel's constant-channel data is 88 bytes a channel.
static_assert(sizeof(PAnimationConstantChannel) == 88, "constant channels are 88-byte records");

}  // namespace Zodiv::PAnimation
