// The cluster loader. Every count, size and offset of the file is checked
// against the stream and against the memory it leads to before it is used.
#include "Serialization/ZodivSerializationBinary.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivClassDescriptorDynamicLoad.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationClassMapping.h"
#include "Serialization/ZodivSerializationClusterFormat.h"
#include "Serialization/ZodivSerializationPackedFixups.h"
#include "Serialization/ZodivSerializationStream.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "ZodivClassChildVisitor.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivClassLayout.h"
#include "ZodivMemory.h"
#include "ZodivNamespace.h"
#include "ZodivPrint.h"

namespace Zodiv::PSerialization::PBinary {

namespace {

using PInternal::PInstanceListHeader;

uint64_t AlignUp(uint64_t v, uint64_t a) { return a > 1 ? (v + a - 1) / a * a : v; }

// Storage is aligned to 16 at most: stricter alignments are not asked of the file.
bool Aligned(const void* at, uint32_t alignment) {
    const uintptr_t a = alignment > 16 ? 16 : alignment ? alignment : 1;
    return reinterpret_cast<uintptr_t>(at) % a == 0;
}

// The most fix-ups `bytes` bytes of a packed section can code for a list of
// `objects` objects: each entry takes a byte of its own, except in a group of
// sub-groups, which takes five bytes at least and gives one entry per object.
uint64_t MostFixups(uint64_t bytes, uint32_t objects) {
    const uint64_t grouped = bytes / 5 * objects;
    return grouped > bytes ? grouped : bytes;
}

// An aligned heap buffer freed with its owner.
class PBuffer {
public:
    PBuffer() = default;
    ~PBuffer() { FreeMemory(m_data); }
    PBuffer(const PBuffer&) = delete;
    PBuffer& operator=(const PBuffer&) = delete;
    // Zeroed unless the caller overwrites every byte before reading any.
    bool allocate(uint64_t size, uint32_t alignment, bool zeroed = true) {
        FreeMemory(m_data);
        m_data = nullptr;
        m_size = 0;
        if (size > 0xFFFFFFFFu) return false;
        m_data = static_cast<uint8_t*>(AllocateAlignedMemory(size ? size_t(size) : 1, alignment));
        if (!m_data) return false;
        if (zeroed) std::memset(m_data, 0, size ? size_t(size) : 1);
        m_size = uint32_t(size);
        return true;
    }
    uint8_t* data() const { return m_data; }
    uint32_t size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

// One stored list and what the load made of it.
struct PListState {
    PInstanceListHeader m_header;
    PClassMappingClassEntry* m_entry;
    PInstanceList* m_list;
    uint8_t* m_arrays;     // the list's array data
    uint8_t* m_slots;      // its pointer slots (converting loads)
    bool m_converted;      // objects went through member-wise conversion
    bool m_checkedAsRead;  // the values no fix-up changes were checked as the objects were read
};

struct PResolvedUserFixup {
    void* m_value;
    const uint8_t* m_data;
    uint32_t m_size;
    bool m_defer;  // chained to an import for each pointer that uses it
    PType* m_type;
};

PResult SkipResources(PD3D11LoadContext& context, PStreamReader& stream, PCluster&) {
    const uint64_t bytes = uint64_t(context.m_indexDataSize) + context.m_vertexDataSize;
    if (bytes == 0) return PE_NOERR;
    if (bytes > 0xFFFFFFFFu || stream.skip(uint32_t(bytes)) != bytes) return PE_UNKNOWN_ERROR;
    return PE_NOERR;
}

PClusterResourceLoader s_resourceLoader = SkipResources;

// What runs on the loaded objects of a class (and of its subclasses).
template <class Run>
struct PRegistered {
    PClassDescriptor* m_descriptor;
    Run m_run;
};
using PRegisteredLoadCheck = PRegistered<PLoadCheck>;
using PRegisteredLoadReset = PRegistered<PLoadReset>;

// Each pair is registered once, however often its module starts.
template <class Run>
void AddOnce(std::vector<PRegistered<Run>>& known, PClassDescriptor* descriptor, Run run) {
    if (!descriptor || !run) return;
    for (const PRegistered<Run>& k : known)
        if (k.m_descriptor == descriptor && k.m_run == run) return;
    known.push_back({descriptor, run});
}

std::vector<PRegisteredLoadCheck>& LoadChecks() {
    static std::vector<PRegisteredLoadCheck> s_checks;
    return s_checks;
}
std::vector<PRegisteredLoadCheck>& FinishChecks() {
    static std::vector<PRegisteredLoadCheck> s_checks;
    return s_checks;
}
std::vector<PRegisteredLoadReset>& LoadResets() {
    static std::vector<PRegisteredLoadReset> s_resets;
    return s_resets;
}

// Objects held by value nest as deep as classes built at load may (64, deeper
// ones are refused before any object is read) and program classes a few
// levels more: the resets and the construct check reach every one of them.
constexpr uint32_t MAX_HELD_NESTING = 256;

// The resets that concern objects of a class: the class's own, and those of
// the objects it holds by value (dynamic classes hold what their members
// name), each found once per load.
class PLoadResets {
public:
    void object(PClassDescriptor* c, uint8_t* base, uint32_t depth = 0) {
        if (!concerns(c, depth)) return;
        for (const PRegisteredLoadReset& r : LoadResets())
            if (c->isTypeOf(r.m_descriptor)) r.m_run(base);
        if (depth >= MAX_HELD_NESTING) return;
        for (PClassDescriptor* k = c; k; k = k->getParent())
            for (PClassDataMember* m = k->firstDataMember(); m; m = k->nextDataMember(m)) {
                uint32_t count = 0;
                PClassDescriptor* held = heldClass(m, base, &count);
                if (!held || !concerns(held, depth + 1)) continue;
                uint8_t* first = m->addressIn(base);
                for (uint32_t e = 0; e < count; ++e)
                    object(held, first + uint64_t(e) * held->m_size + held->storageToBase(), depth + 1);
            }
    }

private:
    static PClassDescriptor* heldClass(PClassDataMember* m, const void* base, uint32_t* count) {
        const uint32_t kind = m->getArrayKind();
        if (m->isPointer() || (kind != PARRAY_NONE && kind != PARRAY_FIXED_SIZE)) return nullptr;
        PType* type = kind == PARRAY_NONE ? m->m_type : m->asArray()->getElementType();
        PClassDescriptor* held = type ? type->asClassDescriptor() : nullptr;
        if (!held || held->m_size == 0) return nullptr;
        if (count) *count = kind == PARRAY_NONE ? 1 : m->asArray()->getCount(base);
        return held;
    }
    bool concerns(PClassDescriptor* c, uint32_t depth) {
        const auto known = m_concerns.find(c);
        if (known != m_concerns.end()) return known->second;
        bool any = false;
        for (const PRegisteredLoadReset& r : LoadResets()) any = any || c->isTypeOf(r.m_descriptor);
        m_concerns[c] = any;  // a class that holds itself ends here
        if (depth < MAX_HELD_NESTING)
            for (PClassDescriptor* k = c; k && !any; k = k->getParent())
                for (PClassDataMember* m = k->firstDataMember(); m && !any; m = k->nextDataMember(m)) {
                    PClassDescriptor* held = heldClass(m, nullptr, nullptr);
                    any = held && concerns(held, depth + 1);
                }
        m_concerns[c] = any;
        return any;
    }

    std::unordered_map<const PClassDescriptor*, bool> m_concerns;
};

// Loaded objects keep no byte a writer never stores (pointers, array storage,
// the not-owned bit of counts): those come from the default image, as do the
// bytes the validation image marks (unless every byte is some member's).
// The merge of one object's bytes (from the start of its block): the loaded
// bits kept, and the default bits elsewhere. False when every bit is kept.
bool ObjectMask(PClassDescriptor* c, std::vector<uint8_t>& keep, std::vector<uint8_t>& fill) {
    const uint32_t size = c->m_size;
    const uint8_t* image = c->getDefaultImage();
    const uint8_t* mask = c->getWriteMaskImage();
    const uint8_t* validation = c->getValidationImage();
    const bool restore = !(c->m_flags & PClassDescriptor::FLAG_FULLY_COVERED) && image && validation;
    const bool masked = image && mask;
    keep.assign(size, 0xFF);
    fill.assign(size, 0);
    if (!restore && !masked) return false;
    bool any = false;
    for (uint32_t b = 0; b < size; ++b) {
        keep[b] = uint8_t((masked ? mask[b] : 0xFF) & (restore ? ~validation[b] : 0xFF));
        fill[b] = uint8_t(image[b] & ~keep[b]);
        any = any || keep[b] != 0xFF;
    }
    return any;
}

// Both merges folded into one per-class plan of the object's words that take
// any default bits, applied a word at a time.
class PMaskPlan {
public:
    explicit PMaskPlan(PClassDescriptor* c) : m_size(c->m_size) {
        std::vector<uint8_t> keepBytes, fillBytes;
        if (!ObjectMask(c, keepBytes, fillBytes)) return;
        for (uint32_t at = 0; at < m_size; at += 8) {
            const uint32_t bytes = m_size - at < 8 ? m_size - at : 8;
            uint8_t keep[8], fill[8] = {};
            std::memset(keep, 0xFF, sizeof(keep));
            std::memcpy(keep, &keepBytes[at], bytes);
            std::memcpy(fill, &fillBytes[at], bytes);
            Patch patch = {at, bytes, {0, ~uint64_t(0)}, {0, 0}};
            std::memcpy(&patch.m_keep[0], keep, 8);
            std::memcpy(&patch.m_fill[0], fill, 8);
            if (patch.m_keep[0] == ~uint64_t(0)) continue;
            // Two whole words side by side are patched in one go.
            Patch* last = m_patches.empty() ? nullptr : &m_patches.back();
            if (last && last->m_bytes == 8 && bytes == 8 && last->m_at + 8 == at) {
                last->m_bytes = 16;
                last->m_keep[1] = patch.m_keep[0];
                last->m_fill[1] = patch.m_fill[0];
            } else {
                m_patches.push_back(patch);
            }
        }
    }
    bool empty() const { return m_patches.empty(); }

    // count objects side by side, the first at the start of its block.
    // A patch at a time down the objects: each inner loop is a few instructions.
    void apply(uint8_t* block, uint32_t count) const {
        for (const Patch& patch : m_patches) {
            uint8_t* at = block + patch.m_at;
            // The patch's words are not read again after each store.
            const uint64_t keep0 = patch.m_keep[0], fill0 = patch.m_fill[0];
            const uint64_t keep1 = patch.m_keep[1], fill1 = patch.m_fill[1];
            if (patch.m_bytes == 16) {
                for (uint32_t o = 0; o < count; ++o, at += m_size) {
                    uint64_t words[2];
                    std::memcpy(words, at, 16);
                    words[0] = (words[0] & keep0) | fill0;
                    words[1] = (words[1] & keep1) | fill1;
                    std::memcpy(at, words, 16);
                }
                continue;
            }
            if (patch.m_bytes == 8) {
                for (uint32_t o = 0; o < count; ++o, at += m_size) {
                    uint64_t word;
                    std::memcpy(&word, at, 8);
                    word = (word & keep0) | fill0;
                    std::memcpy(at, &word, 8);
                }
                continue;
            }
            uint8_t keep[8], fill[8];
            std::memcpy(keep, &keep0, 8);
            std::memcpy(fill, &fill0, 8);
            for (uint32_t o = 0; o < count; ++o, at += m_size)
                for (uint32_t b = 0; b < patch.m_bytes; ++b) at[b] = uint8_t((at[b] & keep[b]) | fill[b]);
        }
    }

private:
    struct Patch {
        uint32_t m_at;
        uint32_t m_bytes;    // 8 or 16, or fewer than 8 at the end of the object
        uint64_t m_keep[2];  // loaded bits kept
        uint64_t m_fill[2];  // default bits elsewhere
    };
    std::vector<Patch> m_patches;
    uint32_t m_size;
};

void MaskLoaded(PClassDescriptor* c, uint8_t* block, uint32_t count) { PMaskPlan(c).apply(block, count); }

// count values of T side by side, each with its bytes reversed.
template <class T>
void Reverse(uint8_t* value, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k, value += sizeof(T)) {
        T v;
        std::memcpy(&v, value, sizeof(T));
        if constexpr (sizeof(T) == 2)
            v = __builtin_bswap16(v);
        else if constexpr (sizeof(T) == 4)
            v = __builtin_bswap32(v);
        else
            v = __builtin_bswap64(v);
        std::memcpy(value, &v, sizeof(T));
    }
}

// What swapping one object's members from the file's byte order does, found
// once per class: runs of equally wide values reversed in place. The class's
// own swap is run on probe objects of numbered bytes and read back as byte
// moves; a plan is only used when it is made of such reversals alone and
// gives the same bytes as the class's own swap on an object of other content.
class PSwapPlan {
public:
    bool build(PClassDescriptor* c) {
        const uint32_t size = c->m_size;
        if (size == 0 || size > 0x5000) return false;
        const uint32_t window = 3 * size;  // the object in the middle: a stray byte outside is seen
        const uint32_t base = size + uint32_t(c->m_offsetToBaseInAllocatedBlock);
        std::vector<uint8_t> low(window), high(window);
        for (uint32_t i = 0; i < window; ++i) {
            low[i] = uint8_t(i);
            high[i] = uint8_t(i >> 8);
        }
        c->endianSwapMembers(low.data() + base, true);
        c->endianSwapMembers(high.data() + base, true);
        const auto from = [&](uint32_t i) { return uint32_t(low[i]) | uint32_t(high[i]) << 8; };
        m_blockOffset = c->m_offsetToBaseInAllocatedBlock;
        m_size = size;
        m_source.resize(size);
        for (uint32_t i = 0; i < size; ++i) m_source[i] = from(size + i) - size;
        for (uint32_t i = 0; i < window;) {
            if (from(i) == i) {
                ++i;
                continue;
            }
            uint32_t width = 0;
            for (const uint32_t w : {2u, 4u, 8u, 16u}) {
                bool reversed = i + w <= window;
                for (uint32_t k = 0; reversed && k < w; ++k) reversed = from(i + k) == i + w - 1 - k;
                if (reversed) {
                    width = w;
                    break;
                }
            }
            if (width == 0 || i < size || i + width > 2 * size) return false;
            const int32_t at = int32_t(i) - int32_t(base);
            Run* last = m_runs.empty() ? nullptr : &m_runs.back();
            if (last && last->m_width == width && last->m_at + int32_t(last->m_count * width) == at)
                ++last->m_count;
            else
                m_runs.push_back({at, width, 1});
            i += width;
        }
        // The same bytes as the class's own swap on other content.
        std::vector<uint8_t> own(window), planned;
        uint32_t seed = 0x9E3779B9u;
        for (uint8_t& b : own) {
            seed = seed * 1664525u + 1013904223u;
            b = uint8_t(seed >> 24);
        }
        planned = own;
        c->endianSwapMembers(own.data() + base, true);
        apply(planned.data() + base);
        if (own != planned) return false;
        buildShuffles();
        return true;
    }

