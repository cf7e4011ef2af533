// The skinned strip's sample locomotion written by tools and loaded again in
// both byte orders: clips with their event lists, the set, the character
// configuration pointing into it, a component started from the loaded
// configuration; cut files are refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Animation/ZodivAnimationEvent.h"
#include "Character/ZodivCharacterAnimationComponent.h"
#include "Engine/ZodivEngine.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivAnimationWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PAnimation;
using namespace Zodiv::PCharacter;

// Collects the objects of one class in the order they stand in the cluster. The cluster keeps them
// in lists, and a list counts only when its class is exactly T; objects of a derived class are not
// found.
template <class T>
std::vector<T*> All(const PCluster& cluster) {
    std::vector<T*> objects;
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        if (list->m_classDescriptor != GetTypeDescriptor<T>()) continue;
        // objectAtIndex gives an untyped address that is taken as the object's PBase part; going
        // through PBase lets the compiler adjust it to T. Null entries are skipped.
        for (uint32_t i = 0; i < list->m_count; ++i)
            if (void* object = list->objectAtIndex(i)) objects.push_back(static_cast<T*>(static_cast<PBase*>(object)));
    }
    return objects;
}

// Reads a cluster from bytes in two steps: loading, then finishing, which runs only on a cluster
// that loaded without error. The first error is returned, and the caller's pointer then still owns
// a cluster that may be incomplete.
PResult Load(const std::vector<uint8_t>& file, std::unique_ptr<PCluster>& cluster) {
    cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    PResult result = PSerialization::PBinary::LoadCluster(stream, *cluster);
    stream.close();
    if (result != PE_NOERR) return result;
    return PCluster::finish(cluster.get());
}

// Runs each test twice, with the parameter choosing whether the file is written with swapped
// bytes. The source description is kept as a member, so the tests compare what was loaded with
// what was written.
class StripLocomotionCluster : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(InitializeEngine(), PE_NOERR); }
    void SetUp() override {
        ASSERT_EQ(zodivtools::WriteCharacterAnimationCluster(m_source, m_file, GetParam()), PE_NOERR);
    }

    const zodivtools::PCharacterAnimationSource m_source = zodivtools::MakeStripCharacterAnimation();
    std::vector<uint8_t> m_file;
};

