#pragma once
// Input sources: one of 25 kinds, each reading one channel, or a positive and
// a negative channel, of the device or tracker chosen by m_id. Channels are
// named by input semantics; each source caches their channel numbers when it
// is constructed or cloned. The input mapper computes the values, choosing
// the rule by m_typeSemantic.
#include <cstdint>

#include "Inputs/ZodivInputsSemantic.h"
#include "ZodivMemory.h"
#include "ZodivReflect.h"

namespace Zodiv::PInputs {

class PInputSource : public PBase, public PMemoryBase {
    ZODIV_CLASS(PInputSource);

public:
    virtual ~PInputSource() = default;
    // Replaces unusable semantics by the "Empty" of their registry and caches their channels.
    virtual void resolveChannels() {}
    // A new source of the same kind and settings, channels resolved; null when out of memory.
    virtual PInputSource* clone() const = 0;

    PClassDescriptor* m_sourceClass;       // the kind's class, for scripts
    PInputTypeSemantic* m_typeSemantic;    // decides how the mapper reads the source
    uint32_t m_id = 0;                     // device, pad slot or tracker index
    bool m_invert = false;
    float m_scale = 1.0f;

protected:
    // typeName: the kind's name, which is also its type semantic's.
    PInputSource(PClassDescriptor* sourceClass, const char* typeName);
    PInputSource(const PInputSource&) = default;
    PInputSource& operator=(const PInputSource&) = default;
    void copySettings(const PInputSource& from);
};

class PInputSourceJoypadAxis final : public PInputSource {
    ZODIV_CLASS(PInputSourceJoypadAxis);

public:
    PInputSourceJoypadAxis();
    void resolveChannels() override;
    PInputSource* clone() const override;

    uint32_t m_channel = 0;
    PInputAxisSemantic* m_joypadAxisSemantic = nullptr;
};

class PInputSourceJoypadButton final : public PInputSource {
    ZODIV_CLASS(PInputSourceJoypadButton);

public:
    PInputSourceJoypadButton();
    void resolveChannels() override;
    PInputSource* clone() const override;

    uint32_t m_positiveChannel = 0;
    uint32_t m_negativeChannel = 0;
    PInputJoypadButtonSemantic* m_positiveButtonSemantic = nullptr;
    PInputJoypadButtonSemantic* m_negativeButtonSemantic = nullptr;
};

class PInputSourceKey final : public PInputSource {
    ZODIV_CLASS(PInputSourceKey);

public:
    PInputSourceKey();
    void resolveChannels() override;
    PInputSource* clone() const override;

    uint32_t m_positiveChannel = 0;
    uint32_t m_negativeChannel = 0;
    PInputKeySemantic* m_positiveKeySemantic = nullptr;
    PInputKeySemantic* m_negativeKeySemantic = nullptr;
};

class PInputSourceMouseButton final : public PInputSource {
    ZODIV_CLASS(PInputSourceMouseButton);

public:
    PInputSourceMouseButton();
    PInputSourceMouseButton(PInputMouseButtonSemantic* button, uint32_t id, bool invert, float scale);
    void resolveChannels() override;
    PInputSource* clone() const override;

    uint32_t m_channel = 0;
    PInputMouseButtonSemantic* m_mouseButtonSemantic = nullptr;
};

// The two mouse-movement kinds: movement counts while the modifier button is
// held, or always with the mouse-button "Empty". The modifier key is cached only.
class PInputSourceMouseDeltaX final : public PInputSource {
    ZODIV_CLASS(PInputSourceMouseDeltaX);

public:
    PInputSourceMouseDeltaX();
    void resolveChannels() override;
    PInputSource* clone() const override;

    uint32_t m_modifierButtonChannel = 0;
    uint32_t m_modifierKeyChannel = 0;
    PInputMouseButtonSemantic* m_modifierButtonSemantic = nullptr;
    PInputKeySemantic* m_modifierKeySemantic = nullptr;
};

class PInputSourceMouseDeltaY final : public PInputSource {
    ZODIV_CLASS(PInputSourceMouseDeltaY);

public:
    PInputSourceMouseDeltaY();
    void resolveChannels() override;
    PInputSource* clone() const override;

    uint32_t m_modifierButtonChannel = 0;
    uint32_t m_modifierKeyChannel = 0;
    PInputMouseButtonSemantic* m_modifierButtonSemantic = nullptr;
    PInputKeySemantic* m_modifierKeySemantic = nullptr;
};

// The kinds that carry nothing beyond the base: touch, motion and vision trackers.
#define ZODIV_INPUT_SOURCE_PLAIN_KIND(Kind)    \
    class PInputSource##Kind final : public PInputSource { \
        ZODIV_CLASS(PInputSource##Kind);       \
                                               \
    public:                                    \
        PInputSource##Kind();                  \
        PInputSource* clone() const override;  \
    }

ZODIV_INPUT_SOURCE_PLAIN_KIND(TouchRotate);
ZODIV_INPUT_SOURCE_PLAIN_KIND(TouchPinch);
ZODIV_INPUT_SOURCE_PLAIN_KIND(TouchTwoFingerDragX);
ZODIV_INPUT_SOURCE_PLAIN_KIND(TouchTwoFingerDragY);
ZODIV_INPUT_SOURCE_PLAIN_KIND(TouchDragX);
ZODIV_INPUT_SOURCE_PLAIN_KIND(TouchDragY);
ZODIV_INPUT_SOURCE_PLAIN_KIND(MotionQuatX);
ZODIV_INPUT_SOURCE_PLAIN_KIND(MotionQuatY);
ZODIV_INPUT_SOURCE_PLAIN_KIND(MotionQuatZ);
ZODIV_INPUT_SOURCE_PLAIN_KIND(MotionQuatW);
ZODIV_INPUT_SOURCE_PLAIN_KIND(MotionAngularVelocityX);
ZODIV_INPUT_SOURCE_PLAIN_KIND(MotionAngularVelocityY);
ZODIV_INPUT_SOURCE_PLAIN_KIND(MotionAngularVelocityZ);
ZODIV_INPUT_SOURCE_PLAIN_KIND(MotionLinearAccelerationX);
ZODIV_INPUT_SOURCE_PLAIN_KIND(MotionLinearAccelerationY);
ZODIV_INPUT_SOURCE_PLAIN_KIND(MotionLinearAccelerationZ);
ZODIV_INPUT_SOURCE_PLAIN_KIND(VisionTrackerX);
ZODIV_INPUT_SOURCE_PLAIN_KIND(VisionTrackerY);
ZODIV_INPUT_SOURCE_PLAIN_KIND(VisionTrackerZ);

#undef ZODIV_INPUT_SOURCE_PLAIN_KIND

// The type semantic of a kind by its name ("Key", "JoypadAxis", ...), or null.
PInputTypeSemantic* FindInputType(const char* name);

}  // namespace Zodiv::PInputs
