/*
 * Turns the state of a draw into words of a key, and such words back into compiler defines. A
 * switch can list the values an effect may need, write its words for one draw, and read them back
 * as -D options. The cursor is passed by reference and moves past a switch's words, so writer and
 * reader must agree on their length. Built-in switches are file-level objects; others are made by
 * name at run time and dropped together. A shared total of value counts follows both kinds, and
 * the LOD switches depend on readers installed from outside.
 */
#include "Rendering/ZodivRenderingContextSwitch.h"

#include <cstdio>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Rendering/D3D11/ZodivRenderingD3D11MeshSegment.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Scene/ZodivCamera.h"

namespace Zodiv::PRendering {

// Run-time switches: 256 records a block, names of at most 63 characters.
ZODIV_DEFINE_NAMED_SEMANTIC_DYNAMIC(PContextSwitch, "PContextSwitch", "Zodiv::PRendering::PContextSwitch",
                                    PNAMED_SEMANTIC_REPORTS, 256, 64)

ZODIV_CONCRETE_CLASS(PMeshSegmentContext, PBase) {}

ZODIV_CONCRETE_CLASS(PNodeContext, PBase) { ZODIV_MEMBER(m_packedSwitches, PCLASSMEMBER_HIDDEN); }

namespace {

// Sum of the value counts of the live, registered switches; the built-in ones below add up to 9.
// Its constant initialiser takes effect before dynamic initialisation, so constructors that run
// early in other files can already add to it.
uint32_t s_maxKeyValueCount = 0;  // K

// The cast checks nothing: m_ownerContext has to be null or really be a PSceneWideSettings.
const PSceneWideSettings* OwnerOf(const PContextSwitchDrawArguments& arguments) {
    return static_cast<const PSceneWideSettings*>(arguments.m_ownerContext);
}

// Stores one word and moves the caller's cursor, so the next switch continues right behind it.
void Write(uint32_t*& cursor, uint32_t value) { *cursor++ = value; }

// Replaces the list's entries by the first `count` of `texts`; 13 when
// storage runs out (what was written stays).
PResult SetDefines(PArray<PString>& defines, const PStringBuilder* texts, uint32_t count) {
    // Grows before the assignments and shrinks after them, so entries that exist already are
    // reused. If an assignment fails, surplus old entries are still in the list.
    if (defines.getCount() < count) {
        if (PResult result = defines.resizeWithPreserve(count); result != PE_NOERR) return result;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (PResult result = defines[i].assign(texts[i].text()); result != PE_NOERR) return result;
    }
    if (defines.getCount() > count) return defines.resizeWithPreserve(count);
    return PE_NOERR;
}

// ---- The system's switches ----

// 1 when the draw has an instance segment.
class PContextSwitchInstancing final : public PContextSwitch {
public:
    using PContextSwitch::PContextSwitch;
    PResult writeValues(const PEffect&, const PContextSwitchDrawArguments& arguments,
                        uint32_t*& cursor) const override {
        const PMeshDrawContext* draw = arguments.m_drawContext;
        Write(cursor, draw != nullptr && draw->m_instanceSegment != nullptr);
        return PE_NOERR;
    }
};

// Callbacks that read an LOD level, whose type this code does not look into. A missing callback is
// tested for before the call and counts as not blended, or as level 0.
PLODLevelReaders s_lodLevelReaders;

// 1 while the instance's LOD level is partly blended for the owner's LOD
// view: its weight neither 0 nor 1 (a weight that is not a number counts as
// blended). Only while the owner enables blending; an instance without an
// LOD level is never blended.
class PContextSwitchLODBlend final : public PContextSwitch {
public:
    using PContextSwitch::PContextSwitch;
    PResult writeValues(const PEffect&, const PContextSwitchDrawArguments& arguments,
                        uint32_t*& cursor) const override {
        const PMeshInstance* instance = arguments.m_meshInstance;
        const PSceneWideSettings* owner = OwnerOf(arguments);
        const auto reader = s_lodLevelReaders.m_blendWeight;
        bool blended = false;
        if (instance != nullptr && instance->m_lodLevel != nullptr && owner != nullptr && owner->m_lodBlendEnabled &&
            reader != nullptr) {
            const float weight = reader(instance->m_lodLevel, owner->m_lodViewIndex);
            // A weight of 0.5 gives 1, while 0.0 and 1.0 give 0. Nothing is clamped, so 1.5 counts
            // as blended too.
            blended = !(weight == 0.0f) && !(weight == 1.0f);
        }
        Write(cursor, blended);
        return PE_NOERR;
    }
};

// 1 when the segment's indices are 16-bit.
class PContextSwitchShader16BitIndices final : public PContextSwitch {
public:
    using PContextSwitch::PContextSwitch;
    PResult writeValues(const PEffect&, const PContextSwitchDrawArguments& arguments,
                        uint32_t*& cursor) const override {
        const PMeshDrawContext* draw = arguments.m_drawContext;
        Write(cursor, draw != nullptr && draw->m_meshSegment != nullptr &&
                          draw->m_meshSegment->m_indexData.m_type == PGeometry::PINDEX_TYPE_16);
        return PE_NOERR;
    }
};

// The shader level of detail of the instance's LOD group, clamped to what
// the effect supports; 0 without an LOD level.
class PContextSwitchShaderLODLevel final : public PContextSwitch {
public:
    using PContextSwitch::PContextSwitch;
    // One single-word fragment per level: an effect with 3 levels yields {0}, {1} and {2}, the
    // same range to which writeValues clamps.
    PResult enumerateValues(const PEffect& effect, PArray<PContextSwitchValues>& values) const override {
        const uint32_t n = effect.m_numSupportedShaderLODLevels;
        if (PResult result = values.resize(n); result != PE_NOERR) return result;
        for (uint32_t level = 0; level < n; ++level) {
            if (PResult result = values[level].append(level); result != PE_NOERR) return result;
        }
        return PE_NOERR;
    }
    PResult writeValues(const PEffect& effect, const PContextSwitchDrawArguments& arguments,
                        uint32_t*& cursor) const override {
        const PMeshInstance* instance = arguments.m_meshInstance;
        const auto reader = s_lodLevelReaders.m_shaderLODLevel;
        const uint32_t level =
            instance != nullptr && instance->m_lodLevel != nullptr && reader != nullptr ? reader(instance->m_lodLevel) : 0;
        const uint32_t n = effect.m_numSupportedShaderLODLevels;
        // The test for 0 keeps n - 1 from wrapping to the largest unsigned number. With n = 3 the
        // limit is 2, so a reader's level 5 is written as 2.
        const uint32_t most = n != 0 ? n - 1 : 0;
        Write(cursor, level < most ? level : most);
        return PE_NOERR;
    }
};

// 1 for an orthographic projection: it has 1 in its fourth row and column,
// a perspective one 0.
class PContextSwitchShaderOrthoCamera final : public PContextSwitch {
public:
    using PContextSwitch::PContextSwitch;
    PResult writeValues(const PEffect&, const PContextSwitchDrawArguments& arguments,
                        uint32_t*& cursor) const override {
        const PMeshDrawContext* draw = arguments.m_drawContext;
        // Element 15 is the last of the 16, the fourth row's fourth column. The threshold 0.01
        // leaves room for rounding, where a comparison with exactly 1 would not.
        Write(cursor, draw != nullptr && draw->m_camera != nullptr &&
                          draw->m_camera->m_projectionMatrix.m_elements[15] >= 0.01f);
        return PE_NOERR;
    }
};

// 1 for a skinned draw: the instance has pose storage and the segment (when
// the draw names one) has at most 80 bones and skinnable positions.
class PContextSwitchShaderSkinned final : public PContextSwitch {
public:
    // The limit is inclusive: a segment with 80 bones can be skinned, one with 81 is drawn
    // unskinned.
    enum : uint32_t { MAX_SKIN_BONES = 80 };
    using PContextSwitch::PContextSwitch;
    PResult writeValues(const PEffect&, const PContextSwitchDrawArguments& arguments,
                        uint32_t*& cursor) const override {
        const PMeshInstance* instance = arguments.m_meshInstance;
        bool skinned = instance != nullptr && instance->m_currentPose.getData() != nullptr;
        const PMeshDrawContext* draw = arguments.m_drawContext;
        // Without a draw context or a segment there is nothing to check the bones against, and the
        // pose storage alone decides.
        if (skinned && draw != nullptr && draw->m_meshSegment != nullptr) {
            const PGeometry::PMeshSegment& segment = *draw->m_meshSegment;
            skinned = segment.m_skinBones.getCount() <= MAX_SKIN_BONES &&
                      segment.hasVertexStream(&PGeometry::g_renderDataTypeSkinnableVertex);
        }
        Write(cursor, skinned);
        return PE_NOERR;
    }
};

// ---- The light set ----

// Light type index in bits 0-4, shadow index in bits 5-9.
uint32_t LightKey(const PLightType* type, const PShadowCasterType* caster) {
    // Type 2 with caster 3 gives 3 * 32 + 2 = 98. Both indices must stay below 32 to fit their
    // five bits. Shadow index 0 means no shadow, which is how buildDefines reads it, so a caster
    // type needs an index of 1 or more to be told apart.
    return (caster ? caster->m_index : 0) * 32 + type->m_index;
}

// Bit stream over `words`: bit b is bit (b mod 32) of word (b / 32).
void PutBits(uint32_t* words, uint32_t bit, uint32_t value, uint32_t width) {
    // Bits are only ever set here, so the words must be zero beforehand. A value may straddle two
    // words: the third light key starts at bit 24 and puts eight bits into word 0 and two into
    // word 1.
    for (uint32_t i = 0; i < width; ++i, ++bit) {
        if ((value >> i) & 1) words[bit / 32] |= 1u << (bit % 32);
    }
}
uint32_t GetBits(const uint32_t* words, uint32_t bit, uint32_t width) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i, ++bit) value |= ((words[bit / 32] >> (bit % 32)) & 1) << i;
    return value;
}

