#pragma once
// The ranking screen: the player picks a board (the story or a mission) in
// the layout script "ranking", then reads pages of ten entries with rank,
// score and name and a last row with her own entry, turns pages and
// switches the difficulty. Downloads run as TRankingDownload children; the
// screen waits for each one's result before it reads the rows. Names are
// drawn by the glyph-text renderer where the bitmap font may lack their
// script (user-interface languages other than English and Japanese).
#include <cstdint>

#include "Leaderboards.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TRankingMenu;
struct CgParams;

class RankingView {
public:
    enum class Step { FindParts, BoardChoice, OwnEntry, FillPage, BoardView, DownloadResult, Leave, Ignore };
    static constexpr int32_t ROWS = RANKING_PAGE_ROWS + 1;  // the page and the own row
    static constexpr int32_t BOARDS = 26;
    static constexpr int32_t VISIBLE_BOARDS = 11;
    static constexpr float GLYPH_DELAY = 0.5f;

    explicit RankingView(TRankingMenu* owner);
    ~RankingView();
    RankingView(const RankingView&) = delete;
    RankingView& operator=(const RankingView&) = delete;

    int32_t Update();
    int32_t OnEvent(vor::TaskEventCode code);

    Step GetUpdateStep() const { return m_update; }
    int32_t GetPageTop() const { return m_pageTop; }
    bool UsesGlyphNames() const { return m_glyphNames != 0; }
    const char* GetScoreText(int32_t row) const { return m_scoreTexts[row]; }
    const char* GetRankText(int32_t row) const { return m_rankTexts[row]; }
    const char* GetNameText(int32_t row) const { return m_nameTexts[row]; }
    void SetImage(TAvsImage* image) { m_image = image; }

private:
    bool FindParts();
    void BoardChoice();
    void OwnEntry();
    void FillPage();
    void BoardView();
    void PlaceGlyphNames();
    void FillRow(int32_t row, const RankingEntry& entry);
    void EmptyRow(int32_t row);
    void ShowDifficulty();
    void ShowPageArrows();
    void ShowDigit(int32_t part, int32_t digit);
    void StartDownload(int32_t firstRank);
    void ChangeDifficulty(int32_t difficulty);
    void BackToBoards();
    CgParams* Part(const char* name) const;

    TRankingMenu* m_owner;
    TAvsImage* m_image = nullptr;
    RankingEntry m_entries[RANKING_PAGE_ROWS] = {};
    RankingEntry m_ownEntry = {};
    char m_scoreTexts[ROWS][16] = {};
    char m_rankTexts[ROWS][8] = {};
    char m_nameTexts[ROWS][RANKING_NAME_SIZE] = {};
    char m_ownName[RANKING_NAME_SIZE] = {};
    uint8_t m_glyphNames = 0;
    float m_glyphTimer = 0.0f;
    uint8_t m_glyphDone = 0;
    CgParams* m_difficultyPart = nullptr;
    CgParams* m_l2on = nullptr;
    CgParams* m_l2off = nullptr;
    CgParams* m_r2on = nullptr;
    CgParams* m_r2off = nullptr;
    CgParams* m_pages[8] = {};
    int32_t m_pageTop = 1;
    VariableHandle m_difficulty{"$difficulty"};
    VariableHandle m_board{"$ranking_board"};
    VariableHandle m_state{"$ranking_state"};
    VariableHandle m_mouseL{"$ranking_mouse_l_on"};
    VariableHandle m_mouseR{"$ranking_mouse_r_on"};
    VariableHandle m_wheel{"$ranking_mouse_wheel"};
    VariableHandle m_listTop{"$ranking_listtop_id"};
    Step m_update = Step::FindParts;
    Step m_event = Step::Leave;
};

class TRankingMenu : public vor::zodiv::ZodivTask {
public:
    TRankingMenu();
    ~TRankingMenu() override;

    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    RankingView* GetView() const { return m_view; }

private:
    int32_t Leave();

    RankingView* m_view;
    TAvsRun* m_run = nullptr;  // cleared by the runner when it ends
};
