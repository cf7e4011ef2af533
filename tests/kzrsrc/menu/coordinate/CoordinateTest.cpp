// The dress-up screen over a heroine with a real skeleton, her set loaded as
// the dress-up's load script would, and an idle layout in place of the
// menus' script: the requests the script would raise are written into the
// variables directly. Choosing the accessory she wears only turns the
// camera, one whose package is held already hangs without a load, value
// steps clamp at their limits and a cancel puts the backed-up value back, a
// mirrored accessory's twin goes and comes with the joint's side, the set
// name is spelled in glyph cells, and the end of the script ends the screen.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../actor/dressup/DressupDevice.h"
#include "CoordinateLayout.h"
#include "AccessoryCatalogue.h"
#include "AccessoryWriter.h"
#include "ActorPackageWriter.h"
#include "AvsScriptCompiler.h"
#include "CSmartCatAsset.h"
#include "CharaAttach.h"
#include "CustomData.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "HeroineFigure.h"
#include "HighlightList.h"
#include "ItemData.h"
#include "PackageWriter.h"
#include "Pad.h"
#include "ScriptListeners.h"
#include "TAccessoryLoad.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TCoordinate.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "TextSlotTable.h"

namespace {

using accessorytools::Accessory;

// An accessory whose name fills all 32 bytes of its entry's field.
constexpr const char* kFullName = "ribbon_whose_name_fills_32_bytes";

// The accessory entries take a joint as the hash of its bone name in a signed 32-bit field, hence
// the cast; the bits stay the same.
int32_t BoneHash(const char* bone) {
    return int32_t(vor::CalcNameHash(bone));
}

// The tasks built in SetUp hang under m_root, which owns them; the other task and actor pointers
// here are borrowed from that tree. A test writes a request variable, runs frames and reads back
// variables, text slots, reference counts and actors. The window and the loaded script are shared
// by the whole suite, while the rest is built anew for each test.
class Coordinate : public testing::Test {
protected:
    // Runs once for the suite. The idle script is compiled, packed as entry 9 and loaded through
    // the ordinary package loader. The tests run in other directories without a System folder, so
    // the screen depends on the package loaded here staying loaded.
    static void SetUpTestSuite() {
        dressuptest::StartDevice("Coordinate", &s_window);
        testsupport::TempDir dir;
        zodivtools::PackageWriter package;
        std::vector<uint8_t> compiled;
        std::string error;
        ASSERT_TRUE(avstools::CompileScript(coordinatetest::IdleDressupLayout(), compiled, &error)) << error;
        package.addFile(9, compiled, "dressup");
        ASSERT_TRUE(package.writeFile((dir.path() / "System" / "AvsScript.cat").string(), {}));
        // The script package is written under the temporary directory's System folder, so the
        // working directory moves there for the load. It moves back before the function ends,
        // because dir is a local and a directory in use as the current one cannot be removed on
        // Windows.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        auto* root = new testsupport::EventRecorder;
        root->AddChild(LoadScriptPackage());
        // The recorder is the loader's parent, so the loader's closing event lands in m_events.
        // The helper's result must be 0 or more; a negative one means that the wait failed.
        EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
        delete root;
        std::filesystem::current_path(previous);
    }
    static void TearDownTestSuite() { dressuptest::StopDevice(); }