// Writes the fragment of n keys; returns the words written.
uint32_t PackLights(uint32_t* words, const uint32_t* keys, uint32_t n) {
    // Layout: the light count in bits 0-3, then ten bits for each key. The words are cleared first
    // because PutBits cannot clear a bit. Two keys, 1 and 98, give 2 | 1 << 4 | 98 << 14 =
    // 0x188012. The count field limits n to 15.
    const uint32_t count = PackedLightWordCount(n);
    for (uint32_t i = 0; i < count; ++i) words[i] = 0;
    PutBits(words, 0, n, 4);
    for (uint32_t j = 0; j < n; ++j) PutBits(words, 4 + 10 * j, keys[j], 10);
    return count;
}

// Describes the lights of a draw as one fragment of variable length. Both writeValues and
// enumerateValues put the keys in ascending order, so the same mix of lights gives the same
// fragment whatever order the lights come in. A change to the order or the packing must be made in
// both, and buildDefines must unpack it in the same way.
class PContextSwitchLights final : public PContextSwitch {
public:
    using PContextSwitch::PContextSwitch;

    // The light's key for this effect, or -1 when the effect ignores its type.
    static int32_t KeyFor(const PEffect& effect, const PLight* light) {
        if (light == nullptr || light->m_lightType == nullptr) return -1;
        if ((effect.m_supportedLightMask & light->m_lightType->m_mask) == 0) return -1;
        const PShadowCasterType* caster = nullptr;
        // An unsupported shadow does not drop the light: it is keyed as unshadowed. An unsupported
        // light type, tested above, drops it altogether.
        if (const PShadowCaster* shadow = light->m_shadowCaster; shadow && shadow->m_shadowCasterType &&
                                                                 (effect.m_supportedShadowCasterMask &
                                                                  shadow->m_shadowCasterType->m_mask) != 0) {
            caster = shadow->m_shadowCasterType;
        }
        return int32_t(LightKey(light->m_lightType, caster));
    }

