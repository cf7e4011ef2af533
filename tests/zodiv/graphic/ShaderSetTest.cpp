// The shader set booted through the file-name tables, the shared samplers and
// pass types, and the base-bone clusters of the "BASE_BONE" package.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CCatAssetManager.h"
#include "GraphicTestSupport.h"
#include "RefusedCluster.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Scene/ZodivSceneNode.h"
#include "SubBoneData.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Serialization/ZodivAssetReference.h"
#include "ZodivEffectWriter.h"

namespace {

using namespace graphictest;
using vor::zodiv::TShaderCtrl;

// The empty subclass gives these cases a suite name of their own, while the set-up is inherited.
// The booted set and the files under s_dir outlive a single case, so a case that releases or
// spoils them has to boot the whole set again before it ends.
class ShaderSet : public Screen {};

TEST_F(ShaderSet, TheBootLoadsEveryIndexAndSharesEachMaterial) {
    for (int32_t i = 0; i < vor::zodiv::SHADER_SET_SIZE; ++i) {
        // Both getters are asked for the same index, so a variant stored under one index and a
        // material built from another would show as a mismatch of pointers below.
        PEffectVariant* variant = TShaderCtrl::GetEffectVariant(i);
        PMaterial* material = TShaderCtrl::GetMaterial(i);
        ASSERT_NE(variant, nullptr) << i;
        ASSERT_NE(material, nullptr) << i;
        EXPECT_EQ(material->m_effectVariant, variant) << i;
        // The second call has to give back the same pointer: the material is kept by the set, not
        // made anew for each caller.
        EXPECT_EQ(TShaderCtrl::GetMaterial(i), material) << "one material for everyone, " << i;
        // The post-process passes draw in passes of their own type; the post
        // effects' clusters (15, 19, 20) in their effects' pass types.
        const zodivtools::BasicShader kind = zodivtools::SampleShaderKind(i);
        // This branch comes before the pass table below because a lit model is looked up under the
        // opaque pass type, which that table does not offer.
        if (kind == zodivtools::BasicShader::LitModel) {
            // The models' effect draws in the scene's passes, and the set
            // publishes it to the model clusters that import it.
            EXPECT_NE(variant->findSceneRenderPass(&GetOpaquePassType()), nullptr) << i;
            // The variant is looked up by its asset id, as an importing cluster would need it. The
            // type check matters because a reference of another type under the same id would still
            // be found.
            const PAssetReference* published = PAssetReference::Find(zodivtools::LIT_EFFECT_VARIANT_ID);
            ASSERT_NE(published, nullptr) << i;
            EXPECT_EQ(published->getAssetType(), GetTypeDescriptor<PEffectVariant>()) << i;
            continue;
        }
        // These kinds leave early because their indices 15, 19 and 20 lie inside the range 4 to 20
        // tested next, and would wrongly be expected to draw in the PostProcess pass.
        if (kind == zodivtools::BasicShader::FXAA || kind == zodivtools::BasicShader::DepthOfField ||
            kind == zodivtools::BasicShader::MotionBlur) {
            continue;
        }
        // The index alone decides the expected pass, and the conditions do not overlap. For
        // example 7 lies in 4 to 20 and expects PostProcess, 24 expects Trace, 2 expects NoZWrite,
        // and 0 matches none of them and falls through to PolyBase.
        const bool pass = i >= 4 && i <= 20;
        const bool trail = i == 24 || i == 27;
        const bool ground = i == 2;
        EXPECT_NE(variant->findSceneRenderPass(pass     ? &vor::zodiv::GetPostProcessPassType()
                                               : trail  ? &vor::zodiv::GetTracePassType()
                                               : ground ? &vor::zodiv::GetNoZWritePassType()
                                                        : &vor::zodiv::GetPolyBasePassType()),
                  nullptr)
            << i;
    }
    // The textured shader takes a texture and a sampler; the plain one a colour scale alone.
    EXPECT_NE(FindShaderParameter(TShaderCtrl::GetEffectVariant(0), "baseTexture"), nullptr);
    EXPECT_NE(FindShaderParameter(TShaderCtrl::GetEffectVariant(0), "baseTextureSampler"), nullptr);
    // The absence is checked as well as the presence: a lookup that found a parameter under any
    // name would pass the lines around this one.
    EXPECT_EQ(FindShaderParameter(TShaderCtrl::GetEffectVariant(1), "baseTexture"), nullptr);
    EXPECT_NE(FindShaderParameter(TShaderCtrl::GetEffectVariant(1), "ColorScale"), nullptr);
    EXPECT_NE(FindShaderParameter(TShaderCtrl::GetEffectVariant(2), "baseTexture"), nullptr);
    EXPECT_NE(FindShaderParameter(TShaderCtrl::GetEffectVariant(3), "matWorld"), nullptr);
    EXPECT_NE(FindShaderParameter(TShaderCtrl::GetEffectVariant(7), "g_ScreenTexture"), nullptr);
    EXPECT_NE(FindShaderParameter(TShaderCtrl::GetEffectVariant(7), "screenInPixels"), nullptr);
    // These are the nearest invalid indices on either side of the set. The getters have to answer
    // null for them instead of reading outside the set.
    for (int32_t outside : {-1, vor::zodiv::SHADER_SET_SIZE}) {
        EXPECT_EQ(TShaderCtrl::GetEffectVariant(outside), nullptr);
        EXPECT_EQ(TShaderCtrl::GetMaterial(outside), nullptr);
    }
}

TEST_F(ShaderSet, SharedSamplersFollowTheTableAndStayFixedOnceCreated) {
    struct Row {
        uint8_t minFilter, magFilter, wrap;
    };
    // The row number is the sampler's index, and each row gives the min filter, mag filter and
    // wrap in that order. The loop runs to SHARED_SAMPLER_COUNT, so a further sampler needs a
    // sixth row here, and the null check on index 5 has to move with it.
    const Row table[5] = {{5, 1, 2}, {0, 0, 2}, {1, 1, 2}, {0, 0, 1}, {1, 1, 1}};
    for (int32_t i = 0; i < vor::zodiv::SHARED_SAMPLER_COUNT; ++i) {
        const PSamplerState* sampler = vor::zodiv::GetSharedSamplerState(i);
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->m_minFilter, table[i].minFilter) << i;
        EXPECT_EQ(sampler->m_magFilter, table[i].magFilter) << i;
        // One wrap value per row stands for all three axes: row 3, for example, expects 1 for S, T
        // and R alike.
        EXPECT_EQ(sampler->m_wrapS, table[i].wrap) << i;
        EXPECT_EQ(sampler->m_wrapT, table[i].wrap) << i;
        EXPECT_EQ(sampler->m_wrapR, table[i].wrap) << i;
        EXPECT_TRUE(sampler->isCreated()) << i;
        EXPECT_NE(sampler->m_samplerState, nullptr) << i;
    }
    EXPECT_EQ(vor::zodiv::GetSharedSamplerState(5), nullptr);
    PSamplerState* linear = vor::zodiv::GetSharedSamplerState(2);
    // The setter has to refuse with PE_SET_ONCE and also leave the value alone. These samplers are
    // shared, so a change made by one user would reach the others.
    EXPECT_EQ(linear->setWrapS(PSAMPLER_WRAP_REPEAT), PE_SET_ONCE);
    EXPECT_EQ(linear->m_wrapS, PSAMPLER_WRAP_CLAMP_TO_EDGE);
}