    // The order matters. The working directory comes first because WriteAccessories uses relative
    // paths, the cache and catalogue come before anything that looks up an accessory, her set is
    // filled before the load task reads it, and the screen comes last because it needs a heroine
    // already in the manager.
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        FnameTable::Clear();
        ResetCustomData();
        ResetItemData(GetItemData());
        m_game = std::make_unique<CGameWorld>();
        vor::RegisterPadSlot(0, &m_pad, &m_pad, &m_pad);
        // Script variables are global and outlast a test, so each one that the screen reads or
        // answers through starts from 0. A request left behind by the test before would otherwise
        // be answered in this one.
        for (const char* variable : {"$accelist", "$accechange", "$accetrim", "$line", "$column", "$offset", "$category",
                                     "$menu", "$pink_enable", "$trim", "$player_change", "$acce_on_menuid_sp"})
            VariableHandle(variable).Set(0);
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        CreateSharedPackageCache(16);
        CreateAccessoryCatalogue();
        WriteAccessories();
        CCharaRef chara(0);
        // Slot 0 holds the clothes, which are her figure, and slot 2 one plain item. Slots 3 and 4
        // stay empty for the tests that hang something new.
        chara.SetAccessory(0, "kaz_clothes", -1, 0);
        chara.SetAccessory(2, "acc_item", -1, 0);
        // The placement comes from the catalogue by the name's hash. For acc_item that is a height
        // of 12, which the first test reads back from the screen as "12.0".
        ApplyAccessoryPlacement(chara.GetAccessory(0), vor::CalcNameHash("kaz_clothes"), 0);
        ApplyAccessoryPlacement(chara.GetAccessory(2), vor::CalcNameHash("acc_item"), 0);
        // What the dress-up's load script does for the heroine.
        auto* loader = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
        // A recorder of its own parents the load task, so the end of the load can be told from
        // other events. Once it has one, the recorder is finished and drops out of the tree.
        loader->AddChild(new TAccessoryLoad(0, false, 0));
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !loader->m_events.empty(); }), 0);
        loader->SetState(vor::TASK_FINISHED);
        m_heroine = m_manager->FindActor(CHash(chara.GetActorName()), 0);
        ASSERT_NE(m_heroine, nullptr);
        Show(m_heroine);
        // The screen gets its own recorder as parent, so m_parent->m_events holds what the screen
        // posts and nothing from the heroine's load.
        m_parent = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
        m_screen = static_cast<TCoordinate*>(m_parent->AddChild(new TCoordinate));
        // The layout is up once the image exists and one of its parts can be found. Requests
        // written before that could be lost or overwritten while the screen starts.
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_screen->GetImage() != nullptr && Part("custom_0"); }), 0);
    }
    // The task tree goes first, while the cache, catalogue and game world that its tasks work with
    // still exist. The pad is unregistered because m_pad dies with the fixture, and the working
    // directory is put back before m_dir is destroyed.
    void TearDown() override {
        delete m_root;
        vor::zodiv::ClearHighlights();
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        DestroyAccessoryCatalogue();
        DestroySharedPackageCache();
        ResetCustomData();
        ResetItemData(GetItemData());
        m_game.reset();
        FnameTable::Free();
        std::filesystem::current_path(m_previous);
    }

    // The catalogue: her clothes (her figure), two plain items and one that
    // is worn on both hands, each in its package of group "ACCE".
    void WriteAccessories() {
        // Kind 0 makes the figure. Kinds 3 and 5 fall into different categories of the list, which
        // the twin's test relies on. The twin alone has 1 where the others have -1, and its
        // sideways offset of 1.5 is what the mirrored copy must show as -1.5.
        const std::vector<Accessory> list = {
            {0, "kaz_clothes", "Clothes", BoneHash("long"), -1, {0, 1}, {{20, {1.0f, 1.0f, 1.0f}}}},
            {3, "acc_item", "Item", BoneHash("head"), -1, {0, 1}, {{18, {0.0f, 12.0f, 0.0f}}}},
            {3, "acc_pin", "Pin", BoneHash("head"), -1, {0, 1}, {{18, {3.0f, 9.0f, 0.0f}}}},
            {3, kFullName, "Ribbon", BoneHash("head"), -1, {0, 1}, {{18, {0.0f, 10.0f, 2.0f}}}},
            {5, "acc_twin", "Twin", BoneHash("hand_R"), 1, {0, 1}, {{18, {1.5f, 0.0f, 0.0f}}}},
        };
        // The trees are handed over as pointer and size, so both buffers are fixture members and
        // outlive the catalogue, which TearDown destroys before the members go.
        m_list = accessorytools::WriteAccessoryList(list);
        m_defaults = accessorytools::WriteAccessoryDefaults({{"", "", ""}});
        SetAccessoryTrees({m_defaults.data(), uint32_t(m_defaults.size())}, {m_defaults.data(), uint32_t(m_defaults.size())},
                          {m_list.data(), uint32_t(m_list.size())});
        zodivtools::FnameWriter table;
        std::filesystem::create_directories("acce");
        // Each accessory gets a package file, an entry in the name table under its own name, and a
        // mark that the player owns it. The name in all three places must be the same, since the
        // name is what the loader and the cache go by.
        for (const Accessory& accessory : list) {
            const std::string path = "acce/" + accessory.m_name + ".cat";
            const std::vector<uint8_t> bytes =
                WriteActorPackage(accessory.m_kind == 0 ? MakeSampleRiggedHeroine() : MakeSampleItem(), false);
            ASSERT_TRUE(zodivtools::WriteBytes(path, bytes));
            table.add("ACCE", accessory.m_name, "CAT", path);
            MarkAccessoryOwned(vor::CalcNameHash(accessory.m_name.c_str()));
        }
        const std::vector<uint8_t> names = table.write();
        // The table is parsed from memory; 0 means success, and without it no accessory name would
        // lead to its file.
        ASSERT_EQ(FnameTable::Parse(names.data(), names.size(), "acce.fnm"), 0);
    }

    static void Show(TActor* actor) {
        const CHash show("ATN_SHOW");
        actor->SendAction(&show, false, false, 1.0f, true);
    }
    void Frame() { m_root->RunRoot(1.0f / 60.0f); }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) Frame();
    }
    static void Set(const char* variable, int32_t value) { VariableHandle(variable).Set(value); }
    static int32_t Get(const char* variable) { return VariableHandle(variable).Get(); }
    // Gives null both while the image does not exist yet and when it has no such part, so SetUp
    // can poll it from the first frame on.
    CgParams* Part(const char* name) const {
        CgParams* params = nullptr;
        if (TAvsImage* image = m_screen->GetImage()) image->FindPart(int32_t(vor::CalcNameHash(name)), &params);
        return params;
    }
    // The list of an accessory slot opened, as the script asks for it.
    void OpenSlotList(int32_t slot) {
        // Values 1 and 2 of this variable open the character and set lists, so accessory slots
        // start at 3: slot 2 is asked for as 5. The screen writes 0 back once it has opened the
        // list, here within one frame.
        Set("$accelist", 3 + slot);
        Frame();
        ASSERT_EQ(Get("$accelist"), 0);
    }
    // The row of the open list that shows the text.
    static int32_t RowOf(const char* text) {
        // Row 0 is the slot "text1", row 1 is "text2" and so on, and a slot without text is passed
        // over. The search covers the visible rows alone, so a result of -1 means not on show at
        // the current $offset, not absent from the whole list.
        TextSlotHandle row("text1");
        for (int32_t i = 0; i < TCoordinate::VISIBLE_ROWS; ++i, row.Next())
            if (row.GetText() != nullptr && std::strcmp(row.GetText(), text) == 0) return i;
        return -1;
    }
    // A mirrored twin bears the same actor name as its original and differs by index, so a slot
    // with a twin counts 2.
    int32_t Actors(int32_t slot) const { return m_manager->CountActors(CHash(GetAccessoryActorName(slot))); }
    // The cache reports a count as references are added or removed, so one is added and taken off
    // again, and the figure after the removal is the true one: a package held twice gives 2. The
    // lookup comes first because adding to a package nobody holds would put it into the cache.
    static int32_t Count(const char* name) {
        CSmartCatAsset* cache = GetSmartCatAsset();
        if (cache->Find(name) < 0) return 0;
        int32_t count = 0;
        cache->Add(name, &count);
        cache->Remove(name, &count);
        return count;
    }
    // Looks for a load task among the screen's direct children, which is where a load started by
    // the screen hangs until it ends.
    bool Loading() const {
        for (vor::Task* child = m_screen->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            if (dynamic_cast<vor::zodiv::TLoadCatAsset*>(child) != nullptr) return true;
        return false;
    }
    // Chooses row r and runs until the screen has answered.
    void Choose(int32_t row) {
        // The row must be 0 or more, since a negative value is the screen's answer and would end
        // the wait with nothing chosen. A load may take many frames, so the wait is on the answer
        // and not on a fixed number. Callers that care for success check for -1 themselves.
        Set("$accechange", row);
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return Get("$accechange") < 0; }), 0);
    }
    // The camera focus expected for a joint is the bone's current position plus the screen's fixed
    // offset. The array starts at zero, so a bone that is not found fails by name without reading
    // stale numbers.
    std::array<float, 3> BoneFocus(const char* bone) const {
        float at[3] = {};
        EXPECT_TRUE(m_heroine->GetEntity()->GetBonePosition(bone, at)) << bone;
        return {at[0] + TCoordinate::JOINT_FOCUS_OFFSET[0], at[1] + TCoordinate::JOINT_FOCUS_OFFSET[1],
                at[2] + TCoordinate::JOINT_FOCUS_OFFSET[2]};
    }
    // Puts the camera's fields in the order of BoneFocus: sideways offset as x, height as y,
    // distance as z, so that the two can be compared index by index.
    std::array<float, 3> FocusTarget() const {
        const CModelViewCamera::Focus& focus = m_screen->GetCamera().GetFocusTarget();
        return {focus.m_offsetX, focus.m_height, focus.m_distance};
    }

    static Zodiv::PRendering::PRenderWindowDescription s_window;
    testsupport::CapturedOutput m_output;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    std::unique_ptr<CGameWorld> m_game;
    // Its address is registered as the pad in SetUp, so writing m_held here is the same as holding
    // a button.
    vor::PadState m_pad = {};
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    testsupport::EventRecorder* m_parent = nullptr;
    TAcrManager* m_manager = nullptr;
    TActor* m_heroine = nullptr;
    TCoordinate* m_screen = nullptr;
    std::vector<uint8_t> m_list, m_defaults;
};