    // Swaps `count` objects side by side, the first at the base address.
    void applyAll(uint8_t* first, uint32_t count) const {
        uint32_t done = 0;
#if defined(__x86_64__)
        if (!m_shuffles.empty()) done = applyShuffles(first - m_blockOffset, count);
#endif
        for (uint32_t o = done; o < count; ++o) apply(first + uint64_t(o) * m_size);
    }

    void apply(uint8_t* baseAddress) const {
        for (const Run& run : m_runs) {
            uint8_t* value = baseAddress + run.m_at;
            switch (run.m_width) {
                case 2:
                    Reverse<uint16_t>(value, run.m_count);
                    break;
                case 4:
                    Reverse<uint32_t>(value, run.m_count);
                    break;
                case 8:
                    Reverse<uint64_t>(value, run.m_count);
                    break;
                default:
                    for (uint32_t k = 0; k < run.m_count; ++k, value += 16) {
                        uint64_t v[2];
                        std::memcpy(v, value, 16);
                        const uint64_t first = __builtin_bswap64(v[1]);
                        v[1] = __builtin_bswap64(v[0]);
                        v[0] = first;
                        std::memcpy(value, v, 16);
                    }
                    break;
            }
        }
    }

    // Where each byte of an object (from the start of its block) comes from.
    const std::vector<uint32_t>& source() const { return m_source; }

    // The byte-shuffle masks of a period of objects (a multiple of 16 bytes),
    // one per byte; false where a swapped value crosses a 16-byte chunk.
    bool shuffles(uint32_t period, std::vector<uint8_t>& masks) const {
        masks.resize(period);
        for (uint32_t d = 0; d < period; ++d) {
            const uint32_t from = d - d % m_size + m_source[d % m_size];
            if (from / 16 != d / 16) return false;
            masks[d] = uint8_t(from % 16);
        }
        return true;
    }

private:
    // Objects come in periods of 16-byte chunks: where no swapped value
    // crosses a chunk, a period is swapped by one byte shuffle per chunk.
    void buildShuffles() {
#if defined(__x86_64__)
        static const bool s_shuffles = __builtin_cpu_supports("ssse3");
        uint32_t period = m_size;
        while (period % 16) period += m_size;
        if (!s_shuffles || period > 256 || m_runs.empty()) return;
        std::vector<uint8_t> masks;
        if (shuffles(period, masks)) m_shuffles = std::move(masks);
#endif
    }
#if defined(__x86_64__)
    __attribute__((target("ssse3"))) uint32_t applyShuffles(uint8_t* block, uint32_t count) const {
        const uint32_t period = uint32_t(m_shuffles.size());
        const uint32_t perPeriod = period / m_size;
        const uint64_t periods = count / perPeriod;
        for (uint64_t p = 0; p < periods; ++p, block += period) {
            for (uint32_t at = 0; at < period; at += 16) {
                const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_shuffles.data() + at));
                __m128i* chunk = reinterpret_cast<__m128i*>(block + at);
                _mm_storeu_si128(chunk, _mm_shuffle_epi8(_mm_loadu_si128(chunk), mask));
            }
        }
        return uint32_t(periods * perPeriod);
    }
#endif

    struct Run {
        int32_t m_at;  // from the base address
        uint32_t m_width;
        uint32_t m_count;
    };

    std::vector<Run> m_runs;
    std::vector<uint8_t> m_shuffles;  // one period's shuffle masks
    std::vector<uint32_t> m_source;   // where each byte of an object comes from
    uint32_t m_size = 0;
    int32_t m_blockOffset = 0;
};

// What objects read as stored still need, worked out once per list: the
// default bits merged in, then (from the other byte order) their members
// swapped into this machine's order.
class PStoredObjectsFinish {
public:
    PStoredObjectsFinish(PClassDescriptor* c, bool swap) : m_class(c), m_mask(c), m_swap(swap) {
        if (swap) m_planned = m_swapPlan.build(c);
    }
    // count objects side by side, the first at the start of its block.
    void apply(uint8_t* block, uint32_t count) const {
        m_mask.apply(block, count);
        if (!m_swap) return;
        uint8_t* first = block + m_class->m_offsetToBaseInAllocatedBlock;
        if (m_planned) {
            m_swapPlan.applyAll(first, count);
            return;
        }
        for (uint32_t o = 0; o < count; ++o) m_class->endianSwapMembers(first + uint64_t(o) * m_class->m_size, true);
    }

private:
    PClassDescriptor* m_class;
    PMaskPlan m_mask;
    PSwapPlan m_swapPlan;
    bool m_swap;
    bool m_planned = false;
};

// Values the program reads as they lie: a bool holds 0 or 1, an array that
// claims elements has storage for them (an engine array without is emptied).
// Where a class's bools and out-of-line arrays lie, through its parents and
// the objects it embeds, is worked out once per class into a plan, run as a
// flat loop over a list's objects: bools a word at a time, arrays one by one.
// Of out-of-line elements only bools are read, as elements of a class may
// hold pointers no fix-up has set.
class PLoadedValueCheck final : public PIChildClassVisitor {
public:
    PLoadedValueCheck() : PIChildClassVisitor(PClassLayoutInterface::GetDefault()) {}

    // Every value; or those no fix-up changes (bools, and engine arrays of
    // other elements, whose count a fix-up sets anew), checked as the objects
    // are read; or the rest, once the fix-ups are done.
    enum Values : uint32_t { ALL, AS_READ, AFTER_FIXUPS };

    // count objects of the class side by side, the first at its base address.
    bool objects(const PClassDescriptor* c, uint8_t* base, uint32_t count, Values values = ALL) {
        run(planOf(c), values, base, count, c->m_size);
        return m_sound;
    }
    // A header class's children.
    void visit(void* children, uint32_t count, PType* type, uint32_t memberFlags) override {
        if (!m_sound || !type || (memberFlags & PCLASSMEMBER_POINTER)) return;
        uint8_t* first = static_cast<uint8_t*>(children);
        if (type == m_bool) {
            m_sound = !StrayBool(first, count);
        } else if (const PClassDescriptor* c = type->asClassDescriptor()) {
            run(planOf(c), ALL, first + c->storageToBase(), count, c->m_size);
        }
    }
    bool sound() const { return m_sound; }
    // Run once the fix-ups are done.
    bool pointersLive() const override { return true; }
    // What checking a class's objects as read asks of each object's bytes
    // (from the start of its block): the bits no sound bool sets, and where
    // the count word of each engine array of other elements than bools lies.
    // False when the check cannot be put that way.
    bool asReadBytes(const PClassDescriptor* c, std::vector<uint8_t>& stray, std::vector<uint32_t>& counts) {
        const Plan& plan = planOf(c);
        if (plan.m_depth > MAX_DEPTH) return false;
        stray.assign(c->m_size, 0);
        counts.clear();
        for (const Step& step : plan.m_steps) {
            if (!AsRead(step)) continue;
            const int64_t at = step.m_at + c->m_offsetToBaseInAllocatedBlock;
            const int64_t bytes = step.m_kind == Kind::BOOLS ? step.m_count : ELEMENTS_AT + 8;
            if (at < 0 || at + bytes > int64_t(c->m_size)) return false;
            if (step.m_kind != Kind::BOOLS) counts.push_back(uint32_t(at));
            else std::memset(&stray[size_t(at)], 0xFE, size_t(bytes));
        }
        return true;
    }
    // The innermost member found unsound, or null.
    const PClassDataMember* member() const { return m_member; }

private:
    static constexpr uint32_t MAX_DEPTH = 64;
    // Engine and short arrays: the count word, then the elements' pointer
    // (a short array of one holds its element there).
    static constexpr uint32_t ELEMENTS_AT = 8;
    static_assert(offsetof(PArray<uint8_t>, m_els) == ELEMENTS_AT && offsetof(PArray<double>, m_els) == ELEMENTS_AT);
    static_assert(offsetof(PSharray<uint8_t>, m_u) == ELEMENTS_AT && offsetof(PSharray<double>, m_u) == ELEMENTS_AT);

    enum class Kind : uint8_t { BOOLS, ENGINE_ARRAY, SHORT_ARRAY, HOOKED_ARRAY };
    struct Step {
        int64_t m_at;      // from the object's base address: the bools, or the array member
        int64_t m_holder;  // the base address of the object holding the array member
        uint32_t m_count;  // bools side by side
        Kind m_kind;
        bool m_boolElements;
        const PClassDataMember* m_member;
    };
    // Eight bytes of the object holding bools: the bits no sound bool sets.
    struct BoolWord {
        int64_t m_at;
        uint64_t m_stray;
    };
    struct Plan {
        std::vector<Step> m_steps;  // in member order: the first unsound one is named
        std::vector<BoolWord> m_boolWords;
        std::vector<Step> m_boolBytes;  // objects too small for words
        std::vector<Step> m_arrays[3];  // by Values
        uint32_t m_depth = 0;           // embedded objects nested in the deepest step
        bool m_building = true;         // a class met again while its plan is made embeds itself
    };

    static bool StrayBool(const uint8_t* first, uint32_t count) {
        uint8_t seen = 0;
        for (uint32_t k = 0; k < count; ++k) seen |= first[k];
        return seen > 1;
    }
    static bool AsRead(const Step& step) {
        return step.m_kind == Kind::BOOLS || (step.m_kind == Kind::ENGINE_ARRAY && !step.m_boolElements);
    }
    static bool Selected(const Step& step, Values values) {
        return values == ALL || AsRead(step) == (values == AS_READ);
    }

    const Plan& planOf(const PClassDescriptor* c) {
        const auto known = m_plans.find(c);
        if (known != m_plans.end()) return known->second;
        Plan& plan = m_plans[c];
        for (const PClassDescriptor* walked = c; walked; walked = walked->m_parent)
            for (PClassDataMember* m = walked->firstDataMember(); m; m = walked->nextDataMember(m)) {
                if (m->m_dynamicType) continue;
                const PClassDataMemberArray* array = m->asArray();
                const uint32_t kind = array ? array->m_arrayKind : PARRAY_NONE;
                const int64_t at = int64_t(m->m_offset) - m->m_classDescriptor->m_offsetToBase;
                if (kind == PARRAY_NONE || kind == PARRAY_FIXED_SIZE) {
                    if (m->isPointer() || !m->m_type) continue;
                    const uint32_t n =
                        kind == PARRAY_NONE ? 1 : static_cast<const PClassDataMemberArrayFixedSize*>(array)->m_count;
                    if (m->m_type == m_bool) {
                        plan.m_steps.push_back({at, 0, n, Kind::BOOLS, false, m});
                        continue;
                    }
                    const PClassDescriptor* embedded = m->m_type->asClassDescriptor();
                    if (!embedded) continue;
                    const Plan& inner = planOf(embedded);
                    if (inner.m_building) plan.m_depth = MAX_DEPTH + 1;
                    if (inner.m_building || inner.m_steps.empty()) continue;
                    plan.m_depth = std::max(plan.m_depth, inner.m_depth + 1);
                    for (uint32_t k = 0; k < n; ++k) {
                        const int64_t shift = at + int64_t(k) * embedded->m_size + embedded->storageToBase();
                        for (Step step : inner.m_steps) {
                            step.m_at += shift;
                            step.m_holder += shift;
                            plan.m_steps.push_back(step);
                        }
                    }
                    continue;
                }
                const PType* element = array->getElementType();
                const bool bools = element == m_bool && !array->elementsArePointers();
                const Kind arrayKind = kind == PARRAY_ZODIV_ARRAY    ? Kind::ENGINE_ARRAY
                                       : kind == PARRAY_ZODIV_SHARRAY ? Kind::SHORT_ARRAY
                                                                      : Kind::HOOKED_ARRAY;
                plan.m_steps.push_back({at, 0, 0, arrayKind, bools, m});
            }
        // Words lie inside the object, which starts the same way in a list and as a child.
        const int64_t start = -int64_t(c->m_offsetToBase);
        const bool words = c->m_size >= 8 && c->m_offsetToBase == c->m_offsetToBaseInAllocatedBlock;
        for (const Step& step : plan.m_steps) {
            if (step.m_kind != Kind::BOOLS) {
                for (uint32_t values : {ALL, AS_READ, AFTER_FIXUPS})
                    if (Selected(step, Values(values))) plan.m_arrays[values].push_back(step);
                continue;
            }
            if (!words) {
                plan.m_boolBytes.push_back(step);
                continue;
            }
            for (int64_t b = step.m_at; b < step.m_at + step.m_count; ++b) {
                BoolWord* word = nullptr;
                for (BoolWord& known : plan.m_boolWords)
                    if (b >= known.m_at && b < known.m_at + 8) word = &known;
                if (!word) {
                    plan.m_boolWords.push_back({std::min(b, start + c->m_size - 8), 0});
                    word = &plan.m_boolWords.back();
                }
                uint8_t stray[8];
                std::memcpy(stray, &word->m_stray, 8);
                stray[b - word->m_at] = 0xFE;
                std::memcpy(&word->m_stray, stray, 8);
            }
        }
        plan.m_building = false;
        return plan;
    }

    // An array's count and storage; false when a count kept elsewhere claims
    // what is not there, or a bool element is neither 0 nor 1.
    static bool SoundArray(const Step& step, uint8_t* object) {
        uint8_t* at = object + step.m_at;
        uint32_t count = 0;
        uint8_t* data = nullptr;
        if (step.m_kind == Kind::HOOKED_ARRAY) {
            const auto* array = static_cast<const PClassDataMemberArray*>(step.m_member);
            uint8_t* holder = object + step.m_holder;
            count = array->getCount(holder);
            if (count) data = static_cast<uint8_t*>(array->getData(holder));
            if (count && !data) return false;
        } else {
            uint32_t word;
            std::memcpy(&word, at, sizeof(word));
            count = word & PARRAY_COUNT_MASK;
            // A short array's field holds its one element, so it is kept from
            // the file; two or more elements are this load's storage only when
            // a fix-up attached them (borrowed, bit 31): else the field is a
            // stored word taken for a pointer.
            if (count > 1 && step.m_kind == Kind::SHORT_ARRAY && !(word & PARRAY_NOT_OWNED)) return false;
            if (count == 1 && step.m_kind == Kind::SHORT_ARRAY)
                data = at + ELEMENTS_AT;
            else if (count)
                std::memcpy(&data, at + ELEMENTS_AT, sizeof(data));
            if (count && !data) {
                // An engine array's count is its own: without storage it is
                // empty (a class may attach its storage after the load).
                word &= PARRAY_NOT_OWNED;
                std::memcpy(at, &word, sizeof(word));
                return true;
            }
        }
        return !step.m_boolElements || !StrayBool(data, count);
    }

