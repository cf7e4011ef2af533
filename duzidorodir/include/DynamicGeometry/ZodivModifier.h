#pragma once
// Modifier codes: named, built-in vertex operations that modifier networks
// run. A code declares the streams it reads and writes and supplies the
// functions a network calls: at record time the parameter function snapshots
// what the code needs into the draw's job, on the render thread the execute
// function processes the job's elements batch by batch.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivNamedSemantic.h"

namespace Zodiv::PGeometry {
class PRenderDataType;
}
namespace Zodiv::PRendering {
class PModifierNetworkDynamicMeshInstance;
struct PMeshDrawContext;
}  // namespace Zodiv::PRendering

namespace Zodiv::PDynamicGeometry {

class PModifierNetwork;
class PModifierNetworkInstance;

// Element data type codes of the slots (the engine's vertex data types).
enum : uint32_t {
    PMODIFIER_FLOAT2 = 1,
    PMODIFIER_FLOAT3 = 2,
    PMODIFIER_FLOAT4 = 3,
    PMODIFIER_UBYTE4 = 19,
};

// Bytes of one element of a slot data type; 0 for a code no slot uses.
uint32_t GetModifierSlotElementSize(uint32_t dataType);

// One input or output of a code: the render data type it carries (null: any) and its element type.
struct PModifierStreamSlot {
    const PGeometry::PRenderDataType* m_semantic;
    uint32_t m_dataType;
};

// What a network hands every parameter function of one draw. Built by the
// mesh instance on the recording thread; the network sets the modifier index
// before each call.
struct PModifierDrawContext {
    // The draw being recorded: its segment, matrices and mesh instance, as
    // the renderer's draw context holds them (null when a job is made
    // outside a draw).
    const PRendering::PMeshDrawContext* m_drawCommand = nullptr;
    PRendering::PModifierNetworkDynamicMeshInstance* m_meshInstance = nullptr;
    PModifierNetworkInstance* m_networkInstance = nullptr;
    uint32_t m_modifierIndex = 0;
    // The network being run, set by it before its first call: the codes read
    // their modifier from it, so a network instance of another network can
    // never make a code measure one block and fill another.
    const PModifierNetwork* m_network = nullptr;
};

// The last argument of an execute function.
struct PModifierStateArgs {
    void* m_state;  // this modifier instance's persistent state, or null
    uint32_t m_reserved;
};

// With a null destination: the bytes of parameter data the modifier needs
// for this draw; otherwise writes them there (16-byte aligned) and returns the same.
using PModifierParameterFunction = uint64_t (*)(void* destination, PModifierDrawContext* context);
// The same with a 16-byte header area before the data.
using PModifierParameterWithHeaderFunction = uint64_t (*)(void* data, PModifierDrawContext* context, void* header,
                                                          uint32_t reserved);
// count (>= 1) elements: one pointer per input of the code (this batch's
// first element), one per output (null: not kept). Pointers carry only
// their elements' alignment.
using PModifierExecuteFunction = void (*)(const void* parameterBlock, uint32_t count, const uint8_t* const* inputs,
                                          uint8_t* const* outputs, PModifierStateArgs* state);

class PModifier : public PNamedSemantic<PModifier> {
public:
    // The slot arrays refer to the caller's storage, which they never free.
    PModifier(const char* name, const PModifierStreamSlot* inputs, uint32_t inputCount,
              const PModifierStreamSlot* outputs, uint32_t outputCount, PModifierParameterFunction parameterFunction,
              PModifierExecuteFunction executeFunction);

    uint32_t getInputCount() const { return m_inputSlots.getCount(); }
    uint32_t getOutputCount() const { return m_outputSlots.getCount(); }

    PArray<PModifierStreamSlot> m_inputSlots;
    PArray<PModifierStreamSlot> m_outputSlots;
    uint64_t m_reserved0 = 0;
    PModifierParameterWithHeaderFunction m_parameterWithHeaderFunction = nullptr;
    PModifierParameterFunction m_parameterFunction;
    PModifierExecuteFunction m_executeFunction;
    uint32_t m_reserved1 = 0;
    uint64_t m_reserved2 = 0;
    uint64_t m_reserved3[2] = {0, 0};
    int32_t m_reserved4 = -1;
};

ZODIV_DECLARE_NAMED_SEMANTIC(PModifier);

// The "PModifier" type descriptor (members pointing at codes resolve through it).
PNamedSemanticDescriptorForType<PModifier>* GetModifierDescriptor();

}  // namespace Zodiv::PDynamicGeometry
