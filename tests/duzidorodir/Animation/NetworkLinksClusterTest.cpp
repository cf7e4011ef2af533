// Clocks and data sources whose links loop or leave the cluster are refused at
// load: a clock's time and every walk over a network recurse down these links.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Animation/ZodivAnimatableComponent.h"
#include "Animation/ZodivAnimationBlender.h"
#include "Animation/ZodivAnimationController.h"
#include "Animation/ZodivAnimationSlotFilter.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "AnimationDataSupport.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "TestSupport.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace animtest;

constexpr int kImported = 9;

// Lists, in order: the import, two scale-offset clocks, one interval clock,
// one playback slot (its two clocks embedded), a weighted blender with one
// source, a slot filter, a target blender and a controller. A link names an
// object of one of them by the list's letter and index.
struct Link {
    const char* member;
    char list;  // 's' scale clocks, 'i' interval clock, 'p' slot, 'w' blender, 'f' filter, 't' target, 'c' controller
    uint32_t object;
    char toList;  // as above, or 'x' for an import
    uint32_t toObject;  // of an import: 0 a clock, 1 a data source
    const char* toEmbedded = nullptr;  // a clock embedded in the slot
};

struct NetworkCase {
    const char* what;
    std::vector<Link> links;
    const char* refusal;  // null: the cluster loads
};

uint32_t EmbeddedOffset(const char* member) {
    const PBlendableAnimationSource slot;
    const auto* at = std::strcmp(member, "m_timeIntervalController") == 0
                         ? reinterpret_cast<const uint8_t*>(&slot.m_timeIntervalController)
                         : reinterpret_cast<const uint8_t*>(&slot.m_timeScaleOffsetController);
    return uint32_t(at - reinterpret_cast<const uint8_t*>(&slot));
}

std::vector<uint8_t> WriteNetwork(const NetworkCase& c, bool otherByteOrder) {
    zodivtools::PClusterWriter writer(otherByteOrder);
    // Imports of a clock (0) and of a data source (1).
    PAssetReferenceImport import[2];
    const uint32_t imports = writer.addInstanceList(GetTypeDescriptor<PAssetReferenceImport>(), &import[0], 2);
    const char id[] = "elsewhere";
    PClassDescriptor* const imported[2] = {GetTypeDescriptor<PTimeController>(),
                                           GetTypeDescriptor<PAnimationDataSource>()};
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(writer.addArray(imports, i, "m_id.m_buffer", id, sizeof(id), sizeof(id)), PE_NOERR);
        EXPECT_EQ(writer.addUserFixupPointer(imports, i, "m_targetAssetType", imported[i]), PE_NOERR);
    }
    PTimeScaleOffsetController scales[2];
    PTimeIntervalController interval;
    PBlendableAnimationSource slot;
    PAnimationWeightedBlenderController blender;
    PAnimationSlotFilter filter;
    PAnimationTargetBlenderController target;
    PAnimationController controller;
    const auto list = [&](char letter) -> uint32_t {
        switch (letter) {
            case 's':
                return imports + 1;
            case 'i':
                return imports + 2;
            case 'p':
                return imports + 3;
            case 'w':
                return imports + 4;
            case 'f':
                return imports + 5;
            case 't':
                return imports + 6;
            case 'c':
                return imports + 7;
            default:
                return imports;
        }
    };
    writer.addInstanceList(GetTypeDescriptor<PTimeScaleOffsetController>(), static_cast<PBase*>(&scales[0]), 2);
    writer.addInstanceList(GetTypeDescriptor<PTimeIntervalController>(), static_cast<PBase*>(&interval), 1);
    writer.addInstanceList(GetTypeDescriptor<PBlendableAnimationSource>(), &slot, 1);
    writer.addInstanceList(GetTypeDescriptor<PAnimationWeightedBlenderController>(), static_cast<PBase*>(&blender), 1);
    writer.addInstanceList(GetTypeDescriptor<PAnimationSlotFilter>(), static_cast<PBase*>(&filter), 1);
    writer.addInstanceList(GetTypeDescriptor<PAnimationTargetBlenderController>(), static_cast<PBase*>(&target), 1);
    writer.addInstanceList(GetTypeDescriptor<PAnimationController>(), static_cast<PBase*>(&controller), 1);
    for (const Link& l : c.links) {
        // The blender's one source slot, when a case fills it.
        if (std::strcmp(l.member, "m_sources") == 0) {
            EXPECT_EQ(writer.addPointerArray(list('w'), 0, "m_sources", 1), PE_NOERR);
        }
        if (l.toList == 'x') {
            EXPECT_EQ(writer.addImportPointer(list(l.list), l.object, l.member, l.toObject), PE_NOERR);
            continue;
        }
        const uint32_t offset = l.toEmbedded ? EmbeddedOffset(l.toEmbedded) : 0;
        EXPECT_EQ(writer.addPointer(list(l.list), l.object, l.member, list(l.toList), l.toObject, offset), PE_NOERR)
            << l.member;
    }
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

