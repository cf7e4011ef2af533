// The sample camera clips written by tools and loaded again in both byte
// orders: the camera they were made with and its field of view, each clip's
// channels on the camera's node and field of view, their keys; bad sources
// are refused and cut files do not load.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "Engine/ZodivEngine.h"
#include "Scene/ZodivCamera.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivAnimationWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PAnimation;

// Walks the cluster's instance lists and gathers the objects whose class descriptor is exactly
// T's, so a list of a class derived from T is passed over. The vector holds plain pointers and
// frees nothing: keep the cluster alive while using them.
template <class T>
std::vector<T*> CameraClipObjects(const PCluster& cluster) {
    std::vector<T*> objects;
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        if (list->m_classDescriptor != GetTypeDescriptor<T>()) continue;
        // The void pointer is taken as a PBase first and cast down from there, so the address
        // stays right even if the PBase part of T does not sit at its start.
        for (uint32_t i = 0; i < list->m_count; ++i)
            if (void* object = list->objectAtIndex(i)) objects.push_back(static_cast<T*>(static_cast<PBase*>(object)));
    }
    return objects;
}

// Replaces the caller's cluster with a new one, fills it from the bytes and finishes it. The
// result is that of the first step that fails; the caller then still holds the new, unfinished
// cluster.
PResult LoadCameraClips(const std::vector<uint8_t>& file, std::unique_ptr<PCluster>& cluster) {
    cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    PResult result = PSerialization::PBinary::LoadCluster(stream, *cluster);
    stream.close();
    // A cluster that failed to load is not passed to finish.
    if (result != PE_NOERR) return result;
    return PCluster::finish(cluster.get());
}

// The parameter picks the byte order handed to the writer: false is native, true is swapped. Each
// test gets a freshly written file.
class CameraClips : public ::testing::TestWithParam<bool> {
protected:
    // Runs once before the first SetUp of the suite. The plain tests further down do not use this
    // fixture and so initialize the engine themselves.
    static void SetUpTestSuite() { ASSERT_EQ(InitializeEngine(), PE_NOERR); }
    void SetUp() override {
        ASSERT_EQ(zodivtools::WriteCameraAnimationCluster(zodivtools::MakeSampleCameraAnimation(), m_file, GetParam()),
                  PE_NOERR);
    }
    std::vector<uint8_t> m_file;
};

// Loads the written file and samples both clips by name. Each channel is told apart by its key
// type, and the three flags then show which kinds were met.
TEST_P(CameraClips, CarryTheirCameraAndItsMovesAndFieldOfView) {
    std::unique_ptr<PCluster> cluster;
    ASSERT_EQ(LoadCameraClips(m_file, cluster), PE_NOERR);
    const std::vector<PCameraPerspective*> cameras = CameraClipObjects<PCameraPerspective>(*cluster);
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_FLOAT_EQ(cameras[0]->m_FOV, 0.595f);
    const std::vector<PAnimationSet*> sets = CameraClipObjects<PAnimationSet>(*cluster);
    ASSERT_EQ(sets.size(), 1u);
    struct Expected {
        const char* m_name;
        uint32_t m_channels;
        float m_duration;
        float m_at;
        float m_position[3];
        float m_fieldOfView;  // 0: no such channel
    };
    // Both clips are read halfway through: 1.0 of 2.0 s and 0.5 of 1.0 s. The pan has three
    // channels (translation, rotation, field of view), the rise lacks the last.
    const Expected clips[] = {{"cam_sample_pan", 3, 2.0f, 1.0f, {300.0f, 300.0f, -1400.0f}, 0.7f},
                              {"cam_sample_rise", 2, 1.0f, 0.5f, {0.0f, 350.0f, -800.0f}, 0.0f}};
    for (const Expected& e : clips) {
        SCOPED_TRACE(e.m_name);
        PAnimationClip* clip = sets[0]->findAnimationClipByName(e.m_name);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getAnimationChannelCount(), e.m_channels);
        EXPECT_FLOAT_EQ(clip->getDuration(), e.m_duration);
        bool moved = false, turned = false, zoomed = false;
        for (uint32_t c = 0; c < clip->getAnimationChannelCount(); ++c) {
            const PAnimationChannel* channel = clip->getAnimationChannel(c);
            // Room for the widest key, a quaternion of four floats; a translation uses three of
            // them and a field of view one.
            float value[4] = {};
            ASSERT_EQ(channel->evaluate(e.m_at, value), PE_NOERR);
            switch (channel->m_keyType->m_typeIndex) {
            case PANIMATION_KEY_TRANSLATION:
                moved = true;
                EXPECT_STREQ(channel->getTargetName(), "camera1");
                for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(value[k], e.m_position[k], 1e-3f) << k;
                break;
            case PANIMATION_KEY_ROTATION: {
                turned = true;
                EXPECT_STREQ(channel->getTargetName(), "camera1");
                // This is the squared length. No root is needed, since it is 1 exactly when the
                // length is.
                const float length = value[0] * value[0] + value[1] * value[1] + value[2] * value[2] + value[3] * value[3];
                EXPECT_NEAR(length, 1.0f, 1e-4f) << "a unit quaternion";
                break;
            }
            case PANIMATION_KEY_CAMERA_FOV:
                zoomed = true;
                // The node's channels name the node, this one names the camera's member.
                EXPECT_STREQ(channel->getTargetName(), "m_FOV");
                EXPECT_NEAR(value[0], e.m_fieldOfView, 1e-5f);
                break;
            default: ADD_FAILURE() << "an unexpected channel " << channel->m_keyType->m_typeIndex;
            }
        }
        EXPECT_TRUE(moved);
        EXPECT_TRUE(turned);
        // For the rise, whose expected value is 0, this fails if a field of view channel turns up
        // after all.
        EXPECT_EQ(zoomed, e.m_fieldOfView != 0.0f);
    }
}

