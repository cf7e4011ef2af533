/*
 * Runs the story screen as a numbered state machine, one step per Update. The frame panel slides
 * in, the player picks a new story, the saved one or the chapter select, and a new story also asks
 * for a difficulty. Starting a game then goes through one or two questions and a black fade, while
 * going back or to the chapter select slides the panel out. Both ways meet in state 21, where
 * Finish acts on m_result. States 11, 14 and 16 wait for a question window and are left through
 * OnEvent. Init reads what is available once, and the cursor, greying and questions all rely on
 * it.
 */
#include "TStory.h"

#include <cstdio>
#include <cstdlib>

#include "FnameTable.h"
#include "MenuState.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "PlacementState.h"
#include "RecordData.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TFade.h"
#include "TMenuHelp.h"
#include "TMenuWindow.h"
#include "TextBank.h"

namespace {

constexpr const char* kFramePanel = "from_right_story";
constexpr const char* kDifficultyPanel = "from_right_difficulty";
constexpr const char* kBlackFade = "black_fade";
constexpr const char* const kFixedParts[] = {
    kFramePanel, "alpha_fade", kBlackFade, kDifficultyPanel, "d2",         "d3",         "d4",         "d5",
    "frame_0",   "frame_1",    "frame_2",  "frame_0a",       "frame_1a",   "frame_2a",   "frame_0_0a", "frame_1_0a",
    "frame_2_0a"};
constexpr const char* const kDifficultyNames[TStory::DIFFICULTY_COUNT] = {"CASUAL", "MEDIUM", "HARD", "VIOLENT",
                                                                          "BERSERK"};
// The number is how many difficulties are open, as each count has its own layout part: with three
// open, the third label is "d3_ranking_hard".
constexpr const char* const kLabelFormats[TStory::DIFFICULTY_COUNT] = {
    "d%d_ranking_casual", "d%d_ranking_medium", "d%d_ranking_hard", "d%d_ranking_violent", "d%d_ranking_berserk"};

constexpr int32_t CURVE_LINEAR = 0;
constexpr int32_t CURVE_COSINE = 1;  // to the target and back, until cancelled
constexpr float SLIDE_MS = 200.0f;
constexpr float SLIDE_OUT_X = 1000.0f;
constexpr float FRAME_SCALE_MS = 80.0f;
constexpr float FRAME_PULSE_MS = 600.0f;
constexpr float LABEL_PULSE_MS = 400.0f;
constexpr float BLACK_FADE_MS = 1500.0f;
constexpr uint32_t MASK_SCALE = CG_MASK_SCALE_X | CG_MASK_SCALE_Y;
constexpr uint32_t MASK_RGB = CG_MASK_RED | CG_MASK_GREEN | CG_MASK_BLUE;
constexpr uint32_t MASK_COLOUR = MASK_RGB | CG_MASK_ALPHA;
constexpr uint32_t MOUSE_LEFT = 1, MOUSE_RIGHT = 2;

// The texts the screen reads: questions of group 0, help lines of group 2,
// the continue frame's words of group 9.
constexpr int32_t QUESTION_GROUP = 0, QUESTION_START = 4, QUESTION_OVERWRITE = 3;
constexpr int32_t HELP_GROUP = 2, HELP_NEW = 8, HELP_CHAPTER = 10;
constexpr int32_t WORD_GROUP = 9, WORD_CHAPTER = 35, WORD_ON = 71, WORD_END = 72;
constexpr int32_t LAST_CHAPTER = 16;

// One value serves red, green and blue. The mask given with the target picks the fields that
// matter, so Colour(0.0f, 1.0f) under the alpha mask does not blacken a part.
CgParams Colour(float rgb, float alpha) {
    CgParams p{};
    p.m_red = p.m_green = p.m_blue = rgb;
    p.m_alpha = alpha;
    return p;
}

// A time of 0 means not cleared, and a missing record counts the same, so one gap among the
// chapters is enough for false.
bool ChapterFullyCleared(int32_t difficulty) {
    for (int32_t chapter = 0; chapter < STORY_CHAPTERS; ++chapter) {
        const StoryRecord* record = GetChapterRecord(difficulty, chapter);
        if (record == nullptr || record->m_time == 0) return false;
    }
    return true;
}

bool Installed() { return VariableHandle("$install_chunk").Get() >= 1; }

}  // namespace