TEST_F(ShaderSet, PassTypesAreRegisteredByName) {
    EXPECT_STREQ(vor::zodiv::GetNoZWritePassType().getName(), "NoZWrite");
    EXPECT_STREQ(vor::zodiv::GetPolyBasePassType().getName(), "PolyBase");
    EXPECT_STREQ(vor::zodiv::GetPostProcessPassType().getName(), "PostProcess");
    EXPECT_STREQ(vor::zodiv::GetTracePassType().getName(), "Trace");
    for (PSceneRenderPassType* type : {&vor::zodiv::GetNoZWritePassType(), &vor::zodiv::GetPolyBasePassType(),
                                       &vor::zodiv::GetPostProcessPassType(), &vor::zodiv::GetTracePassType()}) {
        // Comparing pointers shows that the lookup by name yields the very object the getter
        // returns, not another one that happens to have the same name.
        EXPECT_EQ(PSceneRenderPassType::FindObject(type->getName()), type);
        EXPECT_GE(type->m_index, 0) << type->getName();
    }
}

// A set whose last index has no entry could never complete: the task says so
// and lets the boot go on without a set; a missing earlier index stays empty.
TEST_F(ShaderSet, MissingEntriesLeaveTheirIndicesEmpty) {
    // The set booted earlier is dropped first, so the null material checked at the end is the
    // result of this boot and not of a set still held.
    TShaderCtrl::ReleaseShaderSet();
    testsupport::CapturedOutput output;
    // One entry fewer than the set needs: indices 0 to 33 are named and 34, the last, is not,
    // which is the index the message must give.
    NameShaderSet(s_dir->path(), vor::zodiv::SHADER_SET_SIZE - 1);
    // Comparing the whole vector demands exactly one event with code 0, so a task that reported
    // twice or not at all would fail too.
    EXPECT_EQ(BootShaderSet(), std::vector<vor::TaskEventCode>{0});
    EXPECT_NE(output.take().find("no shader 34 of BASIC_SHADER"), std::string::npos);
    // Index 0 does have an entry, yet it has no material, because without the last index the whole
    // set is given up.
    EXPECT_EQ(TShaderCtrl::GetMaterial(0), nullptr);

    // The whole set again, for the suite's other cases.
    TShaderCtrl::ReleaseShaderSet();
    NameShaderSet(s_dir->path(), vor::zodiv::SHADER_SET_SIZE);
    EXPECT_EQ(BootShaderSet(), std::vector<vor::TaskEventCode>{0});
    // The last index is the one probed, as it is the one the shortened table left out.
    EXPECT_NE(TShaderCtrl::GetMaterial(34), nullptr);
}