TEST_P(StripLocomotionCluster, LoadsItsClipsEventsSetAndConfiguration) {
    std::unique_ptr<PCluster> cluster;
    ASSERT_EQ(Load(m_file, cluster), PE_NOERR);
    const std::vector<PAnimationSet*> sets = All<PAnimationSet>(*cluster);
    ASSERT_EQ(sets.size(), 1u);
    PAnimationSet& set = *sets[0];
    ASSERT_EQ(set.getAnimationClipCount(), 5u);
    const std::vector<PAnimationEventList*> events = All<PAnimationEventList>(*cluster);
    ASSERT_EQ(events.size(), 5u);
    // The event lists come out in the order of the source's clips, so one index serves both; the
    // clips themselves are looked up by name.
    for (uint32_t i = 0; i < 5; ++i) {
        const zodivtools::PAnimationClipSource& source = m_source.m_clips[i];
        PAnimationClip* clip = set.findAnimationClipByName(source.m_name.c_str());
        ASSERT_NE(clip, nullptr) << source.m_name;
        float start = 0.0f, end = 0.0f;
        ASSERT_EQ(clip->getTimeRange(&start, &end), PE_NOERR);
        // The length is compared, not the two ends; the source's last time can stand for it
        // because its times begin at 0.
        EXPECT_FLOAT_EQ(end - start, source.m_times.back()) << source.m_name;
        // Each clip's events follow it, in its own time.
        ASSERT_EQ(events[i]->m_events.getCount(), source.m_events.size()) << source.m_name;
        for (uint32_t e = 0; e < source.m_events.size(); ++e) {
            EXPECT_FLOAT_EQ(events[i]->m_events[e].m_time, source.m_events[e].first);
            EXPECT_EQ(events[i]->m_events[e].m_id, source.m_events[e].second);
        }
    }
    ASSERT_EQ(set.m_targets.getCount(), 1u);
    EXPECT_STREQ(set.m_targets[0].getTargetName(), "Tip");

    const std::vector<PCharacterAnimationConfig*> configs = All<PCharacterAnimationConfig>(*cluster);
    ASSERT_EQ(configs.size(), 1u);
    const PCharacterAnimationConfig& config = *configs[0];
    // The same address, not an equal set: loading must turn the stored reference into a pointer to
    // the set in this cluster.
    EXPECT_EQ(config.m_animationSet, &set);
    EXPECT_FLOAT_EQ(config.m_animIdleTimeout, m_source.m_animIdleTimeout);
    ASSERT_EQ(config.m_transports.getCount(), 1u);
    const PCharacterAnimationTransportConfig& transport = config.m_transports[0];
    ASSERT_EQ(transport.m_gaits.getCount(), 3u);
    for (uint32_t g = 0; g < 3; ++g) {
        // A gait in the source gives its clip as an index into m_clips; the name found there leads
        // to the loaded clip, which the record must point to.
        const zodivtools::PGaitSource& gait = m_source.m_gaits[g];
        EXPECT_EQ(transport.m_gaits[g].m_animClip,
                  set.findAnimationClipByName(m_source.m_clips[gait.m_clip].m_name.c_str()));
        EXPECT_FLOAT_EQ(transport.m_gaits[g].m_animSpeedLimit, gait.m_speedLimit);
        EXPECT_FLOAT_EQ(transport.m_gaits[g].m_speedMultiplier, gait.m_speedMultiplier);
        EXPECT_EQ(transport.m_gaits[g].m_speedAdjust, gait.m_speedAdjust);
    }
    ASSERT_EQ(transport.m_idleAnimClips.getCount(), 2u);
    EXPECT_EQ(transport.m_idleAnimClips[0], set.findAnimationClipByName("strip_idle_lean"));
    EXPECT_EQ(transport.m_idleAnimClips[1], set.findAnimationClipByName("strip_idle_bow"));
    for (PCharacterMotionGait* sorted : transport.m_sortedGaits) EXPECT_EQ(sorted, nullptr) << "derived, not stored";

    // A component started from it takes an owned copy of its own.
    PCharacterAnimationComponent component;
    // The clips it points to stay in the cluster, so the cluster has to outlive the component; it
    // does, because it was declared earlier.
    component.m_config = config;
    ASSERT_EQ(component.initialiseScript(nullptr, nullptr, nullptr), PE_NOERR);
    EXPECT_EQ(component.getGaitSourceCount(), 3u);
    EXPECT_TRUE(component.m_config.m_transports[0].m_gaits.isOwned());
    EXPECT_EQ(component.m_config.m_transports[0].m_sortedGaits[2]->m_animClip,
              set.findAnimationClipByName("strip_sprint"));
}

TEST_P(StripLocomotionCluster, CutFilesAreRefused) {
    // From a file of 8 bytes to one that lacks just its last byte, which shows that even the end
    // of the file is needed.
    for (const size_t keep : {size_t(8), m_file.size() / 3, m_file.size() / 2, m_file.size() - 1}) {
        SCOPED_TRACE(keep);
        const std::vector<uint8_t> cut(m_file.begin(), m_file.begin() + ptrdiff_t(keep));
        std::unique_ptr<PCluster> cluster;
        // Corrupt, or a read past the end that the stream reports.
        const PResult result = Load(cut, cluster);
        EXPECT_TRUE(result == PE_CORRUPT || result == PE_UNKNOWN_ERROR) << result;
    }
}

TEST(StripLocomotionSeeds, BothByteOrdersAreSeeds) {
    // This test stands outside the fixture, so it cannot rely on the engine having been started
    // there, for instance when it is run alone.
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    const auto files = zodivtools::CharacterAnimationSeedFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0].first, files[1].first);
    for (const auto& [name, bytes] : files) EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_NE(files[0].second, files[1].second) << "the other byte order differs";
}

// Names the two runs Native and Swapped in the test output in place of a bare index.
INSTANTIATE_TEST_SUITE_P(ByteOrders, StripLocomotionCluster, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Swapped" : "Native"; });

}  // namespace