TEST_P(CameraClips, CutFilesDoNotLoad) {
    // From a bare start to a file short of its last byte: 900 bytes, for example, would be cut to
    // 8, 300, 450 and 899.
    for (const size_t keep : {size_t(8), m_file.size() / 3, m_file.size() / 2, m_file.size() - 1}) {
        SCOPED_TRACE(keep);
        const std::vector<uint8_t> cut(m_file.begin(), m_file.begin() + ptrdiff_t(keep));
        std::unique_ptr<PCluster> cluster;
        const PResult result = LoadCameraClips(cut, cluster);
        EXPECT_TRUE(result == PE_CORRUPT || result == PE_UNKNOWN_ERROR) << result;
    }
}

// The writer's damaged forms, which the kernel would read through a null
// time array or past a channel's keys, are refused at load.
TEST_P(CameraClips, DamagedClipsAndBindingsDoNotLoad) {
    for (const auto damage : {zodivtools::PAnimationDamage::KeysWithoutTimes,
                              zodivtools::PAnimationDamage::GroupOfMixedWidths}) {
        SCOPED_TRACE(int(damage));
        std::vector<uint8_t> file;
        // The writer must succeed even with the damage asked for, so that the refusal below comes
        // from loading.
        ASSERT_EQ(zodivtools::WriteCameraAnimationCluster(zodivtools::MakeSampleCameraAnimation(), file, GetParam(),
                                                          damage),
                  PE_NOERR);
        std::unique_ptr<PCluster> cluster;
        // Just the one error passes here, while a cut file may also give PE_UNKNOWN_ERROR.
        EXPECT_EQ(LoadCameraClips(file, cluster), PE_CORRUPT);
    }
}

TEST(CameraClipSources, WhatTheWriterRefuses) {
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    struct Case {
        const char* m_what;
        // The lambdas below capture nothing, so each converts to this plain function pointer.
        void (*m_spoil)(zodivtools::PCameraAnimationSource&);
    };
    const Case cases[] = {
        {"no clips", [](zodivtools::PCameraAnimationSource& s) { s.m_clips.clear(); }},
        {"no keys", [](zodivtools::PCameraAnimationSource& s) { s.m_clips[0].m_times.clear(); }},
        {"a short rotation", [](zodivtools::PCameraAnimationSource& s) { s.m_clips[0].m_rotations.pop_back(); }},
        {"a field of view too many", [](zodivtools::PCameraAnimationSource& s) { s.m_clips[0].m_fieldsOfView.push_back(1.0f); }},
        {"times out of order", [](zodivtools::PCameraAnimationSource& s) { s.m_clips[0].m_times[1] = 3.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        // A new sample for each case, so that one case's damage does not reach the next.
        zodivtools::PCameraAnimationSource source = zodivtools::MakeSampleCameraAnimation();
        c.m_spoil(source);
        std::vector<uint8_t> file;
        EXPECT_EQ(zodivtools::WriteCameraAnimationCluster(source, file), PE_INVALID);
    }
}

// The sample and its two damaged forms, each in both byte orders.
TEST(CameraClipSeeds, BothByteOrdersAreSeeds) {
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    const auto files = zodivtools::CameraAnimationSeedFiles();
    // Three forms in two byte orders make six files. The assertion also keeps the pairwise
    // indexing below in range.
    ASSERT_EQ(files.size(), 6u);
    // The two byte orders of a form are neighbours, so the pairs are 0 and 1, 2 and 3, 4 and 5.
    for (size_t i = 0; i < files.size(); i += 2) {
        EXPECT_NE(files[i].first, files[i + 1].first);
        EXPECT_NE(files[i].second, files[i + 1].second) << "the other byte order differs";
    }
    for (const auto& [name, bytes] : files) EXPECT_FALSE(bytes.empty()) << name;
}

// Runs each test of the fixture twice, with the byte order as the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(ByteOrders, CameraClips, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Swapped" : "Native"; });

}  // namespace