// A set refused as it is finished is not used: the boot goes on without one.
TEST_F(ShaderSet, ASetRefusedAsItIsFinishedIsDropped) {
    TShaderCtrl::ReleaseShaderSet();
    NameShaderSet(s_dir->path(), vor::zodiv::SHADER_SET_SIZE);
    const testsupport::RefusedAtFinishCluster refused;
    // The spoilt file is checked before it is put in place; otherwise a failure to write it could
    // pass for the refusal under test.
    ASSERT_TRUE(refused.m_written);
    const std::vector<uint8_t>& spoilt = refused.m_file;
    const int kind = int(zodivtools::SampleShaderKind(0));
    // Files are named by shader kind, not by index, so every index sharing index 0's kind reads
    // these bytes. The write has to follow NameShaderSet and precede the boot, and the closing
    // boot can succeed only if NameShaderSet puts a good file back.
    ASSERT_TRUE(zodivtools::WriteBytes((s_dir->path() / ("kind" + std::to_string(kind) + ".clu")).string(), spoilt));
    testsupport::CapturedOutput output;
    EXPECT_EQ(BootShaderSet(), std::vector<vor::TaskEventCode>{0});
    EXPECT_NE(output.take().find("The shader set was refused as it was finished"), std::string::npos);
    // All indices have to be empty, not just those that use the spoilt file. A refusal at the
    // finish drops the whole set, whereas a single failed load in the next case costs one index.
    for (int32_t i = 0; i < vor::zodiv::SHADER_SET_SIZE; ++i) EXPECT_EQ(TShaderCtrl::GetShaderCluster(i), nullptr) << i;

    // The whole set again, for the suite's other cases.
    TShaderCtrl::ReleaseShaderSet();
    NameShaderSet(s_dir->path(), vor::zodiv::SHADER_SET_SIZE);
    EXPECT_EQ(BootShaderSet(), std::vector<vor::TaskEventCode>{0});
    EXPECT_NE(TShaderCtrl::GetMaterial(34), nullptr);
}

