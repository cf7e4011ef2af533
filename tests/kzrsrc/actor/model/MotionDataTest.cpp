// The blobs a model reads: motion packages in both byte orders with their
// sub-bone name tables, found by motion name (case-blind, by beginning);
// corrupt tables, blocks and packages refused; the swing block's sections
// and bone names remapped onto the mesh.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AssetAnim.h"
#include "Animation/ZodivAnimationSet.h"
#include "ModelTestSupport.h"
#include "MotionSubBone.h"
#include "SwingSet.h"

namespace {

using namespace modeltest;

// Overwrites four bytes with the value, low byte first whatever the host's own order, so
// 0x80000001 becomes 01 00 00 80. The vector must already hold at + 4 bytes: nothing here grows it
// or checks the range.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The bool parameter picks the byte order. Each test hands the same value to the sample maker, the
// writer and the loader, since a package written in one order and loaded as the other would test
// something else.
class MotionPackages : public ModelFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(MotionPackages, LoadWithTheirClipsAndTheHeroinesSubBoneTable) {
    const int32_t heroine = Load("heroine", MakeSampleHeroine(GetParam()), GetParam());
    const int32_t motions = Load("motions", MakeSampleMotions(GetParam()), GetParam());
    BuildModel(MeshOf(heroine), 1);
    CAcrAsset* asset = MakeAsset(heroine, 0);
    CCreateAssetAnim* child = asset->AddChildAsset(&m_packages, motions);
    ASSERT_NE(child, nullptr);
    Zodiv::PAnimation::PAnimationSet* set = child->GetAnimationSet();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->getAnimationClipCount(), 3u);
    const char* names[3] = {"walk", "run", "sprint"};
    for (uint32_t i = 0; i < 3; ++i) {
        Zodiv::PAnimation::PAnimationClip* clip = set->getAnimationClip(i);
        EXPECT_STREQ(clip->getName().text(), names[i]);
        ASSERT_EQ(clip->getAnimationChannelCount(), 1u);
        EXPECT_STREQ(clip->getAnimationChannel(0)->getTargetName(), "Tip");
    }
    int32_t size = 0;
    // The sub-bone table is asked of the heroine's own asset, not of the child that brought the
    // clips. The view then reads it by pointer and size.
    const uint8_t* table = asset->GetSkl(&size);
    ASSERT_NE(table, nullptr);
    CSubBoneTable view;
    ASSERT_TRUE(view.Open(table, uint32_t(size)));
    EXPECT_EQ(view.GetCount(), 2);
    int32_t length = 0;
    // The name comes back as a pointer and a length, so the comparison builds its string from both
    // and does not count on a terminator.
    const char* base = view.GetBaseBoneName(view.FindMotion("walk"), &length);
    EXPECT_EQ(std::string(base, size_t(length)), "base_figure");
}

TEST_P(MotionPackages, ACorruptMotionPackageIsRefused) {
    std::vector<uint8_t> image = WriteActorPackage(MakeSampleMotions(GetParam()), GetParam());
    // More than 64 bytes means the half kept below is at least 32 bytes long and the 16 scrambled
    // bytes exist.
    ASSERT_GT(image.size(), 64u);
    std::vector<uint8_t> truncated(image.begin(), image.begin() + std::ptrdiff_t(image.size() / 2));
    EXPECT_EQ(CatContainer::Open(truncated.data(), truncated.size(), "half"), Zodiv::PE_CORRUPT);
    std::vector<uint8_t> scrambled = image;
    // XOR with a non-zero value changes every one of the 16 bytes, so none can stay right by
    // chance. The error code is left open here, while the truncated package must give PE_CORRUPT.
    for (size_t i = 0; i < 16; ++i) scrambled[i] ^= 0x5A;
    EXPECT_NE(CatContainer::Open(scrambled.data(), scrambled.size(), "scrambled"), Zodiv::PE_NOERR);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, MotionPackages, ::testing::Bool());

