/*
 * Runs the screen on which a character, an accessory set and the accessories themselves are chosen
 * and placed. The menu script and this task talk through named script variables: Update reads the
 * requests, hands them to the method concerned, and results go back the same way. BuildList sets
 * m_slot, and the later choice, joint and value steps act on whatever it holds. A chosen accessory
 * goes from ApplyChoice to TakePackage; if its package must be loaded, the frame ends with
 * TASK_WAITING and the load's event enters through OnEvent to Loaded or LoadFailed. Packages are
 * counted in a shared cache, so a reference taken with Add has to be given back with Remove, and
 * the buffer is reset only at count zero.
 */
#include "TCoordinate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AccessoryCatalogue.h"
#include "ActorAsset.h"
#include "CCatAssetManager.h"
#include "CSmartCatAsset.h"
#include "CharaAttach.h"
#include "CustomData.h"
#include "FnameTable.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "HighlightList.h"
#include "MenuState.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "ScriptListeners.h"
#include "ScrollBar.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TLoadCatAsset.h"
#include "TLoadDlcCatAsset.h"
#include "TMenuHelp.h"
#include "TextBank.h"
#include "TextSlotTable.h"

namespace {

// Ids come in pairs, the even one plain and the odd one the variant of the same character.
// ChooseCharacter and Leave rely on this when they turn an id into a pair with id / 2, so 4 and 5
// both belong to pair 2.
constexpr int32_t CHARACTER_IDS = 8;
constexpr const char* kCharacterNames[CHARACTER_IDS] = {
    "HINATA", "HINATA (VELTA)", "KAEDE", "KAEDE (VELTA)", "ENA", "ENA (ORMIX)", "MIYU", "MIYU (ORMIX)",
};
// The order must match the cells of the glyph image, twelve to a row and 40 units apart. N is
// index 13, which is column 1 of row 1, so its source is (40, 40).
constexpr char kGlyphs[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?:/'-";
constexpr int32_t GLYPH_CELL = 40, GLYPH_COLUMNS = 12;
// Requests in $accelist. From LIST_SLOTS up they stand for an accessory slot: 3 opens slot 0, 4
// opens slot 1, and so on up to ACCESSORY_SLOTS.
constexpr int32_t LIST_CHARACTERS = 1, LIST_SETS = 2, LIST_SLOTS = 3;
constexpr int32_t MENU_PLACEMENT = 15, MENU_VALUE = 16;
constexpr float SCROLL_TRACK = 356.0f;
constexpr int32_t MODEL_CLUSTER_TYPE = 1;
constexpr int32_t ASSET_COPY_FLAGS = 3;
constexpr int32_t ACCESSORY_TEXT_GROUP = 9;
constexpr uint32_t PAD_L2_R2 = 0x40 | 0x80;
constexpr uint32_t MOUSE_LEFT = 1, MOUSE_RIGHT = 2;
// Values of $line while an accessory is being placed. The joint line goes to StepJoint, the other
// three to EditValue, where line - 1 picks the format and the row of value texts.
constexpr int32_t LINE_JOINT = 0, LINE_POSITION = 1, LINE_ROTATION = 2, LINE_SCALE = 3;
// On a value line these two requests are commands and not step counts: 2 remembers the current
// placement, -2 puts the remembered value back.
constexpr int32_t TRIM_BEGIN = 2, TRIM_CANCEL = -2;
constexpr float DEGREES_PER_RADIAN = 180.0f / 3.1415927f;
const char* const kValueFormats[3] = {"%2.1f", "%3.0f", "%1.2f"};
// Same order as m_valueTexts: three axes for position, then rotation, then size. The index is row
// * 3 + axis, so rotateY is 1 * 3 + 1 = 4.
const char* const kValueSlots[9] = {"positionX", "positionY", "positionZ", "rotateX", "rotateY",
                                    "rotateZ",   "sizeX",     "sizeY",     "sizeZ"};

int32_t Key(const char* name) {
    return int32_t(vor::CalcNameHash(name));
}

void PostNamedAction(TActor* actor, const char* action) {
    const CHash key(action);
    actor->PostAction(&key, false, false, 1.0f);
}

// A part's place: its own position plus its root's, with an extra offset.
bool PartPlace(TAvsImage* image, const char* root, const char* part, float* x, float* y) {
    CgParams* rootParams = nullptr;
    CgParams* partParams = nullptr;
    // On failure x and y keep their old values, so callers join the mouse test with && and never
    // test a stale place.
    if (image == nullptr) return false;
    image->FindPart(Key(root), &rootParams);
    image->FindPart(Key(part), &partParams);
    if (rootParams == nullptr || partParams == nullptr) return false;
    *x = rootParams->m_x + partParams->m_x;
    *y = rootParams->m_y + partParams->m_y;
    return true;
}

// The catalogue row at a position of the list walk, null past its end.
const AccessoryRow* RowAt(int32_t slot, int32_t character, int32_t category, int32_t position) {
    // The position counts from the start of the filtered list and not from the visible page, so a
    // caller with a page row has to add the scroll offset first. It names the right row only with
    // the slot, character and category that the list was written with.
    CAccessoryIterator walk(slot, character, category);
    for (int32_t i = 0; i < position && walk.Get() != nullptr; ++i) walk.Next();
    return walk.Get();
}

// Gives back one reference to a cached package. The buffer is reset only when the package was
// found and nobody else still counts on it; an empty or null name is ignored.
void DropReference(const char* name) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (cache == nullptr || name == nullptr || name[0] == '\0') return;
    int32_t count = 0;
    const int32_t slot = cache->Remove(name, &count);
    if (slot >= 0 && count <= 0) cache->ResetBuff(slot);
}

}  // namespace