    PResult writeValues(const PEffect& effect, const PContextSwitchDrawArguments& arguments,
                        uint32_t*& cursor) const override {
        const PSceneWideSettings* owner = OwnerOf(arguments);
        // The first walk only counts the usable lights, because n must be known before any are
        // chosen. With five usable lights and an effect limit of 8, n becomes 4, which also keeps
        // the two local arrays in bounds.
        uint32_t kept = 0;
        int32_t firstKept = -1;
        const uint32_t active = owner ? owner->m_activeLights.getCount() : 0;
        for (uint32_t i = 0; i < active; ++i) {
            if (KeyFor(effect, owner->m_activeLights[i]) < 0) continue;
            if (firstKept < 0) firstKept = int32_t(i);
            ++kept;
        }
        uint32_t n = kept < effect.m_maxLightCount ? kept : effect.m_maxLightCount;
        // A segment context holds four lights, whatever the effect claims.
        if (n > PMeshSegmentContext::MAX_LIGHTS) n = PMeshSegmentContext::MAX_LIGHTS;
        // A lone zero word is the fragment that enumerateValues lists last, for no lights.
        if (n == 0) {
            Write(cursor, 0);
            return PE_NOERR;
        }
        PLight* chosen[PMeshSegmentContext::MAX_LIGHTS];
        uint32_t keys[PMeshSegmentContext::MAX_LIGHTS];
        // With room for one light, list order wins over key order. Active lights with keys 5 and 2
        // give 5 under a limit of 1, but 2 and 5 under a limit of 2.
        if (n == 1) {
            // One light: the first kept, unsorted.
            chosen[0] = owner->m_activeLights[uint32_t(firstKept)];
            keys[0] = uint32_t(KeyFor(effect, chosen[0]));
        } else {
            // The n smallest keys in a sort that keeps equal keys in walk
            // order: each pick is the next (key, position) pair after the last.
            int64_t last = -1;
            for (uint32_t j = 0; j < n; ++j) {
                int64_t best = INT64_MAX;
                for (uint32_t i = 0; i < active; ++i) {
                    const int32_t key = KeyFor(effect, owner->m_activeLights[i]);
                    if (key < 0) continue;
                    // Key in the upper half, list position in the lower, so a plain comparison
                    // sorts by key and then by position. Keys 5, 2, 5 at positions 0, 1, 2 are
                    // picked as (2, 1), (5, 0), (5, 2). Since n is at most the number of usable
                    // lights, each round finds a candidate.
                    const int64_t order = int64_t(key) << 32 | i;
                    if (order > last && order < best) best = order;
                }
                last = best;
                keys[j] = uint32_t(best >> 32);
                chosen[j] = owner->m_activeLights[uint32_t(best & 0xFFFFFFFF)];
            }
        }
        // Moves on by the words really used, not by the switch's full value count of 3.
        cursor += PackLights(cursor, keys, n);
        // The lights go out in the order of their keys, so m_lights[j] is the light that the
        // define LIGHTTYPE_j speaks of.
        if (PMeshSegmentContext* output = arguments.m_lightOutput) {
            for (uint32_t j = 0; j < n; ++j) output->m_lights[j] = chosen[j];
            output->m_lightCount = n;
        }
        return PE_NOERR;
    }