Zodiv::PRendering::PRenderWindowDescription Coordinate::s_window;

TEST_F(Coordinate, TheWornAccessoryOnlyTurnsTheCamera) {
    const std::array<float, 3> home = {TCoordinate::HOME_FOCUS[0], TCoordinate::HOME_FOCUS[1], TCoordinate::HOME_FOCUS[2]};
    EXPECT_EQ(FocusTarget(), home);
    OpenSlotList(2);
    EXPECT_EQ(Get("$acce_on_menuid_sp"), 5);
    EXPECT_EQ(m_screen->GetEditedSlot(), 2);
    const int32_t row = RowOf("Item");
    ASSERT_GE(row, 0);
    EXPECT_EQ(Get("$line"), row) << "the cursor starts on what she wears";
    // The actor is looked up before the choice, so the pointer comparison afterwards shows that it
    // was kept and not replaced by an equal one.
    TActor* item = m_manager->FindActor(CHash(GetAccessoryActorName(2)), 0);
    ASSERT_NE(item, nullptr);
    Choose(row);
    EXPECT_EQ(Get("$accechange"), -1);
    EXPECT_EQ(m_manager->FindActor(CHash(GetAccessoryActorName(2)), 0), item) << "the same actor still wears it";
    EXPECT_EQ(Actors(2), 1);
    // One reference, as before: choosing what she wears neither takes a second one nor gives the
    // first back.
    EXPECT_EQ(Count("acc_item"), 1);
    EXPECT_FALSE(Loading());
    EXPECT_STREQ(CCharaRef(0).GetAccessory(2)->m_name, "acc_item");
    const std::array<float, 3> joint = BoneFocus("head");
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(FocusTarget()[size_t(i)], joint[size_t(i)], 1e-3f) << i;
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("jointName")), "Head");
    // Value cells are numbered by row, three to a line, so cell 1 is the height of the position
    // line.
    EXPECT_STREQ(m_screen->GetValueText(1), "12.0");
}