TCoordinate::TCoordinate()
    : m_player1("$player1"),
      m_accePage("$accepage"),
      m_acceCount("$accecount"),
      m_acceList("$accelist"),
      m_acceChange("$accechange"),
      m_acceTrim("$accetrim"),
      m_categoryVar("$category"),
      m_line("$line"),
      m_column("$column"),
      m_offsetVar("$offset"),
      m_playerChange("$player_change"),
      m_menu("$menu"),
      m_pinkEnable("$pink_enable"),
      m_trim("$trim") {
    if (CGameWorld* world = GetGameWorld()) {
        m_camera.Attach(&world->m_camera);
        world->m_camera.m_FOV = 0.7853982f;
        world->m_camera.updateProjectionMatrix();
    }
    m_camera.Reset({HOME_FOCUS[0], HOME_FOCUS[1], HOME_FOCUS[2]});
    m_player1.Set(0);
    // Read before the variable is zeroed, because the destructor puts this value back for the menu
    // that was there before.
    m_savedMenu = m_menu.Get();
    m_menu.Set(0);
    for (int32_t i = 0; i < 9; ++i) {
        // The old text has to be fetched before it is replaced. From then on the slots show
        // m_valueTexts directly, so FocusJoint and EditValue only rewrite the buffers; for the
        // same reason the destructor must restore the old texts before the buffers go.
        m_previousValueTexts[i] = TextSlotHandle(kValueSlots[i]).GetText();
        TextSlotHandle(kValueSlots[i]).SetText(m_valueTexts[i]);
    }
    m_help = new TMenuHelp;
}

TCoordinate::~TCoordinate() {
    m_player1.Set(0);
    m_menu.Set(m_savedMenu);
    if (CGameWorld* world = GetGameWorld()) m_camera.Detach(&world->m_camera);
    // The placement slots showed this screen's buffers.
    for (int32_t i = 0; i < 9; ++i) TextSlotHandle(kValueSlots[i]).SetText(m_previousValueTexts[i]);
    // A help line never added as a child is still ours; a child has gone with the tree.
    if (!m_helpAdded) delete m_help;
}

int32_t TCoordinate::Init() {
    FillSlotTexts();
    // Negative means that no choice is pending. Update takes any value from 0 up as a chosen row,
    // so this has to be set before the first Update.
    m_acceChange.Set(-1);
    m_layout.Start(this, MENU_SCRIPT_FOLDER, "dressup");
    AddChild(m_help);
    m_helpAdded = true;
    m_pinkEnable.Set(0);
    return vor::TASK_RUNNING;
}

// Finds a character's cell in the glyph image. The terminator is excluded first because strchr
// would find it at the end of kGlyphs and return 42, one past the last glyph. Characters not in
// the table, lower case letters among them, become blank.
int32_t TCoordinate::GlyphIndex(char c) {
    const char* at = c != '\0' ? std::strchr(kGlyphs, c) : nullptr;
    return at != nullptr ? int32_t(at - kGlyphs) : BLANK_GLYPH;
}

const char* TCoordinate::GetCharacterListName(int32_t character) {
    return character >= 0 && character < CHARACTER_IDS ? kCharacterNames[character] : nullptr;
}

// Null while m_slot is negative, that is while no accessory slot is being edited.
AccessoryEntry* TCoordinate::EditedEntry() const {
    return m_slot >= 0 ? CCharaRef(m_character).GetAccessory(m_slot) : nullptr;
}

// Looks the actor up by name on each call. Don't keep the result across RebuildCharacter, which
// destroys this actor and creates another under the same name.
TActor* TCoordinate::CharacterActor() const {
    TAcrManager* manager = GetActorManager();
    const char* name = CCharaRef(m_character).GetActorName();
    return manager != nullptr && name != nullptr ? manager->FindActor(CHash(name), 0) : nullptr;
}

// Accessory actors are named by one running number over characters and slots. n is 0 for the
// accessory itself and 1 for its mirrored copy, which share that name.
TActor* TCoordinate::SlotActor(int32_t slot, int32_t n) const {
    TAcrManager* manager = GetActorManager();
    const char* name = GetAccessoryActorName(m_character * ACCESSORY_SLOTS + slot);
    return manager != nullptr && name != nullptr ? manager->FindActor(CHash(name), n) : nullptr;
}

// Polls the script's variables once a frame. The handlers for lists, choices and trims reset their
// variable when done, or else the same request would run again in the next frame. A choice that
// starts a load ends the frame early.
int32_t TCoordinate::Update() {
    // Only one code reaches the task per frame: the script's end may have
    // been overwritten by a load's. The screen ends as that end would.
    if (m_layout.HasEnded()) {
        Leave();
        return vor::TASK_FINISHED;
    }
    const int32_t menu = m_menu.Get();
    if (menu != m_lastMenu) {
        // m_lastMenu must still hold the previous menu here: FocusMenu uses it to tell whether an
        // accessory slot is being left.
        FocusMenu(menu);
        ShowHelp(menu + HELP_MENU_BASE);
        m_lastMenu = menu;
    }
    // The script scrolls and switches category by writing these variables. BuildList writes the
    // same values to the variables and to the members, so a freshly built list isn't written a
    // second time here.
    if (m_offsetVar.Get() != m_offset || m_categoryVar.Get() != m_category) {
        m_offset = m_offsetVar.Get();
        m_category = m_categoryVar.Get();
        if (m_slot >= 0) m_acceCount.Set(WriteCatalogueRows());
    }
    if (m_playerChange.Get() != 0) DrawSetName();
    if (const int32_t row = m_acceChange.Get(); row >= 0) {
        // A load is under way. $accechange keeps the chosen row for now, and the result is written
        // when the load's event arrives.
        if (ApplyChoice(row)) return vor::TASK_WAITING;
    }
    MouseHits();
    if (const int32_t request = m_acceList.Get(); request != 0) BuildList(request);
    if (const int32_t trim = m_acceTrim.Get(); trim != 0) {
        if (m_line.Get() == LINE_JOINT)
            StepJoint(trim);
        else
            EditValue(trim);
    }
    // The highlight list is rebuilt every frame: cleared here, then filled by Blink only during
    // the lit half of its cycle.
    vor::zodiv::ClearHighlights();
    const float dt = vor::GetFrameTime();
    Blink(dt);
    m_camera.Input(dt);
    m_camera.Update();
    return vor::TASK_RUNNING;
}

void TCoordinate::ShowHelp(int32_t id) {
    if (m_help == nullptr) return;
    m_help->SetHelpId(id, HELP_GROUP);
    m_help->Refresh();
}

void TCoordinate::FocusHome() {
    m_camera.SetFocus({HOME_FOCUS[0], HOME_FOCUS[1], HOME_FOCUS[2]});
}