    // Lists the fragments an effect can meet: for 1 up to the maximum number of lights, each
    // supported combination of type and shadow once, then the fragment for no lights. The work
    // grows as pairs to the power of the light count, so added types or casters are costly.
    PResult enumerateValues(const PEffect& effect, PArray<PContextSwitchValues>& values) const override {
        // Light types by mask; caster types behind "no shadow".
        PLightType* types[PIndexedNamedType<PLightType>::TABLE_SIZE];
        uint32_t typeCount = 0;
        for (PLightType* type : effect.m_supportedLightTypes) {
            if (type == nullptr || typeCount == PIndexedNamedType<PLightType>::TABLE_SIZE) continue;
            // Insertion by ascending mask, so types with different masks end up in the same order
            // however the effect lists them. Types beyond the table size are left out.
            uint32_t at = typeCount++;
            for (; at > 0 && types[at - 1]->m_mask > type->m_mask; --at) types[at] = types[at - 1];
            types[at] = type;
        }
        // Slot 0 stays null and stands for no shadow, hence the extra element and a count that
        // starts at 1.
        PShadowCasterType* casters[PIndexedNamedType<PShadowCasterType>::TABLE_SIZE + 1] = {nullptr};
        uint32_t casterCount = 1;
        for (PShadowCasterType* caster : effect.m_supportedShadowCasterTypes) {
            if (caster != nullptr && casterCount <= PIndexedNamedType<PShadowCasterType>::TABLE_SIZE)
                casters[casterCount++] = caster;
        }
        // A number d below pairs stands for type d % typeCount with caster d / typeCount. Two
        // types and one real caster make 4 pairs, and d = 3 is the second type with that caster.
        const uint32_t pairs = typeCount * casterCount;
        uint32_t maxLights = effect.m_maxLightCount;
        if (maxLights > PMeshSegmentContext::MAX_LIGHTS) maxLights = PMeshSegmentContext::MAX_LIGHTS;

        if (PResult result = values.resize(0); result != PE_NOERR) return result;
        // Without light types pairs is 0 and the loop is skipped, which also avoids a division by
        // zero in the modulo below.
        for (uint32_t m = 1; m <= maxLights && pairs != 0; ++m) {
            const uint32_t firstOfM = values.getCount();
            // A counter of m digits in base pairs that visits each tuple. Four pairs and two
            // lights make 16 tuples, but at most 10 different sorted ones.
            uint32_t digits[PMeshSegmentContext::MAX_LIGHTS] = {};
            for (bool more = true; more;) {
                uint32_t keys[PMeshSegmentContext::MAX_LIGHTS];
                bool supported = true;
                for (uint32_t j = 0; j < m; ++j) {
                    const PLightType* type = types[digits[j] % typeCount];
                    const PShadowCasterType* caster = casters[digits[j] / typeCount];
                    // One impossible pairing rules out the whole tuple; the loop still finishes,
                    // and the result is discarded below.
                    if (caster && !PShadowCaster::IsSupported(type, caster)) supported = false;
                    uint32_t key = LightKey(type, caster);
                    // Sorts while inserting, so tuples that differ only in order pack to the same
                    // words and the search below finds the repeat.
                    uint32_t at = j;
                    for (; at > 0 && keys[at - 1] > key; --at) keys[at] = keys[at - 1];
                    keys[at] = key;
                }
                if (supported) {
                    uint32_t words[3];
                    const uint32_t count = PackLights(words, keys, m);
                    bool seen = false;
                    // Searching from firstOfM is enough: fragments with another light count
                    // already differ in their low four bits.
                    for (uint32_t v = firstOfM; v < values.getCount() && !seen; ++v) {
                        seen = values[v].getCount() == count;
                        for (uint32_t w = 0; seen && w < count; ++w) seen = values[v][w] == words[w];
                    }
                    if (!seen) {
                        PContextSwitchValues fragment;
                        for (uint32_t w = 0; w < count; ++w) {
                            if (PResult result = fragment.append(words[w]); result != PE_NOERR) return result;
                        }
                        if (PResult result = values.append(fragment); result != PE_NOERR) return result;
                    }
                }
                // The first position counts fastest.
                more = false;
                // Adds one with carry. For two pairs and two lights the digits run 00, 10, 01, 11;
                // then both wrap to 0, more stays false and the outer loop ends.
                for (uint32_t j = 0; j < m && !more; ++j) {
                    if (++digits[j] < pairs) more = true;
                    else digits[j] = 0;
                }
            }
        }
        PContextSwitchValues none;
        if (PResult result = none.append(0u); result != PE_NOERR) return result;
        return values.append(none);
    }