// A load that fails (a missing or damaged file, the last one's included)
// leaves its index empty; once every load has answered the task ends as the
// boot expects, instead of waiting for the last success for ever.
TEST_F(ShaderSet, AFailedLoadEndsTheTaskOnceEveryLoadHasAnswered) {
    std::vector<uint8_t> cut;
    ASSERT_EQ(zodivtools::WriteBasicShaderCluster(zodivtools::SampleShaderKind(0), vor::zodiv::GetPolyBasePassType(), cut),
              PE_NOERR);
    // Half of a valid cluster gives a file that opens and begins correctly but ends too early, so
    // it fails at a later step than a file that does not exist.
    cut.resize(cut.size() / 2);
    const std::string damaged = (s_dir->path() / "damaged.clu").string();
    ASSERT_TRUE(zodivtools::WriteBytes(damaged, cut));
    const std::string missing = (s_dir->path() / "missing.clu").string();
    // The cases cover the last index with both kinds of failure, then the first and one in the
    // middle, so the end of the task cannot depend on where the failure falls.
    const struct {
        int32_t index;
        std::string path;
    } cases[] = {
        {vor::zodiv::SHADER_SET_SIZE - 1, damaged},
        {vor::zodiv::SHADER_SET_SIZE - 1, missing},
        {0, missing},
        {10, damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + c.path);
        TShaderCtrl::ReleaseShaderSet();
        zodivtools::FnameWriter table;
        for (int32_t i = 0; i < vor::zodiv::SHADER_SET_SIZE; ++i) {
            const int kind = int(zodivtools::SampleShaderKind(i));
            // Every index gets an entry here, unlike in the case with a shortened table; just the
            // path at c.index is bad. The failure therefore comes from the load and not from the
            // lookup of the name.
            table.add("BASIC_SHADER", "basic" + std::to_string(i), "clu",
                      i == c.index ? c.path : (s_dir->path() / ("kind" + std::to_string(kind) + ".clu")).string());
        }
        const std::vector<uint8_t> bytes = table.write();
        // The tables of the round before are emptied so that the boot finds the paths of this
        // round alone.
        FnameTable::Clear();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "shaders.fnm"), PE_NOERR);
        testsupport::CapturedOutput output;
        EXPECT_EQ(BootShaderSet(), std::vector<vor::TaskEventCode>{0});
        for (int32_t i = 0; i < vor::zodiv::SHADER_SET_SIZE; ++i) {
            // Comparing the two truth values checks both directions at once: the failed index has
            // to be empty and every other index has to hold a cluster.
            EXPECT_EQ(TShaderCtrl::GetShaderCluster(i) == nullptr, i == c.index) << i;
        }
        // The probe avoids the failed index: when 0 fails it asks for 1, and when 10 or 34 fails
        // it asks for 0.
        EXPECT_NE(TShaderCtrl::GetMaterial(c.index == 0 ? 1 : 0), nullptr) << "the rest of the set is resolved";
    }

    // The whole set again, for the suite's other cases.
    TShaderCtrl::ReleaseShaderSet();
    NameShaderSet(s_dir->path(), vor::zodiv::SHADER_SET_SIZE);
    EXPECT_EQ(BootShaderSet(), std::vector<vor::TaskEventCode>{0});
    EXPECT_NE(TShaderCtrl::GetMaterial(34), nullptr);
}

// ---- Base bones ----

class BaseBones : public ::testing::Test {
protected:
    // The engine is started once for the suite, while the bone table and the name tables are set
    // up and released around each case.
    static void SetUpTestSuite() { ASSERT_EQ(InitializeEngine(), PE_NOERR); }
    static void TearDownTestSuite() { TerminateEngine(); }
    void SetUp() override { TSubBoneData::InitTable(); }
    void TearDown() override {
        // This runs before TearDownTestSuite, so the table lets go of its clusters while the
        // engine is still up.
        TSubBoneData::ReleaseTable();
        FnameTable::Free();
    }

    // A "BASE_BONE" package of count base bones "bone0".. each with one node
    // at height i, named in the tables; the boot task run until it reports.
    std::vector<vor::TaskEventCode> boot(int32_t count) {
        zodivtools::PackageWriter package;
        for (int32_t i = 0; i < count; ++i) {
            std::vector<uint8_t> file;
            // EXPECT is used throughout this helper because the fatal ASSERT macros return without
            // a value and so cannot stand in a function that returns a vector.
            EXPECT_EQ(zodivtools::WriteBaseBoneCluster({{"hips", {0.0f, float(i), 0.0f}}}, file), PE_NOERR);
            package.addFile(1, file, ("bone" + std::to_string(i)).c_str());
        }
        const std::string path = (m_dir.path() / "BASE_BONE.cat").string();
        EXPECT_TRUE(package.writeFile(path, {}));
        zodivtools::FnameWriter table;
        table.add("ACTOR", "BASE_BONE", "cat", path);
        const std::vector<uint8_t> bytes = table.write();
        FnameTable::Clear();
        EXPECT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "actor.fnm"), PE_NOERR);
        auto* root = new testsupport::EventRecorder;
        root->AddChild(new TSubBoneData());
        // The child leaving the root is the sign that the task has ended. The result is checked
        // for a non-negative value so that a task that does not end fails here and not in a later
        // comparison.
        EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return root->GetFirstChild() == nullptr; }), 0);
        // The events are copied out first because the recorder that holds them is deleted on the
        // next line.
        std::vector<vor::TaskEventCode> events = root->m_events;
        delete root;
        return events;
    }

    static float HipsHeight(Zodiv::PCluster* cluster) {
        // The search is by the type descriptor of PNode, which is what justifies the downcast of
        // the instance it returns.
        auto* node = static_cast<PScene::PNode*>(
            vor::zodiv::FindFirstInstance(cluster, GetTypeDescriptor<PScene::PNode>()));
        EXPECT_NE(node, nullptr);
        // The written heights start at 0, so -1 cannot be mistaken for the height of a real bone.
        if (node == nullptr) return -1.0f;
        EXPECT_STREQ(node->getName().text(), "hips");
        return node->getLocalMatrix().getTranslation().getY();
    }

    testsupport::TempDir m_dir;
};