// Menus above 2 belong to an accessory slot, numbered menu - 2, so menu 3 looks at slot 1. The
// camera goes to the bone the accessory hangs on and stays where it is if the slot is empty or the
// bone isn't found. It goes home only on the way back from such a menu, not between the low menus.
void TCoordinate::FocusMenu(int32_t menu) {
    if (menu > 2) {
        AccessoryEntry* entry = CCharaRef(m_character).GetAccessory(menu - 2);
        TActor* actor = CharacterActor();
        float bone[3];
        if (entry != nullptr && entry->m_name[0] != '\0' && actor != nullptr && actor->GetEntity() != nullptr &&
            actor->GetEntity()->GetBonePosition(GetJointBoneName(CAccessoryRef(entry).GetJointIndex()), bone)) {
            m_camera.SetFocus({bone[0] + JOINT_FOCUS_OFFSET[0], bone[1] + JOINT_FOCUS_OFFSET[1], bone[2] + JOINT_FOCUS_OFFSET[2]});
        }
    } else if (m_lastMenu > 2) {
        FocusHome();
    }
}

// Shows the joint and the nine placement values of a slot, then turns the camera to the joint's
// bone. The texts are filled even when the actor or the bone is missing; only the camera move is
// left out.
void TCoordinate::FocusJoint(int32_t slot) {
    CAccessoryRef ref(CCharaRef(m_character).GetAccessory(slot));
    const int32_t joint = ref.GetJointIndex();
    TextSlotTable::SetText("jointName", GetJointDisplayName(joint));
    float values[3][3];
    ref.GetPosition(values[0]);
    ref.GetRotation(values[1]);
    ref.GetScale(values[2]);
    for (int32_t line = 0; line < 3; ++line) {
        for (int32_t axis = 0; axis < 3; ++axis) {
            // Rotations are kept in radians and shown in degrees: 1.5707964 is printed as 90.
            const float value = line == 1 ? values[line][axis] * DEGREES_PER_RADIAN : values[line][axis];
            std::snprintf(m_valueTexts[line * 3 + axis], sizeof(m_valueTexts[0]), kValueFormats[line], value);
        }
    }
    TActor* actor = CharacterActor();
    float bone[3];
    if (actor != nullptr && actor->GetEntity() != nullptr &&
        actor->GetEntity()->GetBonePosition(GetJointBoneName(joint), bone))
        m_camera.SetFocus({bone[0] + JOINT_FOCUS_OFFSET[0], bone[1] + JOINT_FOCUS_OFFSET[1], bone[2] + JOINT_FOCUS_OFFSET[2]});
}

// Walks the accessory slots and the text slots from "clothes" onward in step, and stops early if
// the text slots run out. The entry's display name is shown unless its name has a text number in
// the bank; number 0 means it has none.
void TCoordinate::FillSlotTexts() {
    CCharaRef chara(m_character);
    TextSlotHandle text("clothes");
    for (int32_t slot = 0; slot < ACCESSORY_SLOTS && text; ++slot, text.Next()) {
        chara.EnsureDefaultAccessory(slot);
        AccessoryEntry* entry = chara.GetAccessory(slot);
        CAccessoryRef ref(entry);
        const char* shown = ref.GetDisplayName();
        if (const char* name = ref.GetName()) {
            const int32_t textNo = GetAccessoryTextNo(vor::CalcNameHash(name));
            if (textNo != 0) shown = GetBankText(ACCESSORY_TEXT_GROUP, textNo);
        }
        text.SetText(shown);
    }
}

void TCoordinate::DrawSetName() {
    TAvsImage* image = GetImage();
    const AccessorySet* set = CCharaRef(m_character).GetCurrentSet();
    if (image == nullptr || set == nullptr) return;
    // The name may fill its array without a terminator, so the length is bounded by the array.
    const size_t length = strnlen(set->m_name, sizeof(set->m_name));
    for (int32_t i = 0; i < SET_NAME_GLYPHS; ++i) {
        char part[16];
        std::snprintf(part, sizeof(part), "custom_%x", i);
        // Positions past the end of the name are set to blank, otherwise a short name would leave
        // the last letters of a longer one standing.
        const int32_t glyph = size_t(i) < length ? GlyphIndex(set->m_name[i]) : BLANK_GLYPH;
        CgParams target = {};
        target.m_sourceX = int16_t(glyph % GLYPH_COLUMNS * GLYPH_CELL);
        target.m_sourceY = int16_t(glyph / GLYPH_COLUMNS * GLYPH_CELL);
        image->Transition(Key(part), 0.0f, target, CG_MASK_SOURCE_X | CG_MASK_SOURCE_Y, 0, 0.0f, nullptr);
    }
}

// Writes the visible page of the catalogue and returns the length of the whole list. The walk goes
// on after the page is full because the scroll bar and $accecount need the total. With m_offset 4,
// rows 0 to 3 are counted but not written.
int32_t TCoordinate::WriteCatalogueRows() {
    CAccessoryIterator walk(m_slot, m_character, m_category);
    TextSlotHandle text("text1");
    int32_t count = 0, written = 0;
    for (const AccessoryRow* row = walk.Get(); row != nullptr; walk.Next(), row = walk.Get(), ++count) {
        if (count >= m_offset && written < VISIBLE_ROWS) {
            text.SetText(CAccessoryRowRef(row).GetDisplayText());
            text.Next();
            ++written;
        }
    }
    // Blanks the rest of the page, so no rows of a longer list remain below a short one.
    for (; written < VISIBLE_ROWS; ++written, text.Next()) text.SetText("");
    UpdateScrollBar(m_offset, count, VISIBLE_ROWS, SCROLL_TRACK, GetImage());
    return count;
}

