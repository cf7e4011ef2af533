/*
 * Runs the battle setting screen as a per-frame state machine. Update binds the layout parts and
 * opens the equipment page, then passes frames to Input, where ChangeFace may move the selection
 * before closing or tab switching is considered. SwitchTab asks the old page to close and picks an
 * opening state, which Update repeats while an earlier page of that kind is still there; OnEvent
 * clears the page pointers. Turn and PlaceWheel bring the faces round to m_selected. Leaving waits
 * for the current page to go, then reloads the weapon models if the weapons differ from those
 * saved in the constructor.
 */
#include "TBattleSetting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CharaAttach.h"
#include "CustomData.h"
#include "ItemData.h"
#include "ItemSeenNotes.h"
#include "MenuState.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "PartBlock.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TEquip.h"
#include "TSkillList.h"
#include "TSkillUpMenu.h"
#include "WeaponRender.h"

namespace {

constexpr uint32_t BATTLE_MOUSE_LEFT = 1, BATTLE_MOUSE_RIGHT = 2;
constexpr const char* BATTLE_GAME_FOLDER = "make_data/AvsScript/Q5/game";
constexpr const char* BATTLE_PORTRAITS[4] = {"cha_face00", "cha_face01", "cha_face02", "cha_face03"};
constexpr const char* BATTLE_TAB_HIGHLIGHTS[3] = {"battle_set_equip_b", "battle_set_skill_b", "battle_set_com_b"};
constexpr const char* BATTLE_TAB_BUTTONS[3] = {"battle_set_equip_a", "battle_set_skill_a", "battle_set_com_a"};
constexpr const char* BATTLE_FACE_FORMATS[6] = {"cha_face_cursor_%02d", "cha_face_%02d",   "cha_face_l1_%02d",
                                                "cha_face_r1_%02d",     "cha_face_%02d_p", "cha_face_%02d_base"};

// Brings an angle into the range from 0 up to FULL_TURN. fmod keeps the sign of its input, so a
// negative remainder needs one more turn: -1.57 becomes 4.71.
float Normalise(float angle) {
    angle = std::fmod(angle, TBattleSetting::FULL_TURN);
    return angle < 0.0f ? angle + TBattleSetting::FULL_TURN : angle;
}

int32_t BattleHash(const char* name) {
    return int32_t(vor::CalcNameHash(name));
}

}  // namespace

void TBattleSetting::NoteSeenItem(int32_t kind, int32_t id) {
    NoteItemSeen(kind, id);
}

// The shop rows drive the loop and the notes are searched for each row, so a noted id without a
// row is dropped unmarked when the notes are emptied at the end.
void TBattleSetting::MarkSeenItems() {
    for (int32_t kind = 0; kind < 4; ++kind) {
        for (ShopIterator it(kind); const ItemRecord* row = it.Get(); it.Next()) {
            const int32_t id = CItemRef(row).GetId();
            bool noted = false;
            for (int32_t i = 0; i < GetItemSeenNoteCount(kind) && !noted; ++i) noted = GetItemSeenNote(kind, i) == id;
            if (!noted) continue;
            switch (kind) {
                case 0:
                    MarkConsumableSeen(id);
                    break;
                case 1:
                    MarkWeaponSeen(id);
                    break;
                case 2:
                    MarkSkillSeen(id);
                    break;
                default:
                    MarkRingSeen(id);
                    break;
            }
        }
    }
    ClearItemSeenNotes();
}

bool TBattleSetting::IsClosed() {
    return VariableHandle("$battlesetting").Get() == 0;
}

// Integer division lets two neighbouring ids share a face: 4 and 5 both give 2. The -1 for an id
// out of range is also the mark of an empty slot in m_faces.
int32_t TBattleSetting::FaceIndex(int32_t character) {
    return character >= 0 && character <= 8 ? character / 2 : -1;
}

TBattleSetting::TBattleSetting(int32_t mode) : m_mode(mode) {
    m_battleSetting.Set(0);
    VariableHandle("$menu").Set(mode == 0 ? 1 : 0);
    VariableHandle("$battlesetting_mode").Set(mode);
    // Notes left over from before this visit would otherwise be marked as seen when it ends.
    ClearItemSeenNotes();
    // This snapshot must be taken before a page can change a weapon, because WeaponsChanged
    // compares the same twelve variables against it on leaving.
    VariableHandle weapon("$hinata_weapon0");
    for (int32_t i = 0; i < 12; ++i, weapon.Advance(1)) m_savedWeapons[i] = weapon.Get();
}

