// Input sources: construction, the per-kind channel rules, cloning, reflection.
#include "Inputs/ZodivInputsSource.h"

#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassDescriptorKinds.h"

namespace Zodiv {

// The kinds with semantic members. A loaded source has its semantics only once
// the load has resolved them, and its cached channels are those of the default
// image (0); the post-load hook computes them as the constructors would.
template <class T>
class PClassDescriptorInputSource final : public PClassDescriptorConcrete<T> {
public:
    using PClassDescriptorConcrete<T>::PClassDescriptorConcrete;
    // Runs over the loaded objects of one class and recomputes their cached channels, which are
    // not among the reflected members. Slots that yield no object are skipped.
    PResult postLoad(PInstanceList* list) override {
        for (uint32_t i = 0; i < list->m_count; ++i) {
            if (void* base = list->objectAtIndex(i)) this->objectAt(base)->resolveChannels();
        }
        return PE_NOERR;
    }
};

}  // namespace Zodiv

namespace Zodiv::PInputs {

namespace {

// A missing semantic counts as channel 0, the same number "Empty" has, so the cached channel does
// not tell the two apart.
uint32_t ChannelOf(const PInputKeySemantic* s) { return s ? s->m_value : 0; }
uint32_t ChannelOf(const PInputJoypadButtonSemantic* s) { return s ? s->m_value : 0; }
uint32_t ChannelOf(const PInputMouseButtonSemantic* s) { return s ? s->m_value : 0; }
uint32_t ChannelOf(const PInputAxisSemantic* s) { return s ? s->m_value : 0; }

// Returns the button itself for channels 11 to 13 and the registered "Empty" otherwise. Null has
// channel 0 and so becomes "Empty" too.
PInputMouseButtonSemantic* UsableMouseButton(PInputMouseButtonSemantic* button) {
    const uint32_t channel = ChannelOf(button);
    if (channel >= 11 && channel <= 13) return button;
    return PInputMouseButtonSemantic::FindObject("Empty");
}

// A new source of the kind with the settings and semantic members of `from`;
// the constructor sets the kind and resolveChannels recomputes the channels.
template <class T>
PInputSource* CloneOf(const T& from) {
    T* copy = new T();
    if (copy == nullptr) return nullptr;
    // The assignment below overwrites the class and type that the constructor has just set, so
    // both are saved first and put back afterwards.
    const PClassDescriptor* kind = copy->m_sourceClass;
    PInputTypeSemantic* type = copy->m_typeSemantic;
    *copy = from;
    copy->m_sourceClass = const_cast<PClassDescriptor*>(kind);
    copy->m_typeSemantic = type;
    // Must come last, as it validates the semantics just copied and derives the channels from
    // them.
    copy->resolveChannels();
    return copy;
}

}  // namespace

// The name must match an entry of the type table in the input semantics, such as "MouseDeltaX".
PInputTypeSemantic* FindInputType(const char* name) {
    return PInputTypeSemantic::FindObject(name);
}

PInputSource::PInputSource(PClassDescriptor* sourceClass, const char* typeName)
    : m_sourceClass(sourceClass), m_typeSemantic(FindInputType(typeName)) {}

// Leaves class and type alone, so the copy keeps the identity its own constructor gave it.
void PInputSource::copySettings(const PInputSource& from) {
    m_id = from.m_id;
    m_invert = from.m_invert;
    m_scale = from.m_scale;
}

// ---- JoypadAxis: no validation ----

PInputSourceJoypadAxis::PInputSourceJoypadAxis()
    : PInputSource(GetTypeDescriptor<PInputSourceJoypadAxis>(), "JoypadAxis") {
    resolveChannels();
}

// The channel is a cached copy: after the semantic is changed, this has to run again or the old
// number stays. A null axis gives 0.
void PInputSourceJoypadAxis::resolveChannels() { m_channel = ChannelOf(m_joypadAxisSemantic); }

PInputSource* PInputSourceJoypadAxis::clone() const { return CloneOf(*this); }

// ---- JoypadButton: buttons past 26 become "Empty"; a missing one stays missing ----

PInputSourceJoypadButton::PInputSourceJoypadButton()
    : PInputSource(GetTypeDescriptor<PInputSourceJoypadButton>(), "JoypadButton") {
    resolveChannels();
}

// Looping over the addresses of the members lets a rejected button be replaced in the source
// itself. Channel 26 is kept and 27 becomes "Empty"; both channels are read only after the
// replacement.
void PInputSourceJoypadButton::resolveChannels() {
    for (PInputJoypadButtonSemantic** button : {&m_positiveButtonSemantic, &m_negativeButtonSemantic}) {
        if (*button && (*button)->m_value > 26) *button = PInputJoypadButtonSemantic::FindObject("Empty");
    }
    m_positiveChannel = ChannelOf(m_positiveButtonSemantic);
    m_negativeChannel = ChannelOf(m_negativeButtonSemantic);
}

PInputSource* PInputSourceJoypadButton::clone() const { return CloneOf(*this); }

// ---- Key: anything below the key channels, missing included, becomes "Empty" ----

PInputSourceKey::PInputSourceKey() : PInputSource(GetTypeDescriptor<PInputSourceKey>(), "Key") { resolveChannels(); }

// Key_A, at 28, is the lowest channel kept. Null counts as 0 and is replaced as well, unlike in
// the joypad rule, and there is no upper limit.
void PInputSourceKey::resolveChannels() {
    for (PInputKeySemantic** key : {&m_positiveKeySemantic, &m_negativeKeySemantic}) {
        if (ChannelOf(*key) < 28) *key = PInputKeySemantic::FindObject("Empty");
    }
    m_positiveChannel = ChannelOf(m_positiveKeySemantic);
    m_negativeChannel = ChannelOf(m_negativeKeySemantic);
}

PInputSource* PInputSourceKey::clone() const { return CloneOf(*this); }

// ---- MouseButton: only the three buttons; anything else becomes "Empty" ----

PInputSourceMouseButton::PInputSourceMouseButton()
    : PInputSource(GetTypeDescriptor<PInputSourceMouseButton>(), "MouseButton") {
    resolveChannels();
}

// Builds a complete source in one step. The button may be null or out of range, since
// resolveChannels replaces it with "Empty"; that call has to follow the assignment of the button.
PInputSourceMouseButton::PInputSourceMouseButton(PInputMouseButtonSemantic* button, uint32_t id, bool invert,
                                                 float scale)
    : PInputSource(GetTypeDescriptor<PInputSourceMouseButton>(), "MouseButton") {
    m_id = id;
    m_invert = invert;
    m_scale = scale;
    m_mouseButtonSemantic = button;
    resolveChannels();
}

// The button is replaced before its channel is read, so the cached number belongs to the button
// actually kept.
void PInputSourceMouseButton::resolveChannels() {
    m_mouseButtonSemantic = UsableMouseButton(m_mouseButtonSemantic);
    m_channel = ChannelOf(m_mouseButtonSemantic);
}

// Goes through the constructor above instead of CloneOf: it sets class and type afresh and checks
// the button again. The caller gets a new object to own.
PInputSource* PInputSourceMouseButton::clone() const {
    return new PInputSourceMouseButton(m_mouseButtonSemantic, m_id, m_invert, m_scale);
}

// ---- MouseDeltaX and MouseDeltaY ----

template <class T>
void ResolveMouseDelta(T& source) {
    // The modifier button follows the mouse button rule, so null or a channel outside 11 to 13
    // becomes "Empty".
    source.m_modifierButtonSemantic = UsableMouseButton(source.m_modifierButtonSemantic);
    // The key is checked for null alone, with no range test as in PInputSourceKey; a key that is
    // present stays whatever its channel.
    if (source.m_modifierKeySemantic == nullptr) source.m_modifierKeySemantic = PInputKeySemantic::FindObject("Empty");
    source.m_modifierButtonChannel = ChannelOf(source.m_modifierButtonSemantic);
    source.m_modifierKeyChannel = ChannelOf(source.m_modifierKeySemantic);
}

PInputSourceMouseDeltaX::PInputSourceMouseDeltaX()
    : PInputSource(GetTypeDescriptor<PInputSourceMouseDeltaX>(), "MouseDeltaX") {
    resolveChannels();
}
// Both delta kinds share one template, so a change to the modifier rule reaches X and Y together.
void PInputSourceMouseDeltaX::resolveChannels() { ResolveMouseDelta(*this); }
PInputSource* PInputSourceMouseDeltaX::clone() const { return CloneOf(*this); }

PInputSourceMouseDeltaY::PInputSourceMouseDeltaY()
    : PInputSource(GetTypeDescriptor<PInputSourceMouseDeltaY>(), "MouseDeltaY") {
    resolveChannels();
}
void PInputSourceMouseDeltaY::resolveChannels() { ResolveMouseDelta(*this); }
PInputSource* PInputSourceMouseDeltaY::clone() const { return CloneOf(*this); }

// ---- Kinds without members of their own ----

#define ZODIV_PLAIN_KIND_BODY(Kind)                                                                          \
    PInputSource##Kind::PInputSource##Kind() : PInputSource(GetTypeDescriptor<PInputSource##Kind>(), #Kind) {} \
    PInputSource* PInputSource##Kind::clone() const {                                                        \
        PInputSource##Kind* copy = new PInputSource##Kind();                                                 \
        if (copy) copy->copySettings(*this);                                                                 \
        return copy;                                                                                         \
    }                                                                                                        \
    ZODIV_CONCRETE_CLASS(PInputSource##Kind, PInputSource) {}

// The argument is both the end of the class name and, as a string, the type name to look up, so
// each must also be an entry of the input type table. These kinds cache no channels, so they use
// the ordinary concrete descriptor without the post-load step.
ZODIV_PLAIN_KIND_BODY(TouchRotate)
ZODIV_PLAIN_KIND_BODY(TouchPinch)
ZODIV_PLAIN_KIND_BODY(TouchTwoFingerDragX)
ZODIV_PLAIN_KIND_BODY(TouchTwoFingerDragY)
ZODIV_PLAIN_KIND_BODY(TouchDragX)
ZODIV_PLAIN_KIND_BODY(TouchDragY)
ZODIV_PLAIN_KIND_BODY(MotionQuatX)
ZODIV_PLAIN_KIND_BODY(MotionQuatY)
ZODIV_PLAIN_KIND_BODY(MotionQuatZ)
ZODIV_PLAIN_KIND_BODY(MotionQuatW)
ZODIV_PLAIN_KIND_BODY(MotionAngularVelocityX)
ZODIV_PLAIN_KIND_BODY(MotionAngularVelocityY)
ZODIV_PLAIN_KIND_BODY(MotionAngularVelocityZ)
ZODIV_PLAIN_KIND_BODY(MotionLinearAccelerationX)
ZODIV_PLAIN_KIND_BODY(MotionLinearAccelerationY)
ZODIV_PLAIN_KIND_BODY(MotionLinearAccelerationZ)
ZODIV_PLAIN_KIND_BODY(VisionTrackerX)
ZODIV_PLAIN_KIND_BODY(VisionTrackerY)
ZODIV_PLAIN_KIND_BODY(VisionTrackerZ)

#undef ZODIV_PLAIN_KIND_BODY

// ---- Reflection: the semantic members; the cached channels are not reflected ----

#define ZODIV_INPUT_SOURCE_CLASS(T) ZODIV_DEFINE_CLASS(PClassDescriptorInputSource, T, #T, PInputSource)

ZODIV_ABSTRACT_CLASS(PInputSource, PBase) {
    // These members are shared by the source kinds. m_sourceClass is not listed, so it is not
    // reflected; the constructor supplies it.
    ZODIV_MEMBER(m_typeSemantic);
    ZODIV_MEMBER(m_id);
    ZODIV_MEMBER(m_invert);
    ZODIV_MEMBER(m_scale);
}

// Classes declared with this macro get the descriptor whose postLoad calls resolveChannels, so
// such a class must provide that method.
ZODIV_INPUT_SOURCE_CLASS(PInputSourceJoypadAxis) {
    ZODIV_MEMBER(m_joypadAxisSemantic);
}

// Only the semantics are listed. The two channels follow from them and would go stale if stored
// separately.
ZODIV_INPUT_SOURCE_CLASS(PInputSourceJoypadButton) {
    ZODIV_MEMBER(m_positiveButtonSemantic);
    ZODIV_MEMBER(m_negativeButtonSemantic);
}

ZODIV_INPUT_SOURCE_CLASS(PInputSourceKey) {
    ZODIV_MEMBER(m_positiveKeySemantic);
    ZODIV_MEMBER(m_negativeKeySemantic);
}

ZODIV_INPUT_SOURCE_CLASS(PInputSourceMouseButton) {
    ZODIV_MEMBER(m_mouseButtonSemantic);
}

// Both modifiers are reflected by semantic; loading fills them in, and the post-load step then
// applies the same rules as the constructor.
ZODIV_INPUT_SOURCE_CLASS(PInputSourceMouseDeltaX) {
    ZODIV_MEMBER(m_modifierButtonSemantic);
    ZODIV_MEMBER(m_modifierKeySemantic);
}

// The two members are listed again because this class derives from PInputSource directly, not from
// the X kind.
ZODIV_INPUT_SOURCE_CLASS(PInputSourceMouseDeltaY) {
    ZODIV_MEMBER(m_modifierButtonSemantic);
    ZODIV_MEMBER(m_modifierKeySemantic);
}

#undef ZODIV_INPUT_SOURCE_CLASS

}  // namespace Zodiv::PInputs