// Answers a list request: sets m_slot for the steps that follow, writes the rows and puts the
// cursor on the entry in use. An unknown request leaves m_slot alone and reports zero rows.
void TCoordinate::BuildList(int32_t request) {
    int32_t rows = 0;
    m_offset = 0;
    TextSlotHandle text("text1");
    if (request == LIST_CHARACTERS) {
        m_slot = SLOT_CHARACTERS;
        CCharaRef walk(0);
        int32_t line = 0;
        // The walk is circular and starts at id 0, so the end test has to come after the first
        // step. The bound on rows ends it even if id 0 doesn't come round again.
        do {
            if (walk.GetId() == m_character) line = rows;
            text.SetText(GetCharacterListName(walk.GetId()));
            text.Next();
            ++rows;
            walk.NextCharacter();
        } while (walk.GetId() != 0 && rows < CHARACTER_IDS);
        for (int32_t i = rows; i < VISIBLE_ROWS; ++i, text.Next()) text.SetText("");
        m_line.Set(line);
    } else if (request == LIST_SETS) {
        m_slot = SLOT_SETS;
        CCharaRef chara(m_character);
        for (rows = 0; rows < ACCESSORY_SETS; ++rows, text.Next()) text.SetText(chara.GetSet(rows)->m_name);
        m_line.Set(chara.GetCurrentSetIndex());
    } else if (request >= LIST_SLOTS && request < LIST_SLOTS + ACCESSORY_SLOTS) {
        m_slot = request - LIST_SLOTS;
        AccessoryEntry* entry = EditedEntry();
        // Kinds up to 3, and a missing entry, fall into category 0; above that the category is the
        // kind less 3, so kind 5 gives category 2.
        m_category = std::max(0, (entry != nullptr ? entry->m_kind : 0) - 3);
        m_categoryVar.Set(m_category);
        const char* current = CAccessoryRef(entry).GetDisplayName();
        int32_t position = 0;
        CAccessoryIterator walk(m_slot, m_character, m_category);
        for (int32_t i = 0; walk.Get() != nullptr; walk.Next(), ++i) {
            const char* name = walk.Get()->m_displayName;
            // The current accessory is found by its display name. Without a match the cursor
            // starts at the top of the list.
            if (current != nullptr && name != nullptr && std::strcmp(name, current) == 0) {
                position = i;
                break;
            }
        }
        int32_t line = position;
        // An entry below the first page is brought onto the last visible row. At position
        // VISIBLE_ROWS + 2 the offset becomes 3 and the cursor VISIBLE_ROWS - 1.
        if (position > VISIBLE_ROWS - 1) {
            m_offset = position - (VISIBLE_ROWS - 1);
            line = VISIBLE_ROWS - 1;
        }
        m_line.Set(line);
        // Has to follow the offset and category above, since WriteCatalogueRows reads both.
        rows = WriteCatalogueRows();
    }
    VariableHandle("$acce_on_charmenu_mouse_on").Set(0);
    // MouseHits reads this number to decide which parts of the layout can be clicked.
    VariableHandle("$acce_on_menuid_sp").Set(request);
    m_rows = rows;
    m_acceCount.Set(rows);
    m_offsetVar.Set(m_offset);
    m_acceList.Set(0);
}

// Applies the chosen row to whatever list is open. True means a load has begun and $accechange
// must not be touched yet. Otherwise the answer is -1, or -2 when the slot now holds an accessory
// for which IsKind2 is true.
bool TCoordinate::ApplyChoice(int32_t row) {
    int32_t result = -1;
    if (m_slot == SLOT_CHARACTERS) {
        ChooseCharacter(row);
    } else if (m_slot == SLOT_SETS) {
        ChooseSet(row);
    } else {
        if (ChooseAccessory(row)) return true;
        if (CAccessoryRef(EditedEntry()).IsKind2()) result = -2;
    }
    m_acceChange.Set(result);
    return false;
}

// A row is the number of steps from id 0, in the same walk BuildList used to write the list.
void TCoordinate::ChooseCharacter(int32_t row) {
    CCharaRef walk(0);
    for (int32_t i = 0; i < row; ++i) walk.NextCharacter();
    const int32_t id = walk.GetId();
    if (id == m_character) return;
    // Only the first visit to an odd id reports 1; other changes of character report 2. The mark
    // is kept per pair, so id 5 sets m_visited[2], and Leave uses it to know what to release.
    if (id % 2 == 1 && !m_visited[id / 2]) {
        m_playerChange.Set(1);
        m_visited[id / 2] = true;
    } else {
        m_playerChange.Set(2);
    }
    // Takes the previous character, so it must run before $player1 receives the new id.
    VariableHandle("$player2").Set(m_player1.Get());
    m_character = id;
    m_player1.Set(id);
    DrawSetName();
    FillSlotTexts();
}

void TCoordinate::ChooseSet(int32_t row) {
    CCharaRef chara(m_character);
    if (row == chara.GetCurrentSetIndex() || row < 0 || row >= ACCESSORY_SETS) return;
    // The accessories are released before the index changes, while the old set is still the
    // current one.
    ReleaseCharaAccessories(m_character);
    chara.SetCurrentSetIndex(row);
    DrawSetName();
    FillSlotTexts();
    m_playerChange.Set(1);
}

// Puts the chosen catalogue row into the edited slot. Picking what is already worn only moves the
// camera, and a row without a name empties the slot with nothing to load. The return value is that
// of TakePackage: true if the caller has to wait for a load.
bool TCoordinate::ChooseAccessory(int32_t row) {
    CCharaRef chara(m_character);
    AccessoryEntry* entry = EditedEntry();
    const AccessoryRow* chosen = RowAt(m_slot, m_character, m_category, row + m_offset);
    if (entry == nullptr || chosen == nullptr) return false;
    const CAccessoryRowRef choice(chosen);
    const char* name = choice.GetName() != nullptr ? choice.GetName() : "";
    if (std::strncmp(name, entry->m_name, sizeof(entry->m_name)) == 0) {
        if (m_slot == SLOT_CLOTHES)
            FocusHome();
        else
            FocusJoint(m_slot);
        return false;
    }
    // LetGo finds the package, actors and asset through the entry's old name, so it must run
    // before SetAccessory overwrites that name.
    if (entry->m_name[0] != '\0') LetGo(m_slot);
    TextSlotHandle text("clothes");
    // The handle can only step forward, so the slot's text is reached from "clothes" one at a
    // time.
    for (int32_t i = 0; i < m_slot; ++i) text.Next();
    text.SetText(choice.GetDisplayText());
    chara.SetAccessory(m_slot, name, choice.GetPackageNo(), choice.GetFlag());
    if (name[0] == '\0') return false;
    // The placement comes before FocusJoint, which prints the values found in the entry.
    ApplyAccessoryPlacement(entry, vor::CalcNameHash(name), m_character);
    if (m_slot == SLOT_CLOTHES)
        FocusHome();
    else
        FocusJoint(m_slot);
    return TakePackage(m_slot);
}