// OpenEquip and OpenSkillUp gave the pages the address of a member of this object. The pages
// outlive those members, so the addresses are withdrawn first.
TBattleSetting::~TBattleSetting() {
    // The pages, children, go after this.
    if (m_equip != nullptr) m_equip->SetOwnerSlot(nullptr);
    if (m_skillUp != nullptr) m_skillUp->SetOwnerSlot(nullptr);
    TAvsRun::UnloadAsset("battlesetting");
}

int32_t TBattleSetting::Init() {
    m_layout.Start(this, MENU_SCRIPT_FOLDER, "battlesetting");
    m_skillList = static_cast<TSkillListControl*>(AddChild(new TSkillListControl));
    FillFaces();
    // The compact layout is tied to mode 1 alone, while FillFaces tests for mode 0. Another
    // non-zero mode would show the current party and keep the skill-up tab.
    m_compact = m_mode == 1;
    return vor::TASK_RUNNING;
}

// Slot and face index are separate numbers from here on: the slot (the position in m_faces) picks
// the layout parts, the value stored there picks the heroine, and -1 means the slot is empty.
void TBattleSetting::FillFaces() {
    for (int32_t& face : m_faces) face = -1;
    VariableHandle player("$player1");
    // In play (the pause menu's mode and the statue's) the party is the one
    // on the stage and stays as it is.
    if (m_mode != 0) {
        for (int32_t k = 0; k < FACES; ++k, player.Advance(1)) m_faces[k] = FaceIndex(player.Get());
    } else {
        for (int32_t k = 0; k < FACES; ++k, player.Advance(1)) {
            m_faces[k] = k;
            // Stores the ids 0, 2, 4 and 6, which FaceIndex would turn back into faces 0 to 3.
            player.Set(k * 2);
        }
    }
    m_memberCount = 0;
    for (int32_t face : m_faces) m_memberCount += face != -1 ? 1 : 0;
    // The controlled member is the first; a party without one starts on
    // its first member.
    if (m_faces[m_selected] == -1) m_selected = StepFace(m_selected, 1);
}

// Returns false while a needed part is not there yet. Update then stays in STATE_SETUP and calls
// this again on the next frame, so the steps here must bear being repeated from the start.
bool TBattleSetting::SetUp() {
    if (GetImage() == nullptr) return false;
    for (int32_t t = 0; t < 3; ++t) {
        m_tabHighlights[t] = m_layout.Part(BATTLE_TAB_HIGHLIGHTS[t], &m_tabPictures[t]);
        if (m_tabHighlights[t] == nullptr) return false;
    }
    // Every filled slot, wherever it stands in the party.
    for (int32_t k = 0; k < FACES; ++k) {
        if (m_faces[k] == -1) continue;
        FaceParts& parts = m_faceParts[k];
        for (int32_t p = 0; p < 6; ++p) {
            char name[32];
            std::snprintf(name, sizeof(name), BATTLE_FACE_FORMATS[p], k);
            parts.m_params[p] = m_layout.Part(name, &parts.m_pictures[p]);
        }
        // The portrait and both arrows are required, and ChangeFace relies on that when it reads
        // the portrait's position. Cursor, face and base may be missing, so their users test for
        // null.
        if (!parts.m_params[FACE_PORTRAIT] || !parts.m_params[FACE_LEFT] || !parts.m_params[FACE_RIGHT]) return false;
    }
    m_skillButton = m_layout.Part("battle_set_skill_a");
    m_listButton = m_layout.Part("battle_set_com_a");
    m_leftTab = m_layout.Part("btl_common_cursor_l2_b");
    m_rightTab = m_layout.Part("btl_common_cursor_r2_b");
    m_genre = m_layout.Part("battle_set_genre");
    // Input reads the two cursor tabs and the genre part without a null test, so the set-up must
    // not pass without them.
    if (!m_skillButton || !m_listButton || !m_leftTab || !m_rightTab || !m_genre) return false;
    LayOutFaces();
    m_orbs.Init(GetImage(), "have_orb_", 10);
    m_orbs.SetMode(1);
    m_orbs.SetCellSize(32, 40);
    m_orbs.SetValue(GetOrbs());
    return m_orbs.BindParts();
}

// A part the layout lacks, or one of a slot that SetUp skipped as empty, has null params and is
// passed over.
void TBattleSetting::SetAlpha(int32_t slot, int32_t part, float alpha) {
    FaceParts& parts = m_faceParts[slot];
    if (parts.m_params[part] != nullptr) SetPartAlpha(parts.m_pictures[part], parts.m_params[part], alpha);
}

