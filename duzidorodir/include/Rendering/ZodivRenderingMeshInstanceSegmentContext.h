#pragma once
// What a mesh instance keeps per mesh segment: the lights and variant of the
// segment's last variant choice, and explicit bindings of vertex streams to
// shader inputs.
#include <cstdint>

#include "Rendering/ZodivRenderingContextSwitch.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivString.h"

namespace Zodiv::PGeometry {
class PRenderDataType;
}

namespace Zodiv::PRendering {

class PEffectVariant;

// Binds the segment's stream of one render data type (and stream set) to the
// shader input of that semantic name.
class PMeshInstanceSegmentStreamBinding : public PBase {
    ZODIV_CLASS(PMeshInstanceSegmentStreamBinding);

public:
    PGeometry::PRenderDataType* m_renderDataType = nullptr;
    PString m_name;
    uint16_t m_nameHash = 0;  // matched together with the name
    uint8_t m_index = 0;      // matched when no definition matches by name
    uint8_t m_inputSet = 0;   // the stream set chosen among streams of the type
};

class PMeshInstanceSegmentContext : public PMeshSegmentContext {
    ZODIV_CLASS(PMeshInstanceSegmentContext);

public:
    // Appends a binding (one lives in place, more on the heap); 13 and the
    // bindings unchanged when memory runs out.
    PResult addStreamBinding(PMeshInstanceSegmentStreamBinding* binding) { return m_streamBindings.append(binding); }

    // The last draw's choice, for the variant whose lights the base holds.
    int32_t m_cachedVariantIndex = -1;  // -1: none chosen
    const PEffectVariant* m_cachedEffectVariant = nullptr;
    PSharray<PMeshInstanceSegmentStreamBinding*> m_streamBindings;
};

// Member registration of both classes (the rendering module's start).
void RegisterSegmentContextClasses();

}  // namespace Zodiv::PRendering