// Undoes what wearing the slot's accessory set up. The order runs from user to data: actors first,
// then the asset if no reference is left, and the package buffer last. The entry itself is not
// cleared; the caller overwrites it.
void TCoordinate::LetGo(int32_t slot) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    TAcrManager* manager = GetActorManager();
    CCharaRef chara(m_character);
    AccessoryEntry* entry = chara.GetAccessory(slot);
    const bool wasKind2 = CAccessoryRef(entry).IsKind2();
    // A name may fill its field without an end: the whole name, nothing after.
    const char* name = CAccessoryRef(entry).GetName();
    int32_t count = 0;
    const int32_t packageSlot = cache != nullptr && name != nullptr ? cache->Remove(name, &count) : -1;
    if (manager != nullptr) {
        // For clothes the wearer is the character's own actor, and the asset is found under that
        // actor's name. Other slots have their own actors, and their asset goes by the accessory's
        // name, as Loaded entered it.
        const char* wearer = slot == SLOT_CLOTHES ? chara.GetActorName() : GetAccessoryActorName(m_character * ACCESSORY_SLOTS + slot);
        if (wearer != nullptr) {
            TActor* first = manager->FindActor(CHash(wearer), 0);
            TActor* copy = manager->FindActor(CHash(wearer), 1);
            if (first != nullptr) first->Destroy();
            if (copy != nullptr) copy->Destroy();
        }
        if (packageSlot >= 0 && count <= 0) {
            if (slot == SLOT_CLOTHES) {
                if (CAcrAsset* body = manager->FindAsset(CHash(chara.GetActorName()))) body->Release();
            } else {
                manager->ReleaseAsset(vor::CalcNameHash(name));
            }
        }
    }
    if (packageSlot >= 0 && count <= 0) cache->ResetBuff(packageSlot);
    // With an IsKind2 accessory gone, the hairstyle is loaded again, this time without a head
    // item.
    if (wasKind2) ReloadHairstyle(false);
}

void TCoordinate::ReloadHairstyle(bool headItem) {
    LoadHairstyle(m_character, headItem, true);
    if (TActor* actor = CharacterActor())
        AttachAccessory(actor, CCharaRef(m_character).GetAccessory(SLOT_HAIRSTYLE),
                        GetAccessoryActorName(m_character * ACCESSORY_SLOTS + SLOT_HAIRSTYLE), true);
}

// Takes a reference to the slot's package. A count of 1 means this is the first user, so the
// package must be loaded; a higher count means it is already in the cache and can be attached at
// once. True only when there is an event to wait for.
bool TCoordinate::TakePackage(int32_t slot) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    const char* name = CAccessoryRef(CCharaRef(m_character).GetAccessory(slot)).GetName();
    if (cache == nullptr || name == nullptr) return false;
    int32_t count = 0;
    const int32_t packageSlot = cache->Add(name, &count);
    if (packageSlot < 0) return false;
    if (count == 1) return StartLoad(slot, packageSlot);
    AttachLoaded(slot);
    return false;
}

// Starts the load for a package slot just reserved in the cache. Every path returns true, since
// the missing file also reports through an event, so the caller waits in the same way for each
// outcome.
bool TCoordinate::StartLoad(int32_t slot, int32_t packageSlot) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    AccessoryEntry* entry = CCharaRef(m_character).GetAccessory(slot);
    const char* name = CAccessoryRef(entry).GetName();
    m_loadingSlot = packageSlot;
    m_loadingName = name;
    // The package slot travels inside the event code, and OnEvent masks LOADED_BITS off to get it
    // back. This works only while slot numbers don't use those bits.
    const vor::TaskEventCode success = packageSlot + LOADED_BITS;
    // A package number of 0 or more loads from that add-on package; a negative one means the file
    // is looked up in the name table.
    if (entry->m_packageNo >= 0) {
        AddChild(new TLoadDlcCatAsset(entry->m_packageNo, name, packageSlot, success, LOAD_FAILED));
        return true;
    }
    const char* path = FnameTable::GetPath(vor::CalcNameHash("ACCE"), vor::CalcNameHash(name), 0, 0);
    if (path == nullptr) {
        // No file to load: the same road as a failed load, at once.
        PostEvent(LOAD_FAILED);
        return true;
    }
    AddChild(new vor::zodiv::TLoadCatAsset(path, cache->GetManager().GetAsset(packageSlot), success, LOAD_FAILED, 0));
    return true;
}

// A package another user loaded already: the accessory hangs at once.
void TCoordinate::AttachLoaded(int32_t slot) {
    CCharaRef chara(m_character);
    if (slot == SLOT_CLOTHES) {
        // The clothes are the body, made again over the cached package.
        CSmartCatAsset* cache = GetSmartCatAsset();
        const char* clothes = CAccessoryRef(chara.GetAccessory(SLOT_CLOTHES)).GetName();
        // Find and not Add: the caller already holds the reference, and a second one would never
        // be given back.
        const int32_t packageSlot = cache != nullptr && clothes != nullptr ? cache->Find(clothes) : -1;
        if (packageSlot >= 0) RebuildCharacter(packageSlot);
        return;
    }
    if (TActor* actor = CharacterActor())
        AttachAccessory(actor, chara.GetAccessory(slot), GetAccessoryActorName(m_character * ACCESSORY_SLOTS + slot), true);
    if (slot == SLOT_HAIRSTYLE || CAccessoryRef(chara.GetAccessory(slot)).IsKind2()) ReloadHairstyle(chara.HasHeadItem());
}

// Makes the body again from a clothes package. The asset is rebuilt, or entered if there is none,
// before the old actor is destroyed and the new one created from it. If the package has no model
// cluster the method returns early and the old body stays.
void TCoordinate::RebuildCharacter(int32_t packageSlot) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    TAcrManager* manager = GetActorManager();
    if (cache == nullptr || manager == nullptr) return;
    const CCharaRef chara(m_character);
    CCatAsset* package = cache->GetManager().GetAsset(packageSlot);
    Zodiv::PCluster* cluster = CCatAssetManager::GetCluster(package, 0, MODEL_CLUSTER_TYPE);
    if (cluster == nullptr) return;
    const char* body = chara.GetActorName();
    CAcrAsset* asset = manager->FindAsset(CHash(body));
    if (asset != nullptr)
        asset->Rebuild(cluster);
    else
        asset = manager->EntryAfterAsset(CHash(body), cluster, ASSET_COPY_FLAGS);
    if (asset == nullptr) return;
    asset->LoadShk(&cache->GetManager(), packageSlot, 0);
    if (TActor* old = CharacterActor()) old->Destroy();
    TActor* actor = CreateCharaActor(m_character, 0, false);
    if (actor != nullptr) PostNamedAction(actor, "ATN_SHOW");
    // Runs after the new actor exists, because ReloadHairstyle attaches to whichever actor
    // CharacterActor finds.
    if (chara.GetClothesLength() != 0) ReloadHairstyle(chara.HasHeadItem());
}