void TBattleSetting::PlaceFace(int32_t slot, float x, float y, float scale) {
    FaceParts& parts = m_faceParts[slot];
    CgParams* face = parts.m_params[FACE_FACE];
    if (face == nullptr) return;
    face->m_scaleX = face->m_scaleY = scale;
    SetPartPosition(parts.m_pictures[FACE_FACE], face, x, y);
}

// Three or more members stand on a ring that can turn; one or two get fixed places, and Turn
// leaves them alone.
void TBattleSetting::LayOutFaces() {
    TAvsImage* image = GetImage();
    for (int32_t k = 0; k < FACES; ++k) {
        if (m_faces[k] == -1) continue;
        SetAlpha(k, FACE_CURSOR, 0.0f);
        SetAlpha(k, FACE_LEFT, 0.0f);
        SetAlpha(k, FACE_RIGHT, 0.0f);
        // The party of the pause menu need not stand in face order.
        if (m_faces[k] >= 0 && m_faces[k] < 4) {
            // The part is named by slot and the texture chosen by face: slot 1 holding face 3
            // shows cha_face03 in cha_face_01_p. Face 4 has no entry in BATTLE_PORTRAITS, so its
            // portrait stays as the layout has it.
            char name[32];
            std::snprintf(name, sizeof(name), "cha_face_%02d_p", k);
            // Highlight colours the portrait through this pointer, so it has to follow the picture
            // returned by the texture change.
            if (vor::zodiv::C2DObject* picture = image->ChangePartTexture(BattleHash(name), BATTLE_PORTRAITS[m_faces[k]]))
                m_faceParts[k].m_pictures[FACE_PORTRAIT] = picture;
        }
    }
    if (m_memberCount > 2) {
        // Angle 0 is the front of the ring: x -371, y -46, scale 1.0. Half a turn on is the back:
        // y -86, scale 0.9. Only filled slots advance the angle, so three members stand about 2.09
        // apart with no gap for the empty slot.
        float a = 0.0f;
        for (int32_t k = 0; k < FACES; ++k) {
            if (m_faces[k] == -1) {
                SetAlpha(k, FACE_FACE, 0.0f);
                continue;
            }
            SetAlpha(k, FACE_FACE, 1.0f);
            PlaceFace(k, std::sin(a) * 126.0f - 371.0f, std::cos(a) * 20.0f - 66.0f, std::cos(a) * 0.05f + 0.95f);
            // Stores the wheel angle that would bring this face to the front, hence the minus
            // sign. With four members the slots get 0, 4.71, 3.14 and 1.57.
            m_faceAngle[k] = Normalise(-a);
            a = Normalise(a + FULL_TURN / float(m_memberCount));
        }
        m_wheelAngle = m_faceAngle[m_selected];
        Highlight();
        ShowArrows();
        PlaceWheel();
        return;
    }
    // Places for a pair; a single member stands at -351, halfway between them.
    const float xs[2] = {-447.0f, -255.0f};
    int32_t n = 0;
    for (int32_t k = 0; k < FACES; ++k) {
        if (m_faces[k] == -1) continue;
        SetAlpha(k, FACE_FACE, 1.0f);
        PlaceFace(k, m_memberCount == 1 ? -351.0f : xs[n], -56.0f, 1.0f);
        // The first of the pair carries the left arrow and the second the right one. ChangeFace
        // does not call ShowArrows for a pair, so these stay as set here.
        if (m_memberCount == 2) SetAlpha(k, n == 0 ? FACE_LEFT : FACE_RIGHT, 1.0f);
        ++n;
    }
    Highlight();
}

// Needs m_skillButton, so it must run after SetUp has succeeded. The skill-up button is made
// invisible and the remaining parts are shifted in x, with their y kept.
void TBattleSetting::LayOutCompact() {
    vor::zodiv::C2DObject* picture = nullptr;
    m_layout.Part("battle_set_skill_a", &picture);
    SetPartAlpha(picture, m_skillButton, 0.0f);
    const struct {
        const char* m_name;
        float m_x;
    } moves[] = {{"battle_set_com_a", 222.0f},
                 {"btl_common_cursor_l2_b", -25.0f},
                 {"btl_common_cursor_r2_b", 480.0f},
                 {"battle_set_genre", 115.0f}};
    for (const auto& move : moves) {
        if (CgParams* params = m_layout.Part(move.m_name, &picture))
            SetPartPosition(picture, params, move.m_x, params->m_y);
    }
}