    // The plan over every object. Bools are gathered and judged at the end;
    // when anything is unsound the objects are walked again, member by
    // member, to name the first at fault.
    void run(const Plan& plan, Values values, uint8_t* first, uint32_t count, uint32_t stride) {
        if (!m_sound || count == 0) return;
        if (plan.m_depth > MAX_DEPTH) {
            m_sound = false;
            return;
        }
        const bool bools = values != AFTER_FIXUPS && (!plan.m_boolWords.empty() || !plan.m_boolBytes.empty());
        const std::vector<Step>& arrays = plan.m_arrays[values];
        if (!bools && arrays.empty()) return;
        // A step at a time down the objects: each inner loop is a few instructions.
        uint64_t seen = 0;
        bool sound = true;
        if (bools) {
            for (const BoolWord& word : plan.m_boolWords) {
                const uint8_t* at = first + word.m_at;
                const uint64_t stray = word.m_stray;
                for (uint32_t o = 0; o < count; ++o, at += stride) {
                    uint64_t value;
                    std::memcpy(&value, at, sizeof(value));
                    seen |= value & stray;
                }
            }
            for (const Step& step : plan.m_boolBytes) {
                const uint8_t* at = first + step.m_at;
                for (uint32_t o = 0; o < count; ++o, at += stride)
                    for (uint32_t k = 0; k < step.m_count; ++k) seen |= at[k] & 0xFEu;
            }
        }
        for (uint32_t a = 0; a < arrays.size() && sound; ++a) {
            const Step step = arrays[a];
            uint8_t* object = first;
            if (step.m_kind != Kind::ENGINE_ARRAY) {
                for (uint32_t o = 0; o < count && sound; ++o, object += stride) sound = SoundArray(step, object);
                continue;
            }
            // Most engine arrays are empty, or have their storage.
            for (uint32_t o = 0; o < count; ++o, object += stride) {
                uint32_t word;
                std::memcpy(&word, object + step.m_at, sizeof(word));
                if ((word & PARRAY_COUNT_MASK) && !SoundArray(step, object)) {
                    sound = false;
                    break;
                }
            }
        }
        if (sound && !seen) return;
        m_sound = false;
        uint8_t* object = first;
        for (uint32_t o = 0; o < count; ++o, object += stride)
            for (const Step& step : plan.m_steps) {
                if (!Selected(step, values)) continue;
                if (step.m_kind == Kind::BOOLS ? StrayBool(object + step.m_at, step.m_count) : !SoundArray(step, object)) {
                    m_member = step.m_member;
                    return;
                }
            }
    }

    PType* const m_bool = GetTypeDescriptor<bool>();
    std::unordered_map<const PClassDescriptor*, Plan> m_plans;
    const PClassDataMember* m_member = nullptr;
    bool m_sound = true;
};

// An in-place slice of objects finished in one pass, a vector of bytes at a
// time: the default bits merged in, the values checked as read, then the
// members swapped from the other byte order. An engine array's storage is
// never stored, so its count comes out empty for its fix-up to set (what the
// check does to a count without storage). Built where the swap only moves
// bytes inside 16-byte chunks of a period of objects, as a byte shuffle.
class PSlicePass {
public:
    PSlicePass(PClassDescriptor* c, bool swap, PLoadedValueCheck& check) : m_size(c->m_size) {
#if defined(__x86_64__)
        static const bool s_vectors = __builtin_cpu_supports("ssse3");
        if (!s_vectors || m_size == 0 || m_size > MAX_PERIOD) return;
        uint32_t period = m_size;
        while (period % 64) period += m_size;
        if (period > MAX_PERIOD) return;
        std::vector<uint8_t> keep, fill, stray;
        std::vector<uint32_t> counts;
        bool work = ObjectMask(c, keep, fill) || swap;
        if (!check.asReadBytes(c, stray, counts)) return;
        std::vector<uint32_t> source(m_size);
        for (uint32_t b = 0; b < m_size; ++b) source[b] = b;
        PSwapPlan plan;
        if (swap) {
            if (!plan.build(c)) return;
            source = plan.source();
            std::vector<bool> used(m_size);
            for (const uint32_t from : source) {
                if (from >= m_size || used[from]) return;
                used[from] = true;
            }
        }
        // What each byte keeps once swapped: of an engine array's count word the not-owned bit.
        std::vector<uint8_t> after(m_size, 0xFF);
        for (const uint32_t at : counts) {
            for (uint32_t b = at + 8; b < at + 16; ++b)
                if (keep[source[b]] || fill[source[b]]) return;  // a storage pointer could come through
            std::memcpy(&after[at], &PARRAY_NOT_OWNED, sizeof(PARRAY_NOT_OWNED));
            work = true;
        }
        m_period = period;
        m_keep.resize(period);
        m_fill.resize(period);
        m_stray.resize(period);
        m_source = source;
        for (uint32_t d = 0; d < m_size; ++d) {
            const uint32_t from = source[d];
            keep[from] &= after[d];
            fill[from] &= after[d];
            m_checks = m_checks || stray[d];
        }
        std::vector<uint8_t> strayAt(m_size);  // by where the byte lies before the swap
        for (uint32_t d = 0; d < m_size; ++d) strayAt[source[d]] = stray[d];
        for (uint32_t d = 0; d < period; ++d) {
            m_keep[d] = keep[d % m_size];
            m_fill[d] = fill[d % m_size];
            m_stray[d] = strayAt[d % m_size];
        }
        if (swap && !plan.shuffles(period, m_shuffle)) return;
        m_state = work || m_checks ? READY : IDLE;
#else
        (void)c;
        (void)swap;
        (void)check;
#endif
    }
    // Whether the pass stands for the finish and the check as read.
    bool ready() const { return m_state != NONE; }

    // count objects side by side as stored at from, finished into to (the
    // same place, or a block of their own); false when a value checked is unsound.
    bool apply(uint8_t* to, const uint8_t* from, uint32_t count) const {
        if (m_state != READY) {
            if (to != from) std::memcpy(to, from, uint64_t(count) * m_size);
            return true;
        }
        bool stray = false;
#if defined(__x86_64__)
        const uint32_t perPeriod = m_period / m_size;
        const uint32_t periods = count / perPeriod;
        const bool shuffle = !m_shuffle.empty();
        stray = shuffle ? Pass<true>(to, from, periods) : Pass<false>(to, from, periods);
        for (uint32_t o = periods * perPeriod; o < count; ++o)
            stray = object(to + uint64_t(o) * m_size, from + uint64_t(o) * m_size) || stray;
#endif
        return !stray;
    }

private:
    static constexpr uint32_t MAX_PERIOD = 1024;
    enum State : uint8_t { NONE, IDLE, READY };

    // One object a byte at a time; true when a stray bit is seen.
    bool object(uint8_t* to, const uint8_t* from) const {
        uint8_t merged[MAX_PERIOD];
        uint8_t seen = 0;
        for (uint32_t b = 0; b < m_size; ++b) {
            merged[b] = uint8_t((from[b] & m_keep[b]) | m_fill[b]);
            seen |= merged[b] & m_stray[b];
        }
        for (uint32_t d = 0; d < m_size; ++d) to[d] = merged[m_source[d]];
        return seen != 0;
    }

#if defined(__x86_64__)
    template <bool Shuffle>
    __attribute__((target("ssse3"))) bool Pass(uint8_t* to, const uint8_t* from, uint32_t periods) const {
        const uint8_t *keep = m_keep.data(), *fill = m_fill.data(), *stray = m_stray.data(), *shuffle = m_shuffle.data();
        const uint32_t period = m_period;
        const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
        __m128i seen = _mm_setzero_si128();
        for (uint32_t p = 0; p < periods; ++p, to += period, from += period)
            for (uint32_t b = 0; b < period; b += 16) {
                __m128i v = _mm_or_si128(_mm_and_si128(load(from + b), load(keep + b)), load(fill + b));
                seen = _mm_or_si128(seen, _mm_and_si128(v, load(stray + b)));
                if constexpr (Shuffle) v = _mm_shuffle_epi8(v, load(shuffle + b));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + b), v);
            }
        return _mm_movemask_epi8(_mm_cmpeq_epi8(seen, _mm_setzero_si128())) != 0xFFFF;
    }
#endif

    // A period's bytes, by where they lie before the swap; the shuffle by where they go.
    std::vector<uint8_t> m_keep, m_fill, m_stray, m_shuffle;
    std::vector<uint32_t> m_source;
    uint32_t m_size;
    uint32_t m_period = 0;
    State m_state = NONE;
    bool m_checks = false;
};

class PLoader {
public:
    PLoader(PStreamReader& stream, PCluster& cluster) : m_stream(stream), m_cluster(cluster) {}
    ~PLoader() {
        delete m_mapping;
        FreeMemory(m_lists);
        FreeMemory(m_createdLists);
    }
    PResult load();

private:
    // False when the stream is known to end before n more bytes.
    bool available(uint64_t n) const {
        const uint32_t size = m_stream.getSize();
        if (size == PStreamReader::SIZE_UNKNOWN) return n <= 0xFFFFFFFFu;
        const uint32_t at = m_stream.getPosition();
        return at <= size && n <= uint64_t(size - at);
    }
    PResult readBuffer(PBuffer& buffer, uint64_t size, uint32_t alignment) {
        if (!available(size)) return PE_UNKNOWN_ERROR;
        if (!buffer.allocate(size, alignment, false)) return PE_OUT_OF_MEMORY;
        return size ? m_stream.read(buffer.data(), uint32_t(size)) : PE_NOERR;
    }
    PResult readNamespace();
    PResult convertHeader();
    PResult readLists();
    PResult createLists();
    PResult readObjects();
    PResult readUserFixups();
    PResult readHeaderClassChildren();
    PResult loadChildren(PListState& state, const PHeaderClassChild* records, uint32_t count);
    PResult applyPointerArrayFixups();
    PResult applyPointerFixups();
    PResult applyArrayFixups();
    bool fixupCountsAdd(uint32_t total, uint32_t PInstanceListHeader::*count) const;
    template <class Entry>
    PResult decodingRoom(PBuffer& room, const PFixupCursor& cursor, const PListState& state, uint32_t count,
                         Entry** entries) const;
    PResult checkLoadedValues();
    void resetLoadedObjects();
    PResult runLoadHooks();
    void adoptRebuiltClasses();

    PResult finishList(PListState& state, const uint8_t* stored);
    PResult readInPlace(PListState& state, uint8_t* at);
    PClassMappingMemberEntry* findMember(PListState& state, uint32_t member, uint8_t** base, uint32_t* element,
                                         const char* missingText, bool pointer, bool* raw = nullptr);
    PResult writeRawPointer(PListState& state, const PPointerFixup& fixup, uint8_t* base);
    // Whether loaded objects of the class can be whole: they take their
    // virtual table and every byte no member covers from its default image.
    // A class built at load is whole when its parent and every class it holds
    // by value are; `depth` bounds that walk.
    bool constructible(PClassDescriptor* c, uint32_t depth = 0);
    // Hands a pointer slot to its import's chain, never one that resolving
    // imports reads itself.
    PResult chainSlot(const PListState& state, const char* member, void** slot, const PResolvedUserFixup& fixup,
                      PClassDescriptor* wanted);
    // Each chained slot's class: the import's target class or one built on it.
    PResult checkImportTargets();
    // Each pointer slot takes one fix-up: false (with a message) for a slot
    // that an earlier one filled or chained.
    bool claimSlot(const PListState& state, const char* member, const void* slot);
    // Whether any list of this load holds the range: lists by storage address, sorted once.
    bool aListHoldsRange(const void* data, uint64_t bytes);
    bool listHoldsObjects(const void* data, uint64_t bytes, const PClassDescriptor* elementClass) const;
    PResult attachArray(PClassDataMember* member, uint8_t* base, void* data, uint32_t count);

    PStreamReader& m_stream;
    PCluster& m_cluster;
    PClusterHeader m_header;
    uint8_t m_raw[CLUSTER_HEADER_SIZE];  // the header's bytes as stored
    bool m_swap = false;
    PBuffer m_namespace;
    PBuffer m_largeHeader;
    PClassMapping* m_mapping = nullptr;
    PListState* m_lists = nullptr;
    PInstanceList** m_createdLists = nullptr;
    uint32_t m_listCount = 0;
    bool m_inPlace = false;
    uint8_t* m_blockData = nullptr;
    uint8_t* m_globalSlots = nullptr;
    uint8_t* m_globalSlotsEnd = nullptr;
    uint8_t* m_auxiliary = nullptr;
    uint32_t m_largestList = 0;
    uint64_t m_auxiliaryTotal = 0;
    uint32_t m_auxiliaryAlignment = 1;
    PBuffer m_userFixupData;
    PBuffer m_userFixupRecords;
    PBuffer m_userFixups;
    std::vector<const PInstanceList*> m_listsByAddress;
    std::unordered_set<uintptr_t> m_filledSlots;
    struct PChainedSlot {
        PClassDescriptor* m_wanted;
        PClassDescriptor* m_owner;
        const char* m_member;
    };
    std::unordered_map<const void*, PChainedSlot> m_chainedSlots;
    std::vector<std::pair<PClassDescriptor*, bool>> m_constructible;
    PLoadedValueCheck m_valueCheck;
};