// Sorts the codes that reach the task: a failed load, a finished load with its package slot in the
// low bits, and anything else, which ends the screen. A load into slot 5 arrives as LOADED_BITS +
// 5.
int32_t TCoordinate::OnEvent(vor::TaskEventCode code) {
    if (code == LOAD_FAILED) return LoadFailed();
    if ((code & LOADED_BITS) != 0) return Loaded(code & ~LOADED_BITS);
    Leave();
    return vor::TASK_FINISHED;
}

// Replaces an accessory that couldn't be loaded, first with the fallback for the slot and then, if
// that isn't possible, with nothing.
int32_t TCoordinate::LoadFailed() {
    CSmartCatAsset* cache = GetSmartCatAsset();
    CCharaRef chara(m_character);
    AccessoryEntry* entry = EditedEntry();
    if (cache == nullptr || entry == nullptr) return vor::TASK_RUNNING;
    // Done while the entry still holds the failed name; after SetAccessory the reference could no
    // longer be found.
    DropReference(CAccessoryRef(entry).GetName());
    const char* fallback = FindFallbackAccessory(m_slot, m_character);
    const char* path =
        fallback != nullptr ? FnameTable::GetPath(vor::CalcNameHash("ACCE"), vor::CalcNameHash(fallback), 0, 0) : nullptr;
    // The comparison with the current name stops a loop: if the fallback itself has failed, it is
    // not tried again and the slot is emptied below.
    if (fallback != nullptr && path != nullptr && std::strncmp(fallback, entry->m_name, sizeof(entry->m_name)) != 0) {
        chara.SetAccessory(m_slot, fallback, -1, 0);
        ApplyAccessoryPlacement(entry, vor::CalcNameHash(fallback), m_character);
        FillSlotTexts();
        int32_t count = 0;
        const char* name = CAccessoryRef(entry).GetName();
        const int32_t packageSlot = cache->Add(name, &count);
        // As in TakePackage, only the first user loads. In that case $accechange is left for
        // Loaded to answer; otherwise the package is attached and answered here.
        if (packageSlot >= 0 && count == 1) {
            m_loadingSlot = packageSlot;
            m_loadingName = name;
            AddChild(new vor::zodiv::TLoadCatAsset(path, cache->GetManager().GetAsset(packageSlot), packageSlot + LOADED_BITS,
                                                   LOAD_FAILED, 0));
            return vor::TASK_WAITING;
        }
        if (packageSlot >= 0) AttachLoaded(m_slot);
        m_acceChange.Set(CAccessoryRef(entry).IsKind2() ? -2 : -1);
        return vor::TASK_RUNNING;
    }
    chara.SetAccessory(m_slot, "", -1, 0);
    m_acceChange.Set(-2);
    FillSlotTexts();
    return vor::TASK_RUNNING;
}

// Finishes a load: completes the package, enters its model as an asset and hangs it on the
// character. Clothes take another road, since they replace the body. $accechange then gets the
// same -1 or -2 that ApplyChoice gives without a load.
int32_t TCoordinate::Loaded(int32_t packageSlot) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    TAcrManager* manager = GetActorManager();
    m_loadingSlot = -1;
    m_loadingName = nullptr;
    if (cache == nullptr || manager == nullptr || m_slot < 0) return vor::TASK_RUNNING;
    CCharaRef chara(m_character);
    AccessoryEntry* entry = EditedEntry();
    CCatAsset* package = cache->GetManager().GetAsset(packageSlot);
    CCatAssetManager::FinishAsset(package);
    Zodiv::PCluster* cluster = CCatAssetManager::GetCluster(package, 0, MODEL_CLUSTER_TYPE);
    if (m_slot == SLOT_CLOTHES) {
        RebuildCharacter(packageSlot);
        m_acceChange.Set(-1);
    } else {
        const char* name = CAccessoryRef(entry).GetName();
        // Entered under the accessory's name, the key by which LetGo later releases it.
        if (cluster != nullptr && name != nullptr) manager->EntryAfterAsset(CHash(name), cluster, ASSET_COPY_FLAGS);
        if (m_slot == SLOT_HAIRSTYLE) {
            ReloadHairstyle(chara.HasHeadItem());
        } else if (TActor* actor = CharacterActor()) {
            AttachAccessory(actor, entry, GetAccessoryActorName(m_character * ACCESSORY_SLOTS + m_slot), true);
        }
        // Such an accessory also changes the hair, so the hairstyle is loaded again with the head
        // item flag set.
        if (CAccessoryRef(entry).IsKind2()) {
            m_acceChange.Set(-2);
            ReloadHairstyle(true);
        } else {
            m_acceChange.Set(-1);
        }
    }
    FillSlotTexts();
    return vor::TASK_RUNNING;
}

// Releases the odd id of each visited pair, pair 2 being id 5, and then tells the parent. Both
// ends of the screen, in Update and in OnEvent, come through here.
void TCoordinate::Leave() {
    for (int32_t pair = 0; pair < 4; ++pair)
        if (m_visited[pair]) ReleaseCharaAccessories(pair * 2 + 1);
    if (vor::Task* parent = GetParent()) parent->PostEvent(EXIT_CODE);
}

