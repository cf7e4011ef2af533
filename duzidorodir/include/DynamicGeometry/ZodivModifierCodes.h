#pragma once
// The fourteen built-in modifier codes: nine morph codes, which blend two to
// four float streams with per-drawable weights, and five skinning codes,
// which move vertices by up to four bone matrices of the drawn segment.
#include <cstdint>

#include "DynamicGeometry/ZodivModifier.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv::PDynamicGeometry {

// The morph weights of one drawable: the user data object of its morph
// modifier. An input fed by network input buffer b takes weight m_info of b.
class alignas(8) PMorphModifierWeightsUserDataObject : public PBase {
    ZODIV_CLASS(PMorphModifierWeightsUserDataObject);

public:
    PArray<float, 4> m_weights;
};

constexpr uint32_t PMODIFIER_CODE_COUNT = 14;

// The codes in registration order: "Morph22", "Morph32", "Morph42",
// "Morph23", "Morph33", "Morph43", "Morph24", "Morph34", "Morph44", "Skin",
// "SkinLocal", "SkinLocalTangent", "SkinVertex", "SkinVertexLocal".
PModifier* GetBuiltInModifier(uint32_t index);

// Registers the fourteen in that order, stopping at the first refusal (17, or
// 18 for another code of the same name), whose result it returns; a code
// still registered is passed over.
PResult RegisterModifierCodes();
// Unregisters them in the same order (one not registered is passed over).
void UnregisterModifierCodes();

// The functions of the codes, in the form of PModifier's members.
uint64_t MorphParameterFunction(void* block, PModifierDrawContext* context);
uint64_t SkinWorldParameterFunction(void* block, PModifierDrawContext* context);
uint64_t SkinLocalParameterFunction(void* block, PModifierDrawContext* context);
void SkinExecute(const void* palette, uint32_t count, const uint8_t* const* inputs, uint8_t* const* outputs,
                 PModifierStateArgs* state);
void SkinTangentExecute(const void* palette, uint32_t count, const uint8_t* const* inputs, uint8_t* const* outputs,
                        PModifierStateArgs* state);
void SkinVertexExecute(const void* palette, uint32_t count, const uint8_t* const* inputs, uint8_t* const* outputs,
                       PModifierStateArgs* state);

// Member registration of the weights object.
void RegisterMorphWeightsClass();

}  // namespace Zodiv::PDynamicGeometry