// The script variable reads 0 while no cursor is shown, the frame plus 1 on the frames, and the
// difficulty plus 10 on the difficulties, so the two ranges never meet.
TStory::TStory() { m_cursorVariable.Set(0); }

int32_t TStory::CountOpenDifficulties() {
    int32_t count = 2;
    // Stops at the first difficulty not fully cleared: with 1 cleared and 2 not, three are open
    // even if 3 is cleared. The most is 2 + 3 = 5, the size of the label table.
    for (int32_t difficulty = 1; difficulty <= 3 && ChapterFullyCleared(difficulty); ++difficulty) ++count;
    return count;
}

// A clear of the first chapter on any one difficulty is enough.
bool TStory::IsChapterSelectOpen() {
    if (!Installed()) return false;
    for (int32_t difficulty = 0; difficulty < STORY_DIFFICULTIES; ++difficulty) {
        const StoryRecord* record = GetChapterRecord(difficulty, 0);
        if (record != nullptr && record->m_time != 0) return true;
    }
    return false;
}

int32_t TStory::GetSavedStoryChapter() {
    const PlacementStateBlock* block = GetPlacementState(0);
    if (block == nullptr) return 0;
    // The name is raw save data: read it only up to the end of its field.
    char name[sizeof(block->m_name)];
    std::snprintf(name, sizeof(name), "%.*s", int(sizeof(name) - 1), block->m_name);
    const char* tag = FnameTable::FindField(vor::CalcNameHash("Q5CastEdit"), 0, true, name);
    if (tag == nullptr || tag[0] == '\0' || tag[1] == '\0') return 0;
    // The number starts after two leading characters, so a field like "xy07" gives 7. A missing or
    // shorter field has already returned 0, and text without digits gives 0 here as well.
    return int32_t(std::strtol(tag + 2, nullptr, 10));
}

bool TStory::CanContinueStory() {
    if (!Installed() || !IsPlacementStateResumable(0)) return false;
    const PlacementStateBlock* block = GetPlacementState(0);
    // A save in the last chapter with this word set is not offered, although it counts as
    // resumable.
    return !(GetSavedStoryChapter() == LAST_CHAPTER && block->m_zeroWord != 0);
}

int32_t TStory::Init() {
    m_layout.Start(this, MENU_SCRIPT_FOLDER, "mainmenu_story");
    m_help = static_cast<TMenuHelp*>(AddChild(new TMenuHelp));
    // These three values are fixed for the life of the screen; later states use them without
    // asking the records or the save again.
    m_canContinue = CanContinueStory() ? 1 : 0;
    m_canSelectChapter = IsChapterSelectOpen() ? 1 : 0;
    m_difficultyCount = CountOpenDifficulties();
    m_clicked = 0;
    return vor::TASK_RUNNING;
}

bool TStory::FindParts() const {
    for (const char* name : kFixedParts) {
        if (m_layout.Part(name) == nullptr) return false;
    }
    return true;
}

// Does nothing once the layout has no image, so callers need not check for it.
void TStory::Transit(const char* name, float ms, const CgParams& target, uint32_t mask, int32_t curve) const {
    TAvsImage* image = m_layout.GetImage();
    if (image == nullptr) return;
    image->Transition(int32_t(vor::CalcNameHash(name)), ms, target, mask, curve, 0.0f, nullptr);
}

void TStory::SetAtOnce(const char* name, const CgParams& target, uint32_t mask) const {
    Transit(name, 0.0f, target, mask, CURVE_LINEAR);
}

void TStory::Slide(const char* name, bool in) const {
    CgParams target{};
    target.m_x = in ? 0.0f : SLIDE_OUT_X;
    Transit(name, SLIDE_MS, target, CG_MASK_X, CURVE_LINEAR);
}

// Accepts half a unit of error and then snaps the part to its exact place: sliding in ends below
// 0.5, sliding out from 999.5 on. False means still moving or no such part.
bool TStory::SlideDone(const char* name, bool in) const {
    CgParams* part = m_layout.Part(name);
    if (part == nullptr) return false;
    if (in ? part->m_x >= 0.5f : part->m_x < SLIDE_OUT_X - 0.5f) return false;
    part->m_x = in ? 0.0f : SLIDE_OUT_X;
    return true;
}

