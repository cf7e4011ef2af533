// The script 3D host and the packages it shares: a package that an actor
// asset built by a script command still points into stays when the script
// drops it and goes once the asset has let go; the scripts give back only
// the references they took, never one a field or another owner holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ActorAsset.h"
#include "Avs3DTestSupport.h"
#include "Field.h"
#include "RefusedCluster.h"
#include "Serialization/ZodivCluster.h"

namespace {

using avstest::SetVar;

class Avs3DPackages : public avs3dtest::Stage {
protected:
    // An actor package with its model, common bones and a skeleton blob.
    void AddFigure(const char* name, int32_t value) {
        zodivtools::PackageWriter package;
        package.addFile(1, testsupport::MakeClusterFile(value), name);
        package.addFile(1, testsupport::MakeClusterFile(value + 1), "COM_BONE");
        package.addFile(9, std::vector<uint8_t>(32, uint8_t(value)), "SKL");
        AddPackage("ACTOR", name, package);
    }
    static bool Loaded(const char* name) { return GetSmartCatAsset()->Find(name) >= 0; }
    static CCatAsset* Package(const char* name) {
        const int32_t slot = GetSmartCatAsset()->Find(name);
        return slot >= 0 ? GetSmartCatAsset()->GetManager().GetAsset(slot) : nullptr;
    }
    // The references the cache counts for the name.
    static int32_t Count(const char* name) {
        if (!Loaded(name)) return 0;
        int32_t count = 0;
        GetSmartCatAsset()->Add(name, &count);
        GetSmartCatAsset()->Remove(name, &count);
        return count;
    }
    // Whether one of the package's clusters is the cluster.
    static bool Holds(CCatAsset* package, const Zodiv::PCluster* cluster) {
        for (uint32_t i = 0; package != nullptr && i < package->m_clusters.getCount(); ++i)
            if (package->m_clusters[i].m_cluster == cluster) return true;
        return false;
    }
    // Runs the script's lines, then waits on a "$menu" mark.
    void Step(const std::string& lines, int32_t mark) {
        Run("Block\n" + lines + "  Set $menu = " + std::to_string(mark) + "\n  Wait time=100000\n");
        ASSERT_GE(FramesUntilMenu(mark), 0);
        Frame();  // new actors and assets join the lookups
    }

    testsupport::CapturedOutput m_output;
};

// Each way a script command builds an asset from a package: the package
// outlives the script's drop while the asset points into it, and goes with
// the command that lets the asset (or its part) go.
TEST_F(Avs3DPackages, APackageAScriptBuiltAssetUsesStaysUntilTheAssetLetsGo) {
    AddFigure("figure", 3);
    AddFigure("dress", 5);
    AddFigure("moves", 7);
    Tables();
    struct Case {
        const char* m_label;
        const char* m_build;  // lines that build the asset
        const char* m_package;
        const char* m_asset;
        std::function<bool(CAcrAsset*, CCatAsset*)> m_pointsInto;
        const char* m_letGo;  // lines after which nothing uses the package
    };
    const Case cases[] = {
        {"the asset's model", "  Actor asset=figure\n  Actor actor=figure asset=figure\n", "figure", "figure",
         [](CAcrAsset* a, CCatAsset* p) { return Holds(p, a->GetSourceCluster()) && Holds(p, a->GetComBone()); },
         "  Actor actor=figure asset=-figure\n"},
        {"the action data of an entry", "  Actor asset=figure\n  Actor actor=walker action=entry asset=figure\n", "figure",
         "walker",
         [](CAcrAsset* a, CCatAsset* p) {
             uint32_t size = 0;
             return a->GetSkl() != nullptr && a->GetSkl() == CCatAssetManager::GetData(p, 0, 9, &size);
         },
         "  Actor actor=walker asset=-walker\n"},
        {"a costume", "  Actor asset=figure\n  Actor asset=dress\n  Actor actor=figure asset=figure\n"
                      "  Actor actor=figure asset=dress\n",
         "dress", "figure", [](CAcrAsset* a, CCatAsset* p) { return Holds(p, a->GetSourceCluster()); },
         "  Actor actor=figure asset=figure\n"},
        {"a motion child", "  Actor asset=figure\n  Actor asset=moves\n  Actor actor=figure asset=figure\n"
                           "  Actor actor=figure action=motion asset=moves\n",
         "moves", "figure", [](CAcrAsset* a, CCatAsset*) { return a->GetChild(0) != nullptr; },
         "  Actor actor=figure action=motion asset=-moves\n"},
    };
    int32_t mark = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_label);
        Step(c.m_build, ++mark);
        CAcrAsset* asset = m_actors->FindAsset(CHash(c.m_asset));
        ASSERT_NE(asset, nullptr);
        ASSERT_TRUE(c.m_pointsInto(asset, Package(c.m_package)));

        Step(std::string("  Actor asset=-") + c.m_package + "\n", ++mark);
        EXPECT_TRUE(Loaded(c.m_package)) << "the asset still points into it";
        EXPECT_EQ(m_actors->FindAsset(CHash(c.m_asset)), asset);
        EXPECT_TRUE(c.m_pointsInto(asset, Package(c.m_package)));

        Step(c.m_letGo, ++mark);
        EXPECT_FALSE(Loaded(c.m_package)) << "the kept reference went with its last user";
        // What the case still holds goes for the next one.
        for (const char* other : {"figure", "walker"}) m_actors->ReleaseAsset(vor::CalcNameHash(other));
        Step("  Actor asset=-figure\n  Actor asset=-figure\n  Actor asset=-dress\n  Actor asset=-moves\n", ++mark);
        Frame();
        for (const char* name : {"figure", "dress", "moves"}) EXPECT_FALSE(Loaded(name)) << name;
    }
}

