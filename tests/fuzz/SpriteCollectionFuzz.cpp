// Fuzz target of sprite clusters: a cluster that loads is finished, which
// refuses collections whose index maps disagree with their counts; each
// accepted collection is then mapped and worked (sprites added until it is
// full or 64 are added, every other one removed, every ID asked, all removed)
// and its free list must still hold exactly the free IDs. No device: the
// upload fails cleanly without one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ClusterWalk.h"
#include "Engine/ZodivEngine.h"
#include "FuzzQuiet.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "Sprite/ZodivSpriteCollection.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PSprite;

void CheckFreeList(const PSpriteCollection& collection) {
    const uint32_t max = collection.m_maxSpriteCount;
    uint32_t walked = 0;
    for (uint32_t id = collection.m_nextAvailableSpriteID; id != max; id = collection.m_indexMap[id]) {
        if (id > max || ++walked > max) std::abort();
    }
    if (walked != max - collection.m_currentSpriteCount) std::abort();
}

void Work(PSpriteCollection& collection) {
    collection.map();
    std::vector<int32_t> added;
    for (int i = 0; i < 64; ++i) {
        const int32_t id = collection.addSprite();
        if (id < 0) break;
        added.push_back(id);
        collection.setPosition(uint32_t(id), float(i), 0.0f);
    }
    for (size_t i = 0; i < added.size(); i += 2) collection.removeSprite(uint32_t(added[i]));
    CheckFreeList(collection);
    const uint32_t asked = collection.m_maxSpriteCount < 256 ? collection.m_maxSpriteCount + 2 : 256;
    for (uint32_t id = 0; id < asked; ++id) collection.isInCollection(id);
    collection.unmap();
    collection.removeAllSprites();
    CheckFreeList(collection);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        fuzzsupport::SilenceEngineOutput();
        if (InitializeEngine() != PE_NOERR) std::abort();
        return true;
    }();
    (void)started;
    if (size > 0xFFFFFFFFu) return 0;
    PCluster cluster;
    PSerialization::PStreamReaderMemory stream(data, uint32_t(size));
    PResult result = PSerialization::PBinary::LoadCluster(stream, cluster);
    stream.close();
    if (result == PE_NOERR) result = PCluster::finish(&cluster);
    if (result != PE_NOERR) return 0;
    fuzzsupport::WalkCluster(cluster);
    for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l)) {
        if (l->m_classDescriptor != GetTypeDescriptor<PSpriteCollection>()) continue;
        for (uint32_t i = 0; i < l->m_count; ++i) {
            if (auto* collection = static_cast<PSpriteCollection*>(l->objectAtIndex(i))) Work(*collection);
        }
    }
    return 0;
}
