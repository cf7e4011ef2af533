#pragma once
// Context switches: the facts about one draw that pick an effect's shader
// variant (its lights and their shadows, skinning, instancing, LOD blending,
// index width, shader LOD level, an orthographic camera). Each switch writes
// its value as 32-bit words into a key; the keys of an effect's compiled
// variants are its node contexts. The same switches list every value they can
// take and turn a key into the compiler definitions of a variant's shaders.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivNamedSemantic.h"
#include "ZodivReflect.h"
#include "ZodivString.h"

namespace Zodiv::PLOD {
class PLODLevel;
}

namespace Zodiv::PRendering {

class PEffect;
class PLight;
class PMeshInstance;
struct PMeshDrawContext;

// The lights chosen for a segment's last variant choice, in key order.
class PMeshSegmentContext : public PBase {
    ZODIV_CLASS(PMeshSegmentContext);

public:
    enum : uint32_t { MAX_LIGHTS = 4 };

    PLight* m_lights[MAX_LIGHTS] = {};
    uint32_t m_lightCount = 0;
};

// The key of one context variant.
class PNodeContext : public PBase {
    ZODIV_CLASS(PNodeContext);

public:
    PSharray<uint32_t> m_packedSwitches;
};

// The four values the drawing path hands to every switch of a variant search.
struct PContextSwitchDrawArguments {
    const PMeshInstance* m_meshInstance = nullptr;
    const void* m_ownerContext = nullptr;  // the application's PSceneWideSettings
    PMeshSegmentContext* m_lightOutput = nullptr;
    const PMeshDrawContext* m_drawContext = nullptr;  // may be absent
};

// One key fragment a switch can produce.
using PContextSwitchValues = PArray<uint32_t>;

class PContextSwitch : public PNamedSemanticDynamic<PContextSwitch> {
public:
    // A switch of the system: registered at once with the most values it
    // writes; a refused one keeps a value count of 0.
    PContextSwitch(const char* name, uint32_t valueCount);
    // A run-time switch in a pool record: always writes 1.
    explicit PContextSwitch(const char* name);
    // Leaves the registry and gives its values back from the key size.
    ~PContextSwitch() override;

    // The registered switch of that name ignoring case; a run-time one is
    // made (with a performance warning) for a name not yet registered. Null
    // for a null name, a name of 64 bytes or more, or when the pools are dry.
    static PContextSwitch* FindOrCreateDynamic(const char* name);
    // Unlinks every run-time switch and frees both pools.
    static void DeleteDynamicSwitches();
    // K: the values all registered switches may write; room of every key.
    static uint32_t GetMaxKeyValueCount();

    // Every key fragment this switch can write for the effect. 13 when
    // storage runs out; what was listed stays.
    virtual PResult enumerateValues(const PEffect& effect, PArray<PContextSwitchValues>& values) const;
    // Appends this draw's values at the cursor and advances it.
    virtual PResult writeValues(const PEffect& effect, const PContextSwitchDrawArguments& arguments,
                                uint32_t*& cursor) const;
    // Reads the values at the cursor, advances it and replaces the list's
    // entries with the "-D" definitions they stand for.
    virtual PResult buildDefines(const uint32_t*& cursor, const void* unused, PArray<PString>& defines) const;

    bool m_isDynamic;
    uint32_t m_valueCount = 0;
    bool m_fixedValue = true;
};
ZODIV_DECLARE_NAMED_SEMANTIC_DYNAMIC(PContextSwitch);
static_assert(sizeof(PContextSwitch) == 40, "a switch record is 40 bytes");

// The system's switches.
PContextSwitch& GetInstancingSwitch();      // "INSTANCING_ENABLED"
PContextSwitch& GetLODBlendSwitch();        // "LOD_BLEND"
PContextSwitch& GetLightsSwitch();          // "NUM_LIGHTS"
PContextSwitch& Get16BitIndicesSwitch();    // "INDICES_16BIT"
PContextSwitch& GetShaderLODLevelSwitch();  // "SHADER_LOD_LEVEL"
PContextSwitch& GetOrthoCameraSwitch();     // "ORTHO_CAMERA"
PContextSwitch& GetSkinnedSwitch();         // "SKINNING_ENABLED"

// What the switches read of an instance's LOD level: the shader level of
// detail of its group, and the blend weight it keeps for a LOD view. LOD
// groups lie above rendering: their module installs the readers at start-up;
// until then (or with null) every instance answers level 0, not blended.
struct PLODLevelReaders {
    uint32_t (*m_shaderLODLevel)(const PLOD::PLODLevel* level) = nullptr;
    float (*m_blendWeight)(const PLOD::PLODLevel* level, uint32_t view) = nullptr;
};
void SetLODLevelReaders(const PLODLevelReaders& readers);
// The blend weight the instance's LOD level keeps for the view; 1 without a
// level or before the LOD module installed its readers.
float GetLODBlendWeight(const PMeshInstance* instance, uint32_t view);

// The packed light fragment of n lights (10-bit keys after a 4-bit count):
// (10 n + 35) / 32 words.
inline uint32_t PackedLightWordCount(uint32_t n) { return (10 * n + 35) / 32; }

}  // namespace Zodiv::PRendering