TEST(SubBoneTable, MotionsAreFoundWithoutRegardToCaseAndByTheirKeysBeginning) {
    // Stored keys mix upper and lower case on purpose, so a match has to fold the stored side as
    // well as the name asked for.
    const std::vector<uint8_t> bytes =
        WriteSubBoneTable({{"walk", "base_figure"}, {"RUN", "base_tall"}, {"idle", "base_figure"}, {"Jump_", "base_tall"}});
    CSubBoneTable table;
    ASSERT_TRUE(table.Open(bytes.data(), uint32_t(bytes.size())));
    // The stored key must be the beginning of the asked name, not the other way round: "run_fast"
    // begins with "RUN" and matches, but "ru" is shorter than that key and "jump" lacks the
    // underscore of "Jump_". An empty name matches nothing.
    struct Case {
        const char* motion;
        const char* base;
    } cases[] = {{"walk", "base_figure"},   {"WALK", "base_figure"}, {"run", "base_tall"},
                 {"run_fast", "base_tall"}, {"jump_up", "base_tall"}, {"idle", "base_figure"},
                 {"jump", nullptr},         {"ru", nullptr},          {"swim", nullptr}, {"", nullptr}};
    for (const Case& c : cases) {
        const int32_t entry = table.FindMotion(c.motion);
        if (c.base == nullptr) {
            EXPECT_EQ(entry, -1) << c.motion;
            continue;
        }
        ASSERT_GE(entry, 0) << c.motion;
        int32_t length = 0;
        const char* base = table.GetBaseBoneName(entry, &length);
        EXPECT_EQ(std::string(base, size_t(length)), c.base) << c.motion;
    }
    // Four entries make 4 the first index past the end. The -1 below is what a failed FindMotion
    // returns, so a miss passed straight on gives null.
    EXPECT_EQ(table.GetMotionName(4, nullptr), nullptr);
    EXPECT_EQ(table.GetMotionName(-1, nullptr), nullptr);
}

TEST(SubBoneTable, CorruptTablesAreRefusedWithAReason) {
    const std::vector<uint8_t> good = WriteSubBoneTable({{"walk", "base_figure"}, {"run", "base_tall"}});
    // Byte positions in the two-entry table: a 16-byte header, two entries of 4 bytes at 16, the
    // string offsets at 24, and 16 bytes later the string area at 40. They hold for this source
    // only; other names or counts move them.
    const uint32_t entries = 16, offsets = 16 + 8, area = offsets + 16;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // Twelve bytes stop just before the header's last word, the one that places the string area.
    cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 12)});
    cases.push_back({"string area cut", std::vector<uint8_t>(good.begin(), good.end() - 3)});
    // The copy is taken afresh from the good table before each patch, so every case carries a
    // single defect and a refusal can be put down to it.
    std::vector<uint8_t> bytes = good;
    PutWord(bytes, 0, 1000);
    cases.push_back({"entry count past the end", bytes});
    bytes = good;
    // Read as a signed 32-bit number this is -2147483647, so a check against an upper limit alone
    // would let it through.
    PutWord(bytes, 0, 0x80000001u);
    cases.push_back({"negative entry count", bytes});
    bytes = good;
    PutWord(bytes, 4, 0xFFFFFFF0u);
    cases.push_back({"entry offset past the end", bytes});
    bytes = good;
    PutWord(bytes, 12, uint32_t(good.size()) + 4);
    cases.push_back({"string area past the end", bytes});
    bytes = good;
    // The offset array runs up to the string area. Moving the area to 26 leaves 26 - 24 = 2 bytes
    // for the array, less than one offset.
    PutWord(bytes, 12, offsets + 2);
    cases.push_back({"offset array not whole words", bytes});
    bytes = good;
    PutWord(bytes, offsets, 0x7FFFFFF0u);
    cases.push_back({"string offset past the end", bytes});
    bytes = good;
    // The two bytes, low one first, give a length of 0x7FFF = 32767, far more than the table
    // holds.
    bytes[area] = 0xFF;
    bytes[area + 1] = 0x7F;
    cases.push_back({"string length past the end", bytes});
    bytes = good;
    bytes[entries + 2] = 9;
    cases.push_back({"entry names a string that is not there", bytes});
    for (const Case& c : cases) {
        CSubBoneTable table;
        // Starts as null so that a reason seen afterwards must have been set by this Open. A
        // refused table also has to stay closed and answer lookups with -1.
        const char* why = nullptr;
        EXPECT_FALSE(table.Open(c.bytes.data(), uint32_t(c.bytes.size()), &why)) << c.what;
        EXPECT_NE(why, nullptr) << c.what;
        EXPECT_FALSE(table.IsOpen()) << c.what;
        EXPECT_EQ(table.FindMotion("walk"), -1) << c.what;
    }
    // The unpatched bytes must open, or the refusals above would prove nothing about the patches.
    // The reason pointer may be left out.
    CSubBoneTable table;
    EXPECT_TRUE(table.Open(good.data(), uint32_t(good.size())));
}