// Finds the next filled slot in the given direction, wrapping round. Adding FACES keeps the
// remainder from going negative: from 0 by -1 gives 3. The fourth step lands on the start again,
// so a lone member gets her own slot back, as does a party with no filled slot.
int32_t TBattleSetting::StepFace(int32_t from, int32_t direction) const {
    int32_t k = from;
    for (int32_t i = 0; i < FACES; ++i) {
        k = (k + direction + FACES) % FACES;
        if (m_faces[k] != -1) return k;
    }
    return from;
}

void TBattleSetting::Highlight() {
    for (int32_t k = 0; k < FACES; ++k) {
        if (m_faces[k] == -1) continue;
        const float lit = k == m_selected ? 1.0f : 0.5f;
        SetAlpha(k, FACE_CURSOR, k == m_selected ? 1.0f : 0.0f);
        FaceParts& parts = m_faceParts[k];
        if (parts.m_params[FACE_PORTRAIT] != nullptr)
            SetPartColour(parts.m_pictures[FACE_PORTRAIT], parts.m_params[FACE_PORTRAIT], lit, lit, lit);
    }
}

// The arrows belong to the neighbours' faces, not to the selected one: the next member shows the
// right arrow, the one before her the left. The old ones are cleared first because the neighbours
// change with the selection.
void TBattleSetting::ShowArrows() {
    for (int32_t k = 0; k < FACES; ++k) {
        if (m_faces[k] == -1) continue;
        SetAlpha(k, FACE_LEFT, 0.0f);
        SetAlpha(k, FACE_RIGHT, 0.0f);
    }
    SetAlpha(StepFace(m_selected, 1), FACE_RIGHT, 1.0f);
    SetAlpha(StepFace(m_selected, -1), FACE_LEFT, 1.0f);
}

// Used when the wheel starts to move; Turn brings cursor and arrows back once it has stopped.
void TBattleSetting::HideHighlights() {
    for (int32_t k = 0; k < FACES; ++k) {
        if (m_faces[k] == -1) continue;
        SetAlpha(k, FACE_CURSOR, 0.0f);
        SetAlpha(k, FACE_LEFT, 0.0f);
        SetAlpha(k, FACE_RIGHT, 0.0f);
    }
}

// A page that is gone counts as settled, so input is not held up after it has closed.
bool TBattleSetting::EquipSettled() const {
    return m_equip == nullptr || m_equip->IsIdle();
}

// The skill-up tab has no branch, since its page is opened without a character.
void TBattleSetting::ShowContent() {
    if (m_tab == TAB_EQUIP) {
        if (m_equip != nullptr && m_equip->IsIdle()) m_equip->SetHeroine(m_faces[m_selected]);
    } else if (m_tab == TAB_SKILL_LIST) {
        m_skillList->ShowCharacter(m_faces[m_selected]);
    }
}

// Moves the wheel for one frame and stops it when the selected face has reached the front.
// m_selected is already the target here, as ChangeFace sets it before the turn begins.
void TBattleSetting::Turn() {
    if (m_memberCount < 3 || m_turning == TURN_STILL) return;
    // The speed is one full turn per unit of frame time, so a quarter turn takes 0.25 of that unit
    // whatever the frame rate.
    const float step = FULL_TURN * vor::GetFrameTime();
    m_wheelAngle += m_turning == TURN_BACK ? step : -step;
    // The stop is a window, not a single angle, because a frame's step may overshoot. It runs from
    // the target's angle to that of the face beyond it: going back from slot 0 to 3 gives 1.57 to
    // 3.14.
    float low = 0.0f, high = 0.0f;
    if (m_turning == TURN_BACK) {
        low = m_faceAngle[m_selected];
        high = m_faceAngle[StepFace(m_selected, -1)];
        // The window may cross the point where angles wrap. Going back to slot 0 of four, the face
        // beyond is slot 3 at 1.57 and needs no shift; going back to slot 1 at 4.71, slot 0's
        // angle of 0 is raised to 6.28.
        if (high <= low) high += FULL_TURN;
    } else {
        low = m_faceAngle[StepFace(m_selected, 1)];
        high = m_faceAngle[m_selected];
        if (low >= high) low -= FULL_TURN;
    }
    // Both forms are tested because the wheel angle may have left the range of one turn. Going
    // forward from slot 0 to 1 it runs from 0 down to -1.57, which matches the window 3.14 to 4.71
    // only once normalised.
    const float normalised = Normalise(m_wheelAngle);
    if ((m_wheelAngle >= low && m_wheelAngle <= high) || (normalised >= low && normalised <= high)) {
        // Snapping to the stored angle removes the overshoot, so it does not add up over many
        // turns.
        m_wheelAngle = m_faceAngle[m_selected];
        m_turning = TURN_STILL;
        Highlight();
        ShowArrows();
    }
    PlaceWheel();
}

