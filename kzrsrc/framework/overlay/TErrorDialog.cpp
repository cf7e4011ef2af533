/*
 * Ignores its code and reports itself running from both calls.
 */
#include "TErrorDialog.h"

TErrorDialog::TErrorDialog(int32_t) {}

int32_t TErrorDialog::Init() {
    return vor::TASK_RUNNING;
}

int32_t TErrorDialog::Update() {
    return vor::TASK_RUNNING;
}
