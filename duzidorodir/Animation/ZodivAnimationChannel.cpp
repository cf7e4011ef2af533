/*
 * Samples keyed animation channels at a given time and holds the static table of key types that
 * says how many floats a key carries. PAnimationChannel::evaluate asks the channel's times object
 * for a key and the fraction towards the next one, then blends the two value keys. Times live in
 * an object of their own, so channels can share one, while value keys are packed at the width of
 * the key type. A key type is recognised by its address in the table.
 */
#include "Animation/ZodivAnimationChannel.h"

#include "ZodivMatrix.h"
#include "ZodivVectormath.h"

namespace Zodiv::PAnimation {

ZODIV_DEFINE_NAMED_SEMANTIC(PAnimationKeyDataType, "PAnimationKeyDataType", "Zodiv::PAnimation::PAnimationKeyDataType",
                            PNAMED_SEMANTIC_REPORTS)

namespace {

// By type index, which is the alphabetical order of the names.
constinit PAnimationKeyDataType g_keyTypes[PANIMATION_KEY_TYPE_COUNT] = {
    {"CameraFov", 1, 0},
    {"CameraOrthographicSize", 1, 1},
    {"CameraZFar", 1, 2},
    {"CameraZNear", 1, 3},
    {"LightColor", 4, 4},
    {"LightFalloffAndPenumbra", 2, 5},
    {"LightIntensity", 1, 6},
    {"MorphTargetWeight", 1, 7},
    {"Rotation", 4, 8},
    {"Scale", 3, 9},
    {"ShaderParameterF1", 1, 10},
    {"ShaderParameterF2", 2, 11},
    {"ShaderParameterF3", 3, 12},
    {"ShaderParameterF4", 4, 13},
    {"Translation", 3, 14},
    {"UserAttributeBool", 1, 15},
    {"UserAttributeFloat", 1, 16},
    {"UserAttributeInt", 1, 17},
    {"UserAttributeVector", 1, 18},
};

// The module's registration order (so the list, newest first, runs backwards).
constexpr uint8_t REGISTRATION_ORDER[PANIMATION_KEY_TYPE_COUNT] = {
    PANIMATION_KEY_ROTATION,
    PANIMATION_KEY_TRANSLATION,
    PANIMATION_KEY_SCALE,
    PANIMATION_KEY_SHADER_PARAMETER_F4,
    PANIMATION_KEY_SHADER_PARAMETER_F3,
    PANIMATION_KEY_SHADER_PARAMETER_F2,
    PANIMATION_KEY_SHADER_PARAMETER_F1,
    PANIMATION_KEY_LIGHT_COLOR,
    PANIMATION_KEY_LIGHT_INTENSITY,
    PANIMATION_KEY_LIGHT_FALLOFF_AND_PENUMBRA,
    PANIMATION_KEY_CAMERA_FOV,
    PANIMATION_KEY_CAMERA_ZNEAR,
    PANIMATION_KEY_CAMERA_ZFAR,
    PANIMATION_KEY_CAMERA_ORTHOGRAPHIC_SIZE,
    PANIMATION_KEY_MORPH_TARGET_WEIGHT,
    PANIMATION_KEY_USER_ATTRIBUTE_BOOL,
    PANIMATION_KEY_USER_ATTRIBUTE_INT,
    PANIMATION_KEY_USER_ATTRIBUTE_FLOAT,
    PANIMATION_KEY_USER_ATTRIBUTE_VECTOR,
};

}  // namespace

// The pointer leads into the static table, so callers must not free it; an index past the last
// type gives null.
PAnimationKeyDataType* PAnimationKeyDataType::GetByIndex(uint32_t typeIndex) {
    return typeIndex < PANIMATION_KEY_TYPE_COUNT ? &g_keyTypes[typeIndex] : nullptr;
}

// Stops at the first failure; types registered before it stay registered.
PResult PAnimationKeyDataType::RegisterKeyDataTypes() {
    for (uint8_t index : REGISTRATION_ORDER) {
        if (PResult result = RegisterObject(&g_keyTypes[index]); result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

PResult PAnimationKeyDataType::UnregisterKeyDataTypes() {
    for (uint8_t index : REGISTRATION_ORDER) UnregisterObject(&g_keyTypes[index]);
    return PE_NOERR;
}

// ---- Reflection: every member read-only to scripts ----

ZODIV_CONCRETE_CLASS(PAnimationChannelBase, PAnimationChannelTarget) {
    ZODIV_MEMBER(m_keyType, PCLASSMEMBER_READ_ONLY);
    ZODIV_ENUM_MEMBER(m_interp, PANIMATION_INTERP_NOT_SET, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PAnimationChannelTimes, PBase) {
    ZODIV_MEMBER(m_timeKeys, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_keyCount, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PAnimationChannel, PAnimationChannelBase) {
    ZODIV_MEMBER(m_times, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_valueKeys, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_keyCount, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PAnimationConstantChannel, PAnimationChannelBase) {
    ZODIV_MEMBER(m_value, PCLASSMEMBER_READ_ONLY);
}

// ---- Channels ----

uint32_t PAnimationChannelBase::getKindIndex() const {
    // A key type owns a run of four kinds, one for each interpolation value from 0 to 3: Rotation,
    // type 8, with interpolation 1 gives 1 + 4 * 8 = 33. Without a key type the interpolation
    // stands alone. The clip binding sorts and groups its keyed channels by this number.
    const uint32_t interp = static_cast<uint32_t>(m_interp);
    return m_keyType ? interp + 4 * m_keyType->m_typeIndex : interp;
}

// Binary search that relies on ascending key times. With keys 0, 1, 2, 3 and time 1.5, mid 1 moves
// lo to 2, mid 2 then closes hi onto lo, the step back gives key 1, and the fraction becomes 0.5.
uint32_t PAnimationChannelTimes::findKey(float time, float* fraction) const {
    const int32_t n = static_cast<int32_t>(m_keyCount);
    *fraction = 0.0f;
    if (n <= 0) return 0;
    const float* t = m_timeKeys.getData();
    int32_t lo = 0, hi = n - 1, mid = hi / 2;
    while (lo != hi) {
        if (t[mid] > time)
            hi = lo > mid - 1 ? lo : mid - 1;
        else
            lo = mid + 1 < hi ? mid + 1 : hi;
        mid = (lo + hi) / 2;
    }
    // The loop may end on the first key above the time, one too far.
    if (mid > 0 && t[mid] > time) --mid;
    // The last key has no successor to divide by, so its fraction stays 0.
    if (mid + 1 < n) *fraction = (time - t[mid]) / (t[mid + 1] - t[mid]);
    return static_cast<uint32_t>(mid);
}

PResult PAnimationChannelTimes::getTimeRange(float* first, float* last) const {
    // On failure the outputs are left unwritten, so callers must check the result before reading
    // them.
    if (m_keyCount == 0) return PE_INSUFFICIENT_INFO;
    *first = m_timeKeys[0];
    *last = m_timeKeys[m_keyCount - 1];
    return PE_NOERR;
}

const float* PAnimationChannel::getValueKey(uint32_t n) const {
    if (n >= m_keyCount) return nullptr;
    // Key 2 of a Rotation starts at float 2 * 4 = 8. Without a key type the width is 0 and each
    // key maps to the start of the array.
    const uint32_t width = m_keyType ? m_keyType->m_componentCount : 0;
    return m_valueKeys.getData() + size_t(n) * width;
}

// The output needs room for four floats whatever the key type, because interpolateKeys writes
// four.
PResult PAnimationChannel::evaluate(float time, float* out) const {
    if (m_times == nullptr) return PE_INSUFFICIENT_INFO;
    float fraction;
    const uint32_t key = m_times->findKey(time, &fraction);
    return interpolateKeys(key, fraction, out);
}

PResult PAnimationChannel::interpolateKeys(uint32_t k, float f, float* out) const {
    const float* a = getValueKey(k);
    const float* b = k + 1 < m_keyCount ? getValueKey(k + 1) : nullptr;
    const uint32_t width = m_keyType ? m_keyType->m_componentCount : 0;
    // Only the key type's components are stored; the rest of a value reads 0.
    float av[4] = {}, bv[4] = {};
    for (uint32_t i = 0; i < width && i < 4; ++i) {
        if (a) av[i] = a[i];
        if (b) bv[i] = b[i];
    }
    // At the last key there is no b, so a is passed on unblended; with neither key the output is
    // zero, and that still counts as success.
    if (a == nullptr || b == nullptr) {
        const float* only = a ? av : b ? bv : nullptr;
        for (int i = 0; i < 4; ++i) out[i] = only ? only[i] : 0.0f;
        return PE_NOERR;
    }
    if (m_keyType == &g_keyTypes[PANIMATION_KEY_ROTATION]) {
        float d = av[0] * bv[0] + av[1] * bv[1] + av[2] * bv[2] + av[3] * bv[3];
        // A quaternion and its negative are the same rotation, so a is negated to blend along the
        // shorter arc: a dot product of -0.9 becomes 0.9.
        if (d < 0.0f) {
            for (float& c : av) c = -c;
            d = -d;
        }
        // Keys this far apart need the spherical blend; closer ones, such as 0.9, drop through to
        // the component blend below.
        if (d <= 0.7f) {
            using Vectormath::Aos::Quat;
            const Quat q0(av[0], av[1], av[2], av[3]);
            const Quat q1(bv[0], bv[1], bv[2], bv[3]);
            Quat q;
            ::Slerp(&q, f, &q0, &q1, 0.999f);
            out[0] = q.getX();
            out[1] = q.getY();
            out[2] = q.getZ();
            out[3] = q.getW();
            return PE_NOERR;
        }
    }
    for (int i = 0; i < 4; ++i) out[i] = av[i] + (bv[i] - av[i]) * f;
    return PE_NOERR;
}

}  // namespace Zodiv::PAnimation
