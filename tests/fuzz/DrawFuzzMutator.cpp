// The draw fuzz target's mutation (libFuzzer builds only).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "ClusterMutator.h"
#include "DrawFuzz.h"
#include "ZodivClusterImage.h"

// Mutations: the choices by bytes; the cluster as the cluster targets mutate
// it; or a word behind the class size of an object of a header class (a
// parameter buffer's records and values): a record kind, a count, a pointer
// fix-up's target left as plain bytes.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

bool MutateBehindHeader(zodivtools::PClusterImage& image, std::minstd_rand& random) {
    std::vector<zodivtools::PClusterImage::List*> lists;
    for (auto& list : image.m_lists) {
        const uint32_t id = list.m_header.m_classID;
        if (list.m_header.m_count == 0 || id >= image.m_classes.size()) continue;
        const uint64_t objects = uint64_t(image.m_classes[id].instanceSize()) * list.m_header.m_count;
        if (list.m_block.size() >= objects + 4) lists.push_back(&list);
    }
    if (lists.empty()) return false;
    auto& list = *lists[random() % lists.size()];
    const uint32_t instance = image.m_classes[list.m_header.m_classID].instanceSize();
    const uint64_t objects = uint64_t(instance) * list.m_header.m_count;
    const size_t words = (list.m_block.size() - objects) / 4;
    const size_t at = size_t(objects) + 4 * (random() % words);
    static const uint32_t kinds[] = {0,  66, 67,  68,  71,  72,         73,         74,         75,
                                     76, 77, 78,  222, 226, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 255};
    uint32_t word = (random() & 1) ? kinds[random() % std::size(kinds)] : uint32_t(random());
    std::memcpy(list.m_block.data() + at, &word, 4);
    return true;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    constexpr size_t CHOICES = fuzzsupport::DRAW_CHOICE_BYTES;
    if (size < CHOICES || maxSize < CHOICES) return LLVMFuzzerMutate(data, size, maxSize);
    std::minstd_rand random(seed | 1);
    switch (random() % 4) {
        case 0: {
            LLVMFuzzerMutate(data, CHOICES, CHOICES);
            return size;
        }
        case 1: {
            zodivtools::PClusterImage image;
            if (zodivtools::ReadClusterImage(data + CHOICES, size - CHOICES, &image) == Zodiv::PE_NOERR &&
                MutateBehindHeader(image, random)) {
                std::vector<uint8_t> file;
                zodivtools::WriteClusterImage(image, file);
                if (file.size() + CHOICES <= maxSize) {
                    std::memcpy(data + CHOICES, file.data(), file.size());
                    return file.size() + CHOICES;
                }
            }
            [[fallthrough]];
        }
        default:
            return CHOICES + fuzzsupport::MutateClusterFile(data + CHOICES, size - CHOICES, maxSize - CHOICES, seed,
                                                            LLVMFuzzerMutate);
    }
}