PResult PLoader::load() {
    if (!PUtilitySerialization::IsInitialized()) return PE_NOT_INITIALIZED;
    if (!m_stream.isOpen()) return PE_ACCESS_DENIED;
    if (m_stream.read(m_raw, CLUSTER_HEADER_SIZE) != PE_NOERR) return PE_UNKNOWN_ERROR;
    std::memcpy(&m_header, m_raw, CLUSTER_HEADER_SIZE);
    if (m_header.m_zodivMarker != CLUSTER_MARKER) {
        SwapClusterHeader(m_header);
        if (m_header.m_zodivMarker != CLUSTER_MARKER) return PE_CORRUPT;
        m_swap = true;
    }
    if (m_header.m_platformID != CLUSTER_PLATFORM_D3D11_X64) return PE_CORRUPT;
    if (m_header.m_physicsEngineID != CLUSTER_PHYSICS_BULLET && m_header.m_physicsEngineID != 0) return PE_CORRUPT;
    if (m_header.m_packedNamespaceSize == 0) return PE_CORRUPT;
    PResult result = readNamespace();
    if (result != PE_NOERR) return result;
    if (CheckPackedNamespace(m_namespace.data(), m_namespace.size()) != PE_NOERR) return PE_CORRUPT;
    m_mapping = new PClassMapping(m_namespace.data(), m_namespace.size(), PNamespace::GetGlobalNamespace(), true, true);
    if (!m_mapping->isValid()) return PE_CORRUPT;
    if ((result = convertHeader()) != PE_NOERR) return result;
    if (m_header.m_platformID != CLUSTER_PLATFORM_D3D11_X64) return PE_CORRUPT;
    if ((result = m_mapping->createDynamicClasses(&m_cluster, true, true)) != PE_NOERR) return result;
    PD3D11LoadContext resources = {m_header.m_vertexBufferSize, m_header.m_indexBufferSize,
                                   m_header.m_maxTextureBufferSize};
    if ((result = readLists()) != PE_NOERR) return result;
    if ((result = createLists()) != PE_NOERR) return result;
    if ((result = readObjects()) != PE_NOERR) return result;
    if ((result = readUserFixups()) != PE_NOERR) return result;
    if ((result = readHeaderClassChildren()) != PE_NOERR) return result;
    if ((result = applyPointerArrayFixups()) != PE_NOERR) return result;
    if ((result = applyPointerFixups()) != PE_NOERR) return result;
    if ((result = applyArrayFixups()) != PE_NOERR) return result;
    if ((result = checkLoadedValues()) != PE_NOERR) return result;
    if ((result = checkImportTargets()) != PE_NOERR) return result;
    // Every object is made safe to destroy before anything can refuse the
    // load: a check stops at its first refusal, and the hooks make lists live.
    resetLoadedObjects();
    // Refused before any object comes alive: nothing is destroyed over the links.
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PInstanceList* list = m_createdLists[i];
        if (!list) continue;
        for (const PRegisteredLoadCheck& check : LoadChecks())
            if (list->m_classDescriptor->isTypeOf(check.m_descriptor) && (result = check.m_run(list)) != PE_NOERR)
                return result;
    }
    if ((result = runLoadHooks()) != PE_NOERR) return result;
    adoptRebuiltClasses();
    return s_resourceLoader ? s_resourceLoader(resources, m_stream, m_cluster) : PE_NOERR;
}

PResult PLoader::readNamespace() {
    const uint32_t size = m_header.m_packedNamespaceSize;
    const uint32_t headerSize = m_header.m_size;
    uint32_t already = 0;
    if (headerSize > CLUSTER_HEADER_SIZE) {
        PResult result = PE_NOERR;
        if (!available(headerSize - CLUSTER_HEADER_SIZE)) return PE_UNKNOWN_ERROR;
        if (!m_largeHeader.allocate(headerSize, 4)) return PE_OUT_OF_MEMORY;
        std::memcpy(m_largeHeader.data(), m_raw, CLUSTER_HEADER_SIZE);
        result = m_stream.read(m_largeHeader.data() + CLUSTER_HEADER_SIZE, headerSize - CLUSTER_HEADER_SIZE);
        if (result != PE_NOERR) return result;
    } else if (headerSize < CLUSTER_HEADER_SIZE) {
        // The namespace began inside the 84 bytes already read.
        already = CLUSTER_HEADER_SIZE - headerSize;
        if (size < already) return PE_CORRUPT;
    }
    if (!available(size - already)) return PE_UNKNOWN_ERROR;
    if (!m_namespace.allocate(size, 4)) return PE_OUT_OF_MEMORY;
    std::memcpy(m_namespace.data(), m_raw + headerSize * (already != 0), already);
    if (size > already) {
        const PResult result = m_stream.read(m_namespace.data() + already, size - already);
        if (result != PE_NOERR) return result;
    }
    if (m_swap && EndianSwapPackedNamespace(m_namespace.data(), size) != PE_NOERR) return PE_CORRUPT;
    return PE_NOERR;
}

PResult PLoader::convertHeader() {
    PClassMappingClassEntry* entry = m_mapping->findClassEntry(GetTypeDescriptor<PClusterHeader>());
    if (!entry) return PE_NOT_FOUND;
    if (entry->m_differenceFlags == 0) return PE_NOERR;
    const uint8_t* stored = m_largeHeader.data() ? m_largeHeader.data() : m_raw;
    const uint32_t storedSize = m_largeHeader.data() ? m_largeHeader.size() : CLUSTER_HEADER_SIZE;
    const PPackedClass* record = entry->m_storedClass;
    PClassDescriptor* program = entry->m_programClass;
    PClusterHeader fresh;
    // Swapped into this machine's order first, in the stored layout, so that
    // converted values and the fresh header's defaults come out right.
    PBuffer copy;
    if (m_swap) {
        if (!copy.allocate(storedSize, 4)) return PE_OUT_OF_MEMORY;
        std::memcpy(copy.data(), stored, storedSize);
        const int64_t own = int64_t(entry->m_storedClass->m_offsetToBaseInAllocatedBlock) -
                            int32_t(entry->m_storedClass->m_offsetToBase);
        m_mapping->endianSwapStored(entry, copy.data() + own, copy.data(), copy.data() + storedSize);
        stored = copy.data();
    }
    const int64_t storedOwn = int64_t(record->m_offsetToBaseInAllocatedBlock) - int32_t(record->m_offsetToBase);
    const int64_t programOwn = int64_t(program->m_offsetToBaseInAllocatedBlock) - program->m_offsetToBase;
    const PConversionRange range = {1, record->instanceSize(), uint32_t(sizeof(PClusterHeader)), 1, 0};
    m_mapping->convertObjects(entry, range, stored + storedOwn, reinterpret_cast<uint8_t*>(&fresh) + programOwn, stored,
                              stored + storedSize);
    m_header = fresh;
    return PE_NOERR;
}

PResult PLoader::readLists() {
    m_listCount = m_header.m_instanceListCount;
    if (!available(uint64_t(m_listCount) * sizeof(PInstanceListHeader))) return PE_UNKNOWN_ERROR;
    if (m_listCount) {
        m_lists = static_cast<PListState*>(AllocateAlignedMemory(sizeof(PListState) * m_listCount, 8));
        m_createdLists = static_cast<PInstanceList**>(AllocateAlignedMemory(sizeof(PInstanceList*) * m_listCount, 8));
        if (!m_lists || !m_createdLists) return PE_OUT_OF_MEMORY;
        std::memset(static_cast<void*>(m_lists), 0, sizeof(PListState) * m_listCount);
        std::memset(m_createdLists, 0, sizeof(PInstanceList*) * m_listCount);
    }
    m_cluster.setState(m_cluster.getState() & ~uint32_t(PCluster::STATE_REFERENCES_RESOLVED | PCluster::STATE_FINISHED));
    uint64_t dataTotal = 0, slots = 0;
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        if (m_stream.read(&s.m_header, sizeof(PInstanceListHeader)) != PE_NOERR) return PE_UNKNOWN_ERROR;
        if (m_swap) SwapWords(&s.m_header, sizeof(PInstanceListHeader) / 4);
        const PInstanceListHeader& h = s.m_header;
        s.m_entry = m_mapping->classEntry(h.m_classID);
        if (!s.m_entry) return PE_CORRUPT;
        // Every object takes at least a byte of the file, even of a class of no size.
        const uint64_t storedObjects = uint64_t(h.m_count) * s.m_entry->m_storedClass->instanceSize();
        if (storedObjects > h.m_objectsSize || h.m_count > h.m_objectsSize ||
            uint64_t(h.m_objectsSize) + h.m_arraysSize > h.m_size)
            return PE_CORRUPT;
        // Objects without children fill their part exactly: bytes to spare
        // mean the list names a class other than the one written (its objects
        // would be read at the wrong stride).
        if (!(s.m_entry->m_storedClass->m_flags & PPackedClass::FLAG_HEADER) &&
            s.m_entry->m_storedClass->instanceSize() != 0 && storedObjects != h.m_objectsSize) {
            PrintTTY(PTTY_ERROR, "List of %u '%s' holds %u bytes of objects where %llu are wanted\n", h.m_count,
                     s.m_entry->m_name ? s.m_entry->m_name : "UNKNOWN", h.m_objectsSize,
                     static_cast<unsigned long long>(storedObjects));
            return PE_CORRUPT;
        }
        // Pointer slots are not stored: each holds what a pointer fix-up of
        // the list sets, and those take bytes of their section.
        if (h.m_pointersInArraysCount > h.m_pointerFixupCount ||
            h.m_pointerFixupCount > MostFixups(m_header.m_pointerFixupSize, h.m_count))
            return PE_CORRUPT;
        slots += h.m_pointersInArraysCount;
        dataTotal += h.m_size;
        if (h.m_size > m_largestList) m_largestList = h.m_size;
        if (PClassDescriptor* c = s.m_entry->m_programClass; c && c->m_instanceExtraSize) {
            const uint32_t a = c->m_instanceExtraAlignment ? c->m_instanceExtraAlignment : 1;
            m_auxiliaryTotal = AlignUp(m_auxiliaryTotal, a) + uint64_t(h.m_count) * c->m_instanceExtraSize;
            if (a > m_auxiliaryAlignment) m_auxiliaryAlignment = a;
        }
    }
    if (dataTotal != m_header.m_totalDataSize || slots != m_header.m_pointersInArraysCount) return PE_CORRUPT;
    // Every section up to the fix-ups is there before anything is sized by
    // the counts of the header and the lists.
    const PClusterSections sections = ComputeClusterSections(m_header);
    uint64_t rest = 0;
    for (uint32_t k = SECTION_INSTANCE_DATA; k <= SECTION_ARRAY_FIXUPS; ++k) rest += sections.m_size[k];
    if (!available(rest)) return PE_UNKNOWN_ERROR;
    const uint32_t differences = m_mapping->getDifferenceFlags();
    m_inPlace = (differences & (PClassMapping::DIFFERS_MEMBER | PClassMapping::DIFFERS_SIZE | 0x80000000u)) == 0;
    return PE_NOERR;
}

PResult PLoader::createLists() {
    if (m_inPlace) {
        if (!available(m_header.m_totalDataSize)) return PE_UNKNOWN_ERROR;
        const uint64_t slots = AlignUp(m_header.m_totalDataSize, 8);
        const uint64_t auxiliaryAt = AlignUp(slots + 8ull * m_header.m_pointersInArraysCount, m_auxiliaryAlignment);
        const uint64_t dataSize = auxiliaryAt + m_auxiliaryTotal;
        if (dataSize > 0xFFFFFFFFu) return PE_OUT_OF_MEMORY;
        if (dataSize) {
            const PResult result = m_cluster.reserveMemoryBlock(uint32_t(dataSize), m_header.m_totalDataSize, m_listCount);
            if (result != PE_NOERR) return result;
            m_blockData = m_cluster.m_memoryBlocks->m_data;
            // The instance data is read over; the slots and the rest start empty.
            std::memset(m_blockData + m_header.m_totalDataSize, 0, size_t(dataSize - m_header.m_totalDataSize));
            m_globalSlots = m_blockData + slots;
            m_globalSlotsEnd = m_globalSlots + 8ull * m_header.m_pointersInArraysCount;
            m_auxiliary = m_blockData + auxiliaryAt;
        }
    }
    uint64_t at = 0;  // where the list's block starts in the instance data
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        const PInstanceListHeader& h = s.m_header;
        PClassDescriptor* c = s.m_entry->m_programClass;
        const PPackedClass* record = s.m_entry->m_storedClass;
        if (!c) {
            if (m_inPlace && h.m_size && m_cluster.carve(h.m_size, record->alignment()) != m_blockData + at)
                return PE_CORRUPT;
            at += h.m_size;
            if (record->m_flags & PPackedClass::FLAG_HEADER) return PE_CORRUPT;
            continue;
        }
        if (h.m_count == 0) return PE_OUT_OF_MEMORY;
        if (!constructible(c)) {
            PrintTTY(PTTY_ERROR, "Class '%s' cannot construct the objects its list would hold: refused\n",
                     c->m_name ? c->m_name : "UNKNOWN");
            return PE_CORRUPT;
        }
        const bool header = (c->m_flags & PClassDescriptor::FLAG_HEADER) != 0;
        if (header && c->m_size > record->instanceSize()) {
            // Its children would lie under the grown object.
            PrintTTY(PTTY_WARNING, "Header class '%s' is larger at runtime than stored in the file (%d vs %d bytes)\n",
                     c->m_name, int(c->m_size), int(record->instanceSize()));
            return PE_UNKNOWN_ERROR;
        }
        const uint64_t objects = uint64_t(h.m_count) * c->m_size;
        const uint64_t extra = header ? h.m_objectsSize - uint64_t(h.m_count) * record->instanceSize() : 0;
        PInstanceList* list = nullptr;
        if (m_inPlace) {
            void* storage = m_cluster.carve(h.m_objectsSize + h.m_arraysSize, c->m_alignment);
            if (!storage || storage != m_blockData + at) return PE_CORRUPT;
            list = m_cluster.createInstanceListIn(h.m_count, c, h.m_objectsSize + h.m_arraysSize, storage);
            if (!list) return PE_OUT_OF_MEMORY;
            s.m_arrays = static_cast<uint8_t*>(storage) + h.m_objectsSize;
        } else {
            s.m_converted = m_mapping->conversionNeeds(s.m_entry) != 0;
            const uint64_t arraysAt = s.m_converted ? AlignUp(objects + extra, 16) : h.m_objectsSize;
            const uint64_t slotsAt = AlignUp(arraysAt + h.m_arraysSize, 8);
            uint64_t total = slotsAt + 8ull * h.m_pointersInArraysCount;
            if (c->m_instanceExtraSize)
                total = AlignUp(total, c->m_instanceExtraAlignment ? c->m_instanceExtraAlignment : 1) +
                        uint64_t(h.m_count) * c->m_instanceExtraSize;
            if (total > 0xFFFFFFFFu) return PE_OUT_OF_MEMORY;
            list = m_cluster.createInstanceListIn(h.m_count, c, uint32_t(total), nullptr);
            if (!list) return PE_OUT_OF_MEMORY;
            // Bytes a straight read fills are not zeroed first.
            const uint64_t read = s.m_converted ? 0 : h.m_objectsSize + h.m_arraysSize;
            std::memset(static_cast<uint8_t*>(list->m_storage) + read, 0, size_t(total - read));
            s.m_arrays = static_cast<uint8_t*>(list->m_storage) + arraysAt;
            s.m_slots = static_cast<uint8_t*>(list->m_storage) + slotsAt;
        }
        list->m_objectsLive = 0;
        s.m_list = list;
        m_createdLists[i] = list;
        at += h.m_size;
    }
    return PE_NOERR;
}

