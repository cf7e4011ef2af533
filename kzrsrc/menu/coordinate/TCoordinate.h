#pragma once
// The dress-up screen. The player picks a heroine, one of her ten sets and,
// for each of the twelve slots of the set, an accessory of the catalogue;
// packages load on demand and the accessory hangs on the heroine, who turns
// under the orbit camera; the chosen accessory's joint, position, rotation
// and scale can be edited. The menus themselves are the event script
// "dressup": it raises requests in named variables ("$accelist",
// "$accechange", "$accetrim", ...), which this task fulfils once a frame; it
// fills the lists into the text slots and turns mouse clicks into variable
// values for the script. When the script ends the task posts EXIT_CODE to
// its parent and ends.
#include <cstdint>

#include "ModelViewCamera.h"
#include "ScreenLayout.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TActor;
class TMenuHelp;
struct AccessoryEntry;

class TCoordinate : public vor::zodiv::ZodivTask {
public:
    static constexpr vor::TaskEventCode EXIT_CODE = 5;
    // A finished package load reports its cache slot with these bits.
    static constexpr vor::TaskEventCode LOADED_BITS = 0xad00;
    static constexpr vor::TaskEventCode LOAD_FAILED = -1;
    // The slot being edited: the two plain lists, then the accessory slots.
    enum : int32_t { SLOT_CHARACTERS = -2, SLOT_SETS = -1, SLOT_CLOTHES = 0, SLOT_HAIRSTYLE = 1 };
    static constexpr int32_t VISIBLE_ROWS = 10;
    static constexpr int32_t SET_NAME_GLYPHS = 11;
    static constexpr int32_t BLANK_GLYPH = 42;
    static constexpr int32_t HELP_GROUP = 2;
    static constexpr int32_t HELP_MENU_BASE = 248, HELP_LINE_BASE = 47, HELP_TRIM = 51;
    static constexpr float HOME_FOCUS[3] = {60.0f, 120.0f, 260.0f};
    static constexpr float JOINT_FOCUS_OFFSET[3] = {60.0f, 0.0f, 260.0f};

    TCoordinate();
    ~TCoordinate() override;

    int32_t Init() override;
    int32_t Update() override;
    // A package load's end (LOADED_BITS or LOAD_FAILED); any other code is
    // the script's end. A script that ended unheard (a load's code came in
    // the same frame) ends the screen at the next update.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The glyph cell of the set-name character: its index in the glyph
    // sheet's alphabet, BLANK_GLYPH for one it lacks (and past the name).
    static int32_t GlyphIndex(char c);
    static const char* GetCharacterListName(int32_t character);

    int32_t GetCharacter() const { return m_character; }
    int32_t GetEditedSlot() const { return m_slot; }
    int32_t GetListOffset() const { return m_offset; }
    int32_t GetCategory() const { return m_category; }
    int32_t GetLoadingSlot() const { return m_loadingSlot; }
    bool IsPairVisited(int32_t character) const { return m_visited[(character / 2) & 3]; }
    const CModelViewCamera& GetCamera() const { return m_camera; }
    // The picture host while the script runs, else null.
    TAvsImage* GetImage() const { return m_layout.GetImage(); }
    // The texts the placement slots show (position, rotation, scale x y z).
    const char* GetValueText(int32_t index) const { return m_valueTexts[index]; }

private:
    struct Backup {
        float m_position[3];
        float m_rotation[3];  // radians
        float m_scale[3];
    };

    AccessoryEntry* EditedEntry() const;
    TActor* CharacterActor() const;
    // The accessory actor of a slot and its mirrored copy (n 0 and 1).
    TActor* SlotActor(int32_t slot, int32_t n) const;

    void FocusMenu(int32_t menu);
    void FocusHome();
    // Refreshes the joint and value texts of the slot and turns the camera to its bone.
    void FocusJoint(int32_t slot);
    void ShowHelp(int32_t id);

    void FillSlotTexts();
    void DrawSetName();
    void BuildList(int32_t request);
    int32_t WriteCatalogueRows();
    // Applies row r of the open list; true when a package load started.
    bool ApplyChoice(int32_t row);
    void ChooseCharacter(int32_t row);
    void ChooseSet(int32_t row);
    bool ChooseAccessory(int32_t row);
    void LetGo(int32_t slot);
    // The entry of the slot is referenced in the cache: a first reference
    // loads its package (true), a later one attaches it at once.
    bool TakePackage(int32_t slot);
    bool StartLoad(int32_t slot, int32_t packageSlot);
    void AttachLoaded(int32_t slot);
    void RebuildCharacter(int32_t packageSlot);
    void ReloadHairstyle(bool headItem);
    int32_t LoadFailed();
    int32_t Loaded(int32_t packageSlot);
    void Leave();

    void StepJoint(int32_t steps);
    void EditValue(int32_t request);
    void PlaceActors();
    void Blink(float dt);
    void MouseHits();

    CModelViewCamera m_camera;
    int32_t m_rows = 0;
    int32_t m_offset = 0;
    int32_t m_lastMenu = -1;
    int32_t m_slot = SLOT_CHARACTERS;
    int32_t m_category = 0;
    int32_t m_loadingSlot = -1;
    int32_t m_savedMenu = 0;
    int32_t m_helpText = -1;
    float m_blinkClock = 0.0f;
    Backup m_backup = {};
    const char* m_loadingName = nullptr;
    ScreenLayout m_layout;
    TMenuHelp* m_help = nullptr;
    bool m_helpAdded = false;
    VariableHandle m_player1, m_accePage, m_acceCount, m_acceList, m_acceChange, m_acceTrim, m_categoryVar, m_line,
        m_column, m_offsetVar, m_playerChange, m_menu, m_pinkEnable, m_trim;
    int32_t m_character = 0;
    bool m_visited[4] = {};
    char m_valueTexts[9][16] = {};
    const char* m_previousValueTexts[9] = {};
};