// Same ring as in LayOutFaces, seen from the wheel: the face whose stored angle equals
// m_wheelAngle has a difference of 0 and stands in front.
void TBattleSetting::PlaceWheel() {
    int32_t order[FACES];
    float ys[FACES] = {};
    int32_t filled = 0;
    for (int32_t k = 0; k < FACES; ++k) {
        if (m_faces[k] == -1) continue;
        const float d = Normalise(m_wheelAngle - m_faceAngle[k]);
        ys[k] = std::cos(d) * 20.0f - 66.0f;
        PlaceFace(k, std::sin(d) * 126.0f - 371.0f, ys[k], std::cos(d) * 0.05f + 0.95f);
        order[filled++] = k;
    }
    // The faces in front (larger y) draw last.
    std::stable_sort(order, order + filled, [&](int32_t a, int32_t b) { return ys[a] < ys[b]; });
    for (int32_t rank = 0; rank < filled; ++rank) {
        if (CgParams* base = m_faceParts[order[rank]].m_params[FACE_BASE]) base->m_order = rank;
    }}

// True means the frame's input is used up and Input must stop; false lets Input go on to closing
// and tabs. A page that is still busy also gives true, which holds back tab changes as well.
bool TBattleSetting::ChangeFace() {
    if (m_memberCount <= 1 || (m_state != STATE_EQUIP && m_state != STATE_SKILL_LIST)) return false;
    if (m_state == STATE_EQUIP && !EquipSettled()) return true;
    if (m_state == STATE_SKILL_LIST && !m_skillList->IsReady()) return true;
    const vor::Pad pad = vor::GetPad(0);
    bool back = pad.IsPressed(vor::PAD_L1) != 0;
    bool forward = pad.IsPressed(vor::PAD_R1) != 0;
    if (vor::GetMouse(0).IsPressed(BATTLE_MOUSE_LEFT)) {
        for (int32_t k = 0; k < FACES; ++k) {
            const FaceParts& parts = m_faceParts[k];
            if (m_faces[k] == -1 || !parts.m_params[FACE_BASE] || !parts.m_params[FACE_FACE]) continue;
            // The offsets of base, face and portrait are added to get the corner of the clickable
            // area, with 6 more in x.
            const float x = parts.m_params[FACE_BASE]->m_x + parts.m_params[FACE_FACE]->m_x +
                            parts.m_params[FACE_PORTRAIT]->m_x + 6.0f;
            const float y = parts.m_params[FACE_BASE]->m_y + parts.m_params[FACE_FACE]->m_y +
                            parts.m_params[FACE_PORTRAIT]->m_y;
            if (!IsMouseInRectEx(x, y, 140.0f, 420.0f, false)) continue;
            // A clicked face is turned into a direction by its slot: with slot 0 selected, slot 3
            // means back and slot 1 means forward. The selected face itself means neither.
            if (m_selected == (k + 1) % FACES) back = true;
            if (m_selected == (k + FACES - 1) % FACES) forward = true;
        }
    }
    if (!back && !forward) return false;
    const int32_t from = m_selected;
    // Back wins when both directions are asked for in the same frame.
    const int32_t direction = back ? -1 : 1;
    const int32_t to = StepFace(from, direction);
    if (to == from) return false;
    if (m_memberCount < 3) {
        // Two members stand side by side: the first has nothing before it,
        // the second nothing after it, whichever slots they fill.
        if (back ? to > from : to < from) return false;
        m_previousSelected = from;
        m_selected = to;
        Highlight();
        if (m_memberCount == 2) {
            for (int32_t k = 0; k < FACES; ++k) SetAlpha(k, FACE_CURSOR, k == to ? 1.0f : 0.0f);
        }
        ShowContent();
    } else {
        m_previousSelected = from;
        m_selected = to;
        HideHighlights();
        // The page changes to the new member at once, while the wheel is still on its way to her.
        ShowContent();
        m_turning = back ? TURN_BACK : TURN_FORWARD;
    }
    PlaySystemSe("008_sys_cursor", 1.0f);
    return true;
}