// The item is held by slot 2 already, so hanging it on slot 3 needs no load and raises its count
// from 1 to 2. The pin is held by no one, so slot 4 has to wait for its package, which ends with a
// count of 1.
TEST_F(Coordinate, AHeldPackageHangsAtOnceAndANewOneLoadsFirst) {
    struct Case {
        const char* m_display;
        const char* m_name;
        bool m_loads;
        int32_t m_count;  // references afterwards
    } cases[] = {{"Item", "acc_item", false, 2}, {"Pin", "acc_pin", true, 1}};
    int32_t slot = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        OpenSlotList(slot);
        const int32_t row = RowOf(c.m_display);
        ASSERT_GE(row, 0);
        Set("$accechange", row);
        // Exactly one frame, since the test is about what that frame does: a held package is hung
        // and answered in it, while a new one has merely started its load and left the screen
        // waiting.
        Frame();
        EXPECT_EQ(Loading(), c.m_loads);
        EXPECT_EQ(m_screen->GetState(), c.m_loads ? vor::TASK_WAITING : vor::TASK_RUNNING);
        if (!c.m_loads) {
            EXPECT_EQ(Get("$accechange"), -1) << "answered in the same frame";
            EXPECT_EQ(Actors(slot), 1) << "hung in the same frame";
        }
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return Get("$accechange") < 0; }), 0);
        EXPECT_EQ(Get("$accechange"), -1);
        EXPECT_EQ(Actors(slot), 1);
        EXPECT_EQ(Count(c.m_name), c.m_count);
        TActor* part = m_manager->FindActor(CHash(GetAccessoryActorName(slot)), 0);
        ASSERT_NE(part, nullptr);
        EXPECT_TRUE(part->IsConnected());
        // The text slot's number is one below the accessory slot's: slot 3 shows in "item2" and
        // slot 4 in "item3".
        EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash(slot == 3 ? "item2" : "item3")), c.m_display);
        ++slot;
    }
    EXPECT_EQ(Actors(2), 1) << "the first item stays on";
}

