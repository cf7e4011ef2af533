// Writes the seed corpora of the fuzz targets with the project's writers:
// fuzz_seeds <folder> makes one folder per target (package, dlc, fnames,
// audio, wave, effect, item_catalogue, quest_prize, mission_prize, text_bank,
// part_table, action_data, actor_package, sub_bone_table, swing_block, lip_sync,
// placement_data, enemy_param, field_param, field_state).
#include <cstdio>
#include <string>
#include <vector>

#include "AccessoryWriter.h"
#include "ActBinWriter.h"
#include "ActionDataCompiler.h"
#include "ActorPackageWriter.h"
#include "AudioWriter.h"
#include "EffectKitWriter.h"
#include "EnemyCatalogueWriter.h"
#include "CatContainer.h"
#include "ClusterFixture.h"
#include "FnameWriter.h"
#include "FacialDataWriter.h"
#include "FieldDataWriter.h"
#include "ModelDataWriter.h"
#include "PackageWriter.h"
#include "PartTableWriter.h"
#include "PlacementWriter.h"
#include "NameHash.h"
#include "ProgressTables.h"
#include "HeroineFigure.h"
#include "SwingBlockWriter.h"
#include "TextBankWriter.h"
#include "ZodivClusterWriter.h"

namespace {

using zodivtools::PackageWriter;

// The characters alone, without a terminating zero, so a reader has to rely on the stored size.
std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Builds the package that several seeds share. Type 9 holds two files, the second of zero bytes,
// and the name "ev" occurs under both type 7 and type 9, so a lookup by name has to respect the
// type.
PackageWriter Sample() {
    PackageWriter package;
    package.addFile(1, testsupport::MakeClusterFile(10), "body");
    package.addFile(3, testsupport::MakeClusterFile(30, true), "skin");
    std::vector<uint8_t> empty;
    zodivtools::PClusterWriter().write(empty);  // loads without any class
    package.addFile(4, empty, "bare");
    package.addFile(7, Bytes("gamma"), "ev");
    package.addFile(9, Bytes("alpha"), "ev");
    package.addFile(9, {}, "empty");
    package.addSharedClusterList({"shared/common.clu", "shared/other.clu"});
    return package;
}

}  // namespace