    // Unpacks one fragment into -DNUM_LIGHTS=n, then a LIGHTTYPE_j define per light and a
    // SHADOWTYPE_j define for the shadowed ones. For an unknown index it returns before it touches
    // the cursor or the list.
    PResult buildDefines(const uint32_t*& cursor, const void*, PArray<PString>& defines) const override {
        const uint32_t n = GetBits(cursor, 0, 4);
        // Room for the largest count that four bits can hold: one entry for the number and two for
        // each of 15 lights.
        PStringBuilder texts[1 + 2 * 15];
        uint32_t count = 0;
        PResult result = PE_NOERR;
        // The first failure sticks in result and turns later text work into no-ops, so it is
        // checked once, after the loop. A null value means that valueNumber is printed instead.
        auto entry = [&](const char* prefix, int32_t number, bool withNumber, const char* value, int32_t valueNumber) {
            PStringBuilder& text = texts[count++];
            if (result == PE_NOERR) result = text.assign(prefix);
            if (result == PE_NOERR && withNumber) result = text.appendNumber(number);
            if (result == PE_NOERR) result = text.append("=");
            if (result == PE_NOERR) result = value ? text.append(value) : text.appendNumber(valueNumber);
        };
        entry("-DNUM_LIGHTS", 0, false, nullptr, int32_t(n));
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t key = GetBits(cursor, 4 + 10 * j, 10);
            const PLightType* type = PLightType::GetByIndex(key & 31);
            const PShadowCasterType* caster = (key >> 5) ? PShadowCasterType::GetByIndex(key >> 5) : nullptr;
            // Indices of no registered type cannot be named.
            if (type == nullptr || ((key >> 5) && caster == nullptr)) return PE_CORRUPT;
            entry("-DLIGHTTYPE_", int32_t(j), true, type->m_name, 0);
            if (caster) entry("-DSHADOWTYPE_", int32_t(j), true, caster->m_name, 0);
        }
        // Rounds 4 + 10n bits up to whole words: two lights take 1 word, three take 2. The cursor
        // moves before the result is checked, so it stands behind the fragment even when building
        // the text failed.
        cursor += (4 + 10 * n + 31) / 32;
        if (result != PE_NOERR) return result;
        return SetDefines(defines, texts, count);
    }
};

