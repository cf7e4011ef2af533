#pragma once
// The structure-aware mutation of the cluster fuzz targets: the input is
// taken apart (zodivtools::PClusterImage), one link, record, count or kind
// word is changed, and the file is written again, so that the mutant still
// passes the loader's section checks and moves a link instead of breaking
// the file at its first word.
#include <cstddef>
#include <cstdint>
#include <random>

#include "ZodivClusterImage.h"

namespace fuzzsupport {

// The byte-level mutation (libFuzzer's LLVMFuzzerMutate): the fallback for
// inputs that are no cluster, and the mutation of object bytes.
using ByteMutator = size_t (*)(uint8_t* data, size_t size, size_t maxSize);

// One structural change of the image; false when the kind drawn finds
// nothing to change (the caller draws again).
bool MutateClusterImage(zodivtools::PClusterImage& image, std::minstd_rand& random, ByteMutator bytes);

// A mutant of the cluster file in data (size bytes, room for maxSize): the
// new size. One to three changes; the byte mutator for what does not read as
// a cluster of this machine's byte order, and for one draw in eight.
size_t MutateClusterFile(uint8_t* data, size_t size, size_t maxSize, uint32_t seed, ByteMutator bytes);

// The same for a file that holds clusters (a package): one cluster, found by
// its marker, is mutated in place of its old bytes; the container's offsets
// are not moved, so the mutant keeps the cluster's size (zeros fill what it
// no longer needs). Clusters of the other byte order get byte mutations.
size_t MutateEmbeddedClusters(uint8_t* data, size_t size, size_t maxSize, uint32_t seed, ByteMutator bytes);

}  // namespace fuzzsupport