// Moves the edited accessory to another joint. Positive steps walk back with PrevJoint and
// negative ones forward with NextJoint, so only one of the two loops runs. Clothes and empty slots
// have no joint to move.
void TCoordinate::StepJoint(int32_t steps) {
    m_acceTrim.Set(0);
    AccessoryEntry* entry = EditedEntry();
    if (entry == nullptr || entry->m_name[0] == '\0' || m_slot == SLOT_CLOTHES) return;
    CAccessoryRef ref(entry);
    int32_t joint = ref.GetJointIndex();
    // An index outside the bone table starts the walk from joint 0.
    if (joint >= JOINT_BONES) joint = 0;
    for (int32_t i = 0; i < steps; ++i) joint = PrevJoint(joint);
    for (int32_t i = 0; i < -steps; ++i) joint = NextJoint(joint);
    ref.SetJoint(joint);
    TActor* actor = CharacterActor();
    TActor* part = SlotActor(m_slot, 0);
    TActor* copy = SlotActor(m_slot, 1);
    if (actor != nullptr && part != nullptr) {
        const CHash bone(GetJointBoneName(joint));
        actor->Connect(part, &bone, 0);
    }
    if (ref.IsMirrored()) {
        // Only a sided joint has a counterpart for the mirrored copy. The copy is created if it
        // isn't there and connected to the mirror joint; on a joint without sides it is destroyed.
        if (IsSidedJoint(joint)) {
            TAcrManager* manager = GetActorManager();
            if (copy == nullptr && manager != nullptr) {
                copy = manager->EntryParts(CHash(GetAccessoryActorName(m_character * ACCESSORY_SLOTS + m_slot)),
                                           CHash(ref.GetName()), 1, -1);
                if (copy != nullptr) {
                    // A new copy has no placement yet, so it takes the mirrored values of the
                    // entry.
                    float value[3];
                    ref.GetMirroredPosition(value);
                    copy->SetPosition(value[0], value[1], value[2]);
                    ref.GetMirroredRotation(value);
                    copy->SetRotation(value[0], value[1], value[2]);
                    ref.GetMirroredScale(value);
                    copy->SetScale(value[0], value[1], value[2]);
                }
            }
            if (copy != nullptr && actor != nullptr) {
                const CHash bone(GetJointBoneName(GetMirrorJoint(joint)));
                actor->Connect(copy, &bone, 0);
                PostNamedAction(copy, "ATN_SHOW");
            }
        } else if (copy != nullptr) {
            copy->Destroy();
        }
    }
    FocusJoint(m_slot);
}

// Changes one axis of the position, rotation or size. Begin stores all three groups, while cancel
// restores only the axis under the cursor. The new value goes to the text buffer and to the actors
// at once.
void TCoordinate::EditValue(int32_t request) {
    m_acceTrim.Set(0);
    AccessoryEntry* entry = EditedEntry();
    const int32_t line = m_line.Get();
    const int32_t axis = m_column.Get();
    if (entry == nullptr || line < LINE_POSITION || line > LINE_SCALE || axis < 0 || axis > 2) return;
    CAccessoryRef ref(entry);
    if (request == TRIM_BEGIN) {
        ref.GetPosition(m_backup.m_position);
        ref.GetRotation(m_backup.m_rotation);
        ref.GetScale(m_backup.m_scale);
        return;
    }
    int32_t steps = request;
    // Holding either button makes a step ten times as large, so -1 becomes -10. Cancel is kept out
    // because its -2 is not a step.
    if (request != TRIM_CANCEL && vor::GetPad(0).IsHeld(PAD_L2_R2)) steps *= 10;
    float value = 0.0f;
    switch (line) {
        case LINE_POSITION:
            if (request == TRIM_CANCEL)
                ref.SetPositionAxis(axis, value = m_backup.m_position[axis]);
            else
                value = ref.AdjustPosition(axis, steps);
            break;
        case LINE_ROTATION:
            if (request == TRIM_CANCEL)
                ref.SetRotationAxis(axis, value = m_backup.m_rotation[axis] * DEGREES_PER_RADIAN);
            else
                value = ref.AdjustRotation(axis, steps);
            break;
        default:
            if (request == TRIM_CANCEL)
                ref.SetScaleAxis(axis, value = m_backup.m_scale[axis]);
            else
                value = ref.AdjustScale(axis, steps);
            break;
    }
    const int32_t index = (line - 1) * 3 + axis;
    std::snprintf(m_valueTexts[index], sizeof(m_valueTexts[0]), kValueFormats[line - 1], value);
    PlaceActors();
}

// The edited accessory's actor takes the entry's placement, its copy the mirrored one.
void TCoordinate::PlaceActors() {
    CAccessoryRef ref(EditedEntry());
    float position[3], rotation[3], scale[3];
    if (TActor* part = SlotActor(m_slot, 0)) {
        ref.GetPosition(position);
        ref.GetRotation(rotation);
        ref.GetScale(scale);
        part->SetPosition(position[0], position[1], position[2]);
        part->SetRotation(rotation[0], rotation[1], rotation[2]);
        part->SetScale(scale[0], scale[1], scale[2]);
    }
    if (TActor* copy = SlotActor(m_slot, 1)) {
        ref.GetMirroredPosition(position);
        ref.GetMirroredRotation(rotation);
        ref.GetMirroredScale(scale);
        copy->SetPosition(position[0], position[1], position[2]);
        copy->SetRotation(rotation[0], rotation[1], rotation[2]);
        copy->SetScale(scale[0], scale[1], scale[2]);
    }
}

// Makes the edited accessory flash while $pink_enable is 1 and shows the help for the current
// line. m_helpText remembers which help is up so that it is refreshed only on a change; -1 means
// the menu's own help, which is put back once when the flashing ends.
void TCoordinate::Blink(float dt) {
    if (m_pinkEnable.Get() != 1) {
        if (m_helpText != -1) {
            m_helpText = -1;
            ShowHelp(m_menu.Get() + HELP_MENU_BASE);
        }
        return;
    }
    const int32_t help = m_trim.Get() != 0 ? HELP_TRIM : m_line.Get() + HELP_LINE_BASE;
    if (help != m_helpText) {
        m_helpText = help;
        ShowHelp(help);
    }
    m_blinkClock += dt;
    // Subtracting keeps the remainder, so 1.02 goes on as 0.02. The highlight is on below 0.5 and
    // off for the rest of the cycle.
    if (m_blinkClock > 1.0f) m_blinkClock -= 1.0f;
    if (m_blinkClock >= 0.5f || m_slot < 0) return;
    // Index 0 is the accessory, 1 its mirrored copy; either may be missing.
    for (int32_t n = 0; n < 2; ++n) {
        TActor* part = SlotActor(m_slot, n);
        TAcrModel* model = part != nullptr && part->GetEntity() != nullptr ? part->GetEntity()->GetModel() : nullptr;
        if (model == nullptr) continue;
        for (int32_t i = 0; i < model->GetMeshInstanceCount(); ++i) vor::zodiv::AddHighlight(model->GetMeshInstance(i));
    }
}

