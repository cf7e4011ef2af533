// Event lists, event controllers and slot filters written by the cluster
// writer and loaded again in either byte order: the events, the block list,
// the deferred-load entries with their names and key types, and the
// controller's list.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Animation/ZodivAnimationEvent.h"
#include "Animation/ZodivAnimationSlotFilter.h"
#include "AnimationDataSupport.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace animtest;

// Matches a list by its exact type descriptor and returns that list's first object. It returns
// null when the cluster has no list of type T, so callers must check the result before using it.
template <class T>
T* FirstOf(const PCluster& cluster) {
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list))
        if (list->m_classDescriptor == GetTypeDescriptor<T>()) return static_cast<T*>(list->objectAtIndex(0));
    return nullptr;
}

// The bool parameter goes straight to the writer, where it picks the byte order. Each test
// therefore runs the same write and load twice, and the expected values do not depend on the
// parameter.
class EventAndSlotFilterCluster : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ASSERT_EQ(InitializeEngine(), PE_NOERR); }

    static void check(PResult result) { EXPECT_EQ(result, PE_NOERR); }

    std::vector<uint8_t> write() {
        zodivtools::PClusterWriter writer(GetParam());
        PAnimationEventList list;
        const uint32_t listIndex = writer.addInstanceList(GetTypeDescriptor<PAnimationEventList>(), &list, 1);
        // The events get times 0.5, 1.0 and 1.5 with ids 7, 8 and 9; the test body recomputes the
        // same values from the index.
        std::vector<PAnimationEvent> stored(3);
        for (uint32_t i = 0; i < 3; ++i) {
            stored[i].m_time = 0.5f * float(i + 1);
            stored[i].m_id = 7 + i;
        }
        writer.addObjectArray(listIndex, 0, "m_events", stored.data(), 3);

        PAnimationEventController controller;
        const uint32_t controllerIndex =
            writer.addInstanceList(GetTypeDescriptor<PAnimationEventController>(), &controller, 1);
        // Pointers between written objects are given as a list index plus an object index, so the
        // event list has to be added before the controller that points at it.
        check(writer.addPointer(controllerIndex, 0, "m_animationEventList", listIndex, 0));

        PAnimationSlotFilter filter;
        const uint32_t filterIndex = writer.addInstanceList(GetTypeDescriptor<PAnimationSlotFilter>(), &filter, 1);
        // Kept in ascending order, which the filter relies on when it matches slots.
        const uint32_t blocked[2] = {1, 3};
        check(writer.addArray(filterIndex, 0, "m_slotBlockList", blocked, sizeof(blocked), 2));
        std::vector<PAnimationSlotFilterDeferredLoad> deferred(2);
        // The returned index names the new array, and the loop below uses it with i to reach the
        // fields of each deferred entry.
        const uint32_t deferredIndex = writer.addObjectArray(filterIndex, 0, "m_deferredLoad", deferred.data(), 2);
        const char* names[2] = {"Hips", "Spine"};
        const uint32_t keys[2] = {PANIMATION_KEY_ROTATION, PANIMATION_KEY_TRANSLATION};
        for (uint32_t i = 0; i < 2; ++i) {
            // The terminator is counted, so "Hips" is written as 5 characters and "Spine" as 6;
            // text() is later compared as a C string.
            const uint32_t length = uint32_t(std::strlen(names[i])) + 1;
            check(writer.addArray(deferredIndex, i, "m_nodeName.m_buffer", names[i], length, length));
            // The key type is an object the engine owns rather than one in the file, so it is
            // written as a user fixup. After loading, the field must equal the engine's own
            // pointer for that key.
            check(writer.addUserFixupPointer(deferredIndex, i, "m_keyType", Key(keys[i])));
        }
        std::vector<uint8_t> file;
        check(writer.write(file));
        return file;
    }

    // Reads the bytes into a fresh cluster and finishes it only if reading succeeded, so the
    // result is the first failure or the result of finish. The stream works on the caller's buffer
    // and is closed before returning, which lets the test pass the temporary from write().
    PResult load(const std::vector<uint8_t>& file) {
        m_loaded = std::make_unique<PCluster>();
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        const PResult result = PSerialization::PBinary::LoadCluster(stream, *m_loaded);
        stream.close();
        return result != PE_NOERR ? result : PCluster::finish(m_loaded.get());
    }

    // Owns the loaded cluster. The pointers FirstOf returns point into it, so it has to outlive
    // their use in the test.
    std::unique_ptr<PCluster> m_loaded;
};

TEST_P(EventAndSlotFilterCluster, EventsBlockListAndNamedSlotsComeBack) {
    ASSERT_EQ(load(write()), PE_NOERR);
    auto* list = FirstOf<PAnimationEventList>(*m_loaded);
    auto* controller = FirstOf<PAnimationEventController>(*m_loaded);
    auto* filter = FirstOf<PAnimationSlotFilter>(*m_loaded);
    ASSERT_TRUE(list && controller && filter);
    ASSERT_EQ(list->m_events.getCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // Exact comparison works because multiples of 0.5 have an exact float form, so a byte
        // order round trip must not change a bit.
        EXPECT_EQ(list->m_events[i].m_time, 0.5f * float(i + 1)) << i;
        EXPECT_EQ(list->m_events[i].m_id, 7 + i) << i;
    }
    EXPECT_EQ(controller->m_animationEventList, list);
    // The writer was given no pointer for this field, so it has to come back null.
    EXPECT_EQ(controller->m_timeController, nullptr);

    ASSERT_EQ(filter->m_slotBlockList.getCount(), 2u);
    EXPECT_EQ(filter->m_slotBlockList[0], 1u);
    EXPECT_EQ(filter->m_slotBlockList[1], 3u);
    ASSERT_EQ(filter->m_deferredLoad.getCount(), 2u);
    EXPECT_STREQ(filter->m_deferredLoad[0].m_nodeName.text(), "Hips");
    EXPECT_STREQ(filter->m_deferredLoad[1].m_nodeName.text(), "Spine");
    EXPECT_EQ(filter->m_deferredLoad[0].m_keyType, Key(PANIMATION_KEY_ROTATION));
    EXPECT_EQ(filter->m_deferredLoad[1].m_keyType, Key(PANIMATION_KEY_TRANSLATION));

    // The loaded list reports as the written one.
    std::vector<uint32_t> ids;
    // The event at 0.5 (id 7) lies before the range, while those at 1.0 and 1.5 (ids 8 and 9) are
    // reported, the last because the end is inclusive. The lambda captures nothing, so the vector
    // travels through the void pointer.
    ASSERT_EQ(list->reportEvents(0.75f, 1.5f,
                                 [](const PAnimationEvent* e, void* out) {
                                     static_cast<std::vector<uint32_t>*>(out)->push_back(e->m_id);
                                 },
                                 &ids),
              PE_NOERR);
    EXPECT_EQ(ids, (std::vector<uint32_t>{8, 9}));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, EventAndSlotFilterCluster, ::testing::Bool());

}  // namespace