void TStory::ShowUnavailableFrames() const {
    // The alpha of 0 is not applied, because the calls below pass only the colour mask; the frames
    // turn grey but stay visible.
    const CgParams grey = Colour(0.5f, 0.0f);
    if (m_canContinue == 0) SetAtOnce("frame_1", grey, MASK_RGB);
    if (m_canSelectChapter == 0) SetAtOnce("frame_2", grey, MASK_RGB);
}

// Resets all frames before marking the focused one, so the caller need not know which frame was
// lit before.
void TStory::HighlightFrame(int32_t focused, bool decided) const {
    char frame[32], overlay[32], glow[32];
    CgParams scale{};
    for (int32_t i = 0; i < FRAME_COUNT; ++i) {
        std::snprintf(overlay, sizeof(overlay), "frame_%da", i);
        std::snprintf(glow, sizeof(glow), "frame_%d_0a", i);
        for (const char* name : {overlay, glow}) {
            // A cosine pulse runs until cancelled, so this empty transition comes before the alpha
            // is set; otherwise an old pulse could light the part again.
            Transit(name, 0.0f, CgParams{}, 0, CURVE_LINEAR);
            SetAtOnce(name, Colour(0.0f, 0.0f), CG_MASK_ALPHA);
        }
        std::snprintf(frame, sizeof(frame), "frame_%d", i);
        scale.m_scaleX = scale.m_scaleY = 1.0f;
        Transit(frame, FRAME_SCALE_MS, scale, MASK_SCALE, CURVE_LINEAR);
    }
    std::snprintf(frame, sizeof(frame), "frame_%d", focused);
    scale.m_scaleX = scale.m_scaleY = 1.2f;
    // Must follow the loop, which has just sent this same frame towards scale 1.0.
    Transit(frame, FRAME_SCALE_MS, scale, MASK_SCALE, CURVE_LINEAR);
    std::snprintf(overlay, sizeof(overlay), "frame_%da", focused);
    std::snprintf(glow, sizeof(glow), "frame_%d_0a", focused);
    for (const char* name : {overlay, glow}) {
        if (decided) {
            // A steady highlight once chosen.
            SetAtOnce(name, Colour(0.0f, 0.0f), CG_MASK_ALPHA);
            SetAtOnce(name, Colour(0.0f, 1.0f), CG_MASK_ALPHA);
        } else {
            // The pulse starts from the current alpha, so it is set to full first and then swings
            // down to 0 and back.
            SetAtOnce(name, Colour(0.0f, 1.0f), CG_MASK_ALPHA);
            Transit(name, FRAME_PULSE_MS, Colour(0.0f, 0.0f), CG_MASK_ALPHA, CURVE_COSINE);
        }
    }
}

void TStory::HighlightDifficulty() const {
    char label[32];
    for (int32_t i = 0; i < m_difficultyCount; ++i) {
        std::snprintf(label, sizeof(label), kLabelFormats[i], m_difficultyCount);
        Transit(label, 0.0f, CgParams{}, 0, CURVE_LINEAR);
        SetAtOnce(label, Colour(0.8f, 1.0f), MASK_COLOUR);
    }
    std::snprintf(label, sizeof(label), kLabelFormats[m_difficultyCursor], m_difficultyCount);
    // Sets the bright end of the pulse, which then swings down to the 0.8 of the other labels. The
    // pulse leaves alpha out, so the label stays opaque.
    SetAtOnce(label, Colour(2.0f, 1.0f), MASK_COLOUR);
    Transit(label, LABEL_PULSE_MS, Colour(0.8f, 1.0f), MASK_RGB, CURVE_COSINE);
}