// Turns mouse input into the flags the menu script reads. Which parts are tested depends on
// $acce_on_menuid_sp: 0 is the character menu, 1 to 14 the lists, 15 the placement lines and 16
// the value arrows.
void TCoordinate::MouseHits() {
    const vor::Mouse mouse = vor::GetMouse(0);
    TAvsImage* image = GetImage();
    const int32_t menu = VariableHandle("$acce_on_menuid_sp").Get();
    const bool left = mouse.IsPressed(MOUSE_LEFT) != 0;
    const bool right = mouse.IsPressed(MOUSE_RIGHT) != 0;
    float x = 0.0f, y = 0.0f;
    // Writes 1 only over a 0, so a value already standing in the flag is not overwritten.
    auto setOnce = [](const char* name) {
        VariableHandle flag(name);
        if (flag.Get() == 0) flag.Set(1);
    };
    if (menu == 0) {
        if (left) {
            VariableHandle on("$acce_on_charmenu_mouse_on");
            if (PartPlace(image, "base", "select_0", &x, &y) && IsMouseInRectEx(x, y, 390.0f, 60.0f, false)) on.Set(1);
            if (PartPlace(image, "base", "select_1", &x, &y) && IsMouseInRectEx(x, y, 450.0f, 36.0f, false)) on.Set(2);
            // The number stored is one more than the part's, so that 0 can mean no click: sel_2
            // gives 3 and sel_13 gives 14.
            for (int32_t i = 2; i <= 13; ++i) {
                char part[16];
                std::snprintf(part, sizeof(part), "sel_%d", i);
                if (PartPlace(image, "base", part, &x, &y) && IsMouseInRectEx(x, y, 290.0f, 30.0f, false)) on.Set(i + 1);
            }
        }
        if (right) VariableHandle("$acce_menu_return_flg").Set(1);
    } else if (menu >= 1 && menu <= 14) {
        if (left) {
            const char* joints[5] = {"head_a", "face_a", "body_a", "arm_a", "leg_a"};
            for (int32_t i = 0; i < 5; ++i)
                if (PartPlace(image, "listframe", joints[i], &x, &y) && IsMouseInRect(x, y, 80.0, 40.0))
                    VariableHandle("$acce_joint_pos_mouse_on").Set(i + 1);
            if (PartPlace(image, "listframe", "cursor_l", &x, &y) && IsMouseInRect(x, y, 80.0, 40.0))
                VariableHandle("$acce_joint_pos_mouse_l_flg").Set(1);
            if (PartPlace(image, "listframe", "cursor_r", &x, &y) && IsMouseInRect(x, y, 80.0, 40.0))
                VariableHandle("$acce_joint_pos_mouse_r_flg").Set(1);
            if (PartPlace(image, "listframe", "cur1", &x, &y)) {
                // Rows lie 41 units apart below cur1, so row 2 is tested at y + 82. Rows past the
                // end of the list don't respond, and the id is stored as i + 1.
                for (int32_t i = 0; i < VISIBLE_ROWS; ++i)
                    if (m_acceCount.Get() > i && IsMouseInRectEx(x, y + 41.0f * float(i), 440.0f, 60.0f, false))
                        VariableHandle("$acce_cos_button_on_id").Set(i + 1);
            }
            if (PartPlace(image, "listframe", "scroll_bar_b", &x, &y)) {
                if (IsMouseInRect(x + 4.0f, y - 195.0f, 20.0, 30.0)) VariableHandle("$acce_cos_button_up_flg").Set(1);
                if (IsMouseInRect(x + 4.0f, y + 195.0f, 20.0, 30.0)) VariableHandle("$acce_cos_button_down_flg").Set(1);
            }
        }
        VariableHandle back("$acce_menu_return_flg");
        // A right click that sets the return flag takes precedence over the wheel in the same
        // frame. The wheel uses the same flags as the two ends of the scroll bar.
        if (right && back.Get() == 0) {
            back.Set(1);
        } else if (mouse.GetWheel() > 0) {
            VariableHandle("$acce_cos_button_up_flg").Set(1);
        } else if (mouse.GetWheel() < 0) {
            VariableHandle("$acce_cos_button_down_flg").Set(1);
        }
    } else if (menu == MENU_PLACEMENT) {
        if (left && VariableHandle("$acce_joint_mouse_arrow_on_flg").Get() == 0) {
            if (PartPlace(image, "coordinate", "joint", &x, &y) && IsMouseInRectEx(x, y + 5.0f, 420.0f, 40.0f, false)) {
                VariableHandle("$acce_joint_mouse_on").Set(1);
                // $acce_joint_set_id holds the line from 0 to 3, while $acce_joint_mouse_on holds
                // it plus 1. The value menu below reads the id to find the line being set.
                VariableHandle("$acce_joint_set_id").Set(0);
            }
            const char* lines[3] = {"position", "rotate", "size"};
            for (int32_t i = 0; i < 3; ++i) {
                if (PartPlace(image, "coordinate", lines[i], &x, &y) && IsMouseInRectEx(x, y + 5.0f, 420.0f, 35.0f, false)) {
                    VariableHandle("$acce_joint_mouse_on").Set(i + 2);
                    VariableHandle("$acce_joint_set_id").Set(i + 1);
                }
            }
        }
        if (right) setOnce("$acce_joint_return_flg");
    } else if (menu == MENU_VALUE) {
        // The arrows sit in the trim box of the line being set.
        const char* lines[4] = {"joint", "position", "rotate", "size"};
        const int32_t id = VariableHandle("$acce_joint_set_id").Get();
        CgParams* trim = nullptr;
        // trim stays null without a left click, a valid line and a place for it, so the one test
        // below covers these cases.
        if (left && id >= 0 && id < 4 && PartPlace(image, "coordinate", lines[id], &x, &y)) image->FindPart(Key("select_trim"), &trim);
        if (trim != nullptr) {
            const char* arrows[2] = {"cursor_up", "cursor_down"};
            const char* flags[2] = {"$acce_joint_set_up_flg", "$acce_joint_set_down_flg"};
            for (int32_t i = 0; i < 2; ++i) {
                CgParams* arrow = nullptr;
                image->FindPart(Key(arrows[i]), &arrow);
                // Arrows are placed inside the trim box and the box inside its line, so the three
                // offsets are added up.
                if (arrow != nullptr && IsMouseInRect(x + trim->m_x + arrow->m_x, y + trim->m_y + arrow->m_y, 30.0, 30.0))
                    VariableHandle(flags[i]).Set(1);
            }
        }
        if (right) setOnce("$acce_joint_set_return_flg");
    }
}
