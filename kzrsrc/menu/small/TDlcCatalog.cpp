/*
 * Keeps the task running every frame: the constant 0 from QueryStore makes Update return before it
 * posts or finishes.
 */
#include "TDlcCatalog.h"

int32_t TDlcCatalog::QueryStore() {
    return 0;
}

int32_t TDlcCatalog::Init() {
    return vor::TASK_RUNNING;
}

int32_t TDlcCatalog::Update() {
    if (QueryStore() <= 0) return vor::TASK_RUNNING;
    if (vor::Task* parent = GetParent()) parent->PostEvent(m_code);
    return vor::TASK_FINISHED;
}

int32_t TDlcCatalog::OnEvent(vor::TaskEventCode) {
    return vor::TASK_RUNNING;
}