// Moves the cursor by pad or click and sets m_clicked for Update, which treats a click as move and
// decision in one.
void TStory::MoveFrameCursor() {
    const int32_t before = m_frameCursor;
    const vor::Pad pad = vor::GetPad(0);
    if (pad.IsRepeat(vor::PAD_UP)) {
        m_frameCursor = (m_frameCursor + FRAME_COUNT - 1) % FRAME_COUNT;
        // The checks follow the direction of travel, so one closed frame falls through to the
        // next: going up from the new story with both others closed passes 2 and 1 and ends at 0
        // again.
        if (m_frameCursor == FRAME_CHAPTER && m_canSelectChapter == 0) m_frameCursor = FRAME_CONTINUE;
        if (m_frameCursor == FRAME_CONTINUE && m_canContinue == 0) m_frameCursor = FRAME_NEW;
    } else if (pad.IsRepeat(vor::PAD_DOWN)) {
        m_frameCursor = (m_frameCursor + 1) % FRAME_COUNT;
        // Here the order is reversed, because going down meets the continue frame before the
        // chapter frame.
        if (m_frameCursor == FRAME_CONTINUE && m_canContinue == 0) m_frameCursor = FRAME_CHAPTER;
        if (m_frameCursor == FRAME_CHAPTER && m_canSelectChapter == 0) m_frameCursor = FRAME_NEW;
    }
    m_clicked = 0;
    // In the order of the frame numbers, so that a click on a greyed frame is ignored.
    const bool available[FRAME_COUNT] = {true, m_canContinue != 0, m_canSelectChapter != 0};
    const bool press = vor::GetMouse(0).IsPressed(MOUSE_LEFT) != 0;
    char name[32];
    for (int32_t i = 0; i < FRAME_COUNT && press; ++i) {
        if (!available[i]) continue;
        std::snprintf(name, sizeof(name), "frame_%d", i);
        const CgParams* frame = m_layout.Part(name);
        std::snprintf(name, sizeof(name), "frame_%d_0a", i);
        const CgParams* glow = m_layout.Part(name);
        if (frame == nullptr || glow == nullptr) continue;
        // The glow's position is relative to its frame, so the two are added to get the place on
        // screen.
        if (IsMouseInRectEx(frame->m_x + glow->m_x, frame->m_y + glow->m_y + 7.0f, 610.0f, 65.0f, false)) {
            m_frameCursor = i;
            // Set even when the clicked frame already has the cursor, so clicking it still
            // decides.
            m_clicked = 1;
        }
    }
    // Redrawing only on a change lets the pulse run on instead of restarting every frame.
    if (m_frameCursor != before) {
        m_cursorVariable.Set(m_frameCursor + 1);
        HighlightFrame(m_frameCursor, false);
        PlaySystemSe("008_sys_cursor", 1.0f);
    }
}

void TStory::MoveDifficultyCursor() {
    const int32_t before = m_difficultyCursor;
    const vor::Pad pad = vor::GetPad(0);
    if (pad.IsRepeat(vor::PAD_UP)) {
        // Adding the count less one steps back without going negative: with three open, 0 goes to
        // 2.
        m_difficultyCursor = (m_difficultyCursor + m_difficultyCount - 1) % m_difficultyCount;
    } else if (pad.IsRepeat(vor::PAD_DOWN)) {
        m_difficultyCursor = (m_difficultyCursor + 1) % m_difficultyCount;
    }
    m_clicked = 0;
    char name[32];
    std::snprintf(name, sizeof(name), "d%d", m_difficultyCount);
    if (m_layout.Part(name) != nullptr && vor::GetMouse(0).IsPressed(MOUSE_LEFT)) {
        for (int32_t i = 0; i < m_difficultyCount; ++i) {
            std::snprintf(name, sizeof(name), kLabelFormats[i], m_difficultyCount);
            const CgParams* label = m_layout.Part(name);
            if (label != nullptr && IsMouseInRectEx(label->m_x, label->m_y + 0.5f, 200.0f, 40.0f, false)) {
                m_difficultyCursor = i;
                m_clicked = 1;
            }
        }
    }
    if (m_difficultyCursor != before) {
        m_cursorVariable.Set(m_difficultyCursor + 10);
        HighlightDifficulty();
        // A click stays silent here because Update plays the decision sound for it in the same
        // frame.
        if (m_clicked == 0) PlaySystemSe("008_sys_cursor", 1.0f);
    }
}

// The answer comes back later through OnEvent, so the caller must move to the matching waiting
// state at once.
void TStory::AskQuestion(int32_t text, bool stopMusicOnYes) {
    AddChild(new TMenuWindow(1, GetBankText(QUESTION_GROUP, text), stopMusicOnYes ? 1 : 0));
}