// The second argument is the number of key words set aside for the switch. Fragments of the light
// set vary in length, the other switches here write one word.
PContextSwitchInstancing s_instancing("INSTANCING_ENABLED", 1);
PContextSwitchLODBlend s_lodBlend("LOD_BLEND", 1);
PContextSwitchLights s_lights("NUM_LIGHTS", 3);
PContextSwitchShader16BitIndices s_16BitIndices("INDICES_16BIT", 1);
PContextSwitchShaderLODLevel s_shaderLODLevel("SHADER_LOD_LEVEL", 1);
PContextSwitchShaderOrthoCamera s_orthoCamera("ORTHO_CAMERA", 1);
PContextSwitchShaderSkinned s_skinned("SKINNING_ENABLED", 1);

}  // namespace

PContextSwitch::PContextSwitch(const char* name, uint32_t valueCount) : PNamedSemanticDynamic(name), m_isDynamic(false) {
    // The count is set only after a successful registration, so the destructor of a refused switch
    // takes nothing off the total.
    if (RegisterObject(this) != PE_NOERR) return;
    m_valueCount = valueCount;
    s_maxKeyValueCount += valueCount;
}

// Leaves the value count alone; FindOrCreateDynamic sets it once it sees that the switch joined
// the registry.
PContextSwitch::PContextSwitch(const char* name) : PNamedSemanticDynamic(name), m_isDynamic(true) {}

PContextSwitch::~PContextSwitch() {
    // A refused switch has a value count of 0.
    s_maxKeyValueCount -= m_valueCount;
    m_valueCount = 0;
}

