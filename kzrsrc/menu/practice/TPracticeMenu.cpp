/*
 * Steps the list over the practice rows, draws it while it runs, and at its end posts the outcome
 * to the parent and finishes.
 */
#include "TPracticeMenu.h"

#include "GameTables.h"

int32_t TPracticeMenu::Init() {
    m_list.Init(GetPracticeRows());
    return vor::TASK_RUNNING;
}

int32_t TPracticeMenu::Update() {
    FitPracticeAppearances();
    if (m_list.Step(0)) {
        if (GetParent() != nullptr) GetParent()->PostEvent(m_list.GetResultId() >= 0 ? RESULT_CONFIRMED : RESULT_CANCELLED);
        return vor::TASK_FINISHED;
    }
    // The first row's 0 is drawn through a one-name list for the frame.
    static const char* const kInfinity[] = {"INFINITY", nullptr};
    ParamNode& vitality = GetPracticeRows()[0];
    const char* const* labels = vitality.m_labels;
    if (vitality.m_value == 0 && labels == nullptr) vitality.m_labels = kInfinity;
    m_list.Draw(0.075f, 0.15f, 0.31f);
    // The rows are shared, so the borrowed name list is taken off again before other code reads
    // them.
    vitality.m_labels = labels;
    return vor::TASK_RUNNING;
}