// Creates the page for the selected member. If an earlier one is still there it is asked to close
// and false is returned, so Update stays in the opening state and tries again; the pointer becomes
// null when OnEvent gets EQUIP_DONE.
bool TBattleSetting::OpenEquip() {
    if (m_equip != nullptr) {
        RequestEquipClose();
        return false;
    }
    m_equip = static_cast<TEquip*>(AddChild(new TEquip(m_mode, m_faces[m_selected], EQUIP_DONE)));
    if (m_equip != nullptr) m_equip->SetOwnerSlot(&m_equip);
    return true;
}

// Works like OpenEquip, with SKILL_UP_DONE clearing the pointer.
bool TBattleSetting::OpenSkillUp() {
    if (m_skillUp != nullptr) {
        m_skillUp->RequestShopClose();
        return false;
    }
    m_skillUp = static_cast<TSkillUpMenu*>(AddChild(new TSkillUpMenu(m_mode, &m_layout, SKILL_UP_DONE)));
    if (m_skillUp != nullptr) m_skillUp->SetOwnerSlot(&m_skillUp);
    return true;
}

// Asks the page of the tab being left to close, without waiting for it. A page that is already
// gone needs no request and gives no sound, and the switch still goes ahead.
void TBattleSetting::LeaveTab(int32_t tab, bool byMouse, bool* refused) {
    *refused = false;
    switch (tab) {
        case TAB_EQUIP:
            if (m_equip == nullptr) return;
            if (!m_equip->IsIdle()) {
                *refused = true;
                return;
            }
            RequestEquipClose();
            break;
        case TAB_SKILL_UP:
            if (m_skillUp == nullptr) return;
            // With the pad the shop must be back at its tabs before it can be left; a mouse click
            // may leave it from elsewhere.
            if (!byMouse && !m_skillUp->IsAtTabs()) {
                *refused = true;
                return;
            }
            m_skillUp->RequestShopClose();
            break;
        default:
            m_skillList->CloseLists();
            break;
    }
    PlaySystemSe("008_sys_cursor", 1.0f);
}

// Expects m_tab to hold the new tab and m_previousTab the old one.
void TBattleSetting::SwitchTab(bool byMouse) {
    bool refused = false;
    LeaveTab(m_previousTab, byMouse, &refused);
    if (refused) {
        // The old page stays open, so the tab number has to go back to match it; m_state has not
        // been touched yet.
        m_tab = m_previousTab;
        return;
    }
    // The script hears about the skill-up tab here, before the page opens. For the other two tabs
    // Update sends 1 in their opening states.
    if (m_tab == TAB_SKILL_UP) m_battleSetting.Set(2);
    SetPartAlpha(m_tabPictures[m_previousTab], m_tabHighlights[m_previousTab], 0.0f);
    SetPartAlpha(m_tabPictures[m_tab], m_tabHighlights[m_tab], 1.0f);
    m_state = m_tab == TAB_EQUIP ? STATE_OPEN_EQUIP : m_tab == TAB_SKILL_UP ? STATE_OPEN_SKILL_UP : STATE_OPEN_SKILL_LIST;
}

