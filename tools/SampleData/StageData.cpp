// The stage data: the sample placements as the packages their "Q5CastEdit"
// rows list (chapter 1's stages "11" and "13" on the sample field, with "12"
// beside them), the fence models every placement with enemies loads
// ("Object" rows "fence" and "fence_nobone"), and the enemy catalogue of
// "EnemyPlaceIDQ5": the
// sample enemy (id 3) with its motions, a boss (id 9) on the same model
// with its quick-time and HD kill script names, and the parameter table;
// the music of a fenced arena and a breakable's package ("BREAK_OBJ").
#include "ActionDataCompiler.h"
#include "ActorPackageWriter.h"
#include "EnemyCatalogueWriter.h"
#include "HeroineFigure.h"
#include "Engine/ZodivEngine.h"
#include "PlacementWriter.h"
#include "SampleData.h"

#include <string>

namespace sampledata {

void WriteStageData(DataFolder& folder) {
    // Chapter 1's two stages "11" (a fence fight) and "13" (a fence fight
    // with the boss), which the story's scripts play one after the other,
    // and its sample "12"; chapter 2's "21" (a record of every event type)
    // and "22", which lead into each other.
    const struct {
        const char* m_name;
        const char* m_chapter;
    } placements[] = {{"11", "CH1"}, {"12", "CH1"}, {"13", "CH1"}, {"21", "CH2"}, {"22", "CH2"}};
    for (const auto& row : placements) {
        const std::string path = std::string("Stage/Placement/p") + row.m_name + ".cat";
        const placementtools::PlacementSource placement = placementtools::MakeSamplePlacement(row.m_name);
        if (placement.m_events.empty()) {
            folder.fail(path);
            continue;
        }
        folder.write(path, placementtools::WritePlacementPackage(placement));
        folder.addFname("stage", "Q5CastEdit", row.m_name, row.m_chapter, path);
    }
    // The music of a fenced arena by its zone's number (the sample's one
    // tune); the music path's first character is not part of the cue's name.
    folder.addFname("stage", "Q5CastEdit", "3", "BGM", "/bgm_title");

    // Record i is enemy id i: the sample enemy at 3, the boss at 9; the first
    // practice entry's enemy (id 1) is the sample enemy as well.
    std::vector<EnemyParamRecord> params(10, EnemyParamRecord{});
    params[1] = placementtools::MakeSampleEnemyParam();
    params[3] = placementtools::MakeSampleEnemyParam();
    params[9] = placementtools::MakeSampleBossParam();
    // The chapter's boss lasts one and a half times the sample enemy: the
    // run command's pad log beats it in about a minute of play.
    for (int32_t& durability : params[9].m_partDurability) durability = 150;
    folder.write("Enemy/COMMON.cat",
                 placementtools::WriteEnemyCommonPackage(placementtools::WriteEnemyParamTable(params)));
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        folder.fail("Enemy/en_sample.cat");
        return;
    }
    folder.write("Enemy/en_sample.cat", WriteActorPackage(MakeSampleStageEnemy(), false));
    // The fence's two models: the piece that rises and the one that stands.
    for (const bool animated : {true, false}) {
        const char* name = animated ? "fence" : "fence_nobone";
        const std::string path = std::string("Object/") + name + ".cat";
        folder.write(path, WriteActorPackage(MakeSampleFence(animated), false));
        folder.addFname("stage", "Object", name, "OBJ", path);
    }
    // The heroines who play the stages: each base form's actor package,
    // found through the "ACTOR" group by the actor's name, so that the
    // party's load script makes her actor under the name the party links.
    // Her package carries the motions her actions play, which the party's
    // script adds to her asset before it makes her.
    ActorPackageSource playable = MakeSampleRiggedHeroine();
    playable.m_motions = MakeSampleHeroineActionMotions().m_motions;
    const std::vector<uint8_t> heroine = WriteActorPackage(playable, false);
    for (const char* name : {"HINATA", "KAEDE", "ENA", "MIYU"}) {
        const std::string path = std::string("Actor/Chara/") + name + ".cat";
        folder.write(path, heroine);
        folder.addFname("Actor", "ACTOR", name, "cat", path);
    }
    // The breakable of kind 7 (chapter 1's arena, chapter 2): three pieces;
    // its action data puts the intact object where the heroine's blows land.
    ActorPackageSource breakable = MakeSampleBreakable(3);
    breakable.m_blobs.emplace_back("ACT_BIN", CompileSampleActionData("breakable"));
    folder.write("Stage/BreakObj/break_obj_007.cat", WriteActorPackage(breakable, false));
    folder.addFname("stage", "BREAK_OBJ", "break_obj_007", "CAT", "Stage/BreakObj/break_obj_007.cat");
    folder.write("Enemy/en_motions.cat", WriteActorPackage(MakeSampleEnemyMotions(), false));
    std::vector<placementtools::CatalogueRowSource> rows = {
        {"COMMON", "BIN", "Enemy/COMMON.cat"},
        {"1,3,9", "BASE", "Enemy/en_sample.cat"},
        {"1,3,9", "ACT", "Enemy/en_sample.cat"},
        {"1,3,9", "MOT", "Enemy/en_motions.cat"},
        {"9", "BOSS", "-"},
        {"9", "QTK_NAME", "#qtk_sample_boss"},
        {"9", "HD_NAME", "#hd_sample_boss"},
    };
    for (const auto& row : rows) folder.addFname("stage", "EnemyPlaceIDQ5", row.m_idList, row.m_kind, row.m_path);
}

}  // namespace sampledata