// Slot 2 held the sole reference to acc_item, so replacing it takes the count to 0, and the
// manager must drop the asset it built from that package as well.
TEST_F(Coordinate, AnotherAccessoryLetsTheOldOneGoWithItsLastReference) {
    OpenSlotList(2);
    Choose(RowOf("Pin"));
    EXPECT_EQ(Count("acc_item"), 0);
    EXPECT_FALSE(m_manager->HasAsset(CHash("acc_item"))) << "released with its package";
    EXPECT_EQ(Count("acc_pin"), 1);
    EXPECT_EQ(Actors(2), 1);
    EXPECT_STREQ(CCharaRef(0).GetAccessory(2)->m_name, "acc_pin");
    // "None" empties the slot.
    Set("$offset", 0);
    // With $offset back at 0 the list opens from its top, where "None" is among the rows that
    // RowOf can see.
    OpenSlotList(2);
    Choose(RowOf("None"));
    EXPECT_EQ(CCharaRef(0).GetAccessory(2)->m_name[0], '\0');
    EXPECT_EQ(Actors(2), 0);
    EXPECT_EQ(Count("acc_pin"), 0);
}

// Such a name has no end in its field: the screen loads, hangs and lets go
// of the package by those 32 characters, nothing of the member after them.
TEST_F(Coordinate, ANameThatFillsItsFieldIsLoadedAndLetGoWhole) {
    // The rest of the test holds only if the name is exactly as long as the field; a shorter one
    // would leave a terminator and prove nothing.
    ASSERT_EQ(std::strlen(kFullName), 32u);
    OpenSlotList(3);
    Choose(RowOf("Ribbon"));
    EXPECT_EQ(Get("$accechange"), -1) << "loaded, not failed";
    // The field has no terminator, so string functions would run on into the next member. The
    // checks below use the field's size as the length instead.
    const AccessoryEntry* entry = CCharaRef(0).GetAccessory(3);
    ASSERT_EQ(std::memchr(entry->m_name, 0, sizeof(entry->m_name)), nullptr) << "the field holds no end";
    EXPECT_EQ(std::string(entry->m_name, sizeof(entry->m_name)), kFullName);
    EXPECT_EQ(Count(kFullName), 1);
    EXPECT_TRUE(m_manager->HasAsset(CHash(kFullName)));
    EXPECT_EQ(Actors(3), 1);
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("item2")), "Ribbon");
    Set("$offset", 0);
    OpenSlotList(3);
    Choose(RowOf("Pin"));
    EXPECT_EQ(Count(kFullName), 0) << "its last reference was let go";
    EXPECT_FALSE(m_manager->HasAsset(CHash(kFullName))) << "released with its package";
    EXPECT_EQ(Count("acc_pin"), 1);
    EXPECT_EQ(Actors(3), 1);
}

