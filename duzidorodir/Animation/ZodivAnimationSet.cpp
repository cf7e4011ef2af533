/*
 * Collects animation clips and compiles them into two shared arrays: the distinct targets their
 * channels animate, and one slot for each pair of key type and target in use. Clips are appended
 * first; compile then gathers the targets, builds the slots from them and lets each clip create
 * its binding against the set. While the slots are built, a temporary red-black tree turns a
 * channel's target into its index in m_targets. findSlotListIndex searches the finished slots, so
 * its answers are as current as the last compile.
 */
#include "Animation/ZodivAnimationSet.h"

#include <algorithm>
#include <cstring>

#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationClipBinding.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivMemory.h"
#include "ZodivPrint.h"

namespace Zodiv::PAnimation {

// ---- Reflection: every member read-only to scripts ----

ZODIV_CONCRETE_CLASS(PAnimationSlotListIndex, PBase) {
    ZODIV_MEMBER(m_animKeyType, PCLASSMEMBER_READ_ONLY);
    ZODIV_ENUM_MEMBER(m_interp, PANIMATION_INTERP_NOT_SET, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_targetIndex, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_nodeCentricReIndex, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PAnimationSlotArray, PBase) {}

ZODIV_CONCRETE_CLASS(PAnimationSet, PBase) {
    ZODIV_MEMBER(m_animationClips, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_targets, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_slotArrayIndices, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(appendAnimation);
    ZODIV_SCRIPT_METHOD(compile);
    ZODIV_SCRIPT_METHOD(getAnimationClip);
}

void RegisterAnimationDataClasses() {
    PType::registerType(GetTypeDescriptor<PAnimationKeyDataType>());
    for (PClassDescriptor* descriptor :
         {GetTypeDescriptor<PAnimationChannelTarget>(), GetTypeDescriptor<PAnimationChannelBase>(),
          GetTypeDescriptor<PAnimationChannelTimes>(), GetTypeDescriptor<PAnimationChannel>(),
          GetTypeDescriptor<PAnimationConstantChannel>(), GetTypeDescriptor<PAnimationClip>(),
          GetTypeDescriptor<PAnimationClipBinding::PAnimationClipBindingChannelMap>(),
          GetTypeDescriptor<PAnimationClipBinding::PAnimationClipBindingDataBlockCache>(),
          GetTypeDescriptor<PAnimationClipBinding>(), GetTypeDescriptor<PAnimationSlotListIndex>(),
          GetTypeDescriptor<PAnimationSlotArray>(), GetTypeDescriptor<PAnimationSet>()}) {
        // The check keeps a repeated call from registering the same members again.
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
    }
}

namespace {

uint32_t TypeIndexOf(const PAnimationKeyDataType* keyType) {
    // A null key type shares index 0 with any key type whose own index is 0, so the two compare as
    // equal in findSlotListIndex.
    return keyType ? keyType->m_typeIndex : 0;
}

// The channels of every clip, keyed ones first, then the constant ones; null clips skipped.
template <class Visit>
void ForEachChannel(const PAnimationSet& set, Visit&& visit) {
    for (const PAnimationClip* clip : set.m_animationClips) {
        if (clip == nullptr) continue;
        // Visitors receive references to the channels inside the clips, not copies, so an address
        // they keep is good only while the clips stay unchanged. Entries of m_channels must not be
        // null.
        for (const PAnimationChannel* channel : clip->m_channels) visit(*channel);
        for (const PAnimationConstantChannel& channel : clip->m_constantChannels) visit(channel);
    }
}

}  // namespace

// ---- Clips ----

PResult PAnimationSet::appendAnimation(PAnimationClip* clip) {
    const uint32_t count = m_animationClips.getCount();
    if (PResult result = m_animationClips.resizeWithPreserve(count + 1); result != PE_NOERR) return result;
    if (clip == nullptr) return PE_NULL_POINTER;
    // Only the pointer is stored, and a clip already in the set is added again. Targets and slots
    // do not reflect the new clip until compile runs.
    m_animationClips[count] = clip;
    return PE_NOERR;
}

PAnimationClip* PAnimationSet::getAnimationClip(uint32_t index) const {
    return index < m_animationClips.getCount() ? m_animationClips[index] : nullptr;
}

PAnimationClip* PAnimationSet::containsAnimationClip(const PAnimationClip* clip) const {
    for (PAnimationClip* held : m_animationClips) {
        if (held == clip) return held;
    }
    return nullptr;
}

PAnimationClip* PAnimationSet::findAnimationClipByName(const char* text) const {
    if (text == nullptr) return nullptr;
    // An exact match in any clip beats a partial one: with clips "runFast" and "run", the text
    // "run" finds the second although the first contains it, while "Fast" finds the first.
    for (PAnimationClip* clip : m_animationClips) {
        if (clip && clip->m_name.text() && std::strcmp(clip->m_name.text(), text) == 0) return clip;
    }
    for (PAnimationClip* clip : m_animationClips) {
        if (clip && clip->m_name.text() && std::strstr(clip->m_name.text(), text)) return clip;
    }
    return nullptr;
}

int32_t PAnimationSet::findSlotListIndex(const PAnimationKeyDataType* keyType, uint32_t targetIndex) const {
    const uint32_t typeIndex = TypeIndexOf(keyType);
    for (uint32_t i = 0; i < m_slotArrayIndices.getCount(); ++i) {
        const PAnimationSlotListIndex& slot = m_slotArrayIndices[i];
        if (TypeIndexOf(slot.m_animKeyType) == typeIndex && slot.m_targetIndex == targetIndex) return int32_t(i);
    }
    return -1;
}

// ---- Compile ----

PResult PAnimationSet::compile(PCluster* cluster) {
    m_targets.resize(0);
    uint32_t channels = 0;
    for (const PAnimationClip* clip : m_animationClips) {
        // The channel total is an upper bound for the distinct targets, so the scratch array below
        // cannot overflow.
        if (clip) channels += clip->m_channels.getCount() + clip->m_constantChannels.getCount();
    }
    if (channels != 0) {
        // Distinct targets in order of first appearance; few enough to compare one by one.
        auto** found = static_cast<const PAnimationChannelTarget**>(
            AllocateAlignedMemory(sizeof(PAnimationChannelTarget*) * channels, 8));
        if (found != nullptr) {
            uint32_t distinct = 0;
            ForEachChannel(*this, [&](const PAnimationChannelTarget& target) {
                for (uint32_t i = 0; i < distinct; ++i) {
                    if (*found[i] == target) return;
                }
                // Points into the clip's channel; the target itself is copied into m_targets once
                // the number of distinct ones is known.
                found[distinct++] = &target;
            });
            if (m_targets.resize(distinct) != PE_NOERR) {
                FreeMemory(found);
                return PE_OUT_OF_MEMORY;
            }
            for (uint32_t i = 0; i < distinct; ++i) m_targets[i] = *found[i];
            // Needs m_targets complete, because the slots store indices into it.
            const PResult result = buildSlotArrayIndices();
            FreeMemory(found);
            if (result != PE_NOERR) return result;
        }
    } else {
        // No targets: a slot list kept from before would name targets that are gone.
        m_slotArrayIndices.resize(0);
    }
    for (PAnimationClip* clip : m_animationClips) {
        if (clip) clip->createBinding(cluster, this);
    }
    return PE_NOERR;
}

// Works in two identical passes: the first counts the key types of each target, the second writes
// the slots. The slots are then sorted by key type and target, and m_nodeCentricReIndex is filled
// as a second view grouped by target.
PResult PAnimationSet::buildSlotArrayIndices() {
    const uint32_t targetCount = m_targets.getCount();
    PAnimationSetTargetLookup lookup;
    lookup.build(this);
    // Per target: seen (for the key type in hand), key types animating it, start position.
    struct PerTarget {
        uint8_t m_seen;
        uint8_t m_keyTypes;
        uint32_t m_start;
    };
    // The extra record keeps the request above zero bytes when there are no targets.
    auto* perTarget = static_cast<PerTarget*>(AllocateAlignedMemory(sizeof(PerTarget) * (targetCount + 1), 4));
    if (perTarget == nullptr) return PE_OUT_OF_MEMORY;
    std::memset(perTarget, 0, sizeof(PerTarget) * (targetCount + 1));

    // Each pass visits, per key type, the channels of that key type on targets first seen.
    auto forEachFirstSlot = [&](auto&& visit) {
        for (uint32_t k = 0; k < PANIMATION_KEY_TYPE_COUNT; ++k) {
            // Cleared for each key type, since one target may be animated by several and needs a
            // slot for each.
            for (uint32_t t = 0; t < targetCount; ++t) perTarget[t].m_seen = 0;
            ForEachChannel(*this, [&](const PAnimationChannelBase& channel) {
                if (channel.m_keyType == nullptr || channel.m_keyType->m_typeIndex != k) return;
                const int32_t t = lookup.indexOf(channel);
                // Later channels with the same key type and target add no slot, so the slot's
                // m_interp comes from the first such channel.
                if (t < 0 || uint32_t(t) >= targetCount || perTarget[t].m_seen) return;
                perTarget[t].m_seen = 1;
                visit(channel, uint32_t(t));
            });
        }
    };
    forEachFirstSlot([&](const PAnimationChannelBase&, uint32_t t) { ++perTarget[t].m_keyTypes; });
    uint32_t slots = 0;
    for (uint32_t t = 0; t < targetCount; ++t) {
        // Running totals give each target a run of positions: with 2 and 1 key types, the runs
        // start at 0 and 2.
        perTarget[t].m_start = slots;
        slots += perTarget[t].m_keyTypes;
    }
    if (m_slotArrayIndices.resizeWithPreserve(slots) != PE_NOERR) {
        lookup.destroy();
        FreeMemory(perTarget);
        return PE_OUT_OF_MEMORY;
    }
    PAnimationSlotListIndex* entries = m_slotArrayIndices.getData();
    if (slots != 0 && entries == nullptr) {
        lookup.destroy();
        FreeMemory(perTarget);
        return PE_OUT_OF_MEMORY;
    }
    if (slots != 0) {
        uint32_t j = 0;
        forEachFirstSlot([&](const PAnimationChannelBase& channel, uint32_t t) {
            entries[j].m_animKeyType = channel.m_keyType;
            entries[j].m_interp = channel.m_interp;
            entries[j].m_targetIndex = t;
            ++j;
        });
        auto key = [](const PAnimationSlotListIndex& e) {
            // Key type first, then target: type 2 with target 5 gives 33554432 + 5. The order
            // relies on target indices below 2^24. Each pair occurs once, so an unstable sort is
            // enough.
            return (uint64_t(TypeIndexOf(e.m_animKeyType)) << 24) + e.m_targetIndex;
        };
        std::sort(entries, entries + slots,
                  [&](const PAnimationSlotListIndex& a, const PAnimationSlotListIndex& b) { return key(a) < key(b); });
        // Target-major order: position q of each target's run names its sorted slot.
        for (uint32_t p = 0; p < slots; ++p) {
            // The value stored at q describes another ordering, not the slot it sits in. If target
            // 0 has key types 1 and 2 and target 1 has key type 1, the sorted slots are (1,0),
            // (1,1), (2,0) and the re-indices become 0, 2, 1: target 0 owns positions 0 and 1,
            // naming slots 0 and 2.
            const uint32_t q = perTarget[entries[p].m_targetIndex].m_start++;
            entries[q].m_nodeCentricReIndex = p;
        }
    }
    lookup.destroy();
    FreeMemory(perTarget);
    return PE_NOERR;
}

// ---- Target lookup ----

struct PAnimationSetTargetLookup::Entry : PRedBlackTreeNode {
    // Borrowed from the target, as are the other pointers, so the targets must outlive the entry
    // and keep their names. A target without a name gets a fixed text, which lets compare call
    // strcmp without a null check.
    const char* m_name;
    const PClassDescriptor* m_instanceObjectType;
    const PBase* m_instanceObject;
    const PClassDescriptor* m_baseObjectType;
    const PBase* m_baseObject;
    int32_t m_type;
    uint32_t m_index;
    uint32_t m_hash;

    explicit Entry(const PAnimationChannelTarget& target)
        : m_name(target.m_name.text() ? target.m_name.text() : "Un-named"),
          m_instanceObjectType(target.m_instanceObjectType),
          m_instanceObject(target.m_instanceObject),
          m_baseObjectType(target.m_baseObjectType),
          m_baseObject(target.m_baseObject),
          m_type(target.m_type),
          m_index(target.m_index) {
        auto low = [](const void* pointer) { return uint32_t(reinterpret_cast<uintptr_t>(pointer)); };
        m_hash = HashTypeName(m_name) ^ uint32_t(m_type) ^ m_index ^ low(m_instanceObjectType) ^
                 low(m_instanceObject) ^ low(m_baseObjectType) ^ low(m_baseObject);
    }

    // By hash, then by the other fields, then by the name text.
    int compare(const Entry& other) const {
        auto order = [](auto a, auto b) { return a < b ? -1 : a > b ? 1 : 0; };
        auto address = [](const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); };
        // The hash keeps only the low 32 bits of each address and can agree for different targets,
        // so every field is still compared; the result is 0 only when all of them match.
        if (int c = order(m_hash, other.m_hash)) return c;
        if (int c = order(address(m_instanceObjectType), address(other.m_instanceObjectType))) return c;
        if (int c = order(address(m_instanceObject), address(other.m_instanceObject))) return c;
        if (int c = order(address(m_baseObjectType), address(other.m_baseObjectType))) return c;
        if (int c = order(address(m_baseObject), address(other.m_baseObject))) return c;
        if (int c = order(m_type, other.m_type)) return c;
        if (int c = order(m_index, other.m_index)) return c;
        return std::strcmp(m_name, other.m_name);
    }
};

void PAnimationSetTargetLookup::build(const PAnimationSet* set) {
    destroy();
    // Set before the early returns, so that indexOf can still scan the targets one by one when the
    // entries cannot be allocated.
    m_set = set;
    const uint32_t count = set ? set->m_targets.getCount() : 0;
    if (count == 0) return;
    m_entries = static_cast<Entry*>(AllocateAlignedMemory(sizeof(Entry) * count, alignof(Entry)));
    if (m_entries == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        // Entry i is built from target i, which lets indexOf recover the index from the entry's
        // position in the array.
        Entry* entry = ::new (&m_entries[i]) Entry(set->m_targets[i]);
        PRedBlackTreeNode* parent = m_tree.header();
        bool left = true;
        bool duplicate = false;
        for (PRedBlackTreeNode* node = m_tree.root(); node != m_tree.nil();) {
            const int c = entry->compare(*static_cast<Entry*>(node));
            if (c == 0) {
                duplicate = true;
                break;
            }
            parent = node;
            left = c < 0;
            node = left ? node->m_left : node->m_right;
        }
        // An equal target stays out of the tree but keeps its place in the array, so later
        // positions do not shift and lookups return the first of the equals.
        if (duplicate) {
            PrintTTY(PTTY_ERROR,
                     "Hash collision inserting animation set target lookup entry for animation target with name "
                     "'%s'\n",
                     entry->m_name);
            continue;
        }
        m_tree.insertLeaf(parent, left, entry);
    }
}

int32_t PAnimationSetTargetLookup::indexOf(const PAnimationChannelTarget& target) const {
    if (m_set == nullptr) return -1;
    if (m_entries == nullptr) {
        for (uint32_t i = 0; i < m_set->m_targets.getCount(); ++i) {
            if (m_set->m_targets[i] == target) return int32_t(i);
        }
        return -1;
    }
    // Built by the same constructor as the stored entries, so equal targets get equal hashes and
    // follow the same path down the tree.
    const Entry key(target);
    auto& tree = const_cast<PRedBlackTree&>(m_tree);
    for (PRedBlackTreeNode* node = tree.root(); node != tree.nil();) {
        const Entry* entry = static_cast<Entry*>(node);
        const int c = key.compare(*entry);
        if (c == 0) return int32_t(entry - m_entries);
        node = c < 0 ? node->m_left : node->m_right;
    }
    return -1;
}

void PAnimationSetTargetLookup::destroy() {
    // The tree's nodes live inside m_entries, so the tree lets go of them before the array is
    // freed. With m_set cleared, indexOf answers -1 until the next build.
    m_tree.reset();
    if (m_entries) FreeMemory(m_entries);
    m_entries = nullptr;
    m_set = nullptr;
}

}  // namespace Zodiv::PAnimation