bool PLoader::constructible(PClassDescriptor* c, uint32_t depth) {
    const uint32_t flags = c->m_flags;
    const bool dynamic = (flags & PClassDescriptor::FLAG_DYNAMIC) != 0;
    if (!dynamic && !(flags & PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR)) return true;
    // Member records the load itself makes whole: reset unlinked, owning no name.
    if (!dynamic && c->isTypeOf(GetTypeDescriptor<PClassMember>())) return true;
    for (const auto& known : m_constructible)
        if (known.first == c) return known.second;
    if (dynamic) {
        // Its objects destroy each class they hold by value (as a pointer is
        // not), with bytes from that class's image, then their parent part,
        // which may be built at load and hold such objects itself.
        bool whole = depth < MAX_HELD_NESTING;
        for (PClassDataMember* m = c->firstDataMember(); m && whole; m = c->nextDataMember(m)) {
            const PClassDescriptor* held = m->isPointer() || !m->m_type ? nullptr : m->m_type->asClassDescriptor();
            whole = !held || constructible(const_cast<PClassDescriptor*>(held), depth + 1);
        }
        if (whole && c->m_parent) whole = constructible(c->m_parent, depth + 1);
        m_constructible.emplace_back(c, whole);
        return whole;
    }
    // A class whose objects start with a member is whole from its members'
    // bytes; one that starts with bytes no member covers (a virtual table)
    // takes them from its image, which is an object only when the class can
    // construct one. Only trying tells: its construct operation may be
    // missing or refuse.
    const uint8_t* validation = c->getValidationImage();
    const uint32_t start = c->m_size < sizeof(void*) ? c->m_size : uint32_t(sizeof(void*));
    bool made = validation && start && std::all_of(validation, validation + start, [](uint8_t b) { return b != 0xFF; });
    if (!made && !(flags & PClassDescriptor::FLAG_ABSTRACT) && c->m_size) {
        void* block = AllocateAlignedMemory(c->m_size, c->m_alignment ? c->m_alignment : 1);
        if (block) {
            std::memset(block, 0, c->m_size);
            made = c->constructInPlace(block);
            if (made) c->destructInPlace(static_cast<uint8_t*>(block) + c->m_offsetToBaseInAllocatedBlock);
            FreeMemory(block);
        }
    }
    m_constructible.emplace_back(c, made);
    return made;
}

PResult PLoader::finishList(PListState& s, const uint8_t* stored) {
    PInstanceList* list = s.m_list;
    PClassDescriptor* c = list->m_classDescriptor;
    const PInstanceListHeader& h = s.m_header;
    if (!stored) {
        PStoredObjectsFinish(c, m_swap).apply(static_cast<uint8_t*>(list->m_storage), h.m_count);
    } else {
        const uint8_t* image = c->getDefaultImage();
        uint8_t* storage = static_cast<uint8_t*>(list->m_storage);
        for (uint32_t o = 0; o < h.m_count; ++o)
            if (image) std::memcpy(storage + uint64_t(o) * c->m_size, image, c->m_size);
        const PPackedClass* record = s.m_entry->m_storedClass;
        const uint32_t storedSize = record->instanceSize();
        const int64_t storedOwn = int64_t(record->m_offsetToBaseInAllocatedBlock) - int32_t(record->m_offsetToBase);
        const int64_t programOwn = int64_t(c->m_offsetToBaseInAllocatedBlock) - c->m_offsetToBase;
        const PConversionRange range = {h.m_count, storedSize, c->m_size, 1, 0};
        if (m_swap) {
            // The stored bytes come into this machine's order before they are
            // converted: the program's defaults must not be swapped, nor values
            // converted while still in the other order.
            uint8_t* scratch = const_cast<uint8_t*>(stored);
            for (uint32_t o = 0; o < h.m_count; ++o) {
                uint8_t* object = scratch + uint64_t(o) * storedSize;
                m_mapping->endianSwapStored(s.m_entry, object + storedOwn, object, object + storedSize);
            }
        }
        m_mapping->convertObjects(s.m_entry, range, stored + storedOwn, storage + programOwn, stored, stored + storedSize);
        const uint64_t objects = uint64_t(h.m_count) * c->m_size;
        uint64_t objectsEnd = objects;
        if (c->m_flags & PClassDescriptor::FLAG_HEADER) {
            const uint32_t children = h.m_objectsSize - h.m_count * storedSize;
            std::memcpy(storage + objects, stored + uint64_t(h.m_count) * storedSize, children);
            objectsEnd += children;
        }
        std::memcpy(s.m_arrays, stored + h.m_objectsSize, h.m_arraysSize);
        (void)objectsEnd;
    }
    return PE_NOERR;
}

// An in-place list's bytes into its part of the block. The objects of a
// class without children are read a slice at a time, each slice finished
// and its values checked while it is still in the cache.
PResult PLoader::readInPlace(PListState& s, uint8_t* at) {
    const PInstanceListHeader& h = s.m_header;
    PClassDescriptor* c = s.m_list ? s.m_list->m_classDescriptor : nullptr;
    if (!c || (c->m_flags & PClassDescriptor::FLAG_HEADER) || uint64_t(h.m_count) * c->m_size != h.m_objectsSize) {
        if (h.m_size && m_stream.read(at, h.m_size) != PE_NOERR) return PE_UNKNOWN_ERROR;
        if (s.m_list) finishList(s, nullptr);
        return PE_NOERR;
    }
    constexpr uint32_t SLICE_BYTES = 65536;
    const uint32_t slice = std::max(16u, SLICE_BYTES / c->m_size / 16 * 16);
    const PSlicePass pass(c, m_swap, m_valueCheck);
    std::optional<PStoredObjectsFinish> finish;
    if (!pass.ready()) finish.emplace(c, m_swap);
    for (uint32_t o = 0; o < h.m_count;) {
        const uint32_t n = std::min(slice, h.m_count - o);
        uint8_t* block = at + uint64_t(o) * c->m_size;
        // Straight from the stream's own block where it has one.
        const uint8_t* stored = finish ? nullptr : m_stream.view(n * c->m_size);
        if (!stored && m_stream.read(block, n * c->m_size) != PE_NOERR) return PE_UNKNOWN_ERROR;
        if (finish) finish->apply(block, n);
        // Member by member where the pass is not built, or to name what it found unsound.
        if (finish || !pass.apply(block, stored ? stored : block, n))
            m_valueCheck.objects(c, block + c->m_offsetToBaseInAllocatedBlock, n, PLoadedValueCheck::AS_READ);
        o += n;
    }
    s.m_checkedAsRead = true;
    const uint32_t rest = h.m_size - h.m_objectsSize;
    return rest && m_stream.read(at + h.m_objectsSize, rest) != PE_NOERR ? PE_UNKNOWN_ERROR : PE_NOERR;
}

PResult PLoader::readObjects() {
    if (m_inPlace) {
        uint64_t auxiliary = 0, at = 0;
        for (uint32_t i = 0; i < m_listCount; ++i) {
            PListState& s = m_lists[i];
            if (readInPlace(s, m_blockData + at) != PE_NOERR) {
                std::memset(m_blockData, 0, m_header.m_totalDataSize);  // no half-read object is left
                return PE_UNKNOWN_ERROR;
            }
            at += s.m_header.m_size;
            if (!s.m_list) continue;
            PClassDescriptor* c = s.m_list->m_classDescriptor;
            if (c->m_instanceExtraSize) {
                auxiliary = AlignUp(auxiliary, c->m_instanceExtraAlignment ? c->m_instanceExtraAlignment : 1);
                s.m_list->m_auxiliaryStorage = m_auxiliary + auxiliary;
                auxiliary += uint64_t(s.m_header.m_count) * c->m_instanceExtraSize;
            }
        }
        return PE_NOERR;
    }
    PBuffer scratch;
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        const PInstanceListHeader& h = s.m_header;
        if (!s.m_list) {
            if (h.m_size && m_stream.skip(h.m_size) != h.m_size) return PE_UNKNOWN_ERROR;
            continue;
        }
        if (s.m_converted) {
            // Each list reads its whole stored size into it before converting.
            if (!scratch.data() && !scratch.allocate(m_largestList, 16, false)) return PE_OUT_OF_MEMORY;
            if (h.m_size && m_stream.read(scratch.data(), h.m_size) != PE_NOERR) return PE_UNKNOWN_ERROR;
            finishList(s, scratch.data());
        } else {
            const uint32_t straight = h.m_objectsSize + h.m_arraysSize;
            if (straight && m_stream.read(s.m_list->m_storage, straight) != PE_NOERR) {
                std::memset(s.m_list->m_storage, 0, straight);  // no half-read object is left
                return PE_UNKNOWN_ERROR;
            }
            if (h.m_size > straight && m_stream.skip(h.m_size - straight) != h.m_size - straight)
                return PE_UNKNOWN_ERROR;
            finishList(s, nullptr);
        }
        PClassDescriptor* c = s.m_list->m_classDescriptor;
        if (c->m_instanceExtraSize) {
            const uint64_t bytes = uint64_t(h.m_count) * c->m_instanceExtraSize;
            const uint64_t length = uint64_t(s.m_list->m_count) * c->m_size + s.m_list->m_extraBytes;
            s.m_list->m_auxiliaryStorage = static_cast<uint8_t*>(s.m_list->m_storage) + (length - bytes);
        }
    }
    return PE_NOERR;
}

PResult PLoader::readUserFixups() {
    PResult result = readBuffer(m_userFixupData, m_header.m_userFixupDataSize, 16);
    if (result != PE_NOERR) return result;
    const uint32_t count = m_header.m_userFixupCount;
    if ((result = readBuffer(m_userFixupRecords, uint64_t(count) * sizeof(PUserFixup), 4)) != PE_NOERR) return result;
    if (!m_userFixups.allocate(uint64_t(count) * sizeof(PResolvedUserFixup), 8)) return PE_OUT_OF_MEMORY;
    PUserFixup* records = reinterpret_cast<PUserFixup*>(m_userFixupRecords.data());
    PResolvedUserFixup* resolved = reinterpret_cast<PResolvedUserFixup*>(m_userFixups.data());
    const PUserFixupContext context = {m_createdLists, m_listCount};
    PClassDescriptor* importClass = GetTypeDescriptor<PAssetReferenceImport>();
    for (uint32_t i = 0; i < count; ++i) {
        PUserFixup& r = records[i];
        if (m_swap) SwapWords(&r, 3);
        if (uint64_t(r.m_dataOffset) + r.m_dataSize > m_userFixupData.size()) return PE_CORRUPT;
        PClassMappingTypeEntry* typeEntry = nullptr;
        PClassMappingClassEntry* classEntry = nullptr;
        m_mapping->lookupTypeId(r.m_typeId, &typeEntry, &classEntry);
        PType* type = typeEntry ? typeEntry->m_programType : classEntry ? classEntry->m_programClass : nullptr;
        if (!type) return PE_NOT_FOUND;
        const uint8_t* data = m_userFixupData.data() + r.m_dataOffset;
        resolved[i] = {nullptr, data, r.m_dataSize, type == importClass, type};
        if (resolved[i].m_defer) continue;
        void* value = nullptr;
        if (type->resolveUserFixup(&value, data, r.m_dataSize, const_cast<PUserFixupContext*>(&context)) != PE_NOERR)
            value = nullptr;
        resolved[i].m_value = value;
        if (value) continue;
        PrintTTY(PTTY_WARNING, "Resolving fixup for '%s' returned NULL pointer\n", type->m_name ? type->m_name : "UNKNOWN");
        if (r.m_dataSize < 32) {
            char line[32 * 4 + 8];
            uint32_t at = 0;
            line[at++] = '\t';
            for (uint32_t b = 0; b < r.m_dataSize; ++b) at += uint32_t(std::snprintf(line + at, 4, "%02x ", data[b]));
            line[at] = 0;
            PrintTTY(PTTY_WARNING, "%s\n\t", line);
            at = 0;
            for (uint32_t b = 0; b < r.m_dataSize; ++b)
                at += uint32_t(std::snprintf(line + at, 4, " %c ", data[b] < 32 ? '?' : char(data[b])));
            line[at] = 0;
            PrintTTY(PTTY_WARNING, "%s\n", line);
        }
    }
    return PE_NOERR;
}

// The child walk of a loaded header class reads its counts from the file:
// every range it reports must lie in the list's storage, or destroying the
// object (or a member search) would run past it.
class PChildBoundsVisitor final : public PIChildClassVisitor {
public:
    PChildBoundsVisitor(const uint8_t* start, uint64_t length)
        : PIChildClassVisitor(PClassLayoutInterface::GetDefault()), m_start(start), m_length(length) {}
    void visit(void* children, uint32_t count, PType* type, uint32_t memberFlags) override {
        if (!count) return;
        const uint64_t size = (memberFlags & PCLASSMEMBER_POINTER) ? 8 : (type ? type->m_size : 0);
        const uint8_t* at = static_cast<const uint8_t*>(children);
        if (at < m_start || uint64_t(at - m_start) > m_length || uint64_t(count) * size > m_length - uint64_t(at - m_start))
            m_inside = false;
    }
    bool m_inside = true;

private:
    const uint8_t* m_start;
    uint64_t m_length;
};

