/*
 * Describes the sampler state to reflection and holds its setters. The members are exposed as
 * read-only, so a script changes them through the setter methods, and each setter first asks
 * isFixed. Once the state is fixed they return PE_SET_ONCE and leave the member as it was, so a
 * sampler has to be configured completely before that point.
 */
#include "Rendering/Base/ZodivRenderingSamplerStateBase.h"

#include "Scripting/ZodivScriptingCaller.h"

namespace Zodiv::PRendering {

ZODIV_ABSTRACT_CLASS(PSamplerStateBase, PBase) {
    ZODIV_MEMBER(m_minFilter, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_magFilter, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_wrapS, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_wrapT, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_wrapR, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_lodBias, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_maxAnisotropy, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_borderColor, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_baseLevel, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_maxLevel, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_flags, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(setMinFilter);
    ZODIV_SCRIPT_METHOD(setMagFilter);
    ZODIV_SCRIPT_METHOD(setWrapS);
    ZODIV_SCRIPT_METHOD(setWrapT);
    ZODIV_SCRIPT_METHOD(setWrapR);
    ZODIV_SCRIPT_METHOD(setLodBias);
    ZODIV_SCRIPT_METHOD(setMaxAnisotropy);
    ZODIV_SCRIPT_METHOD(setBorderColor);
    ZODIV_SCRIPT_METHOD(setBaseLevel);
    ZODIV_SCRIPT_METHOD(setMaxLevel);
    ZODIV_SCRIPT_METHOD(setEnableCompare);
}

namespace {

// The shared body of the plain setters: the fixed test comes before the write, so a refused call
// changes nothing. T is deduced from the member, and the cast lets enum, integer and float
// settings share one template.
template <class T, class V>
PResult SetUnlessFixed(bool fixed, T& member, V value) {
    if (fixed) return PE_SET_ONCE;
    member = static_cast<T>(value);
    return PE_NOERR;
}

}  // namespace

PResult PSamplerStateBase::setMinFilter(PSamplerStateFilterFormatType filter) {
    return SetUnlessFixed(isFixed(), m_minFilter, filter);
}

PResult PSamplerStateBase::setMagFilter(PSamplerStateFilterFormatType filter) {
    if (isFixed()) return PE_SET_ONCE;
    // Magnification has no smaller mip levels to choose from, so filters above
    // PSAMPLER_FILTER_LINEAR are refused with PE_INVALID and the old filter stays. On a fixed
    // state PE_SET_ONCE wins, even for such a value.
    if (filter > PSAMPLER_FILTER_LINEAR) return PE_INVALID;
    m_magFilter = static_cast<uint8_t>(filter);
    return PE_NOERR;
}

PResult PSamplerStateBase::setWrapS(PSamplerStateWrapFormatType wrap) { return SetUnlessFixed(isFixed(), m_wrapS, wrap); }
PResult PSamplerStateBase::setWrapT(PSamplerStateWrapFormatType wrap) { return SetUnlessFixed(isFixed(), m_wrapT, wrap); }
PResult PSamplerStateBase::setWrapR(PSamplerStateWrapFormatType wrap) { return SetUnlessFixed(isFixed(), m_wrapR, wrap); }
PResult PSamplerStateBase::setLodBias(float bias) { return SetUnlessFixed(isFixed(), m_lodBias, bias); }
PResult PSamplerStateBase::setMaxAnisotropy(float anisotropy) {
    return SetUnlessFixed(isFixed(), m_maxAnisotropy, anisotropy);
}
PResult PSamplerStateBase::setBorderColor(uint32_t colour) { return SetUnlessFixed(isFixed(), m_borderColor, colour); }
PResult PSamplerStateBase::setBaseLevel(uint32_t level) { return SetUnlessFixed(isFixed(), m_baseLevel, level); }
PResult PSamplerStateBase::setMaxLevel(uint32_t level) { return SetUnlessFixed(isFixed(), m_maxLevel, level); }

PResult PSamplerStateBase::setEnableCompare(bool enable) {
    if (isFixed()) return PE_SET_ONCE;
    // Only the compare bit changes and the other flags are kept, so calling this twice with the
    // same value has no further effect.
    m_flags = enable ? (m_flags | PSAMPLER_COMPARE) : (m_flags & ~PSAMPLER_COMPARE);
    return PE_NOERR;
}

}  // namespace Zodiv::PRendering