// A package kept for an asset is the scripts' again when they take it
// anew: a drop then gives back that one reference, not the asset's, and
// the scripts cannot give back more than they took.
TEST_F(Avs3DPackages, APackageKeptForAnAssetCanBeTakenAgain) {
    AddFigure("figure", 3);
    Tables();
    Step("  Actor asset=figure\n  Actor actor=figure asset=figure\n  Actor asset=-figure\n  Actor asset=figure\n", 1);
    EXPECT_EQ(Count("figure"), 2) << "the asset's reference and the new one";
    Step("  Actor asset=-figure\n  Actor asset=-figure\n", 2);
    EXPECT_EQ(Count("figure"), 1) << "the asset's own";
    EXPECT_NE(m_output.take().find("Actor asset=-figure: no script holds this package"), std::string::npos);
    Step("  Actor actor=figure asset=-figure\n", 3);
    EXPECT_FALSE(Loaded("figure"));
}

// A command a script repeats (here in a loop) does not pile up references:
// the asset holds the package once, whatever number of times it took it, and
// gives back that one when it goes.
TEST_F(Avs3DPackages, ARepeatedCommandHoldsThePackageOnceForItsAsset) {
    AddFigure("figure", 3);
    AddFigure("other", 9);
    Tables();
    Step("  Actor asset=figure\n  Actor asset=other\n  Set $1 = 0\n  While $1 < 40\n"
         "    Actor actor=walker action=entry asset=figure\n    Actor actor=walker action=entry asset=other\n"
         "    Set $1 += 1\n",
         1);
    EXPECT_EQ(Count("figure"), 2) << "the script's and the asset's";
    EXPECT_EQ(Count("other"), 2);
    Step("  Actor actor=walker asset=-walker\n", 2);
    EXPECT_EQ(Count("figure"), 1) << "the script's own";
    EXPECT_EQ(Count("other"), 1);
}

// "Actor asset=-P" of a package no script took leaves its owner's
// reference alone and says so: here a field's.
TEST_F(Avs3DPackages, TheScriptsGiveBackOnlyTheReferencesTheyTook) {
    AddField("yard");
    Tables();
    Step("  Stage key=1 name=yard\n  Actor asset=-yard\n", 1);
    EXPECT_EQ(Count("yard"), 1) << "the field's own reference";
    ASSERT_NE(m_fields->GetField(1), nullptr);
    EXPECT_EQ(m_fields->GetField(1)->GetStep(), TField::STEP_DONE);
    EXPECT_NE(m_output.take().find("Actor asset=-yard: no script holds this package"), std::string::npos);
}

// What the scripts took of a cache that has gone since means nothing to
// the cache made after it, wherever that one sits.
TEST_F(Avs3DPackages, AReferenceTakenOfAnEarlierCacheIsNotTheScriptsInTheNext) {
    AddFigure("figure", 3);
    Tables();
    Step("  Actor asset=figure\n", 1);
    ASSERT_EQ(Count("figure"), 1);
    m_run->SetState(vor::TASK_FINISHED);
    Frame();
    CreateSharedPackageCache(8);
    int32_t count = 0;
    GetSmartCatAsset()->Add("figure", &count);
    Step("  Actor asset=-figure\n", 2);
    EXPECT_EQ(Count("figure"), 1) << "its one reference is not the scripts'";
    EXPECT_NE(m_output.take().find("Actor asset=-figure: no script holds this package"), std::string::npos);
}

// A host whose cache went while its script ran (the scene's packages went
// before the script) touches none of it, and loads nothing into the next.
TEST_F(Avs3DPackages, AHostWhoseCacheWentLeavesPackagesAlone) {
    AddFigure("figure", 3);
    Tables();
    Run("Block\n  Wait time=200\n  Actor asset=figure\n  Actor actor=figure asset=figure\n  Actor asset=-figure\n"
        "  Camera name=figure\n  Set $menu = 1\n  Wait time=100000\n");
    Frame();
    ASSERT_NE(Host(), nullptr);
    CreateSharedPackageCache(8);
    ASSERT_GE(FramesUntilMenu(1), 0);
    Frame();
    EXPECT_FALSE(Loaded("figure"));
    EXPECT_EQ(m_actors->FindAsset(CHash("figure")), nullptr);
    EXPECT_FALSE(Host()->IsBusy());
}

// A package refused as it is finished is not used: no asset, entry or
// costume is made from it.
TEST_F(Avs3DPackages, APackageRefusedAsItIsFinishedMakesNothing) {
    const testsupport::RefusedAtFinishCluster refused;
    ASSERT_TRUE(refused.m_written);
    const std::vector<uint8_t>& spoilt = refused.m_file;
    zodivtools::PackageWriter package;
    package.addFile(1, spoilt, "figure");
    package.addFile(1, testsupport::MakeClusterFile(4), "COM_BONE");
    package.addFile(9, std::vector<uint8_t>(32, 3), "SKL");
    AddPackage("ACTOR", "figure", package);
    Tables();
    Step("  Actor asset=figure\n  Actor actor=figure asset=figure\n  Actor actor=walker action=entry asset=figure\n", 1);
    ASSERT_TRUE(Loaded("figure"));
    EXPECT_NE(Package("figure")->m_refusal, Zodiv::PE_NOERR);
    EXPECT_EQ(m_actors->FindAsset(CHash("figure")), nullptr);
    EXPECT_EQ(m_actors->FindAsset(CHash("walker")), nullptr);
}

}  // namespace