const char* const kInterval = "m_timeIntervalController";
const char* const kScale = "m_timeScaleOffsetController";

const NetworkCase kCases[] = {
    {"a sound network",
     {{"m_parent", 'i', 0, 's', 0},
      {"m_parent", 's', 0, 's', 1},
      {"m_timeIntervalController.m_parent", 'p', 0, 'p', 0, kScale},
      {"m_animationController.m_timeController", 'p', 0, 'p', 0, kInterval},
      {"m_timeController", 'c', 0, 'i', 0},
      {"m_sources", 'w', 0, 'c', 0},
      {"m_animDataSource", 'f', 0, 'w', 0},
      {"m_animDataSource", 't', 0, 'f', 0}},
     nullptr},
    {"two clocks naming each other as parent",
     {{"m_parent", 's', 0, 's', 1}, {"m_parent", 's', 1, 's', 0}},
     "PTimeScaleOffsetController 0: its parent clocks run in a loop"},
    {"a clock that is its own parent", {{"m_parent", 'i', 0, 'i', 0}}, "PTimeIntervalController 0: its parent clocks"},
    {"a parent clock from another cluster",
     {{"m_parent", 's', 1, 'x', 0}},
     "PTimeScaleOffsetController 1: its parent clocks run in a loop or leave the cluster"},
    {"a slot's clocks naming each other",
     {{"m_timeIntervalController.m_parent", 'p', 0, 'p', 0, kScale},
      {"m_timeScaleOffsetController.m_parent", 'p', 0, 'p', 0, kInterval}},
     "PBlendableAnimationSource 0: its clocks run in a loop"},
    {"a blender that is its own source",
     {{"m_sources", 'w', 0, 'w', 0}},
     "PAnimationWeightedBlenderController 0: the sources or clocks below it run in a loop"},
    {"a filter and a target blender below each other",
     {{"m_animDataSource", 'f', 0, 't', 0}, {"m_animDataSource", 't', 0, 'f', 0}},
     "PAnimationSlotFilter 0: the sources or clocks below it run in a loop"},
    {"a source from another cluster",
     {{"m_animDataSource", 't', 0, 'x', 1}},
     "PAnimationTargetBlenderController 0: the sources or clocks below it run in a loop or leave the cluster"},
    {"a controller whose clock is another cluster's",
     {{"m_timeController", 'c', 0, 'x', 0}},
     "PAnimationController 0: the sources or clocks below it"},
};

class NetworkLinksCluster : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ASSERT_EQ(InitializeEngine(), PE_NOERR); }

    PResult load(const std::vector<uint8_t>& file) {
        m_loaded = std::make_unique<PCluster>();
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        const PResult result = PSerialization::PBinary::LoadCluster(stream, *m_loaded);
        stream.close();
        return result != PE_NOERR ? result : PCluster::finish(m_loaded.get());
    }

    template <class T>
    T* firstOf() const {
        for (PInstanceList* l = m_loaded->firstInstanceList(); l; l = m_loaded->nextInstanceList(l))
            if (l->m_classDescriptor == GetTypeDescriptor<T>()) return static_cast<T*>(l->objectAtIndex(0));
        return nullptr;
    }

    std::unique_ptr<PCluster> m_loaded;
};