void TBattleSetting::Input() {
    // Nothing is accepted while the wheel turns, so a second face change cannot start in the
    // middle of the first.
    if (m_turning != TURN_STILL || ChangeFace()) return;
    // ChangeFace checks this in STATE_EQUIP alone; here it also holds back the other tabs while an
    // equipment page is still busy closing.
    if (!EquipSettled()) return;
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    if (pad.IsPressed(vor::PAD_CIRCLE) || mouse.IsPressed(BATTLE_MOUSE_RIGHT)) {
        m_previousTab = m_tab;
        if (m_tab == TAB_EQUIP) {
            // Inside the page the cancel button is not for this screen, so nothing happens here
            // unless the page is browsing. The skill-up shop has the same rule with IsAtTabs.
            if (m_equip == nullptr || !m_equip->IsBrowsing()) return;
            RequestEquipClose();
        } else if (m_tab == TAB_SKILL_UP) {
            if (m_skillUp == nullptr || !m_skillUp->IsAtTabs()) return;
            m_skillUp->RequestShopClose();
        } else {
            m_skillList->CloseLists();
        }
        PlaySystemSe("006_sys_cancel", 1.0f);
        m_battleSetting.Set(3);
        m_state = STATE_LEAVE;
        return;
    }
    // Tab to the left (-1) or right (+1); the compact layout has no skill-up
    // tab between the other two.
    auto step = [&](int32_t direction, bool byMouse) {
        m_previousTab = m_tab;
        // There is no wrap at either end: a step left from the equipment tab gives -1 and is
        // ignored. In the compact layout a step right from 0 becomes 2.
        int32_t next = m_tab + direction;
        if (m_compact && next == TAB_SKILL_UP) next += direction;
        if (next < TAB_EQUIP || next > TAB_SKILL_LIST) return;
        m_tab = next;
        SwitchTab(byMouse);
    };
    if (pad.IsPressed(vor::PAD_L2)) {
        step(-1, false);
        return;
    }
    if (pad.IsPressed(vor::PAD_R2)) {
        step(1, false);
        return;
    }
    if (!mouse.IsPressed(BATTLE_MOUSE_LEFT)) return;
    // Each edge part is an offset for its cursor tab, so the two positions are added. Without the
    // edge part the click test is skipped.
    const CgParams* fromLeft = m_layout.Part("from_left");
    const CgParams* fromRight = m_layout.Part("from_right");
    if (fromLeft != nullptr &&
        IsMouseInRectEx(fromLeft->m_x + m_leftTab->m_x, fromLeft->m_y + m_leftTab->m_y, 80.0f, 40.0f, false)) {
        step(-1, true);
        return;
    }
    if (fromRight != nullptr &&
        IsMouseInRectEx(fromRight->m_x + m_rightTab->m_x, fromRight->m_y + m_rightTab->m_y, 80.0f, 40.0f, false)) {
        step(1, true);
        return;
    }
    for (int32_t t = 0; t < 3; ++t) {
        if (t == m_tab || (t == TAB_SKILL_UP && m_compact)) continue;
        const CgParams* button = m_layout.Part(BATTLE_TAB_BUTTONS[t]);
        if (button == nullptr) continue;
        if (IsMouseInRectEx(m_genre->m_x + button->m_x + 5.0f, m_genre->m_y + button->m_y + 5.0f, 180.0f, 50.0f,
                            false)) {
            m_previousTab = m_tab;
            m_tab = t;
            SwitchTab(true);
            return;
        }
    }
}

bool TBattleSetting::WeaponsChanged() const {
    VariableHandle weapon("$hinata_weapon0");
    for (int32_t i = 0; i < 12; ++i, weapon.Advance(1))
        if (weapon.Get() != m_savedWeapons[i]) return true;
    return false;
}

// Attaches the weapons to the actors again, starting from character 0. A character without an
// actor is still recorded, as not found with 0 weapons.
void TBattleSetting::ReattachWeapons() {
    TAcrManager* actors = GetLiveActorManager();
    CCharaRef chara(0);
    m_reattachedCount = 0;
    // The dress-up order comes back to 0 within eight steps.
    for (int32_t i = 0; i < 9; ++i) {
        const char* name = chara.GetActorName();
        TActor* actor = actors != nullptr && name != nullptr ? actors->FindActor(CHash(name), 0) : nullptr;
        int32_t weapons = 0;
        if (actor != nullptr) {
            AttachCharaWeapons(actor, chara.GetId());
            const TAcrWeaponRender* render = actor->GetEntity() != nullptr ? actor->GetEntity()->GetWeaponRender() : nullptr;
            weapons = render != nullptr ? render->GetWeaponCount() : 0;
        }
        m_reattached[m_reattachedCount++] = {chara.GetId(), actor != nullptr, weapons};
        chara.NextCharacter();
        if (chara.GetId() == 0) break;
    }
}

// Called on each frame of STATE_LEAVE and does nothing until the open tab's page is gone. It then
// goes on to STATE_RELOAD if a weapon differs from the snapshot, or straight to STATE_CLOSE.
void TBattleSetting::Leave() {
    const bool gone = m_tab == TAB_EQUIP        ? m_equip == nullptr
                      : m_tab == TAB_SKILL_UP ? m_skillUp == nullptr
                                              : !m_skillList->HasList();
    if (!gone) return;
    if (WeaponsChanged()) {
        // The old models are released before the script that reloads them is started. The script
        // runs as a child, and its end reaches OnEvent.
        for (int32_t character : {0, 2, 4, 6}) ReleaseWeaponModels(character);
        AddChild(new TAvsRun(BATTLE_GAME_FOLDER, "weapon_reload", nullptr));
        m_reloaded = true;
        m_state = STATE_RELOAD;
        return;
    }
    m_state = STATE_CLOSE;
    m_battleSetting.Set(4);
}