// Writes the corpora one after another and goes on after a failure. The exit code is 2 for a wrong
// command line, 1 when a step failed and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    bool ok = true;
    // One counter serves all folders, so numbers do not restart per corpus: action_data begins
    // with seed0, and a later folder continues where the one before it stopped. A put inserted in
    // the middle renumbers the seeds after it.
    int seed = 0;
    auto put = [&](const std::string& folder, const std::vector<uint8_t>& bytes) {
        // The write stands left of && so that it still runs after an earlier failure; with the
        // operands swapped, the first failure would suppress the remaining seeds.
        ok = zodivtools::WriteBytes(root + "/" + folder + "/seed" + std::to_string(seed++), bytes) && ok;
    };

    // Three files that differ in the parameter chunk, while the Bullet and EnParam chunks after it
    // stay the same.
    for (const ActBinChunk& param : {MakeActBinParam(40, 170, 1, 0, 1), MakeActBinParam(60, 200, 2, 24, 2),
                                     MakeActBinParam(0, 0, 5, 0, 3)}) {
        ActBinChunk bullet;
        bullet.m_name = "Bullet";
        bullet.m_records.push_back({"shot", 3, {{44, {{3, "shot"}, {7, "-"}}}}});
        ActBinChunk enParam;
        enParam.m_name = "EnParam";
        // This chunk is given as 80 raw bytes rather than as records.
        enParam.m_raw.assign(80, 0);
        put("action_data", WriteActBin({param, bullet, enParam}));
    }
    // A file of no bytes at all, so the reader meets the end before any header.
    put("action_data", {});
    // The sample actors' action data, and one record of every line type, condition and end condition (the
    // end-term row names the one end term: data naming a missing one is refused).
    for (const char* sample : {"heroine", "enemy", "prop", "line_actions"})
        put("action_data", CompileSampleActionData(sample));
    {
        // The end term comes first in the text, under the record name "term" that row 15 refers to
        // further down.
        std::string text = "chunk ActionEndTerm\nrecord term\nend 4 #5FFD58E8\nchunk Action\nrecord every\n";
        // Type 15 is skipped here because its cell must name an end term, not the number 5; it is
        // added by hand after the loops.
        for (int type = 0; type < 106; ++type)
            if (type != 13 && type != 14 && type != 15) text += "row " + std::to_string(type) + " 5 -1 2.5 #66DB31C3 4\n";
        // These lines and the ends below them still belong to the record "every", since no new
        // record line has come between.
        for (int id = 0; id < 52; ++id) text += "term " + std::to_string(id) + " 1 2\n";
        for (int id = 0; id < 10; ++id) text += "end " + std::to_string(id) + " #5EF2D4C8\n";
        // Type 105 gets a second row here, with other cells than the loop gave it. The combo chunk
        // then has one group of two branches, with two steps and one step, which all lead back to
        // the record "every".
        text += "row 15 term\nrow 105 0 10\nchunk Combo\ngroup\nbranch\nstep #5EF2D4C8 ALL every\n"
                "step - 1 every\nbranch\nstep #73E73F2B END every\n";
        std::vector<uint8_t> bytes;
        std::string error;
        // A compile failure is remembered in ok, but the text of the error is dropped and the
        // bytes are written as they are.
        ok = CompileActionData(text, &bytes, &error) && ok;
        put("action_data", bytes);
    }
    {
        // Bullet records: every command id with the rows commands use (attack, effect, sub-bullet launch,
        // model, sound, trace, reaction), in every aim mode and hit response, and the launch rows that fire them.
        std::string text = "chunk Action\nrecord fire\nrow bullet 1=1 2=0 5=50.0 10=1.0 11=1.0 12=1.0 15=3\n"
                           "row 42 1=2 2=1 10=1.0\nrow beftransformbullet 1=3 2=4 13=1 14=500.0 16=10 17=90\n"
                           "row afttransformbullet 1=4 2=7 18=1\nchunk Bullet\n";
        // These rows are repeated in all four programs, so the launch row with 1=2 also stands
        // inside record 2 itself, and launches can follow one another without an end of their own.
        const char* attached = "row attack35 0|0 -1|-1 1\nrow effect 0 - - 0.0 0.0 0.0 0.0 0.0 0.0 1.0 1.0 1.0 hit 20=1\n"
                               "row bullet 1=2 2=1 6=30.0 10=1.0 11=1.0 12=1.0\nrow model 1 ATN_RUN 11=1.0 12=1.0 13=1.0\n"
                               "row se 0 swish 4=1\nrow trace 0 - - 0.0 0.0 0.0 0 0.0 10.0 0.0 1\nrow reaction 2\n";
        // The keys 1 to 4 match the first cells of the four launch rows in "fire" (1=1, 1=2, 1=3,
        // 1=4). A program added here needs a launch row there, or nothing in "fire" names it.
        for (int32_t key = 1; key <= 4; ++key) {
            text += "record program" + std::to_string(key) + " " + std::to_string(key) + "\n" + attached;
            // Each program gets the 34 commands 0 to 33, with cells that depend on its key. Key 1
            // gives 11=10.0, 13=1 and 27=0; key 3 gives 11=30.0, 13=4 and 27=2; key 4 also has
            // 13=4, so the value 3 does not occur in that cell.
            for (int32_t id = 0; id <= 33; ++id)
                text += "cmd " + std::to_string(id) + " 0.0 1.0 1.0 10=45.0 11=" + std::to_string(10 * key) +
                        ".0 12=25.0 13=" + std::to_string(key == 3 ? 4 : key) + " 18=0.5 22=0.1 25=1 26=0 27=" +
                        std::to_string(key - 1) + " 28=20.0 29=0.5\n";
        }
        std::vector<uint8_t> bytes;
        std::string error;
        ok = CompileActionData(text, &bytes, &error) && ok;
        put("action_data", bytes);
    }
    // Has to stay ahead of the actor packages and of the calls to Sample(), whose files are
    // clusters.
    testsupport::StartClusterLoading();  // the writers lay clusters out by the engine's reflection
    // Each of the four samples is written in both byte orders. The flag goes to the maker as well
    // as the writer, because the clusters inside must have the same order as the package around
    // them.
    for (bool bigEndian : {false, true}) {
        put("actor_package", WriteActorPackage(MakeSampleHeroine(bigEndian), bigEndian));
        put("actor_package", WriteActorPackage(MakeSampleEnemy(bigEndian), bigEndian));
        put("actor_package", WriteActorPackage(MakeSampleProp(bigEndian), bigEndian));
        put("actor_package", WriteActorPackage(MakeSampleMotions(bigEndian), bigEndian));
    }
    for (bool bigEndian : {false, true}) {
        // Four packages of the same content: either byte order, with and without names.
        for (bool names : {false, true}) put("package", Sample().write({bigEndian, names}));
    }
    // A package with neither types nor files, the smallest one the writer makes.
    PackageWriter empty;
    put("package", empty.write({}));
    PackageWriter raw;
    raw.addFile(5, Bytes("just raw data"));
    // Adds a type without giving it a file, so a walk over the types meets one whose file count is
    // zero.
    raw.addType(CatContainer::TYPE_RAW_LAST);
    put("package", raw.write({true, false}));

    zodivtools::DlcArchiveWriter archive;
    archive.addPackage("other", raw.write({}));
    // The package the target looks for comes second, so the search has to step over an entry that
    // does not match.
    archive.addPackage("fuzzpack", Sample().write({false, true}));
    put("dlc", archive.write());
    // Additional-content data files (and, in their own folder
    // "accessory_list", the catalogue's trees): the catalogue's list first, the
    // accessories' packages after it (one named as the target looks for).
    const std::vector<uint8_t> list = accessorytools::WriteAccessoryList(
        {{3, "fuzzpack", "Cap", int32_t(vor::CalcNameHash("head")), -1, {0, 2}, {{18, {0.0f, 4.0f, 1.0f}}}}});
    put("dlc", accessorytools::WriteDlcDataFile(0, list, {{"other", raw.write({})}, {"fuzzpack", Sample().write({})}}));
    // The same list with no package after it, so the data ends where the first file has its
    // packages.
    put("dlc", accessorytools::WriteDlcDataFile(3, list));

    using accessorytools::Accessory;
    // The leading numbers run 0, 1, 3, 6, 7, so from the third entry on they differ from the
    // position in the list. Empty display names, empty part lists and entries without adjustments
    // are mixed with full ones.
    const std::vector<Accessory> accessories = {
        {0, "coat", "Coat", int32_t(vor::CalcNameHash("long")), -1, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {}},
        {1, "braid", "", 0, -1, {0, 8}, {}},
        {3, "band", "Band", int32_t(vor::CalcNameHash("arm_L")), 0, {0, 1},
         {{18, {1.0f, 2.0f, 3.0f}}, {19, {0.0f, 90.0f, 0.0f}}, {20, {2.0f, 2.0f, 2.0f}, 5}},
         {{1, {{20, {0.5f, 0.0f, 0.0f}, 1}, {18, {-1.0f, 0.0f, 0.0f}}}}}},
        {6, "wings", "Wings", 0, 1, {}, {}},
        {7, "acc_ribbon", "Ribbon", 0, -1, {2}, {}},
    };
    put("accessory_list", accessorytools::WriteAccessoryList(accessories));
    put("accessory_list", accessorytools::WriteAccessoryList({}));
    // Four sets of three names: all filled, the middle one alone, the first one alone, and none.
    put("accessory_list", accessorytools::WriteAccessoryDefaults(
                              {{"coat", "braid", "band"}, {"", "braid", ""}, {"coat", "", ""}, {"", "", ""}}));

    // The groups, the ACB and AWB types and the TextBank key are those the file-name target asks
    // for. The base name se_menu stands under two types, so a count of entries and a count of
    // unique names can differ.
    zodivtools::FnameWriter sound;
    sound.add("SOUND", "system", "ACF", "sound/system.acf");
    sound.add("SOUND", "se_menu", "ACB", "sound/se_menu.acb");
    sound.add("SOUND", "se_menu", "AWB", "sound/se_menu.awb");
    sound.add("Text", "TextBank", "CAT", "../../System/TextBank.cat");
    put("fnames", sound.write());
    zodivtools::FnameWriter shortNames(8);
    shortNames.add("2D", "title", "DDS", "2d/title.dds");
    // The file name has two dots, so cutting its extension at the first dot gives another result
    // than cutting it at the last.
    shortNames.add("Text", "TextBank", "CAT", "System/Text.Bank.cat");
    put("fnames", shortNames.write());

    using namespace platform::audio;
    CueSheetDescription sheet;
    // The cue numbers jump from 1 to 0x7FFF, the largest signed 16-bit value, so a number cannot
    // serve as an index into the three cues.
    sheet.cues = {{0, "001_sys_decision0", "beep.wav", false, 100, 0},
                  {1, "bgm_loop", "loop.ogg", true, -1, 2},
                  {0x7FFF, "voice", "voice.flac", false, 1500, 31}};
    put("audio", tools::audio::WriteCueSheet(sheet));
    put("audio", tools::audio::WriteCueSheet({}));
    AcfDescription acf;
    acf.categories = {{0, "master", 1.0f}, {31, "voice", 0.5f}};
    // The first setting has one entry with three values and one with none; the second setting,
    // added below, has an empty name and no entries.
    BusSettingDescription setting{"DspBusSetting_0", {{1, kEffectKindReverb, {1, 2, 3}}, {7, 2, {}}}};
    acf.busSettings = {setting, {"", {}}};
    put("audio", tools::audio::WriteAcf(acf));
    put("audio", tools::audio::WriteAcf({}));
    using tools::audio::WaveFormat;
    // WAV and FLAC appear in mono and in stereo, Ogg Vorbis in stereo. The last tone is the edge
    // case: silent and with a length of 1.
    for (const tools::audio::Tone& tone : {tools::audio::Tone{440.0f, 0.5f, 480, 1, 48000, WaveFormat::Wav},
                                           tools::audio::Tone{330.0f, 0.5f, 480, 2, 44100, WaveFormat::Wav},
                                           tools::audio::Tone{330.0f, 0.5f, 960, 1, 48000, WaveFormat::Flac},
                                           tools::audio::Tone{220.0f, 0.5f, 960, 2, 22050, WaveFormat::Flac},
                                           tools::audio::Tone{220.0f, 0.5f, 960, 2, 48000, WaveFormat::OggVorbis},
                                           tools::audio::Tone{0.0f, 0.0f, 1, 1, 8000, WaveFormat::Wav}})
        put("wave", tools::audio::ToneBytes(tone));

    // The folder follows from the file's name. Whatever matches neither test goes to
    // mission_prize, so a new kind of sample file needs a test of its own here.
    for (const progresstools::SampleFile& file : progresstools::SampleProgressFiles()) {
        const bool items = file.m_name.find("Item.bin") != std::string::npos;
        const bool quests = file.m_name.find("QuestPrize") != std::string::npos;
        put(items ? "item_catalogue" : quests ? "quest_prize" : "mission_prize", file.m_bytes);
    }

    // The two lists differ in length and one has an empty text in the middle, so offsets cannot be
    // worked out from a fixed row size.
    put("text_bank", zodivtools::WriteTextBank({{"Now loading", "Quit?"}, {"New Game", "", "Options"}}));
    // The first text takes several bytes per character, and an empty list stands between two
    // filled ones.
    put("text_bank", zodivtools::WriteTextBank({{"ロード中"}, {}, {"a", "b", "c", "d"}}));
    put("text_bank", zodivtools::WriteTextBank({}));
    platform::effectkit::EffectDescription effect;
    effect.name = "blood_hit00_red";
    platform::effectkit::NodeDescription node;
    node.texture = "blood_00";
    node.emitFrames = 6;
    node.particleFrames = 20;
    node.velocity[1] = 0.1f;
    node.spread = 0.5f;
    effect.nodes = {node};
    put("effect", tools::effectkit::WriteEffectDescription(effect));
    // The effect holds its own copy of the node, so this one is reused as a template. It has to be
    // changed before mesh and child are copied from it, since both take over the missing texture,
    // the zero emitFrames and the drawKind.
    node.texture.clear();
    node.emitFrames = 0;
    node.drawKind = 1;
    platform::effectkit::NodeDescription mesh = node;
    mesh.type = platform::effectkit::NODE_MESH;
    mesh.reference = "cube";
    platform::effectkit::NodeDescription child = node;
    child.type = platform::effectkit::NODE_CHILD;
    // This is the name of the effect itself, which was set above and not changed since, so
    // following child references leads back to the start.
    child.reference = "blood_hit00_red";
    effect.nodes = {node, mesh, child};
    put("effect", tools::effectkit::WriteEffectDescription(effect));
    // Width and height differ, so a reader that swaps them computes another row length.
    put("effect", tools::effectkit::WriteSolidTexture(4, 2, 0xFF20A0FFu));
    put("effect", tools::effectkit::WriteCubeMesh(0xFFFFFFFFu));

    // The group "ornament" lists itself among its members and is also listed by "head", so
    // expanding the groups runs into a cycle.
    put("part_table", zodivtools::WritePartTable({{"hair", {{0, 0}}}, {"body", {{-1, 0}, {1, 1}}}},
                                                 {{"head", {"hair", "ornament"}}, {"ornament", {"body", "ornament"}}}));
    put("part_table", zodivtools::WritePartTable({}, {}));

    // The sub-bone target reads a table after a first byte of 0, a swing block after 1.
    auto withReader = [](uint8_t reader, std::vector<uint8_t> blob) {
        // The blob was passed by value, so putting the selecting byte in front moves everything in
        // this copy by one and leaves the caller's data alone.
        blob.insert(blob.begin(), reader);
        return blob;
    };
    // Two entries share base_figure, and the names mix upper and lower case.
    put("sub_bone_table", withReader(0, WriteSubBoneTable({{"walk", "base_figure"}, {"RUN", "base_tall"},
                                                           {"run_fast", "base_figure"}})));
    put("sub_bone_table", withReader(0, WriteSubBoneTable({})));
    put("sub_bone_table", withReader(1, WriteSwingBlock(MakeSampleSwingBlock())));
    put("sub_bone_table", withReader(1, WriteSwingBlock(SwingBlockSource())));

    // Swing blocks: the heroine's (spring bone, hair, skirt group, colliders)
    // over both her skeletons, the strip's, an empty one and one of every pull mode with subdivisions,
    // horizontal spheres and an open group.
    put("swing_block", WriteSwingBlock(MakeSampleHeroineSwingDesc()));
    put("swing_block", WriteSwingBlock(MakeHeroineFigureSwingDesc()));
    put("swing_block", WriteSwingBlock(MakeSampleSwingBlock()));
    put("swing_block", WriteSwingBlock(SwingBlockSource()));
    {
        SwingBlockDesc desc = MakeSampleHeroineSwingDesc();
        // Needs a sample with at least one spring, as the index is not checked; the same holds for
        // the first group profile further down.
        desc.m_springs[0].m_stiffnessVariation = 0.3f;
        desc.m_springs[0].m_dampingVariation = 0.2f;
        for (int32_t mode = 0; mode < 5; ++mode) {
            SwingProfileDesc profile;
            profile.m_pullMode = mode;
            // 0x3FF sets the ten lowest bits. The collider added after the loop has the same ten
            // in its groups, so the mask of these chains does not exclude it.
            profile.m_colliderMask = 0x3FF;
            // The pass count follows the mode, so mode 0 asks for no collision pass and mode 4 for
            // four.
            profile.m_collisionPasses = uint16_t(mode);
            profile.m_stretchLimit = 2.0f;
            profile.m_wind = true;
            desc.m_chainProfiles.push_back(profile);
            SwingChainDesc chain;
            // The profile was pushed just before, so its index is the size less one. This keeps
            // the link right however many profiles the sample already had.
            chain.m_profile = int32_t(desc.m_chainProfiles.size() - 1);
            // Modes 0 to 4 give 2 to 6 subdivisions.
            chain.m_subdivisions = mode + 2;
            // The remainder keeps the index within three axes: modes 0 to 4 set axes 0, 1, 2, 0,
            // 1.
            chain.m_axis[mode % 3] = true;
            chain.m_bones = {"HairL0", "HairL1", "HairL2", "HairL3"};
            // One radius for each of the four bones above; the two lists have to be changed
            // together.
            chain.m_radii = {0.2f, 0.3f, 0.4f, 0.5f};
            desc.m_chains.push_back(chain);
        }
        desc.m_groupProfiles[0].m_edgeWrap = false;
        desc.m_groupProfiles[0].m_collisionPasses = 3;
        SwingColliderDesc side;
        side.m_boneA = "Hips";
        side.m_horizontal = true;
        side.m_radius = 2.0f;
        side.m_groups = 0x3FF;
        desc.m_colliders.push_back(side);
        put("swing_block", WriteSwingBlock(desc));
    }
    {
        // Every profile asking for the most collision passes a block can
        // store: the replay must still end in time.
        SwingBlockDesc desc = MakeSampleHeroineSwingDesc();
        // 65535 is the largest value an unsigned 16-bit count can hold.
        for (SwingProfileDesc& profile : desc.m_chainProfiles) profile.m_collisionPasses = 65535;
        for (SwingProfileDesc& profile : desc.m_groupProfiles) profile.m_collisionPasses = 65535;
        // Two spheres overlapping about the head, so that passes keep moving
        // the hair for a while.
        for (float y : {0.9f, -0.9f}) {
            SwingColliderDesc sphere;
            // Both ends sit on the same bone with the same offset, so the shape shrinks to a
            // sphere. The two centres lie 1.8 apart and the radius keeps its default, which must
            // be above 0.9 for the spheres to overlap.
            sphere.m_boneA = sphere.m_boneB = "Head";
            sphere.m_offsetA[1] = sphere.m_offsetB[1] = y;
            sphere.m_groups = 0x3FF;
            desc.m_colliders.push_back(sphere);
        }
        put("swing_block", WriteSwingBlock(desc));
    }

    // Lip-sync data: the sample sentence, one entry, none.
    put("lip_sync", WriteLipSyncData(MakeSampleLipSyncEntries()));
    // A lone entry has no neighbour before or after it.
    put("lip_sync", WriteLipSyncData({{10.0f, 'a'}}));
    put("lip_sync", WriteLipSyncData({}));

    // Placement data: the sample placement's two blobs, empty ones, and a
    // placement of every event type with each shape and a fence of each kind.
    const placementtools::PlacementSource sample = placementtools::MakeSamplePlacement();
    // A sample without groups could still be written, and the seeds would then lose that part
    // unnoticed, so it counts as a failure.
    ok = !sample.m_groups.empty() && ok;
    put("placement_data", placementtools::WriteEnmBlob(sample));
    put("placement_data", placementtools::WriteEvBlob(sample));
    put("placement_data", placementtools::WriteEnmBlob({}));
    put("placement_data", placementtools::WriteEvBlob({}));
    {
        std::string text;
        // The remainder spreads the condition over the types: 901 gives 1, 907 gives 7, 1002 gives
        // 12. Several types share a value, such as 700 and 4000 with 10.
        for (int type : {700, 900, 901, 904, 905, 906, 907, 1000, 1001, 1002, 1100, 1300, 1301, 1500, 1600, 1800, 1900,
                         3000, 4000})
            text += "event type=" + std::to_string(type) + " pos=10,0,10 rot=0.3 size=100,50,80 id=2 p1=10 cond=" +
                    std::to_string(type % 15) + ",10\n";
        // Eight fences go twice through the types 100 to 103, while cast and end keep counting:
        // kind 5 gives type 101, cast 25 and end 5. The second point leaves out top and bottom, so
        // the parser has to fill them in.
        for (int kind = 0; kind < 8; ++kind)
            text += "fence type=" + std::to_string(100 + kind % 4) + " cast=" + std::to_string(20 + kind) +
                    " end=" + std::to_string(kind) + ",1 members=10,11\npoint 0,0,0 top=10 bottom=-5\npoint 50,0,0\n";
        text += "group type=2 cast=10 difficulty=24 filter=3 respawn=6 members=101:2,105,3:4\n";
        placementtools::PlacementSource every;
        std::string error;
        // A text the parser refuses makes the run fail, though both blobs are still written from
        // what it left in the source.
        ok = placementtools::ParsePlacementText(text, &every, &error) && ok;
        put("placement_data", placementtools::WriteEnmBlob(every));
        put("placement_data", placementtools::WriteEvBlob(every));
    }
    // The enemy parameter table: the sample enemy and a boss, none.
    put("enemy_param", placementtools::WriteEnemyParamTable(
                           {placementtools::MakeSampleEnemyParam(), placementtools::MakeSampleBossParam()}));
    // The boss stands second in the seed above and first here, with no other record around it.
    put("enemy_param", placementtools::WriteEnemyParamTable({placementtools::MakeSampleBossParam()}));
    put("enemy_param", {});
    // The field parameter file: the sample records, a remainder after them,
    // none; the field state: a shown field with gimmick pairs, an empty one.
    const std::vector<fieldtools::FieldParamSource> fieldParams = fieldtools::MakeSampleFieldParams();
    put("field_param", fieldtools::WriteFieldParamFile(fieldParams));
    // Takes the second sample record, so the sample list needs at least two.
    put("field_param", fieldtools::WriteFieldParamFile({fieldParams[1]}, 100));
    put("field_param", {});
    fieldtools::FieldStateSource shown;
    shown.m_fieldId = 3;
    // Both names have 11 characters, which leaves room for the terminator in the record's 32-byte
    // name fields.
    shown.m_fieldName = "stage_field";
    shown.m_lightName = "stage_light";
    shown.m_musicId = 12;
    shown.m_gimmicks = {{2, 1}, {1, 0}, {4, 1}};
    shown.m_lastMusicId = 12;
    put("field_state", fieldtools::WriteFieldStateSection(shown));
    // A source with its default values: no names set and no gimmick pairs.
    put("field_state", fieldtools::WriteFieldStateSection({}));

    // One message covers every failure, from a file that could not be written to a text that did
    // not compile; which step failed is not kept.
    if (!ok) std::fprintf(stderr, "could not write every seed below %s\n", root.c_str());
    return ok ? 0 : 1;
}