class SwingBlocks : public ModelFixture {};

TEST_F(SwingBlocks, TheSampleBlockReadsAndItsBonesTakeTheLastNameFound) {
    const std::vector<uint8_t> block = WriteSwingBlock(MakeSampleSwingBlock());
    const int32_t heroine = Load("heroine", MakeSampleHeroine());
    BuildModel(MeshOf(heroine), 1);
    CSwingData data;
    ASSERT_TRUE(data.Read(block.data(), uint32_t(block.size())));
    EXPECT_EQ(data.GetNameCount(), 4);
    EXPECT_EQ(data.GetChainCount(), 1);
    EXPECT_EQ(data.GetSpringBoneCount(), 0);
    EXPECT_EQ(data.GetGroupCount(), 0);
    EXPECT_EQ(data.CountColliders(0, 0), 1);
    EXPECT_EQ(data.CountColliders(0, 1), 1);
    EXPECT_EQ(data.CountColliders(2, 1), 1);
    EXPECT_EQ(data.CountColliders(1, 0) + data.CountColliders(1, 1), 0);
    // The record checks further down depend on this call having run: it replaces references into
    // the block's name list with joint indices of the given mesh.
    data.RemapBones(m_instances[0]);
    // "Swing" (missing, nothing found yet) 0, "Tip" 1, "Lost" (missing) the
    // last found: 1, "Root" 0.
    EXPECT_EQ(data.GetRemapped(0), 0);
    EXPECT_EQ(data.GetRemapped(1), 1);
    EXPECT_EQ(data.GetRemapped(2), 1);
    EXPECT_EQ(data.GetRemapped(3), 0);
    // The chain's references ("Root", "Tip") and the capsule's now index the mesh.
    const uint8_t* chain = data.GetRecord(swingblock::SECTION_CHAINS, 0);
    ASSERT_NE(chain, nullptr);
    // The reference is a 16-bit number stored low byte first; the cast restores its sign, so FF FF
    // would read as -1.
    EXPECT_EQ(int16_t(chain[92] | chain[93] << 8), 0);
    EXPECT_EQ(int16_t(chain[94] | chain[95] << 8), 1);
    const uint8_t* sphere = data.GetRecord(swingblock::SECTION_COLLIDERS, 0);
    // Here -1 marks an absent bone and is no name index, so remapping has to pass it through
    // unchanged.
    EXPECT_EQ(int32_t(sphere[28] | sphere[29] << 8 | sphere[30] << 16 | sphere[31] << 24), -1) << "no bone B stays";
}