PResult PLoader::readHeaderClassChildren() {
    PBuffer counts, children;
    PResult result = readBuffer(counts, uint64_t(m_header.m_headerClassInstanceCount) * 4, 4);
    if (result != PE_NOERR) return result;
    result = readBuffer(children, uint64_t(m_header.m_headerClassChildCount) * sizeof(PHeaderClassChild), 4);
    if (result != PE_NOERR) return result;
    if (m_swap) {
        SwapWords(counts.data(), m_header.m_headerClassInstanceCount);
        SwapWords(children.data(), m_header.m_headerClassChildCount * 4);
    }
    const uint32_t* childCounts = reinterpret_cast<const uint32_t*>(counts.data());
    const PHeaderClassChild* records = reinterpret_cast<const PHeaderClassChild*>(children.data());
    uint32_t nextCount = 0, nextRecord = 0;
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        if (!s.m_list || !(s.m_list->m_classDescriptor->m_flags & PClassDescriptor::FLAG_HEADER)) continue;
        if (nextCount >= m_header.m_headerClassInstanceCount) return PE_CORRUPT;
        const uint32_t count = childCounts[nextCount++];
        if (count > m_header.m_headerClassChildCount - nextRecord) return PE_CORRUPT;
        result = loadChildren(s, records + nextRecord, count);
        if (result != PE_NOERR) return result;
        nextRecord += count;
        PInstanceList* list = s.m_list;
        PChildBoundsVisitor bounds(static_cast<const uint8_t*>(list->m_storage),
                                   uint64_t(list->m_count) * list->m_classDescriptor->m_size + list->m_extraBytes);
        list->m_classDescriptor->visitChildren(list->m_firstObject, &bounds);
        if (!bounds.m_inside) return PE_CORRUPT;
    }
    return PE_NOERR;
}

PResult PLoader::loadChildren(PListState& s, const PHeaderClassChild* records, uint32_t count) {
    PClassDescriptor* header = s.m_list->m_classDescriptor;
    const uint32_t storedSize = s.m_entry->m_storedClass->instanceSize();
    // Growth is refused before any child is touched: children would overlap.
    bool grew = false;
    if (storedSize < header->m_size) {
        PrintTTY(PTTY_WARNING, "Header class '%s' is larger at runtime than stored in the file (%d vs %d bytes)\n",
                 header->m_name, int(header->m_size), int(storedSize));
        grew = true;
    }
    bool convert = s.m_converted;
    for (uint32_t k = 0; k < count; ++k) {
        PClassMappingTypeEntry* typeEntry = nullptr;
        PClassMappingClassEntry* classEntry = nullptr;
        if (!m_mapping->lookupTypeId(records[k].m_typeId, &typeEntry, &classEntry)) return PE_NOT_FOUND;
        if (!classEntry || !classEntry->m_programClass) continue;
        const uint32_t stored = classEntry->m_storedClass->instanceSize();
        if (classEntry->m_programClass->m_size > stored) {
            PrintTTY(PTTY_WARNING, "Class '%s' is larger at runtime than stored in the file (%d vs %d bytes)\n",
                     classEntry->m_programClass->m_name, int(classEntry->m_programClass->m_size), int(stored));
            grew = true;
        }
        if (m_mapping->conversionNeeds(classEntry)) convert = true;
    }
    if (grew) return PE_UNKNOWN_ERROR;
    const bool compact = convert && (header->m_flags & PClassDescriptor::FLAG_PACK_CHILDREN);

    // The trailing data: behind the one object, as stored and as the list holds it.
    uint8_t* const storage = static_cast<uint8_t*>(s.m_list->m_storage);
    const uint64_t trailingAt = s.m_converted ? header->m_size : storedSize;
    const uint64_t trailing = s.m_header.m_objectsSize - uint64_t(s.m_header.m_count) * storedSize;
    const uint64_t length = uint64_t(s.m_list->m_count) * header->m_size + s.m_list->m_extraBytes;
    if (trailingAt > length || trailing > length - trailingAt) return PE_CORRUPT;
    uint8_t* const data = storage + trailingAt;
    uint64_t read = 0, write = 0;
    PBuffer scratch;
    for (uint32_t k = 0; k < count; ++k) {
        const PHeaderClassChild& r = records[k];
        if (r.m_flags & PHeaderClassChild::FLAG_SKIP) continue;
        // Every child takes at least a byte of the data, even of a type of no size.
        if (r.m_count > trailing) return PE_CORRUPT;
        read += r.m_advance;
        if (!compact) write = read;
        PClassMappingTypeEntry* typeEntry = nullptr;
        PClassMappingClassEntry* classEntry = nullptr;
        m_mapping->lookupTypeId(r.m_typeId, &typeEntry, &classEntry);
        if (classEntry) {
            const uint32_t stored = classEntry->m_storedClass->instanceSize();
            const uint64_t bytes = uint64_t(r.m_count) * stored;
            if (read > trailing || bytes > trailing - read) return PE_CORRUPT;
            PClassDescriptor* c = classEntry->m_programClass;
            if (!c) {
                PrintTTY(PTTY_WARNING,
                         "Skipping fix up of header class child object '%s' since there is no runtime version\n",
                         classEntry->m_name ? classEntry->m_name : "UNKNOWN");
                read += bytes;
                continue;
            }
            if (compact) write = AlignUp(write, c->m_alignment);
            const uint64_t size = uint64_t(r.m_count) * c->m_size;
            if (write > trailing || size > trailing - write) return PE_CORRUPT;
            uint8_t* to = data + write;
            // A child off its class's alignment could be reached by no walk.
            if (!Aligned(to, c->m_alignment)) {
                PrintTTY(PTTY_ERROR, "Header class '%s': a child of class '%s' lies off its alignment\n", header->m_name,
                         c->m_name ? c->m_name : "UNKNOWN");
                return PE_CORRUPT;
            }
            if (m_mapping->conversionNeeds(classEntry)) {
                // One element at a time through a buffer of the stored size: the
                // converted elements may overlap the stored ones.
                if (!scratch.allocate(stored, 16)) return PE_OUT_OF_MEMORY;
                const PPackedClass* record = classEntry->m_storedClass;
                const int64_t storedOwn = int64_t(record->m_offsetToBaseInAllocatedBlock) - int32_t(record->m_offsetToBase);
                const int64_t programOwn = int64_t(c->m_offsetToBaseInAllocatedBlock) - c->m_offsetToBase;
                const PConversionRange range = {1, stored, c->m_size, 1, 0};
                const uint8_t* image = c->getDefaultImage();
                for (uint32_t e = 0; e < r.m_count; ++e) {
                    std::memcpy(scratch.data(), data + read + uint64_t(e) * stored, stored);
                    if (m_swap)
                        m_mapping->endianSwapStored(classEntry, scratch.data() + storedOwn, scratch.data(),
                                                    scratch.data() + stored);
                    uint8_t* element = to + uint64_t(e) * c->m_size;
                    if (image) std::memcpy(element, image, c->m_size);
                    else std::memset(element, 0, c->m_size);
                    m_mapping->convertObjects(classEntry, range, scratch.data() + storedOwn, element + programOwn,
                                              scratch.data(), scratch.data() + stored);
                }
            } else {
                std::memmove(to, data + read, size_t(size));
                if (m_swap)
                    for (uint32_t e = 0; e < r.m_count; ++e)
                        c->endianSwapMembers(to + uint64_t(e) * c->m_size + c->m_offsetToBaseInAllocatedBlock, true);
            }
            MaskLoaded(c, to, r.m_count);
            read += bytes;
            write += size;
            continue;
        }
        PType* type = typeEntry ? typeEntry->m_programType : nullptr;
        if (!type) return PE_NOT_FOUND;
        const uint64_t bytes = uint64_t(r.m_count) * type->m_size;
        if (read > trailing || bytes > trailing - read) return PE_CORRUPT;
        if (compact) write = AlignUp(write, type->m_alignment ? type->m_alignment : 1);
        if (write > trailing || bytes > trailing - write) return PE_CORRUPT;
        if (!Aligned(data + write, type->m_alignment ? type->m_alignment : 1)) {
            PrintTTY(PTTY_ERROR, "Header class '%s': a child of type '%s' lies off its alignment\n", header->m_name,
                     type->m_name ? type->m_name : "UNKNOWN");
            return PE_CORRUPT;
        }
        if (write != read) std::memmove(data + write, data + read, size_t(bytes));
        if (m_swap) type->endianSwapArray(data + write, r.m_count, true);
        read += bytes;
        write += bytes;
    }
    return PE_NOERR;
}

// The member a fix-up names, with the object that holds it (base address in and out).
PClassMappingMemberEntry* PLoader::findMember(PListState& s, uint32_t member, uint8_t** base, uint32_t* element,
                                              const char* missingText, bool pointer, bool* raw) {
    PClassMappingMemberEntry* entry = nullptr;
    const char* className = s.m_entry->m_name ? s.m_entry->m_name : "UNKNOWN";
    if (member & FIXUP_MEMBER_BY_OFFSET) {
        const uint32_t offset = member & ~FIXUP_MEMBER_BY_OFFSET;
        // The offset may point into a member held in place; the record's element counts on from there
        // (how an element of an out-of-line array inside an embedded object is named).
        uint32_t within = 0;
        entry = m_mapping->findMemberAtOffsetWithElement(s.m_entry, base, offset, &within);
        *element += within;
        if (!entry && raw && (s.m_list->m_classDescriptor->m_flags & PClassDescriptor::FLAG_HEADER)) {
            *raw = true;  // a header class's pointer among its children: written where it lies
            return nullptr;
        }
        if (!entry) {
            PrintTTY(PTTY_WARNING,
                     pointer ? "Unable to find a pointer data member in class '%s' offset at %d bytes (of %d bytes).\n"
                             : "Unable to find a data member in class '%s' offset at %d bytes (of %d bytes).\n",
                     className, int(offset), int(s.m_entry->m_storedClass->instanceSize()));
            return nullptr;
        }
    } else {
        entry = m_mapping->memberEntry(member);
        if (!entry) return nullptr;
        // A member of another class would be written outside the object.
        if (entry->m_programMember &&
            !s.m_list->m_classDescriptor->isTypeOf(entry->m_programMember->m_classDescriptor))
            return nullptr;
    }
    if (!entry->m_programMember) {
        PrintTTY(PTTY_WARNING, missingText, entry->m_classEntry->m_name ? entry->m_classEntry->m_name : "UNKNOWN",
                 entry->m_name ? entry->m_name : "UNKNOWN");
        return nullptr;
    }
    return entry;
}

// Storage that starts on a list's objects must stay on them: objects of the
// class, one per element. (Storage outside every list's objects, such as a
// header class's children, is only held to lie in a list.)
bool PLoader::listHoldsObjects(const void* data, uint64_t bytes, const PClassDescriptor* elementClass) const {
    const uint8_t* at = static_cast<const uint8_t*>(data);
    for (uint32_t l = 0; l < m_listCount; ++l) {
        const PInstanceList* list = m_lists[l].m_list;
        if (!list || !list->m_storage) continue;
        const uint8_t* start = static_cast<const uint8_t*>(list->m_storage);
        const uint64_t slots = uint64_t(list->m_count) * list->slotSize();
        if (at < start || uint64_t(at - start) >= slots) continue;
        return list->m_classDescriptor->isTypeOf(elementClass) &&
               list->slotSize() == elementClass->m_size && bytes <= slots - uint64_t(at - start);
    }
    return true;
}

bool PLoader::aListHoldsRange(const void* data, uint64_t bytes) {
    if (m_listsByAddress.empty()) {
        for (uint32_t l = 0; l < m_listCount; ++l)
            if (m_lists[l].m_list && m_lists[l].m_list->m_storage) m_listsByAddress.push_back(m_lists[l].m_list);
        std::sort(m_listsByAddress.begin(), m_listsByAddress.end(),
                  [](const PInstanceList* a, const PInstanceList* b) { return a->m_storage < b->m_storage; });
    }
    // Storage never overlaps: only lists starting at the last start not above data can hold it.
    auto after = std::upper_bound(m_listsByAddress.begin(), m_listsByAddress.end(), data,
                                  [](const void* at, const PInstanceList* list) { return at < list->m_storage; });
    while (after != m_listsByAddress.begin()) {
        const PInstanceList* list = *--after;
        if (list->holdsRange(data, bytes)) return true;
        if (after != m_listsByAddress.begin() && (*(after - 1))->m_storage != list->m_storage) break;
    }
    return false;
}

// Makes an out-of-line array member refer to count elements at data.
PResult PLoader::attachArray(PClassDataMember* member, uint8_t* base, void* data, uint32_t count) {
    PClassDataMemberArray* array = member->asArray();
    if (!array || count > 0x7FFFFFFFu) return PE_INVALID;
    const uint32_t kind = array->m_arrayKind;
    if (kind == PARRAY_DYNAMIC) {
        // A string borrows its text: the text must end inside what the file gave.
        if (array->m_classDescriptor == GetTypeDescriptor<PString>()) {
            if (count == 0) data = nullptr;
            else if (static_cast<const char*>(data)[count - 1] != 0) return PE_CORRUPT;
        }
        void* none = nullptr;
        std::memcpy(member->addressIn(base), &none, sizeof(none));
        // Without an adopt hook the storage pointer is the array; with one the
        // member decides (a string borrows its text, an array its elements).
        const PResult result = array->adopt(base, data, int32_t(count));
        if (result == PE_NOT_INITIALIZED) std::memcpy(member->addressIn(base), &data, sizeof(data));
        else if (result != PE_NOERR) return result;
        // A count kept elsewhere in the object must not claim more than was attached.
        return array->getCount(base) > count ? PE_CORRUPT : PE_NOERR;
    }
    if (kind == PARRAY_ZODIV_ARRAY || kind == PARRAY_ZODIV_SHARRAY) {
        // What the file left in the count and the field is no storage of the
        // array's own: the adopt must not release it. An engine array frees
        // its element pointer whatever its count, so that goes too; a short
        // array's field may hold its one element, which the adopt keeps.
        uint8_t* const at = member->addressIn(base);
        const uint32_t none = 0;
        std::memcpy(at, &none, sizeof(none));
        if (kind == PARRAY_ZODIV_ARRAY) {
            void* const noElements = nullptr;
            std::memcpy(at + offsetof(PArray<void*>, m_els), &noElements, sizeof(noElements));
        }
        return array->adopt(base, data, int32_t(count));
    }
    return PE_INVALID;
}

// A header's fix-up count is the sum of its lists' counts.
bool PLoader::fixupCountsAdd(uint32_t total, uint32_t PInstanceListHeader::*count) const {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < m_listCount; ++i) sum += m_lists[i].m_header.*count;
    return sum == total;
}

// Room for a list's decoded fix-ups, once the rest of the section is known
// to be able to code that many: 6 when it cannot, 13 when memory is short.
template <class Entry>
PResult PLoader::decodingRoom(PBuffer& room, const PFixupCursor& cursor, const PListState& state, uint32_t count,
                              Entry** entries) const {
    if (count > MostFixups(cursor.m_size - cursor.m_position, state.m_header.m_count)) return PE_CORRUPT;
    const uint64_t bytes = uint64_t(count) * sizeof(Entry);
    if (room.size() < bytes && !room.allocate(bytes, 8)) return PE_OUT_OF_MEMORY;
    *entries = reinterpret_cast<Entry*>(room.data());
    return PE_NOERR;
}

