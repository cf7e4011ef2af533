/*
 * Combines the slot values of several animation sources into one set of values and writes the
 * result to the bound targets. Before evaluation, preprocess packs a blender's weights into a
 * record; evaluate then reads that record, picks the inputs present for each slot and applies the
 * weighted or the additive rule. The target blender takes the final values, gathers those of each
 * target and composes rotation, translation and scale into its matrix. A node needs its animation
 * set before a source can join it, and its source count before sources or weights can be set by
 * index.
 */
#include "Animation/ZodivAnimationBlender.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationTargetBinding.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationVisitors.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PAnimation {

// ---- Reflection: every member read-only to scripts ----

ZODIV_ABSTRACT_CLASS(PAnimationBlenderController, PAnimationDataSource) {
    ZODIV_MEMBER(m_sources, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PAnimationWeightedBlenderController, PAnimationBlenderController) {
    ZODIV_MEMBER(m_sourceWeights, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PAnimationAdditiveBlenderController, PAnimationBlenderController) {
    ZODIV_MEMBER(m_sourceWeights, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PAnimationTargetBlenderController, PAnimationDataSource) {
    ZODIV_MEMBER(m_animDataSource, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PAnimationKernelTargetBlenderController, PAnimationDataSource) {
    ZODIV_MEMBER(m_animDataSource, PCLASSMEMBER_READ_ONLY);
}

void RegisterBlenderClasses() {
    for (PClassDescriptor* descriptor :
         {GetTypeDescriptor<PAnimationBlenderController>(), GetTypeDescriptor<PAnimationWeightedBlenderController>(),
          GetTypeDescriptor<PAnimationAdditiveBlenderController>(),
          GetTypeDescriptor<PAnimationTargetBlenderController>(),
          GetTypeDescriptor<PAnimationKernelTargetBlenderController>()}) {
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
    }
}

namespace {

// A source may join only a node of its own set.
PResult CheckSource(const PAnimationDataSource* node, const PAnimationDataSource* source) {
    // The node's own set is tested first, so even clearing an input with a null source fails while
    // the node has no set.
    if (!node->m_animationSet) return PE_INSUFFICIENT_DATA;
    if (source && source->m_animationSet != node->m_animationSet) return PE_NOT_FOUND;
    return PE_NOERR;
}

// ---- Weight records ----

// Room for a weight per source even when the weights were left short, so
// that the kernel never reads past the record.
uint32_t WeightSlots(const PArray<float>& weights, uint32_t sources) {
    return std::max(weights.getCount(), sources);
}

uint32_t WeightRecordSize(const PArray<float>& weights, uint32_t sources) {
    // A 16-byte header, then four bytes per weight rounded up to a multiple of 16. Five weights
    // take 20 bytes, rounded to 32, so the record has 48.
    return 16 + ((4 * WeightSlots(weights, sources) + 15) & ~15u);
}

uint32_t WriteWeightRecord(void* area, const PArray<float>& weights, uint32_t sources) {
    const uint32_t size = WeightRecordSize(weights, sources);
    auto* bytes = static_cast<uint8_t*>(area);
    // Clearing the whole record gives a source without a stored weight the weight 0.0, and it
    // clears the padding too.
    std::memset(bytes, 0, size);
    const uint32_t offset = 16;
    // The record starts with the byte offset of its weights, which Blend follows to find them.
    std::memcpy(bytes, &offset, sizeof(offset));
    if (weights.getCount() != 0) std::memcpy(bytes + 16, weights.getData(), sizeof(float) * weights.getCount());
    return size;
}

PResult ResizeWeights(PArray<float>& weights, uint32_t count) {
    return weights.getCount() == count ? PE_NOERR : weights.resizeWithPreserve(count);
}

// An input is needed unless its weight is exactly 0.0 (a NaN weight is not).
void MarkWeightedInputs(const PArray<float>& weights, uint8_t* flags, const uint32_t* inputs, uint32_t count,
                        bool baseAlways) {
    // Flags are set and never cleared here, so the needs of several nodes can gather in the same
    // array. A source without a weight counts as 0.0 and is not needed, unless it is the base.
    for (uint32_t j = 0; j < count; ++j) {
        const float weight = j < weights.getCount() ? weights[j] : 0.0f;
        if ((baseAlways && j == 0) || !(weight == 0.0f)) flags[inputs[j]] = 1;
    }
}

// ---- Blending ----

using Value = float[4];

float Dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Hamilton product a x b of quaternions (x, y, z, w).
void Multiply(const float* a, const float* b, float* out) {
    // All four results are worked out before any is stored, because AdditiveRule passes the same
    // array as b and out.
    const float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    const float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    const float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

// Step values: the present input of the largest weight; an earlier one keeps
// a tie.
bool StepRule(float* out, const PAnimationSlotValue* const* present, uint32_t count, const float* weights) {
    // At least one input must be present, which Blend makes sure of; otherwise there would be
    // nothing to copy. The first present input is taken whatever its weight, so with weights 0.2,
    // 0.7 and 0.7 the second one wins.
    const PAnimationSlotValue* best = nullptr;
    float bestWeight = 0.0f;
    for (uint32_t j = 0; j < count; ++j) {
        if (!present[j]) continue;
        if (!best || weights[j] > bestWeight) {
            best = present[j];
            bestWeight = weights[j];
        }
    }
    std::memcpy(out, best->m_value, sizeof(Value));
    return true;
}

bool WeightedRule(float* out, uint32_t kind, const PAnimationSlotValue* const* present, uint32_t count,
                  const float* weights) {
    // A weighted mean over the present inputs only, so a missing input does not pull the result
    // towards zero. The value 2 at weight 1 and 6 at weight 3 give (2 + 18) / 4 = 5.
    Value sum = {0.0f, 0.0f, 0.0f, 0.0f};
    float total = 0.0f;
    switch (kind) {
        case PANIMATION_INTERP_LINEAR:
            for (uint32_t j = 0; j < count; ++j) {
                if (!present[j]) continue;
                for (int c = 0; c < 4; ++c) sum[c] += present[j]->m_value[c] * weights[j];
                total += weights[j];
            }
            break;
        case PANIMATION_INTERP_QUATERNION:
            // Each quaternion joins on the side of the sum so far: q and -q add up.
            for (uint32_t j = 0; j < count; ++j) {
                if (!present[j]) continue;
                // The first input meets a zero sum and keeps its sign. If (0, 0, 0, 1) is followed
                // by (0, 0, 0, -1), both at weight 1, the second is flipped and w becomes 2 / 2 =
                // 1 instead of cancelling to 0. The total still takes the weight unflipped.
                const float t = Dot(present[j]->m_value, sum) < 0.0f ? -weights[j] : weights[j];
                for (int c = 0; c < 4; ++c) sum[c] += present[j]->m_value[c] * t;
                total += weights[j];
            }
            break;
        case PANIMATION_INTERP_STEP:
            return StepRule(out, present, count, weights);
        default:
            return false;
    }
    // Written this way round so that a NaN total is refused along with zero and negative ones. The
    // slot then gets no value, and the division below never sees a zero.
    if (!(total > 0.0f)) return false;
    for (int c = 0; c < 4; ++c) out[c] = sum[c] / total;
    return true;
}

bool AdditiveRule(float* out, uint32_t kind, const PAnimationSlotValue* const* present, uint32_t count,
                  const float* weights) {
    switch (kind) {
        case PANIMATION_INTERP_LINEAR: {
            Value sum = {0.0f, 0.0f, 0.0f, 0.0f};
            // Input 0 is the base and goes in without its weight; the layers are added on top and
            // nothing is divided by a total. A base of 10 with a layer of 2 at weight 0.5 gives
            // 11. A missing base counts as zero.
            if (present[0]) std::memcpy(sum, present[0]->m_value, sizeof(Value));
            for (uint32_t j = 1; j < count; ++j) {
                if (!present[j]) continue;
                for (int c = 0; c < 4; ++c) sum[c] += present[j]->m_value[c] * weights[j];
            }
            std::memcpy(out, sum, sizeof(Value));
            return true;
        }
        case PANIMATION_INTERP_QUATERNION: {
            // The identity stands in for a missing base, so the layers still turn something.
            Value q = {0.0f, 0.0f, 0.0f, 1.0f};
            if (present[0]) std::memcpy(q, present[0]->m_value, sizeof(Value));
            for (uint32_t j = 1; j < count; ++j) {
                if (!present[j]) continue;
                // The layer scaled by its weight from the identity towards it.
                const float* v = present[j]->m_value;
                const float w = weights[j];
                // Weight 0 gives the identity and weight 1 the layer itself. Values between lie on
                // a straight line and are shorter than one, hence the scaling to unit length
                // below.
                Value layer = {v[0] * w, v[1] * w, v[2] * w, (v[3] - 1.0f) * w + 1.0f};
                const float length = std::sqrt(Dot(layer, layer));
                // A layer of (0, 0, 0, -1) at weight 0.5 comes out as all zeros and cannot be
                // brought to unit length, so it is passed over.
                if (!(length > 0.0f)) continue;
                for (float& c : layer) c /= length;
                // The layer's rotation applied to the base's.
                Multiply(layer, q, q);
            }
            std::memcpy(out, q, sizeof(Value));
            return true;
        }
        case PANIMATION_INTERP_STEP:
            // Step values cannot be added up, so one input is chosen by weight, and here the
            // base's weight does count.
            return StepRule(out, present, count, weights);
        default:
            return false;
    }
}

// Per slot of the batch: the inputs that have a value, blended with the
// largest interpolation kind among them; a slot without any stays empty.
template <class Rule>
void Blend(PAnimationSlotValue* const* output, PAnimationSlotValue* const* const* inputs, uint32_t inputCount,
           const void* preprocess, const PAnimationSlotBatch& batch, Rule rule) {
    const float* weights = reinterpret_cast<const float*>(static_cast<const uint8_t*>(preprocess) +
                                                          *static_cast<const uint32_t*>(preprocess));
    // The array of present inputs has a fixed size; sources beyond it are left out of the blend.
    const uint32_t count = std::min(inputCount, PAnimationDataSourceListEntry::MAX_INPUTS);
    PAnimationSlotValue* const out = *output;
    const PAnimationSlotValue* present[PAnimationDataSourceListEntry::MAX_INPUTS];
    for (uint32_t i = 0; i < batch.m_count; ++i) {
        bool any = false;
        uint32_t kind = 0;
        for (uint32_t j = 0; j < count; ++j) {
            const PAnimationSlotValue* value = *inputs[j] + i;
            // The key type doubles as the mark of presence: a null one means that the input has no
            // value for this slot.
            present[j] = value->m_keyType ? value : nullptr;
            if (!present[j]) continue;
            any = true;
            kind = std::max(kind, value->m_interp);
        }
        // When the rule gives no result, the output entry is not touched at all, key type
        // included.
        if (!any || !rule(out[i].m_value, kind, present, count, weights)) continue;
        // Key type and target come from the set's slot list rather than from an input, so they do
        // not depend on which inputs were present.
        out[i].m_keyType = batch.m_slotListIndices[i].m_animKeyType;
        out[i].m_interp = kind;
        out[i].m_targetIndex = batch.m_slotListIndices[i].m_targetIndex;
    }
}

}  // namespace

// ---- Blender base ----

bool PAnimationBlenderController::accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) {
    // A false result from the visitor or from any node below ends the walk at once.
    // leaveDataSource is then not called for this node, so a visitor sees it only after a complete
    // visit of the sources.
    if (!visitor->visitDataSource(this, parent)) return false;
    for (PAnimationDataSource* source : m_sources) {
        if (source && !source->accept(visitor, this)) return false;
    }
    visitor->leaveDataSource(this, parent);
    return true;
}

PResult PAnimationBlenderController::setSourceCount(uint32_t count) {
    return m_sources.getCount() == count ? PE_NOERR : m_sources.resizeWithPreserve(count);
}

PResult PAnimationBlenderController::setSource(uint32_t index, PAnimationDataSource* source) {
    // A null source passes the check and empties the input; accept skips such inputs.
    if (PResult result = CheckSource(this, source)) return result;
    if (index >= m_sources.getCount()) return PE_OUT_OF_RANGE;
    m_sources[index] = source;
    return PE_NOERR;
}

// ---- Blenders with source weights ----

uint32_t PAnimationSourceWeightsBlender::getPreprocessBufferSize() const {
    // The caller provides a buffer of this size and preprocess fills it from the same arrays, so
    // the source count must not change between the two calls.
    return WeightRecordSize(m_sourceWeights, m_sources.getCount());
}

uint32_t PAnimationSourceWeightsBlender::preprocess(PAnimationNetworkInstance*, void* preprocessArea, void*) {
    return WriteWeightRecord(preprocessArea, m_sourceWeights, m_sources.getCount());
}

PResult PAnimationSourceWeightsBlender::setSourceCount(uint32_t count) {
    // If the sources grow and the weights then fail to, the lists differ in length; WeightSlots
    // allows for that by sizing the record for the longer one.
    if (PResult result = PAnimationBlenderController::setSourceCount(count)) return result;
    return ResizeWeights(m_sourceWeights, count);
}

// ---- Weighted blender ----

void PAnimationWeightedBlenderController::markRequiredInputs(uint8_t* slotArrayFlags, const uint32_t* inputSlotArrays,
                                                             uint32_t inputCount) const {
    // Input 0 has no special standing here, so a source at weight 0.0 need not be evaluated.
    MarkWeightedInputs(m_sourceWeights, slotArrayFlags, inputSlotArrays, inputCount, false);
}

PResult PAnimationWeightedBlenderController::setSourceWeight(uint32_t index, float weight) {
    if (index >= m_sourceWeights.getCount()) return PE_OUT_OF_RANGE;
    // The weight is stored without a range check. Evaluation reads the packed record, so a change
    // shows up after the next preprocess.
    m_sourceWeights[index] = weight;
    return PE_NOERR;
}

int32_t PAnimationWeightedBlenderController::evaluate(PAnimationSlotValue* const* output,
                                                      PAnimationSlotValue* const* const* inputs, uint32_t inputCount,
                                                      const void* preprocess, void*, PAnimationSlotBatch batch) {
    Blend(output, inputs, inputCount, preprocess, batch, WeightedRule);
    return 0;
}

// ---- Additive blender ----

void PAnimationAdditiveBlenderController::markRequiredInputs(uint8_t* slotArrayFlags, const uint32_t* inputSlotArrays,
                                                             uint32_t inputCount) const {
    // The base is marked even at weight 0.0, because the additive rule uses it unweighted.
    MarkWeightedInputs(m_sourceWeights, slotArrayFlags, inputSlotArrays, inputCount, true);
}

int32_t PAnimationAdditiveBlenderController::evaluate(PAnimationSlotValue* const* output,
                                                      PAnimationSlotValue* const* const* inputs, uint32_t inputCount,
                                                      const void* preprocess, void*, PAnimationSlotBatch batch) {
    Blend(output, inputs, inputCount, preprocess, batch, AdditiveRule);
    return 0;
}

// ---- Target blender ----

bool PAnimationTargetBlenderController::accept(PAnimationHierarchyVisitContext* visitor,
                                               PAnimationHierarchyNode* parent) {
    return acceptWithBelow(visitor, parent, m_animDataSource);
}

PResult PAnimationTargetBlenderController::setAnimDataSource(PAnimationDataSource* source) {
    // The set has to be in place first: while a component is stopped, its target blender has none
    // and this call fails.
    if (PResult result = CheckSource(this, source)) return result;
    m_animDataSource = source;
    return PE_NOERR;
}

namespace {

// Calls a bound method or function with the address of the four-float value.
void CallBound(const PCaller* caller, void* object, ...) {
    if (!caller) return;
    PCallResult result = {nullptr, 0};
    va_list arguments;
    va_start(arguments, object);
    // The arguments are handed on as a list holding the address of the value, not the four floats,
    // and whatever the callee returns is dropped.
    caller->callWithArguments(object, nullptr, &result, arguments);
    va_end(arguments);
}

// Rotation, translation and scale of one target, composed into its matrix.
struct Transform {
    // The three values start out unset; each may be read only once its flag is true.
    Value rotation;
    Value translation;
    Value scale;
    bool hasRotation = false;
    bool hasTranslation = false;
    bool hasScale = false;

    void writeInto(float* m) const {
        // Rotation and scale share the upper 3x3 part, so either one rewrites all of it: with
        // scale alone the rotation becomes the identity, with rotation alone the scale becomes 1.
        // With neither, that part of the matrix is kept.
        if (hasRotation || hasScale) {
            float columns[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            if (hasRotation) {
                const float x = rotation[0], y = rotation[1], z = rotation[2], w = rotation[3];
                // Each row of this table is one column of the matrix, and the formula holds for
                // unit quaternions only. For a quarter turn about z, with z and w at 0.7071, the
                // first column is (0, 1, 0): the x axis turns onto y.
                const float r[3][3] = {{1 - 2 * y * y - 2 * z * z, 2 * (x * y + w * z), 2 * (x * z - w * y)},
                                       {2 * (x * y - w * z), 1 - 2 * x * x - 2 * z * z, 2 * (y * z + w * x)},
                                       {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * x * x - 2 * y * y}};
                std::memcpy(columns, r, sizeof(columns));
            }
            for (int c = 0; c < 3; ++c) {
                const float s = hasScale ? scale[c] : 1.0f;
                // Whole columns are scaled, which means the scale acts before the rotation.
                // Elements 3, 7, 11 and 15 are never written, so the target must already hold
                // proper values there.
                for (int row = 0; row < 3; ++row) m[4 * c + row] = columns[c][row] * s;
            }
        }
        if (hasTranslation) std::memcpy(m + 12, translation, sizeof(float) * 3);
    }
};

constexpr uint32_t MATRIX_BYTES = 64;

void ApplyValue(const PAnimationNetworkInstanceTarget& target, const PAnimationSlotValue& value, Transform& transform) {
    switch (value.m_keyType->m_typeIndex) {
        case PANIMATION_KEY_ROTATION: {
            // Blended rotations need not have unit length: equal parts of (0, 0, 0, 1) and (0, 0,
            // 1, 0) give (0, 0, 0.5, 0.5), of length 0.7071. Without the division the matrix would
            // be distorted.
            const float length = std::sqrt(Dot(value.m_value, value.m_value));
            // A zero rotation has no direction: it stands for none.
            const Value identity = {0.0f, 0.0f, 0.0f, 1.0f};
            for (int c = 0; c < 4; ++c) transform.rotation[c] = length > 0.0f ? value.m_value[c] / length : identity[c];
            transform.hasRotation = true;
            return;
        }
        case PANIMATION_KEY_TRANSLATION:
            std::memcpy(transform.translation, value.m_value, sizeof(Value));
            transform.hasTranslation = true;
            return;
        case PANIMATION_KEY_SCALE:
            std::memcpy(transform.scale, value.m_value, sizeof(Value));
            transform.hasScale = true;
            return;
        default:
            break;
    }
    // Other key types are not gathered but go to the target at once, so of several values for one
    // target the last one written stays.
    switch (target.m_kind) {
        case PAnimationNetworkInstanceTarget::MEMORY:
            // A value is 16 bytes: a wider target keeps the rest.
            std::memcpy(target.m_address, value.m_value, std::min<size_t>(target.m_size, sizeof(Value)));
            break;
        case PAnimationNetworkInstanceTarget::METHOD:
            if (target.m_method) CallBound(target.m_method->m_caller, target.m_object, value.m_value);
            break;
        case PAnimationNetworkInstanceTarget::FUNCTION:
            if (target.m_function) CallBound(target.m_function->m_caller, nullptr, value.m_value);
            break;
        default:
            break;
    }
}

}  // namespace

PResult PAnimationTargetBlenderController::applyToTargets(PAnimationNetworkInstance* instance,
                                                          const PAnimationSlotValue* values) {
    if (!instance) return PE_NULL_POINTER;
    // A missing set is the stopped state, not an error. The values must hold one entry for each
    // slot of the set.
    if (!m_animationSet || !values) return PE_NOERR;
    const PArray<PAnimationSlotListIndex>& slots = m_animationSet->m_slotArrayIndices;
    const PArray<PAnimationNetworkInstanceTarget>& targets = instance->m_instanceTargetNodes;
    const uint32_t n = slots.getCount();
    // Slot of position q in target-major order, n when the re-index is bad.
    auto slotAt = [&](uint32_t q) { return std::min(slots[q].m_nodeCentricReIndex, n); };
    // Walks the slots target by target, so that the parts of one transform meet in a single
    // Transform. With re-indices 2, 0, 1 and slots 0 to 2 on targets 5, 5, 3, the first run is
    // slot 2 for target 3 and the second is slots 0 and 1 for target 5.
    for (uint32_t q = 0; q < n;) {
        const uint32_t first = slotAt(q);
        // A bad re-index is stepped over. It also ends a run, so slots of the same target behind
        // it start a fresh transform.
        if (first == n) {
            ++q;
            continue;
        }
        const uint32_t targetIndex = slots[first].m_targetIndex;
        uint32_t end = q + 1;
        while (end < n && slotAt(end) < n && slots[slotAt(end)].m_targetIndex == targetIndex) ++end;
        // A slot may name a target that the instance does not have; its run is skipped like that
        // of an unbound one.
        const PAnimationNetworkInstanceTarget* target = targetIndex < targets.getCount() ? &targets[targetIndex] : nullptr;
        if (target && target->m_kind != PAnimationNetworkInstanceTarget::UNBOUND) {
            Transform transform;
            for (uint32_t p = q; p < end; ++p) {
                const PAnimationSlotValue& value = values[slotAt(p)];
                if (value.m_keyType) ApplyValue(*target, value, transform);
            }
            // Only a matrix takes a composed transform; nothing is written past a narrower target.
            if (target->m_kind == PAnimationNetworkInstanceTarget::MEMORY && target->m_size >= MATRIX_BYTES)
                transform.writeInto(static_cast<float*>(target->m_address));
        }
        q = end;
    }
    return PE_NOERR;
}

// ---- Kernel target blender ----

bool PAnimationKernelTargetBlenderController::accept(PAnimationHierarchyVisitContext* visitor,
                                                     PAnimationHierarchyNode* parent) {
    return acceptWithBelow(visitor, parent, m_animDataSource);
}

uint32_t PAnimationKernelTargetBlenderController::getPreprocessBufferSize() const {
    const uint32_t slots = m_animationSet ? m_animationSet->m_slotArrayIndices.getCount() : 0;
    // The rounding leaves room for the three key type pointers even without slots: 0 slots give 16
    // + 32 = 48 bytes, and the pointers end at byte 40. Three slots give 16 + 64 = 80.
    return 16 + ((8 * slots + 47) & ~15u);
}

uint32_t PAnimationKernelTargetBlenderController::preprocess(PAnimationNetworkInstance*, void* preprocessArea, void*) {
    const uint32_t size = getPreprocessBufferSize();
    auto* words = static_cast<uint64_t*>(preprocessArea);
    std::memset(words, 0, size);
    // The first word is the byte offset of the data, which starts two words in. The key types
    // follow in the order rotation, scale, translation, and the rest stays zero.
    words[0] = 16;
    const PAnimationKeyDataType* keyTypes[3] = {PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_ROTATION),
                                                PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_SCALE),
                                                PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_TRANSLATION)};
    std::memcpy(words + 2, keyTypes, sizeof(keyTypes));
    return size;
}

int32_t PAnimationKernelTargetBlenderController::evaluate(PAnimationSlotValue* const* output,
                                                          PAnimationSlotValue* const* const* inputs,
                                                          uint32_t inputCount, const void*, void*,
                                                          PAnimationSlotBatch batch) {
    // Passes the first input through unchanged and ignores any other. Input and output must be
    // separate arrays, since memcpy does not allow overlap; without an input the output is left as
    // it was.
    if (inputCount != 0) std::memcpy(*output, *inputs[0], sizeof(PAnimationSlotValue) * batch.m_count);
    return 0;
}

}  // namespace Zodiv::PAnimation