PContextSwitch* PContextSwitch::FindOrCreateDynamic(const char* name) {
    // The base call does not say whether it found or made the switch. A new one shows by a changed
    // registry head, so the head is read before the call; without that test a repeated lookup
    // would count the same switch again.
    auto* const head = Registry().m_head;
    PContextSwitch* found = PNamedSemanticDynamic::FindOrCreateDynamic(name);
    if (found != nullptr && Registry().m_head != head) {
        // Made just now: it joins the key with one value.
        found->m_valueCount = 1;
        s_maxKeyValueCount += 1;
    }
    return found;
}

// Pointers from FindOrCreateDynamic are dead after this call. Switches with static storage stay
// registered.
void PContextSwitch::DeleteDynamicSwitches() {
    PNamedSemantic<PContextSwitch>** link = &Registry().m_head;
    while (*link != nullptr) {
        auto* item = static_cast<PContextSwitch*>(*link);
        if (item->m_isDynamic) {
            // The destructor is called by hand because the storage belongs to the pools. It
            // changes *link to the following item, so link must not advance here or that item
            // would be skipped.
            item->~PContextSwitch();  // unlinks it and gives back its value
        } else {
            link = &item->m_next;
        }
    }
    // The null pointer serves to select the function by its type. Releasing the pools has to wait
    // until the loop has run the destructors, which still use the objects.
    PNamedSemanticPools& pools = ZodivNamedSemanticPoolsOf(static_cast<const PContextSwitch*>(nullptr));
    pools.m_objects.releaseAll();
    pools.m_names.releaseAll();
}

uint32_t PContextSwitch::GetMaxKeyValueCount() { return s_maxKeyValueCount; }

// Default for a switch that is off or on: the fragments {0} and {1}.
PResult PContextSwitch::enumerateValues(const PEffect&, PArray<PContextSwitchValues>& values) const {
    if (PResult result = values.resize(2); result != PE_NOERR) return result;
    if (PResult result = values[0].append(0u); result != PE_NOERR) return result;
    return values[1].append(1u);
}

PResult PContextSwitch::writeValues(const PEffect&, const PContextSwitchDrawArguments&, uint32_t*& cursor) const {
    Write(cursor, m_fixedValue ? 1 : 0);
    return PE_NOERR;
}

// Reads one word. Zero adds no define and leaves the list as it was passed in; a value of 2 for
// SHADER_LOD_LEVEL gives -DSHADER_LOD_LEVEL=2.
PResult PContextSwitch::buildDefines(const uint32_t*& cursor, const void*, PArray<PString>& defines) const {
    const uint32_t value = *cursor++;
    if (value == 0) return PE_NOERR;
    PStringBuilder text("-D");
    PResult result = text.append(m_name);
    if (result == PE_NOERR) result = text.append("=");
    if (result == PE_NOERR) result = text.appendNumber(int32_t(value));
    if (result != PE_NOERR) return result;
    return SetDefines(defines, &text, 1);
}

PContextSwitch& GetInstancingSwitch() { return s_instancing; }
PContextSwitch& GetLODBlendSwitch() { return s_lodBlend; }
PContextSwitch& GetLightsSwitch() { return s_lights; }
PContextSwitch& Get16BitIndicesSwitch() { return s_16BitIndices; }
PContextSwitch& GetShaderLODLevelSwitch() { return s_shaderLODLevel; }

// Replaces the whole set, so a reader left null in the argument is switched off.
void SetLODLevelReaders(const PLODLevelReaders& readers) { s_lodLevelReaders = readers; }

// Falls back to 1, a weight that the LOD blend switch treats as not blended. Unlike that switch,
// it does not ask whether the owner enables blending.
float GetLODBlendWeight(const PMeshInstance* instance, uint32_t view) {
    if (instance == nullptr || instance->m_lodLevel == nullptr || s_lodLevelReaders.m_blendWeight == nullptr) {
        return 1.0f;
    }
    return s_lodLevelReaders.m_blendWeight(instance->m_lodLevel, view);
}
PContextSwitch& GetOrthoCameraSwitch() { return s_orthoCamera; }
PContextSwitch& GetSkinnedSwitch() { return s_skinned; }

}  // namespace Zodiv::PRendering