PResult PLoader::applyPointerArrayFixups() {
    PBuffer section, decoded;
    PResult result = readBuffer(section, m_header.m_pointerArrayFixupSize, 4);
    if (result != PE_NOERR) return result;
    if (!fixupCountsAdd(m_header.m_pointerArrayFixupCount, &PInstanceListHeader::m_pointerArrayFixupCount))
        return PE_CORRUPT;
    PFixupCursor cursor(section.data(), section.size());
    uint8_t* globalCursor = m_globalSlots;
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        const uint32_t count = s.m_header.m_pointerArrayFixupCount;
        if (!count) continue;
        PArrayFixup* mine = nullptr;
        if ((result = decodingRoom(decoded, cursor, s, count, &mine)) != PE_NOERR) return result;
        if ((result = DecodeArrayFixups(cursor, count, s.m_header.m_count, mine)) != PE_NOERR) return result;
        if (!s.m_list) continue;
        uint8_t* slot = m_inPlace ? globalCursor : s.m_slots;
        uint8_t* const slotsEnd = m_inPlace ? m_globalSlotsEnd : s.m_slots + 8ull * s.m_header.m_pointersInArraysCount;
        for (uint32_t k = 0; k < count; ++k) {
            const PArrayFixup& f = mine[k];
            uint8_t* base = static_cast<uint8_t*>(s.m_list->objectAtIndex(f.m_objectIndex));
            if (!base) return PE_NOT_FOUND;
            uint32_t element = 0;
            PClassMappingMemberEntry* e = findMember(s, f.m_member, &base, &element,
                                                     "Pointer array fixup refers to array '%s::%s' not in current runtime\n", false);
            if (!e) continue;
            if (!slot || f.m_count > uint64_t(slotsEnd - slot) / 8) return PE_CORRUPT;
            if (attachArray(e->m_programMember, base, slot, f.m_count) != PE_NOERR)
                PrintTTY(PTTY_WARNING, "Error occurred when setting '%s::%s' to refer to an external buffer\n",
                         e->m_classEntry->m_name ? e->m_classEntry->m_name : "UNKNOWN", e->m_name ? e->m_name : "UNKNOWN");
            slot += 8ull * f.m_count;
        }
        if (m_inPlace) globalCursor = slot;
    }
    return PE_NOERR;
}

PResult PLoader::applyPointerFixups() {
    PBuffer section, decoded;
    PResult result = readBuffer(section, m_header.m_pointerFixupSize, 4);
    if (result != PE_NOERR) return result;
    if (!fixupCountsAdd(m_header.m_pointerFixupCount, &PInstanceListHeader::m_pointerFixupCount)) return PE_CORRUPT;
    const PResolvedUserFixup* userFixups = reinterpret_cast<const PResolvedUserFixup*>(m_userFixups.data());
    PFixupCursor cursor(section.data(), section.size());
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        const uint32_t count = s.m_header.m_pointerFixupCount;
        if (!count) continue;
        PPointerFixup* mine = nullptr;
        if ((result = decodingRoom(decoded, cursor, s, count, &mine)) != PE_NOERR) return result;
        if ((result = DecodePointerFixups(cursor, count, s.m_header.m_count, mine)) != PE_NOERR) return result;
        if (!s.m_list) continue;
        for (uint32_t k = 0; k < count; ++k) {
            const PPointerFixup& f = mine[k];
            uint8_t* base = static_cast<uint8_t*>(s.m_list->objectAtIndex(f.m_objectIndex));
            if (!base) return PE_NOT_FOUND;
            uint32_t element = f.m_elementIndex;
            bool raw = false;
            PClassMappingMemberEntry* e = findMember(s, f.m_member, &base, &element,
                                                     "Pointer fixup refers to array '%s::%s' not in current runtime\n", true, &raw);
            if (raw) {
                if ((result = writeRawPointer(s, f, base)) != PE_NOERR) return result;
                continue;
            }
            if (!e) continue;
            PClassDataMember* pm = e->m_programMember;
            // An engine array's type is its container class; its elements point at the element class.
            const PClassDataMemberArray* pointers = pm->asArray();
            PType* const pointeeType = pointers && pointers->elementsArePointers() ? pointers->getElementType() : pm->m_type;
            PClassDescriptor* memberClass = AsClass(pointeeType);
            // Named semantics are static records found by name: only a fixup of their own type may fill them.
            const bool byName = pointeeType && pointeeType->asNamedSemanticDescriptor() != nullptr;

            // The value.
            void* value = nullptr;
            const PResolvedUserFixup* deferred = nullptr;
            if (f.m_userFixupIndex >= 0 && uint32_t(f.m_userFixupIndex) < m_header.m_userFixupCount) {
                const PResolvedUserFixup& u = userFixups[f.m_userFixupIndex];
                if (byName && u.m_type != pointeeType) return PE_CORRUPT;
                // A record found by name is only an object of the member's
                // class when its type is that class (or derives from it).
                PClassDescriptor* given = AsClass(u.m_type);
                if (!u.m_defer && memberClass && !(given && given->isTypeOf(memberClass))) {
                    PrintTTY(PTTY_ERROR, "User fixup of '%s::%s' gives a '%s' where a '%s' is wanted\n",
                             s.m_list->m_classDescriptor->getName(), pm->getName(),
                             u.m_type && u.m_type->m_name ? u.m_type->m_name : "UNKNOWN", memberClass->getName());
                    return PE_CORRUPT;
                }
                if (u.m_defer) deferred = &u;
                else value = u.m_value;
            } else {
                if (byName) return PE_CORRUPT;
                if (f.m_targetListIndex >= m_listCount) return PE_NOT_FOUND;
                PListState& t = m_lists[f.m_targetListIndex];
                if (!t.m_list) return PE_NOT_FOUND;
                uint8_t* target = static_cast<uint8_t*>(t.m_list->objectAtIndex(f.m_targetObjectIndex));
                if (!target) return PE_NOT_FOUND;
                PClassDescriptor* targetClass = t.m_list->m_classDescriptor;
                if (!memberClass) {
                    if (f.m_targetOffset > t.m_header.m_arraysSize) return PE_CORRUPT;
                    value = t.m_arrays + f.m_targetOffset;
                    const PType* pointee = pointers ? pointers->getElementType() : pm->m_type;
                    if (!Aligned(value, pointee ? pointee->m_alignment : 1)) return PE_CORRUPT;
                } else if (f.m_targetOffset == 0 && targetClass->isTypeOf(memberClass)) {
                    value = target - memberClass->m_offsetToBase;
                } else {
                    uint8_t* at = target;
                    PClassMappingMemberEntry* found = m_mapping->findMemberAtOffset(t.m_entry, &at, f.m_targetOffset, memberClass);
                    if (!found) return PE_NOT_FOUND;
                    PClassDescriptor* embedded = AsClass(found->m_programMember->m_type);
                    // The search stops at an embedded object of the member's class.
                    if (at != target && embedded && embedded->isTypeOf(memberClass) && found->m_classEntry != nullptr &&
                        !found->m_programMember->isPointer()) {
                        value = at - memberClass->m_offsetToBase;
                    } else {
                        value = found->m_programMember->addressIn(at);
                        // Only an object of the class (an array's: of its
                        // element class) will do: an embedded one, or one whose
                        // start or base this is. A pointer into the middle of an
                        // object would hand out its insides as another.
                        PClassDescriptor* wanted = memberClass;
                        if (pointers && !pointers->elementsArePointers()) wanted = AsClass(pointers->getElementType());
                        // The object found: the target itself, or the nested one
                        // holding the member.
                        PClassDescriptor* holder = at == target ? targetClass
                                                   : found->m_classEntry ? found->m_classEntry->m_programClass
                                                                         : nullptr;
                        const bool object = wanted && embedded && embedded->isTypeOf(wanted) &&
                                            !found->m_programMember->isPointer();
                        const bool start = wanted && holder && holder->isTypeOf(wanted) &&
                                           (value == at || value == at - wanted->m_offsetToBase);
                        if (wanted && !object && !start) {
                            PrintTTY(PTTY_ERROR, "Pointer fixup of '%s::%s' lands in a '%s' where a '%s' is wanted\n",
                                     s.m_list->m_classDescriptor->getName(), pm->getName(), targetClass->getName(),
                                     wanted->getName());
                            return PE_CORRUPT;
                        }
                    }
                }
            }

            // The write.
            const uint32_t kind = pm->getArrayKind();
            if (kind == PARRAY_NONE || kind == PARRAY_FIXED_SIZE) {
                if (!pm->isPointer()) continue;
                const uint32_t slots = kind == PARRAY_FIXED_SIZE ? pm->asArray()->getCount(base) : 1;
                if (element >= slots) return PE_CORRUPT;
                void** slot = reinterpret_cast<void**>(pm->addressIn(base) + 8ull * element);
                if (deferred) {
                    if ((result = chainSlot(s, pm->getName(), slot, *deferred, memberClass)) != PE_NOERR) return result;
                } else {
                    if (!claimSlot(s, pm->getName(), slot)) return PE_CORRUPT;
                    std::memcpy(slot, &value, sizeof(value));
                }
            } else if (pm->asArray()->elementsArePointers()) {
                // An array of pointers: its elements are pointer slots of this load.
                uint8_t* data = static_cast<uint8_t*>(pm->asArray()->getData(base));
                uint8_t* const slotsBegin = m_inPlace ? m_globalSlots : s.m_slots;
                uint8_t* const slotsEnd = m_inPlace ? m_globalSlotsEnd : s.m_slots + 8ull * s.m_header.m_pointersInArraysCount;
                // A short array of one keeps its element in its own field, inside the object.
                const bool inPlace = (pm->m_flags & PCLASSMEMBER_INLINE_SINGLE) && data == pm->addressIn(base) &&
                                     pm->asArray()->getCount(base) == 1;
                if (inPlace ? element != 0
                            : !data || data < slotsBegin || data >= slotsEnd || element >= uint64_t(slotsEnd - data) / 8)
                    return PE_CORRUPT;
                void** slot = reinterpret_cast<void**>(data + 8ull * element);
                if (deferred) {
                    if ((result = chainSlot(s, pm->getName(), slot, *deferred, memberClass)) != PE_NOERR) return result;
                } else {
                    if (!claimSlot(s, pm->getName(), slot)) return PE_CORRUPT;
                    std::memcpy(slot, &value, sizeof(value));
                }
            } else {
                // Any other array takes the target as its storage, element index as its count.
                if (deferred || !value) return PE_CORRUPT;
                PType* elementType = pm->asArray()->getElementType();
                const uint64_t bytes = uint64_t(element) * (elementType ? elementType->m_size : 0);
                if (!aListHoldsRange(value, bytes)) return PE_CORRUPT;
                // Objects over a list's objects only as whole objects of their
                // class: a count running past them would read the list's
                // child data (texts) as members.
                if (PClassDescriptor* elementClass = AsClass(elementType)) {
                    if (!listHoldsObjects(value, bytes, elementClass)) {
                        PrintTTY(PTTY_ERROR, "Array '%s::%s' of %u '%s' does not lie on objects of its class\n",
                                 s.m_list->m_classDescriptor->getName(), pm->getName(), element, elementClass->getName());
                        return PE_CORRUPT;
                    }
                }
                attachArray(pm, base, value, element);
            }
        }
    }
    return PE_NOERR;
}

// A pointer of a header class at a raw offset (no member describes it): the
// slot must lie in the list's own storage.
PResult PLoader::writeRawPointer(PListState& s, const PPointerFixup& f, uint8_t* base) {
    const uint32_t offset = f.m_member & ~FIXUP_MEMBER_BY_OFFSET;
    uint8_t* at = base + offset + 8ull * f.m_elementIndex;
    // Only the child data is open to raw writes, never the object itself.
    const uint8_t* children = static_cast<const uint8_t*>(s.m_list->m_storage) +
                              uint64_t(s.m_list->m_count) * s.m_list->m_classDescriptor->m_size;
    if (f.m_elementIndex > 0x0FFFFFFFu || !s.m_list->holdsRange(at, 8) || at < children) return PE_CORRUPT;
    void** slot = reinterpret_cast<void**>(at);
    if (f.m_userFixupIndex >= 0 && uint32_t(f.m_userFixupIndex) < m_header.m_userFixupCount) {
        const PResolvedUserFixup& u = reinterpret_cast<const PResolvedUserFixup*>(m_userFixups.data())[f.m_userFixupIndex];
        if (u.m_defer) return chainSlot(s, nullptr, slot, u, nullptr);
        if (!claimSlot(s, nullptr, slot)) return PE_CORRUPT;
        std::memcpy(slot, &u.m_value, sizeof(void*));
        return PE_NOERR;
    }
    if (f.m_targetListIndex >= m_listCount || !m_lists[f.m_targetListIndex].m_list) return PE_NOT_FOUND;
    PListState& t = m_lists[f.m_targetListIndex];
    uint8_t* target = static_cast<uint8_t*>(t.m_list->objectAtIndex(f.m_targetObjectIndex));
    if (!target) return PE_NOT_FOUND;
    void* value = nullptr;
    if (f.m_targetOffset == 0) {
        value = target - t.m_list->m_classDescriptor->m_offsetToBase;
    } else {
        uint8_t* in = target;
        PClassMappingMemberEntry* found = m_mapping->findMemberAtOffset(t.m_entry, &in, f.m_targetOffset, nullptr);
        if (!found || !found->m_programMember) return PE_NOT_FOUND;
        value = found->m_programMember->addressIn(in);
    }
    if (!claimSlot(s, nullptr, slot)) return PE_CORRUPT;
    std::memcpy(slot, &value, sizeof(value));
    return PE_NOERR;
}