// Without the button a step is worth 0.5 in position, 1 in rotation and 0.01 in scale, so three
// steps from 0 give 1.5. The limits are -100 to 100 for position, at most 359 for rotation and
// 0.01 to 3 for scale: -99 less 1.5 would be -100.5 and stops at -100. No case steps by 2 or -2,
// as those two values begin and cancel an edit.
TEST_F(Coordinate, ValueStepsMultiplyWithTheShoulderButtonsAndClamp) {
    struct Case {
        int32_t m_line;
        float m_start;
        int32_t m_steps;
        bool m_held;  // R2
        float m_value;
        const char* m_text;
    } cases[] = {
        {1, 90.0f, 3, true, 100.0f, "100.0"},  {1, 0.0f, 3, false, 1.5f, "1.5"},     {1, -99.0f, -3, false, -100.0f, "-100.0"},
        {2, 350.0f, 3, true, 359.0f, "359"},    {2, 10.0f, -4, false, 6.0f, "  6"},  {3, 2.95f, 3, true, 3.0f, "3.00"},
        {3, 0.05f, -3, true, 0.01f, "0.01"},    {3, 1.0f, 2 + 1, false, 1.03f, "1.03"},
    };
    OpenSlotList(2);
    AccessoryEntry* entry = CCharaRef(0).GetAccessory(2);
    TActor* item = m_manager->FindActor(CHash(GetAccessoryActorName(2)), 0);
    ASSERT_NE(item, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.m_line << " from " << c.m_start << " by " << c.m_steps);
        float* values = c.m_line == 1 ? entry->m_position : c.m_line == 2 ? entry->m_rotation : entry->m_scale;
        values[1] = c.m_start;
        m_pad.m_held = c.m_held ? 0x80 : 0;
        Set("$line", c.m_line);
        Set("$column", 1);
        Set("$accetrim", c.m_steps);
        Frame();
        EXPECT_EQ(Get("$accetrim"), 0);
        EXPECT_NEAR(values[1], c.m_value, 1e-4f);
        EXPECT_STREQ(m_screen->GetValueText((c.m_line - 1) * 3 + 1), c.m_text);
        // Rotation has no actor check here; position and scale can be compared with the entry
        // number for number.
        const float* placed = c.m_line == 1 ? item->GetPosition() : c.m_line == 3 ? item->GetScale() : nullptr;
        if (placed != nullptr) {
            EXPECT_NEAR(placed[1], c.m_value, 1e-4f) << "the actor follows";
        }
    }
}

// The values 2 and -2 of $accetrim are commands and not steps: 2 backs the value up and -2
// restores it. Every other number sent here is a plain step.
TEST_F(Coordinate, ACancelPutsTheBackedUpValueBack) {
    OpenSlotList(2);
    AccessoryEntry* entry = CCharaRef(0).GetAccessory(2);
    TActor* item = m_manager->FindActor(CHash(GetAccessoryActorName(2)), 0);
    ASSERT_NE(item, nullptr);
    for (int32_t line = 1; line <= 3; ++line) {
        SCOPED_TRACE(line);
        const float* values = line == 1 ? entry->m_position : line == 2 ? entry->m_rotation : entry->m_scale;
        const float before = values[2];
        Set("$line", line);
        Set("$column", 2);
        Set("$accetrim", 2);  // editing begins
        Frame();
        EXPECT_EQ(values[2], before) << "the backup changes nothing";
        // The steps add up to +4, so they cannot cancel out. The position, for one, goes from 0
        // through 0.5, 1.0 and -0.5 to 2.0, and the cancel must undo all of them and not just the
        // last.
        for (int32_t step : {1, 1, -3, 5}) {
            Set("$accetrim", step);
            Frame();
        }
        EXPECT_NE(values[2], before);
        Set("$accetrim", -2);
        Frame();
        EXPECT_NEAR(values[2], before, 1e-4f);
        const float* placed = line == 1 ? item->GetPosition() : line == 3 ? item->GetScale() : nullptr;
        if (placed != nullptr) {
            EXPECT_NEAR(placed[2], before, 1e-4f) << "the actor follows";
        }
    }
}