// The layout has ended: its faces, tabs and buttons are gone, or were never
// found. The screen takes no more input and turns nothing; its tabs close, a
// changed weapon still reloads, and it ends without waiting for the layout's
// word.
int32_t TBattleSetting::LeaveWithoutLayout() {
    // No page has been opened yet, so there is nothing to close or mark, and the parent is told at
    // once.
    if (m_state == STATE_SETUP) {
        m_layout.ReportEndedEarly();
        if (vor::Task* parent = GetParent()) parent->PostEvent(0);
        return vor::TASK_FINISHED;
    }
    // Relies on the order of the state enum: the opening and open states come before STATE_LEAVE.
    // Keep new states on the right side of it.
    if (m_state < STATE_LEAVE) {
        if (m_equip != nullptr) RequestEquipClose();
        if (m_skillUp != nullptr) m_skillUp->RequestShopClose();
        m_skillList->CloseLists();
        m_state = STATE_LEAVE;
    }
    if (m_state == STATE_LEAVE) {
        Leave();
        if (m_state == STATE_RELOAD) return vor::TASK_WAITING;
        // Still in STATE_LEAVE means a page has not gone yet, so this is tried again on the next
        // frame.
        if (m_state != STATE_CLOSE) return vor::TASK_RUNNING;
    }
    // Reached in STATE_CLOSE, either straight from Leave or after a reload. IsClosed is not asked,
    // because the script that would answer has ended.
    MarkSeenItems();
    if (vor::Task* parent = GetParent()) parent->PostEvent(0);
    return vor::TASK_FINISHED;
}

int32_t TBattleSetting::Update() {
    // A reload in progress is left to finish even if the layout ends meanwhile; once OnEvent has
    // moved on to STATE_CLOSE, this test takes over.
    if (m_layout.HasEnded() && m_state != STATE_RELOAD) return LeaveWithoutLayout();
    switch (m_state) {
        case STATE_SETUP:
            if (!SetUp()) break;
            if (m_compact) LayOutCompact();
            m_battleSetting.Set(1);
            OpenEquip();
            m_state = STATE_EQUIP;
            break;
        case STATE_OPEN_EQUIP:
            // A false result keeps this state for another frame, until the earlier page is gone.
            if (OpenEquip()) {
                m_battleSetting.Set(1);
                m_state = STATE_EQUIP;
            }
            break;
        case STATE_OPEN_SKILL_UP:
            if (OpenSkillUp()) m_state = STATE_SKILL_UP;
            break;
        case STATE_OPEN_SKILL_LIST:
            m_battleSetting.Set(1);
            m_skillList->ShowCharacter(m_faces[m_selected]);
            m_state = STATE_SKILL_LIST;
            break;
        case STATE_LEAVE:
            Leave();
            if (m_state == STATE_RELOAD) return vor::TASK_WAITING;
            break;
        case STATE_CLOSE:
            // Wait for the script's answer to the 4 sent on entering this state.
            if (!IsClosed()) break;
            MarkSeenItems();
            if (vor::Task* parent = GetParent()) parent->PostEvent(0);
            return vor::TASK_FINISHED;
        case STATE_RELOAD:
            return vor::TASK_WAITING;
        // The three states with an open tab take the player's input.
        default:
            Input();
            break;
    }
    Turn();
    return vor::TASK_RUNNING;
}

// Finished children may still be in the list, so their state is tested too. The name tells this
// script apart from other TAvsRun children.
bool TBattleSetting::IsReloadRunning() const {
    for (vor::Task* t = GetFirstChild(); t != nullptr; t = t->GetNextSibling()) {
        const TAvsRun* run = dynamic_cast<const TAvsRun*>(t);
        if (run != nullptr && t->GetState() != vor::TASK_FINISHED && std::strcmp(run->GetName(), "weapon_reload") == 0)
            return true;
    }
    return false;
}

int32_t TBattleSetting::OnEvent(vor::TaskEventCode code) {
    // STATE_RELOAD is left only here, when a 0 arrives and the script no longer runs. The weapons
    // are attached after that, once the reload is over.
    if (m_state == STATE_RELOAD) {
        // Another script's 0 (the layout's own end) is not the reload's.
        if (code != 0 || IsReloadRunning()) return vor::TASK_WAITING;
        ReattachWeapons();
        m_state = STATE_CLOSE;
        m_battleSetting.Set(4);
    } else if (code == EQUIP_DONE) {
        // A null pointer is the sign that the page is gone; OpenEquip and Leave both wait for it.
        m_equip = nullptr;
    } else if (code == SKILL_UP_DONE) {
        m_skillUp = nullptr;
    }
    return vor::TASK_RUNNING;
}