PResult PLoader::chainSlot(const PListState& s, const char* member, void** slot, const PResolvedUserFixup& fixup,
                           PClassDescriptor* wanted) {
    if (!claimSlot(s, member, slot)) return PE_CORRUPT;
    if (wanted) m_chainedSlots[slot] = {wanted, s.m_list->m_classDescriptor, member};
    // Resolving reads the imports' and the references' own members (the
    // target class, the published asset and its class): none of them may
    // hold a link of a chain still waiting for its value.
    PClassDescriptor* const importClass = GetTypeDescriptor<PAssetReferenceImport>();
    PClassDescriptor* const referenceClass = GetTypeDescriptor<PAssetReference>();
    const uint8_t* const at = reinterpret_cast<const uint8_t*>(slot);
    for (uint32_t i = 0; i < m_listCount; ++i) {
        const PInstanceList* list = m_createdLists[i];
        if (!list || !list->m_storage) continue;
        PClassDescriptor* c = list->m_classDescriptor;
        if (!c->isTypeOf(importClass) && !c->isTypeOf(referenceClass)) continue;
        const uint8_t* storage = static_cast<const uint8_t*>(list->m_storage);
        if (at < storage || uint64_t(at - storage) >= uint64_t(list->m_count) * list->slotSize()) continue;
        const char* owner = s.m_list->m_classDescriptor->getName();
        PrintTTY(PTTY_ERROR, "Import fixup of '%s::%s' would chain a member of a '%s', which resolving imports reads\n",
                 owner ? owner : "UNKNOWN", member ? member : "(raw)", c->getName() ? c->getName() : "UNKNOWN");
        return PE_CORRUPT;
    }
    const PUserFixupContext context = {m_createdLists, m_listCount};
    return PAssetReferenceImport::ChainSlot(slot, fixup.m_data, fixup.m_size, &context) == PE_NOERR
               ? PE_NOERR
               : PE_INSUFFICIENT_INFO;
}

PResult PLoader::checkImportTargets() {
    if (m_chainedSlots.empty()) return PE_NOERR;
    // The lists ChainSlot chains to: the first of exactly the import class.
    PClassDescriptor* const importClass = GetTypeDescriptor<PAssetReferenceImport>();
    const PInstanceList* imports = nullptr;
    for (uint32_t i = 0; i < m_listCount && !imports; ++i)
        if (m_createdLists[i] && m_createdLists[i]->m_classDescriptor == importClass) imports = m_createdLists[i];
    if (!imports) return PE_NOERR;
    for (uint32_t i = 0; i < imports->m_count; ++i) {
        const void* base = imports->objectAtIndex(i);
        if (!base) continue;
        const auto* import = static_cast<const PAssetReferenceImport*>(static_cast<const PBase*>(base));
        PClassDescriptor* target = import->m_targetAssetType ? import->m_targetAssetType : GetTypeDescriptor<PBase>();
        // Each slot was taken once, so the chain ends within the slots filled.
        size_t steps = m_filledSlots.size() + 1;
        for (void* const* slot = import->m_chain; slot && steps; slot = static_cast<void* const*>(*slot), --steps) {
            const auto found = m_chainedSlots.find(slot);
            if (found == m_chainedSlots.end()) continue;
            const PChainedSlot& c = found->second;
            // Resolving points the slot at the target class's part.
            if (target->isTypeOf(c.m_wanted) && target->m_offsetToBase == c.m_wanted->m_offsetToBase) continue;
            PrintTTY(PTTY_ERROR, "Import fixup of '%s::%s' imports a '%s' where a '%s' is wanted\n",
                     c.m_owner && c.m_owner->getName() ? c.m_owner->getName() : "UNKNOWN",
                     c.m_member ? c.m_member : "(raw)", target->getName() ? target->getName() : "UNKNOWN",
                     c.m_wanted->getName() ? c.m_wanted->getName() : "UNKNOWN");
            return PE_CORRUPT;
        }
    }
    return PE_NOERR;
}

bool PLoader::claimSlot(const PListState& s, const char* member, const void* slot) {
    // A chained slot holds the next slot of its chain: a second fix-up would
    // close the chain on itself, splice two imports' chains together, or
    // leave a link where resolving expects one. A pointer written off the
    // alignment covers two slots.
    const uintptr_t at = reinterpret_cast<uintptr_t>(slot);
    const uintptr_t first = at & ~uintptr_t(alignof(void*) - 1);
    const bool straddles = first != at;
    const bool taken = m_filledSlots.count(first) || (straddles && m_filledSlots.count(first + alignof(void*)));
    if (!taken) {
        m_filledSlots.insert(first);
        if (straddles) m_filledSlots.insert(first + alignof(void*));
        return true;
    }
    const char* owner = s.m_list->m_classDescriptor->getName();
    PrintTTY(PTTY_ERROR, "Pointer fixup of '%s::%s' fills a pointer slot that another fixup already filled\n",
             owner ? owner : "UNKNOWN", member ? member : "(raw)");
    return false;
}

// Whether a type's swap from the file's order reverses the bytes of a 2-, 4-
// or 8-byte value, as the swap of numbers does: tried on numbered bytes.
bool SwapReversesBytes(const PType* type) {
    const uint32_t size = type->m_size;
    if (size != 2 && size != 4 && size != 8) return false;
    uint8_t value[8];
    for (uint32_t b = 0; b < size; ++b) value[b] = uint8_t(b + 1);
    type->endianSwap(value, true);
    for (uint32_t b = 0; b < size; ++b)
        if (value[b] != size - b) return false;
    return true;
}

void ReverseEach(uint8_t* data, uint32_t count, uint32_t size) {
    if (size == 2) Reverse<uint16_t>(data, count);
    else if (size == 4) Reverse<uint32_t>(data, count);
    else Reverse<uint64_t>(data, count);
}

PResult PLoader::applyArrayFixups() {
    PBuffer section, decoded;
    PResult result = readBuffer(section, m_header.m_arrayFixupSize, 4);
    if (result != PE_NOERR) return result;
    if (!fixupCountsAdd(m_header.m_arrayFixupCount, &PInstanceListHeader::m_arrayFixupCount)) return PE_CORRUPT;
    PFixupCursor cursor(section.data(), section.size());
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        const uint32_t count = s.m_header.m_arrayFixupCount;
        if (!count) continue;
        PArrayFixup* mine = nullptr;
        if ((result = decodingRoom(decoded, cursor, s, count, &mine)) != PE_NOERR) return result;
        if ((result = DecodeArrayFixups(cursor, count, s.m_header.m_count, mine)) != PE_NOERR) return result;
        if (!s.m_list) continue;
        // The array a member index names, kept while the fix-ups after it name the same.
        struct {
            uint32_t m_member = FIXUP_MEMBER_BY_OFFSET;
            PClassMappingMemberEntry* m_entry = nullptr;
            PType* m_elementType = nullptr;
            bool m_pointers = false;
            bool m_swapElements = false;
            bool m_reverseElements = false;  // the swap is each element's bytes reversed
            uint64_t m_elementSize = 0;
            uint32_t m_alignment = 1;
        } known;
        // The objects and elements lie far apart: each is fetched a few fix-ups ahead.
        constexpr uint32_t AHEAD = 8;
        const auto fetch = [&](const PArrayFixup& f) {
            if (f.m_objectIndex < s.m_list->m_count) __builtin_prefetch(s.m_list->slot(f.m_objectIndex), 1);
            if (f.m_offset < s.m_header.m_arraysSize) __builtin_prefetch(s.m_arrays + f.m_offset, 1);
        };
        for (uint32_t k = 0; k < count && k < AHEAD; ++k) fetch(mine[k]);
        for (uint32_t k = 0; k < count; ++k) {
            const PArrayFixup& f = mine[k];
            if (k + AHEAD < count) fetch(mine[k + AHEAD]);
            uint8_t* base = static_cast<uint8_t*>(s.m_list->objectAtIndex(f.m_objectIndex));
            if (!base) return PE_NOT_FOUND;
            if (f.m_member != known.m_member || (f.m_member & FIXUP_MEMBER_BY_OFFSET)) {
                known.m_member = FIXUP_MEMBER_BY_OFFSET;
                uint32_t element = 0;
                PClassMappingMemberEntry* e = findMember(s, f.m_member, &base, &element,
                                                         "Array fixup refers to array '%s::%s' not in current runtime\n", false);
                if (!e) continue;
                PClassDataMemberArray* array = e->m_programMember->asArray();
                if (!array || array->m_arrayKind == PARRAY_FIXED_SIZE) continue;
                known.m_member = f.m_member;
                known.m_entry = e;
                known.m_elementType = array->getElementType();
                known.m_pointers = array->elementsArePointers();
                known.m_elementSize = known.m_pointers ? 8 : (known.m_elementType ? known.m_elementType->m_size : 0);
                known.m_alignment = known.m_pointers ? 8 : known.m_elementType ? known.m_elementType->m_alignment : 1;
                known.m_swapElements = m_swap && known.m_elementType && !known.m_pointers &&
                                       !known.m_elementType->asClassDescriptor();
                known.m_reverseElements = known.m_swapElements && SwapReversesBytes(known.m_elementType);
            }
            if (uint64_t(f.m_offset) + uint64_t(f.m_count) * known.m_elementSize > s.m_header.m_arraysSize)
                return PE_CORRUPT;
            uint8_t* data = s.m_arrays + f.m_offset;
            if (!Aligned(data, known.m_alignment)) return PE_CORRUPT;
            if (known.m_reverseElements) ReverseEach(data, f.m_count, uint32_t(known.m_elementSize));
            else if (known.m_swapElements) known.m_elementType->endianSwapArray(data, f.m_count, true);
            if (attachArray(known.m_entry->m_programMember, base, data, f.m_count) == PE_CORRUPT) return PE_CORRUPT;
        }
    }
    return PE_NOERR;
}

PResult PLoader::checkLoadedValues() {
    PLoadedValueCheck& check = m_valueCheck;
    for (uint32_t i = 0; i < m_listCount && check.sound(); ++i) {
        const PInstanceList* list = m_lists[i].m_list;
        if (!list) continue;
        PClassDescriptor* c = list->m_classDescriptor;
        const auto values = m_lists[i].m_checkedAsRead ? PLoadedValueCheck::AFTER_FIXUPS : PLoadedValueCheck::ALL;
        if (!check.objects(c, static_cast<uint8_t*>(list->m_firstObject), list->m_count, values)) break;
        if (c->m_flags & PClassDescriptor::FLAG_HEADER) c->visitChildren(list->m_firstObject, &check);
        if (!check.sound()) break;
    }
    if (check.sound()) return PE_NOERR;
    const PClassDataMember* member = check.member();
    const char* owner = member && member->m_classDescriptor ? member->m_classDescriptor->m_name : nullptr;
    PrintTTY(PTTY_WARNING, "'%s::%s' holds a bool that is neither 0 nor 1, or counts elements without storage\n",
             owner ? owner : "UNKNOWN", member && member->m_name ? member->m_name : "UNKNOWN");
    return PE_CORRUPT;
}

void PLoader::resetLoadedObjects() {
    if (LoadResets().empty()) return;
    PLoadResets resets;
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PInstanceList* list = m_createdLists[i];
        if (!list) continue;
        for (uint32_t k = 0; k < list->m_count; ++k)
            if (void* base = list->objectAtIndex(k))
                resets.object(list->m_classDescriptor, static_cast<uint8_t*>(base));
    }
}

PResult PLoader::runLoadHooks() {
    InstallDynamicLoadHooks();
    PClassDescriptor* reference = GetTypeDescriptor<PAssetReference>();
    PClassDescriptor* dynamicClass = GetTypeDescriptor<PClassDescriptorDynamic>();
    PClassDescriptor* dynamicMember = GetTypeDescriptor<PClassDataMemberDynamic>();
    PClassDescriptor* memberRecord = GetTypeDescriptor<PClassMember>();
    // Stored classes and members become live only once their hook has built
    // them: until then their bytes are no objects that could be destroyed.
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PInstanceList* list = m_createdLists[i];
        if (!list) continue;
        // Member records of any kind come alive unlinked and owning no name,
        // whatever destroys them first.
        if (list->m_classDescriptor->isTypeOf(memberRecord)) ResetLoadedMembers(list);
        const bool stored = list->m_classDescriptor == dynamicClass || list->m_classDescriptor == dynamicMember;
        list->m_objectsLive = stored ? 0 : 1;
        if (list->m_classDescriptor == reference || list->m_classDescriptor == dynamicClass) {
            const PResult result = list->m_classDescriptor->postLoad(list);
            if (result != PE_NOERR) return result;
            list->m_objectsLive = 1;
        }
    }
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PInstanceList* list = m_createdLists[i];
        if (!list || list->m_classDescriptor != dynamicMember) continue;
        const PResult result = list->m_classDescriptor->postLoad(list);
        if (result != PE_NOERR) return result;
        list->m_objectsLive = 1;
    }
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PInstanceList* list = m_createdLists[i];
        if (!list || list->m_classDescriptor != dynamicClass) continue;
        const PResult result = AdoptLoadedClasses(list);
        if (result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

// Lists of classes the file defines take the cluster's own class of that name
// when a stored class object replaced the one built for the load.
void PLoader::adoptRebuiltClasses() {
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        if (!s.m_list || !(s.m_entry->m_storedClass->m_flags & PPackedClass::FLAG_DYNAMIC) || !s.m_entry->m_name)
            continue;
        PClassDescriptor* own = m_cluster.getClassDescriptor(s.m_entry->m_name);
        // The objects were read for the list's class: only a class of their layout may take them.
        if (!own || own == s.m_list->m_classDescriptor || !HasSameLayout(own, s.m_list->m_classDescriptor)) continue;
        if (s.m_entry->m_defaultData) MergeDefaultImage(own, s.m_entry->m_defaultData);
        s.m_list->m_classDescriptor = own;
    }
}

}  // namespace

PResult LoadCluster(PStreamReader& stream, PCluster& cluster) {
    PLoader loader(stream, cluster);
    return loader.load();
}

void SetClusterResourceLoader(PClusterResourceLoader loader) { s_resourceLoader = loader ? loader : SkipResources; }

void RegisterLoadReset(PClassDescriptor* descriptor, PLoadReset reset) {
    AddOnce(LoadResets(), descriptor, reset);
}

void RegisterFinishCheck(PClassDescriptor* descriptor, PLoadCheck check) {
    AddOnce(FinishChecks(), descriptor, check);
}

PResult RunFinishChecks(PCluster* cluster, bool untilRefused) {
    if (!cluster) return PE_NULL_POINTER;
    PResult refused = PE_NOERR;
    for (PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list)) {
        if (!list->m_objectsLive) continue;
        for (const PRegisteredLoadCheck& check : FinishChecks()) {
            if (!list->m_classDescriptor->isTypeOf(check.m_descriptor)) continue;
            const PResult result = check.m_run(list);
            if (result == PE_NOERR) continue;
            if (untilRefused) return result;
            if (refused == PE_NOERR) refused = result;
        }
    }
    return refused;
}

void RegisterLoadCheck(PClassDescriptor* descriptor, PLoadCheck check) {
    AddOnce(LoadChecks(), descriptor, check);
}
PClusterResourceLoader GetClusterResourceLoader() { return s_resourceLoader; }

}  // namespace Zodiv::PSerialization::PBinary