TEST_F(BaseBones, EntriesAreFoundByExactNameUpToTheTablesSize) {
    // The table has 32 records, so 33 entries are one too many. The surplus entry must not turn
    // the outcome into a failure: the task still reports a single 0.
    ASSERT_EQ(boot(33), std::vector<vor::TaskEventCode>{0});
    EXPECT_EQ(TSubBoneData::FindIndex("bone0"), 0);
    EXPECT_EQ(TSubBoneData::FindIndex("bone31"), 31);
    // The name, the index and the cluster are tied together here: "bone7" was written with its
    // node at height 7, so a cluster stored under the wrong index would give another height.
    EXPECT_FLOAT_EQ(HipsHeight(TSubBoneData::GetCluster(TSubBoneData::FindIndex("bone7"))), 7.0f);
    EXPECT_EQ(TSubBoneData::FindIndex("bone32"), -1) << "the 33rd entry found no free record";
    // "bone" is a prefix of every entry and "Bone0" differs from one in case alone, so a prefix
    // match or a match that ignores case would be caught.
    EXPECT_EQ(TSubBoneData::FindIndex("bone"), -1);
    EXPECT_EQ(TSubBoneData::FindIndex("Bone0"), -1);
    EXPECT_EQ(TSubBoneData::FindIndex("absent"), -1);
    EXPECT_EQ(TSubBoneData::GetCluster(32), nullptr);

    // A release has to clear the names as well as the clusters. TearDown releases the table again
    // afterwards, so a second release on an empty table must be harmless.
    TSubBoneData::ReleaseTable();
    EXPECT_EQ(TSubBoneData::FindIndex("bone0"), -1);
    EXPECT_EQ(TSubBoneData::GetCluster(0), nullptr);
}

// A package that cannot be read ends the task as the boot expects, with an
// empty table, instead of leaving the boot waiting for its success for ever.
TEST_F(BaseBones, APackageThatCannotBeReadEndsTheTaskWithAnEmptyTable) {
    zodivtools::PackageWriter package;
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteBaseBoneCluster({{"hips", {0.0f, 1.0f, 0.0f}}}, file), PE_NOERR);
    package.addFile(1, file, "bone0");
    const std::string damaged = (m_dir.path() / "damaged.cat").string();
    ASSERT_TRUE(package.writeFile(damaged, {}));
    // The package is written whole and then cut to half its size on disk, so the entry in the
    // tables leads to a file that exists but is incomplete.
    std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) / 2);
    for (const std::string& path : {damaged, (m_dir.path() / "missing.cat").string()}) {
        SCOPED_TRACE(path);
        // Each round starts from a fresh table, so nothing from the round before can influence the
        // checks that it is empty.
        TSubBoneData::ReleaseTable();
        TSubBoneData::InitTable();
        zodivtools::FnameWriter table;
        table.add("ACTOR", "BASE_BONE", "cat", path);
        const std::vector<uint8_t> bytes = table.write();
        FnameTable::Clear();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "actor.fnm"), PE_NOERR);
        testsupport::CapturedOutput output;
        // A new recorder for each path keeps the expected list at one event per round.
        auto* root = new testsupport::EventRecorder;
        root->AddChild(new TSubBoneData());
        EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return root->GetFirstChild() == nullptr; }), 0);
        // The code is the same 0 that a successful boot reports, so the event does not tell the
        // two apart; the empty table checked below does.
        EXPECT_EQ(root->m_events, std::vector<vor::TaskEventCode>{0});
        delete root;
        EXPECT_EQ(TSubBoneData::GetCluster(0), nullptr);
        EXPECT_EQ(TSubBoneData::FindIndex("bone0"), -1);
    }
}

TEST_F(BaseBones, WithoutAnEntryTheBootGoesOnWithAnEmptyTable) {
    // Here the tables hold no entry at all, so the task has no path to try, unlike in the case
    // above, where an entry leads to an unusable file.
    FnameTable::Clear();
    testsupport::CapturedOutput output;
    auto* root = new testsupport::EventRecorder;
    root->AddChild(new TSubBoneData());
    ASSERT_GE(testsupport::RunFramesUntil(root, [&] { return root->GetFirstChild() == nullptr; }), 0);
    EXPECT_EQ(root->m_events, std::vector<vor::TaskEventCode>{0});
    delete root;
    EXPECT_NE(output.take().find("no BASE_BONE package"), std::string::npos);
    EXPECT_EQ(TSubBoneData::GetCluster(0), nullptr);
}

}  // namespace