TEST_F(Coordinate, AMirroredTwinGoesOnACentreJointAndComesBackOnASidedOne) {
    OpenSlotList(4);
    EXPECT_EQ(RowOf("Twin"), -1) << "not among the first category's items";
    Set("$category", 2);  // the script pages to the wrist items
    Frame();
    EXPECT_EQ(Get("$accecount"), 2) << "None and the twin";
    ASSERT_EQ(RowOf("Twin"), 1);
    Choose(RowOf("Twin"));
    ASSERT_TRUE(CAccessoryRef(CCharaRef(0).GetAccessory(4)).IsMirrored());
    EXPECT_EQ(Actors(4), 2) << "one on each hand";
    // Each trim moves that many places through the joint table from where the step before ended,
    // so the rows depend on their order and on the table's: clavicle_L, clavicle_R and hip follow
    // one another there.
    struct Step {
        int32_t m_trim;
        const char* m_joint;
        int32_t m_actors;
    } steps[] = {
        {14, "head", 1},            // hand_R back to head: the twin goes
        {-6, "clavicle_R", 2},      // on to a sided joint: it comes back
        {-1, "clavicle_L", 2},      // the other side: still two
        {1, "clavicle_R", 2},
        {1, "hip", 1},
    };
    Set("$line", 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.m_joint);
        Set("$accetrim", step.m_trim);
        Frame();
        EXPECT_EQ(Get("$accetrim"), 0);
        const int32_t joint = CAccessoryRef(CCharaRef(0).GetAccessory(4)).GetJointIndex();
        EXPECT_STREQ(GetJointBoneName(joint), step.m_joint);
        EXPECT_EQ(Actors(4), step.m_actors);
        EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("jointName")), GetJointDisplayName(joint));
        const std::array<float, 3> focus = BoneFocus(step.m_joint);
        for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(FocusTarget()[size_t(i)], focus[size_t(i)], 1e-3f);
        // Index 0 is the accessory itself and index 1 its mirrored twin.
        TActor* twin = m_manager->FindActor(CHash(GetAccessoryActorName(4)), 1);
        if (step.m_actors == 2) {
            ASSERT_NE(twin, nullptr);
            EXPECT_TRUE(twin->IsConnected());
            // An exact comparison will do, since mirroring merely flips the sign of the
            // catalogue's 1.5.
            EXPECT_EQ(twin->GetPosition()[0], -1.5f) << "the mirrored placement";
        }
    }
}

