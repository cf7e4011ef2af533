#pragma once
// The battle setting screen: before play (mode 0, the four heroines) or from
// the pause menu (mode 1, the current party, no skill-up tab) the player
// picks a member on a carousel of faces and opens, for her, the equipment
// page (TEquip), the skill-up shop (TSkillUpMenu) or the skill list
// (TSkillListControl). Leaving reloads the weapon models when a weapon was
// changed (the game script "weapon_reload", then every character's weapons
// attached again), marks the shop items seen during the visit and posts 0.
// The layout is the menu script "battlesetting"; screen and script talk
// through "$battlesetting" (1 equipment or skill list, 2 skill-up, 3 leaving,
// 4 ready to close; the script answers 0 to let the screen end).
#include <cstdint>

#include "DigitDisplay.h"
#include "ScreenLayout.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TEquip;
class TSkillListControl;
class TSkillUpMenu;
struct CgParams;

namespace vor::zodiv {
class C2DObject;
}

class TBattleSetting : public vor::zodiv::ZodivTask {
public:
    enum : int32_t {
        STATE_SETUP,
        STATE_OPEN_EQUIP,
        STATE_EQUIP,
        STATE_OPEN_SKILL_UP,
        STATE_SKILL_UP,
        STATE_OPEN_SKILL_LIST,
        STATE_SKILL_LIST,
        STATE_LEAVE,
        STATE_CLOSE,
        STATE_RELOAD,
    };
    enum : int32_t { TAB_EQUIP, TAB_SKILL_UP, TAB_SKILL_LIST };
    enum : int32_t { TURN_STILL, TURN_BACK, TURN_FORWARD };
    static constexpr int32_t FACES = 4;
    static constexpr int32_t EQUIP_DONE = 0x239845;
    static constexpr int32_t SKILL_UP_DONE = 0x454677;
    static constexpr float FULL_TURN = 6.28f;

    explicit TBattleSetting(int32_t mode);
    ~TBattleSetting() override;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The skill-up shop notes every item it lists (kind 0 consumables, 1
    // weapons, 2 skills, 3 rings).
    static void NoteSeenItem(int32_t kind, int32_t id);
    // Marks the noted rows still on sale as seen and empties the notes.
    static void MarkSeenItems();
    // The layout script has let the screen end ("$battlesetting" is 0).
    static bool IsClosed();
    // Face index of a character id (0 and 1 give 0 ... 8 gives 4; -1 else).
    static int32_t FaceIndex(int32_t character);

    int32_t GetState() const { return m_state; }
    int32_t GetTab() const { return m_tab; }
    int32_t GetSelected() const { return m_selected; }
    int32_t GetMemberCount() const { return m_memberCount; }
    int32_t GetFace(int32_t slot) const { return m_faces[slot]; }
    int32_t GetTurning() const { return m_turning; }
    float GetWheelAngle() const { return m_wheelAngle; }
    float GetFaceAngle(int32_t slot) const { return m_faceAngle[slot]; }
    bool IsCompact() const { return m_compact; }
    TEquip* GetEquip() const { return m_equip; }
    TSkillUpMenu* GetSkillUp() const { return m_skillUp; }
    TSkillListControl* GetSkillList() const { return m_skillList; }
    TAvsImage* GetImage() const { return m_layout.GetImage(); }
    // Whether the last leave reloaded the weapon models.
    bool ReloadedWeapons() const { return m_reloaded; }
    // What the reload re-attached, character by character in the dress-up
    // order: whether the character's actor was found, and how many weapons
    // she holds afterwards.
    struct Reattached {
        int32_t m_character;
        bool m_found;
        int32_t m_weapons;
    };
    int32_t GetReattachedCount() const { return m_reattachedCount; }
    const Reattached& GetReattached(int32_t i) const { return m_reattached[i]; }

private:
    struct FaceParts {
        vor::zodiv::C2DObject* m_pictures[6];
        CgParams* m_params[6];  // cursor, face, left arrow, right arrow, portrait, base
    };
    enum : int32_t { FACE_CURSOR, FACE_FACE, FACE_LEFT, FACE_RIGHT, FACE_PORTRAIT, FACE_BASE };

    void FillFaces();
    bool SetUp();
    void LayOutFaces();
    void LayOutCompact();
    bool OpenEquip();
    bool OpenSkillUp();
    void Leave();
    int32_t LeaveWithoutLayout();
    // The "weapon_reload" script still runs under this screen.
    bool IsReloadRunning() const;
    void Input();
    bool ChangeFace();
    int32_t StepFace(int32_t from, int32_t direction) const;
    void Highlight();
    void ShowArrows();
    void HideHighlights();
    void ShowContent();
    void Turn();
    void PlaceWheel();
    void SwitchTab(bool byMouse);
    void LeaveTab(int32_t tab, bool byMouse, bool* refused);
    bool EquipSettled() const;
    void ReattachWeapons();
    bool WeaponsChanged() const;
    void SetAlpha(int32_t slot, int32_t part, float alpha);
    void PlaceFace(int32_t slot, float x, float y, float scale);

    ScreenLayout m_layout;
    TEquip* m_equip = nullptr;
    TSkillUpMenu* m_skillUp = nullptr;
    TSkillListControl* m_skillList = nullptr;
    FaceParts m_faceParts[FACES] = {};
    CgParams* m_tabHighlights[3] = {};
    vor::zodiv::C2DObject* m_tabPictures[3] = {};
    float m_faceAngle[FACES] = {};
    float m_wheelAngle = 0.0f;
    int32_t m_turning = TURN_STILL;
    int32_t m_faces[FACES] = {-1, -1, -1, -1};
    int32_t m_memberCount = 1;
    int32_t m_selected = 0;
    int32_t m_previousSelected = 0;
    int32_t m_tab = TAB_EQUIP;
    int32_t m_previousTab = TAB_EQUIP;
    int32_t m_mode;
    int32_t m_state = STATE_SETUP;
    bool m_compact = false;
    bool m_reloaded = false;
    CgParams* m_skillButton = nullptr;
    CgParams* m_listButton = nullptr;
    CgParams* m_leftTab = nullptr;
    CgParams* m_rightTab = nullptr;
    CgParams* m_genre = nullptr;
    int32_t m_savedWeapons[12] = {};
    Reattached m_reattached[9] = {};
    int32_t m_reattachedCount = 0;
    CDigitDisplay m_orbs;
    VariableHandle m_battleSetting{"$battlesetting"};
};