void TStory::RefreshHelp() {
    // Also keeps the panel empty after state 19 has cleared it: the cursor no longer moves there,
    // so the text is not built again.
    if (m_help == nullptr || m_frameCursor == m_shownHelp) return;
    m_help->Clear();
    if (m_frameCursor == FRAME_NEW) {
        m_help->SetHelpId(HELP_NEW, HELP_GROUP);
    } else if (m_frameCursor == FRAME_CHAPTER) {
        m_help->SetHelpId(HELP_CHAPTER, HELP_GROUP);
    } else {
        // The difficulty word is raw save data: a value outside the five
        // names shows none.
        const PlacementStateBlock* block = GetPlacementState(0);
        const int32_t difficulty = block != nullptr ? block->m_variables[0] : -1;
        const char* level = difficulty >= 0 && difficulty < DIFFICULTY_COUNT ? kDifficultyNames[difficulty] : "";
        std::snprintf(m_helpText, sizeof(m_helpText), "%s%d%s%s%s ", GetBankText(WORD_GROUP, WORD_CHAPTER),
                      GetSavedStoryChapter(), GetBankText(WORD_GROUP, WORD_ON), level,
                      GetBankText(WORD_GROUP, WORD_END));
        m_help->SetHelpText(m_helpText);
    }
    m_help->Refresh();
    m_shownHelp = m_frameCursor;
}

// Going back or to the chapter select reports to the parent and ends the task. A game start only
// sets the menu's exit code and flag and keeps running, so Update calls this again each frame and
// writes the same values.
int32_t TStory::Finish() {
    switch (m_result) {
        case RESULT_BACK:
        case RESULT_CHAPTER:
            if (vor::Task* parent = GetParent()) parent->PostEvent(m_result);
            return vor::TASK_FINISHED;
        case RESULT_NEW:
            // Only a new story writes the chosen difficulty; continuing leaves the variable as it
            // is.
            VariableHandle("$difficulty").Set(m_difficultyCursor);
            SetMenuExitCode(MENU_EXIT_NEW_STORY);
            SetMenuExitFlag(1);
            break;
        default:
            SetMenuExitCode(MENU_EXIT_CONTINUE_STORY);
            SetMenuExitFlag(1);
            break;
    }
    return vor::TASK_RUNNING;
}

