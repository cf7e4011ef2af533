// The accessory catalogue's package: the default accessories and their
// fallbacks of the nine characters and the base-game list, whose display
// texts come from the text bank (group 9, from 73); the base-game
// accessories' model packages in the file-name group "ACCE" (the clothes are
// the rigged heroine, the others one small box); and two
// additional-content data files in two folders, each bringing one accessory
// with its model package.
#include "AccessoryWriter.h"
#include "ActorPackageWriter.h"
#include "CatContainer.h"
#include "Engine/ZodivEngine.h"
#include "HeroineFigure.h"
#include "NameHash.h"
#include "PackageWriter.h"
#include "SampleData.h"

namespace sampledata {

namespace {

using accessorytools::Accessory;
using accessorytools::Placement;

int32_t Joint(const char* bone) {
    return int32_t(vor::CalcNameHash(bone));
}

const std::vector<int32_t> kEveryone = {0, 1, 2, 3, 4, 5, 6, 7, 8};

// Display texts of the accessories with text numbers, in their order.
const char* const kAccessoryTexts[][2] = {
    {"Uniform", "制服"},          {"Long hair", "ロングヘア"},   {"Ribbon", "リボン"},
    {"Wings", "羽"},              {"Short coat", "ショートコート"}, {"Ponytail", "ポニーテール"},
    {"Hair clip", "ヘアクリップ"}, {"Glasses", "メガネ"},
};

}  // namespace

const std::vector<uint8_t>& SampleHeroinePackage() {
    static const std::vector<uint8_t> package = WriteActorPackage(MakeSampleRiggedHeroine(), false);
    return package;
}

const std::vector<uint8_t>& SampleHeroineMotionsPackage() {
    static const std::vector<uint8_t> package = WriteActorPackage(MakeSampleRiggedHeroineMotions(), false);
    return package;
}

const std::vector<uint8_t>& SampleItemPackage() {
    static const std::vector<uint8_t> package = WriteActorPackage(MakeSampleItem(3.0f), false);
    return package;
}

const std::vector<Accessory>& SampleAccessories() {
    static const std::vector<Accessory> accessories = {
        // Clothes replace the body; their joint says long or short.
        {0, "acc_uniform", "Uniform", Joint("long"), -1, kEveryone, {}},
        {0, "acc_short_coat", "Short coat", Joint("short"), -1, {0, 1, 2, 3}, {}},
        // Hairstyles: plain and long-clothes variants in their packages.
        {1, "acc_long_hair", "Long hair", Joint("head"), -1, {0, 2}, {}},
        {1, "acc_ponytail", "Ponytail", Joint("head"), -1, {0, 1, 2, 3}, {}},
        // Items with their default placements; the ribbon sits lower on
        // the first heroine and is narrower there.
        {3, "acc_ribbon", "Ribbon", Joint("head"), -1, {0, 1, 2, 3},
         {{18, {0.0f, 12.0f, -2.0f}}, {19, {0.0f, 0.0f, 15.0f}}},
         {{0, {{18, {0.0f, 10.0f, 0.0f}, 2}, {20, {0.8f, 0.0f, 0.0f}, 1}}}}},
        {2, "acc_hair_clip", "Hair clip", Joint("head"), -1, {0, 1, 2, 3}, {{18, {4.0f, 9.0f, 0.0f}}}},
        {4, "acc_glasses", "Glasses", Joint("head"), -1, {0, 1, 2, 3}, {{18, {0.0f, 3.0f, 6.0f}}}},
        // On a sided joint: a mirrored entry puts its twin on the other hand.
        {5, "acc_wristband", "Wristband", Joint("hand_L"), -1, {0, 1, 2, 3},
         {{18, {1.5f, 0.0f, 0.0f}}, {19, {0.0f, 0.0f, 90.0f}}, {20, {1.2f, 1.2f, 1.2f}}}},
        {6, "acc_wings", "Wings", Joint("thorax"), 0, kEveryone, {{18, {0.0f, 0.0f, -8.0f}}}},
    };
    return accessories;
}

void AddAccessoryTexts(zodivtools::TextBankGroups& bank, bool english) {
    if (bank.size() < 10) bank.resize(10);
    std::vector<std::string>& texts = bank[9];
    if (texts.size() < 73 + std::size(kAccessoryTexts)) texts.resize(73 + std::size(kAccessoryTexts));
    for (size_t i = 0; i < std::size(kAccessoryTexts); ++i) texts[73 + i] = kAccessoryTexts[i][english ? 0 : 1];
}

void WriteAccessoryData(DataFolder& folder) {
    std::vector<std::array<std::string, 3>> defaults(9, {"acc_uniform", "acc_long_hair", ""});
    defaults[0] = {"acc_uniform", "acc_long_hair", "acc_ribbon"};
    std::vector<std::array<std::string, 3>> fallbacks(9, {"acc_uniform", "acc_ponytail", ""});
    zodivtools::PackageWriter package;
    package.addFile(CatContainer::TYPE_RAW_LAST, accessorytools::WriteAccessoryDefaults(defaults));
    package.addFile(CatContainer::TYPE_RAW_LAST, accessorytools::WriteAccessoryDefaults(fallbacks));
    package.addFile(CatContainer::TYPE_RAW_LAST, accessorytools::WriteAccessoryList(SampleAccessories()));
    folder.write("System/Accessory.cat", package.write({}));

    // The additional content: each file's list names its accessory, whose
    // models the file carries under the same name.
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        folder.fail("dlc/dlc00/data00.dlc");
        return;
    }
    // The base game's models: one package per accessory.
    for (const Accessory& accessory : SampleAccessories()) {
        const std::string path = "Actor/acce/" + accessory.m_name + ".cat";
        folder.write(path, accessory.m_kind == 0 ? SampleHeroinePackage() : SampleItemPackage());
        folder.addFname("Actor", "ACCE", accessory.m_name, "CAT", path);
    }
    const std::vector<uint8_t> model = WriteActorPackage(MakeSampleProp(), false);
    const struct {
        const char* m_path;
        int32_t m_folder;
        Accessory m_accessory;
    } files[] = {
        {"dlc/dlc00/data00.dlc", 0,
         {3, "dlc_star_pin", "Star pin", Joint("head"), -1, {0, 1, 2, 3}, {{18, {-3.0f, 10.0f, 1.0f}}}}},
        {"dlc/dlc01/data00.dlc", 1,
         {7, "dlc_halo", "Halo", Joint("head"), -1, kEveryone, {{18, {0.0f, 20.0f, 0.0f}}}}},
    };
    for (const auto& file : files) {
        folder.write(file.m_path,
                     accessorytools::WriteDlcDataFile(file.m_folder, accessorytools::WriteAccessoryList({file.m_accessory}),
                                                       {{file.m_accessory.m_name, model}}));
    }
}

}  // namespace sampledata