TEST_P(NetworkLinksCluster, LinksThatLoopOrLeaveAreRefused) {
    for (const NetworkCase& c : kCases) {
        SCOPED_TRACE(c.what);
        testsupport::CapturedOutput output;
        const PResult result = load(WriteNetwork(c, GetParam()));
        const std::string printed = output.take();
        if (!c.refusal) {
            ASSERT_EQ(result, PE_NOERR) << printed;
            // The loaded chains resolve: the slot's looping clock reads its
            // scaled one, the plain interval clock the chain to the global time.
            PTimeController::SetGlobalTime(2.0f);
            const PBlendableAnimationSource* slot = firstOf<PBlendableAnimationSource>();
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(slot->m_timeIntervalController.m_parent, &slot->m_timeScaleOffsetController);
            EXPECT_FLOAT_EQ(firstOf<PTimeScaleOffsetController>()->getTime(), 2.0f);
            EXPECT_EQ(firstOf<PAnimationSlotFilter>()->getInput(0), firstOf<PAnimationWeightedBlenderController>());
            continue;
        }
        EXPECT_EQ(result, PE_CORRUPT);
        EXPECT_NE(printed.find("Animation links of the cluster do not hold together"), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.refusal), std::string::npos) << printed;
    }
}

// A chain of clocks, each the parent of the one before, or of slot filters,
// each the input of the one before.
std::vector<uint8_t> WriteChain(bool clocks, uint32_t count, bool otherByteOrder) {
    zodivtools::PClusterWriter writer(otherByteOrder);
    uint32_t list = 0;
    if (clocks) {
        std::vector<PTimeScaleOffsetController> chain(count);
        list = writer.addInstanceList(GetTypeDescriptor<PTimeScaleOffsetController>(), static_cast<PBase*>(&chain[0]),
                                      count);
    } else {
        std::vector<PAnimationSlotFilter> chain(count);
        list = writer.addInstanceList(GetTypeDescriptor<PAnimationSlotFilter>(), static_cast<PBase*>(&chain[0]), count);
    }
    for (uint32_t i = 0; i + 1 < count; ++i)
        EXPECT_EQ(writer.addPointer(list, i, clocks ? "m_parent" : "m_animDataSource", list, i + 1), PE_NOERR);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

// Finite is not enough: a time look-up climbs the clocks' parents and a visit
// of a network goes down its sources a call a level, so a chain deeper than
// any network the tools make is refused; one of that depth loads.
TEST_P(NetworkLinksCluster, ChainsDeeperThanAWalkCanGoAreRefused) {
    constexpr uint32_t kDeepest = 256;
    for (const bool clocks : {true, false}) {
        SCOPED_TRACE(clocks ? "clocks" : "sources");
        {
            testsupport::CapturedOutput output;
            ASSERT_EQ(load(WriteChain(clocks, kDeepest, GetParam())), PE_NOERR) << output.take();
        }
        if (clocks) {
            PTimeController::SetGlobalTime(3.0f);
            EXPECT_FLOAT_EQ(firstOf<PTimeScaleOffsetController>()->getTime(), 3.0f);
        }
        m_loaded.reset();
        testsupport::CapturedOutput output;
        EXPECT_EQ(load(WriteChain(clocks, kDeepest + 1, GetParam())), PE_CORRUPT);
        const std::string printed = output.take();
        EXPECT_NE(printed.find(clocks ? "PTimeScaleOffsetController 0: its parent clocks run in a loop or leave the "
                                        "cluster, or run too deep"
                                      : "PAnimationSlotFilter 0: the sources or clocks below it run in a loop or leave "
                                        "the cluster, or run too deep"),
                  std::string::npos)
            << printed;
        m_loaded.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(BothByteOrders, NetworkLinksCluster, ::testing::Bool());

}  // namespace
