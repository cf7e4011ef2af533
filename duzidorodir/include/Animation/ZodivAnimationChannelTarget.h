#pragma once
// What one animation channel drives: an object kind and object (both may be
// left open until binding), a target kind and a name inside the object. An
// animation set keeps its distinct targets by value; every channel is one.
#include <cstdint>

#include "ZodivReflect.h"
#include "ZodivResult.h"
#include "ZodivString.h"

namespace Zodiv::PRendering {
class PMaterial;
}

namespace Zodiv::PAnimation {

// Target kinds (m_type).
enum PAnimationTargetType : int32_t {
    PANIMATION_TARGET_NONE = 0,
    PANIMATION_TARGET_SCENE_NODE = 1,        // a node's or skeleton matrix's local matrix, by name
    PANIMATION_TARGET_DATA_MEMBER = 2,       // a member path with dots
    PANIMATION_TARGET_METHOD = 3,
    PANIMATION_TARGET_FUNCTION = 4,
    PANIMATION_TARGET_SHADER_PARAMETER = 5,
};

class PAnimationChannelTarget : public PBase {
    ZODIV_CLASS(PAnimationChannelTarget);

public:
    // The object kind is PBase's; everything else empty.
    PAnimationChannelTarget();
    // The name is copied as owned text (empty when out of memory).
    PAnimationChannelTarget(const PAnimationChannelTarget& other) = default;
    PAnimationChannelTarget& operator=(const PAnimationChannelTarget& other) = default;

    // Kind, the four object and class pointers, the name's text and the index.
    bool operator==(const PAnimationChannelTarget& other) const;

    // A shader parameter of the material's parameter buffer: 1 for a null
    // name, 13 when it cannot be copied (target unchanged), else 0.
    PResult setShaderParameterTarget(PRendering::PMaterial* material, const char* name, uint32_t index);

    PClassDescriptor& getTargetObjectType() const { return *m_instanceObjectType; }
    PClassDescriptor* getTargetBaseObjectType() const { return m_baseObjectType; }
    const char* getTargetName() const { return m_name.text(); }
    uint32_t getTargetIndex() const { return m_index; }

    PClassDescriptor* m_instanceObjectType;
    PBase* m_instanceObject = nullptr;
    PClassDescriptor* m_baseObjectType = nullptr;
    PBase* m_baseObject = nullptr;
    int32_t m_type = PANIMATION_TARGET_NONE;
    PString m_name;
    uint32_t m_index = 0;
};

static_assert(sizeof(PAnimationChannelTarget) == 56, "a target is four pointers, kind, name and index");

}  // namespace Zodiv::PAnimation