TEST_F(SwingBlocks, AnEmptyBlockMakesAReadySetAndABadOneNone) {
    const int32_t heroine = Load("heroine", MakeSampleHeroine());
    BuildModel(MeshOf(heroine), 1);
    const std::vector<uint8_t> empty = WriteSwingBlock(SwingBlockSource());
    CSwingSet set;
    set.Load(m_instances[0], m_instances[0], empty.data(), uint32_t(empty.size()));
    EXPECT_TRUE(set.IsReady());
    EXPECT_EQ(set.GetChainCount(), 0);
    // A ready set accepts null for the last four arguments, and the step is counted even with no
    // chain to move.
    set.Update(Matrix4::identity(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(set.GetStepCount(), 1);
    set.Release();
    EXPECT_FALSE(set.IsReady());
    set.Update(Matrix4::identity(), nullptr, nullptr, nullptr, nullptr);
    // The count was 1 before the release, so 0 shows both that Release cleared it and that this
    // Update added nothing.
    EXPECT_EQ(set.GetStepCount(), 0) << "a released set does not step";

    std::vector<uint8_t> block = WriteSwingBlock(MakeSampleSwingBlock());
    // The positions follow the sample block: a 48-byte header, one 52-byte profile at 48, the
    // 8-byte chain head at 100 and the chain record at 108. Its bone reference is therefore at 108
    // + 92 = 200. A change to the sample block's layout moves them all.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {{"chain count past the block", 20, 1000},
                 {"chain profile missing", 48 + 52 + 8, 7},
                 {"bone past the name table", 48 + 52 + 8 + 92, 40},
                 {"chain head beyond its chains", 48 + 52, 5},
                 // Damping, rates and radii move the nodes: NaN would spread to every bone.
                 {"profile damping NaN", 48 + 24, 0x7FC00000u},
                 {"profile stretch limit infinite", 48 + 44, 0x7F800000u},
                 {"chain radius -infinite", 48 + 52 + 8 + 28, 0xFF800000u}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = block;
        // The bone reference is only two bytes wide; a whole word would also overwrite the next
        // reference at 94. The width is chosen by the word "bone" in the label, so rewording a
        // label can change what is written, and the value must fit in one byte.
        if (std::strstr(c.what, "bone") != nullptr) {
            bad[c.at] = uint8_t(c.value);
            bad[c.at + 1] = 0;
        } else {
            PutWord(bad, c.at, c.value);
        }
        CSwingData data;
        const char* why = nullptr;
        EXPECT_FALSE(data.Read(bad.data(), uint32_t(bad.size()), &why)) << c.what;
        EXPECT_NE(why, nullptr) << c.what;
        CSwingSet refused;
        // Load returns nothing that is checked here, so the refusal is seen through IsReady.
        refused.Load(m_instances[0], m_instances[0], bad.data(), uint32_t(bad.size()));
        EXPECT_FALSE(refused.IsReady()) << c.what;
    }
    // Steps of 7 reach every remainder modulo 4 (0, 3, 2, 1), so cuts fall inside words as well as
    // between them. The full size is never tried, and the empty prefix is the first case.
    for (size_t cut = 0; cut < block.size(); cut += 7) {
        CSwingData data;
        EXPECT_FALSE(data.Read(block.data(), uint32_t(cut))) << "cut at " << cut;
    }
}

TEST_F(SwingBlocks, TheModelsSwitchesReachTheSetOnlyOnceItIsReady) {
    const int32_t heroine = Load("heroine", MakeSampleHeroine());
    BuildModel(MeshOf(heroine), 1);
    const std::vector<uint8_t> block = WriteSwingBlock(MakeSampleSwingBlock());
    // Switches set before a load are dropped, not remembered for later.
    CSwingSet idle;
    idle.Pause();
    idle.SetWindEnable(true);
    EXPECT_FALSE(idle.IsPaused());
    EXPECT_FALSE(idle.IsWindEnabled());
    CSwingSet set;
    set.Load(nullptr, nullptr, block.data(), uint32_t(block.size()));
    EXPECT_FALSE(set.IsReady()) << "no skeleton, no set";
    // The same object is loaded again after the refusal, so a failed Load must leave it able to
    // take a good one.
    set.Load(m_instances[0], m_instances[0], block.data(), uint32_t(block.size()));
    ASSERT_TRUE(set.IsReady());
    EXPECT_EQ(set.GetChainCount(), 1);
    set.Pause();
    EXPECT_TRUE(set.IsPaused());
    set.Resume();
    EXPECT_FALSE(set.IsPaused());
    set.SetWindEnable(true);
    set.SetStretchEnable(true);
    EXPECT_TRUE(set.IsWindEnabled());
    EXPECT_TRUE(set.IsStretchEnabled());
    set.ResetStretch();
    EXPECT_FALSE(set.IsWindEnabled()) << "a stretch reset clears the wind's stretch";
    // ResetPose only marks the reset; the next Update carries it out and clears the mark.
    set.ResetPose();
    EXPECT_TRUE(set.IsResetPending());
    set.Update(Matrix4::identity(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(set.IsResetPending());
    CSwingSet other;
    set.ShareColliders(&other);
    EXPECT_TRUE(set.HasExternalColliders());
    // Null drops the link. It comes before the end of the scope, where "other", declared later, is
    // destroyed ahead of "set".
    set.ShareColliders(nullptr);
    EXPECT_FALSE(set.HasExternalColliders());
    // A second load keeps what the set holds.
    const std::vector<uint8_t> empty = WriteSwingBlock(SwingBlockSource());
    set.Load(m_instances[0], m_instances[0], empty.data(), uint32_t(empty.size()));
    // The sample block has one chain and the empty one none, so the count tells which block the
    // set holds.
    EXPECT_EQ(set.GetChainCount(), 1);
}

}  // namespace