// Letters are glyphs 0 to 25 and digits 26 to 35, so "1" is 27; then come a few signs, and 42 is
// the blank, which a small letter gets too. Names longer than the eleven cells are cut off.
TEST_F(Coordinate, TheSetNameIsSpelledInGlyphCellsAndAShortOneEndsBlank) {
    struct Case {
        const char* m_name;
        int32_t m_glyphs[TCoordinate::SET_NAME_GLYPHS];
    } cases[] = {
        {"AB", {0, 1, 42, 42, 42, 42, 42, 42, 42, 42, 42}},
        {"CUSTOM10", {2, 20, 18, 19, 14, 12, 27, 26, 42, 42, 42}},
        {"Z9!-/a", {25, 35, 36, 41, 39, 42, 42, 42, 42, 42, 42}},
        {"ABCDEFGHIJKLMNO", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        AccessorySet* set = CCharaRef(0).GetCurrentSet();
        // Clearing the field and copying one byte less than its size leaves a terminator whatever
        // the length of the name.
        std::memset(set->m_name, 0, sizeof(set->m_name));
        std::strncpy(set->m_name, c.m_name, sizeof(set->m_name) - 1);
        Set("$player_change", 1);
        Frame();
        for (int32_t i = 0; i < TCoordinate::SET_NAME_GLYPHS; ++i) {
            char name[16];
            // The cell number is hexadecimal, as in the layout, so the eleventh cell is custom_a.
            std::snprintf(name, sizeof(name), "custom_%x", i);
            CgParams* part = Part(name);
            ASSERT_NE(part, nullptr) << name;
            // The glyph sheet has twelve cells of 40 pixels to a row: glyph 27 lies at 27 % 12 *
            // 40 = 120 across and 27 / 12 * 40 = 80 down.
            EXPECT_EQ(part->m_sourceX, c.m_glyphs[i] % 12 * 40) << name;
            EXPECT_EQ(part->m_sourceY, c.m_glyphs[i] / 12 * 40) << name;
        }
    }
}

TEST_F(Coordinate, ListsOfCharactersAndSetsAndTheirChoices) {
    Set("$accelist", 1);
    Frame();
    EXPECT_EQ(Get("$accecount"), 4) << "the transformed forms are skipped until learned";
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("text2")), "KAEDE");
    EXPECT_EQ(Get("$line"), 0);
    Choose(1);
    // Row and character number differ: character 1 is a transformed form and left out of the list,
    // so row 1 is character 2.
    EXPECT_EQ(m_screen->GetCharacter(), 2);
    EXPECT_EQ(Get("$player1"), 2);
    EXPECT_EQ(Get("$player2"), 0);
    EXPECT_EQ(Get("$player_change"), 2);

    Set("$accelist", 2);
    Frame();
    EXPECT_EQ(Get("$accecount"), 10);
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("text10")), "CUSTOM10");
    // Cleared first, so that the 1 found below must come from choosing the set and not from the
    // character chosen before.
    Set("$player_change", 0);
    Choose(3);
    EXPECT_EQ(CCharaRef(2).GetCurrentSetIndex(), 3);
    EXPECT_EQ(Get("$player_change"), 1);
}

// A task hears one code a frame: a load that ends in the frame the script
// ends overwrites the script's 0. The screen ends all the same.
TEST_F(Coordinate, AScriptEndOverwrittenByALoadsCodeStillEndsTheScreen) {
    // The script's run is the screen's first child; the cast makes sure of that before the test
    // ends it by hand.
    auto* run = dynamic_cast<TAvsRun*>(m_screen->GetFirstChild());
    ASSERT_NE(run, nullptr);
    run->SetState(vor::TASK_FINISHED);
    // Posted after the run is finished, so this code takes the place of the one the script's end
    // would leave. The screen has to notice the end in some other way than by the event.
    m_screen->PostEvent(TCoordinate::LOAD_FAILED);
    Frames(2);
    EXPECT_EQ(m_parent->m_events, std::vector<vor::TaskEventCode>{TCoordinate::EXIT_CODE});
    EXPECT_EQ(m_parent->GetFirstChild(), nullptr) << "the screen has ended";
}

TEST_F(Coordinate, TheScriptsEndPostsFiveAndGivesBackTheVisitedFormsAccessories) {
    LearnSkill(99);  // her transformed form may be chosen
    CCharaRef form(1);
    // The form's set is filled and its package referenced by hand, as if her accessories had been
    // loaded. That one reference is what the screen must give back when it ends.
    form.SetAccessory(2, "acc_pin", -1, 0);
    int32_t count = 0;
    GetSmartCatAsset()->Add("acc_pin", &count);
    Set("$accelist", 1);
    Frame();
    EXPECT_EQ(Get("$accecount"), 5);
    Choose(1);
    EXPECT_EQ(m_screen->GetCharacter(), 1);
    EXPECT_EQ(Get("$player_change"), 1) << "her first visit";
    EXPECT_TRUE(m_screen->IsPairVisited(1));
    // Any value other than 0 will do: SetUp left 0 there, so finding 0 at the end shows that the
    // screen restored it.
    Set("$menu", 7);
    m_screen->PostEvent(0);
    Frame();
    EXPECT_EQ(m_parent->m_events, std::vector<vor::TaskEventCode>{TCoordinate::EXIT_CODE});
    EXPECT_EQ(Count("acc_pin"), 0) << "the form's accessories were given back";
    Frame();
    EXPECT_EQ(Get("$player1"), 0);
    EXPECT_EQ(Get("$menu"), 0) << "what it was before the screen";
}

}  // namespace