int32_t TStory::Update() {
    // The layout's runner has ended and its parts with it: before a game
    // start is chosen the screen ends as chosen so far (back to the main
    // menu, or on to the chapter select); a chosen start goes on to the
    // screen fade without them.
    if (m_layout.HasEnded() && m_state < 19) {
        if (m_state == 0) m_layout.ReportEndedEarly();
        m_state = 21;
    }
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    switch (m_state) {
        case 0:
            if (FindParts()) m_state = 1;
            break;
        case 1:
            Slide(kFramePanel, true);
            ShowUnavailableFrames();
            m_state = 2;
            break;
        case 2:
            // Input is first read in state 4, so presses made during the slide do nothing.
            if (SlideDone(kFramePanel, true)) m_state = 3;
            break;
        case 3:
            HighlightFrame(m_frameCursor, false);
            m_cursorVariable.Set(m_frameCursor + 1);
            m_state = 4;
            break;
        case 4:
            // Runs before the buttons are tested, so a decision applies to the frame reached in
            // this same update.
            MoveFrameCursor();
            if (pad.IsPressed(vor::PAD_CROSS) || m_clicked != 0) {
                HighlightFrame(m_frameCursor, true);
                PlaySystemSe("002_sys_decision1", 1.0f);
                if (m_frameCursor == FRAME_NEW) {
                    m_state = 5;
                } else if (m_frameCursor == FRAME_CONTINUE && m_canContinue != 0) {
                    m_state = 15;
                } else if (m_frameCursor == FRAME_CHAPTER && m_canSelectChapter != 0) {
                    // The result is stored before the slide and acted on only in state 21, once
                    // the panel is out.
                    m_result = RESULT_CHAPTER;
                    m_state = 17;
                }
            } else if (pad.IsPressed(vor::PAD_CIRCLE) || mouse.IsPressed(MOUSE_RIGHT)) {
                m_result = RESULT_BACK;
                PlaySystemSe("006_sys_cancel", 1.0f);
                m_state = 17;
            }
            break;
        case 5: {
            char layout[16];
            std::snprintf(layout, sizeof(layout), "d%d", m_difficultyCount);
            // The difficulty panel carries one part for each possible count; with three open, "d3"
            // is made visible before the slide starts.
            SetAtOnce(layout, Colour(0.0f, 1.0f), CG_MASK_ALPHA);
            Slide(kDifficultyPanel, true);
            m_state = 6;
            break;
        }
        case 6:
            if (SlideDone(kDifficultyPanel, true)) {
                HighlightDifficulty();
                m_cursorVariable.Set(m_difficultyCursor + 10);
                m_state = 7;
            }
            break;
        case 7:
            MoveDifficultyCursor();
            if (pad.IsPressed(vor::PAD_CROSS) || m_clicked != 0) {
                // Remembers the choice while the panel slides out, since cancel and decision share
                // states 8 and 9.
                m_decided = 1;
                PlaySystemSe("002_sys_decision1", 1.0f);
                m_state = 8;
            } else if (pad.IsPressed(vor::PAD_CIRCLE) || mouse.IsPressed(MOUSE_RIGHT)) {
                m_decided = 0;
                PlaySystemSe("006_sys_cancel", 1.0f);
                m_state = 8;
            }
            break;
        case 8:
            Slide(kDifficultyPanel, false);
            m_cursorVariable.Set(m_frameCursor + 1);
            m_state = 9;
            break;
        case 9:
            // Cancelling returns to state 3 rather than 4, which turns the steady highlight of the
            // chosen frame back into a pulse.
            if (SlideDone(kDifficultyPanel, false)) m_state = m_decided != 0 ? 10 : 3;
            break;
        case 10:
            // Without a saved story this is the only question: its yes starts the game.
            AskQuestion(QUESTION_START, m_canContinue == 0);
            m_state = 11;
            break;
        case 12:
            // With a story to continue, a new one needs a second yes: states 10, 11, 12, 13, 14
            // and then 19. Without one, the first yes leads straight to 19.
            if (m_canContinue != 0) {
                m_state = 13;
            } else {
                m_result = RESULT_NEW;
                m_state = 19;
            }
            break;
        case 13:
            AskQuestion(QUESTION_OVERWRITE, true);
            m_state = 14;
            break;
        case 15:
            AskQuestion(QUESTION_START, true);
            m_state = 16;
            break;
        case 17:
            Slide(kFramePanel, false);
            m_state = 18;
            break;
        case 18:
            if (SlideDone(kFramePanel, false)) m_state = 21;
            break;
        case 19: {
            Transit(kBlackFade, BLACK_FADE_MS, Colour(0.0f, 1.0f), CG_MASK_ALPHA, CURVE_LINEAR);
            if (m_help != nullptr) m_help->Clear();
            m_state = 20;
            break;
        }
        case 20: {
            CgParams* black = m_layout.Part(kBlackFade);
            if (black != nullptr) {
                // The fade counts as complete from 0.98 and is then forced to 1. A missing part is
                // waited for while the layout still runs, and skipped once it has ended.
                if (black->m_alpha < 0.98f) break;
                black->m_alpha = 1.0f;
                SetAtOnce(kBlackFade, Colour(0.0f, 1.0f), CG_MASK_ALPHA);
            } else if (!m_layout.HasEnded()) {
                break;
            }
            TFade::StartFade(0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
            // A save still writing must finish before the game mode starts.
            if (VariableHandle("$nowsaveing").Get() == 0) m_state = 21;
            break;
        }
        case 21:
            // For a game start Finish does not end the task, so the screen stays in this state.
            if (Finish() == vor::TASK_FINISHED) return vor::TASK_FINISHED;
            break;
        default:  // 11, 14, 16: the question window answers through OnEvent
            break;
    }
    // Comes after the state step, so the help line follows a cursor move in the same frame.
    RefreshHelp();
    return vor::TASK_RUNNING;
}

int32_t TStory::OnEvent(vor::TaskEventCode code) {
    // Every other code counts as no and leads back to the frames.
    const bool yes = code == TMenuWindow::RESULT_YES;
    switch (m_state) {
        case 11:
            m_state = yes ? 12 : 3;
            break;
        case 14:
        case 16:
            if (yes) {
                // Reads m_state before the next line replaces it: 14 is the question on
                // overwriting, 16 the one on continuing.
                m_result = m_state == 14 ? RESULT_NEW : RESULT_CONTINUE;
                m_state = 19;
            } else {
                m_state = 3;
            }
            break;
        // A code arriving in any other state changes nothing.
        default:
            break;
    }
    return GetState();
}
