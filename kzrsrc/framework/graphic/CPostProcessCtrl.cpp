/*
 * Keeps one window-size index, 0 until another is stored.
 */
#include "CPostProcessCtrl.h"

namespace {

int32_t s_screenSizeIndex = 0;

}  // namespace

void SetScreenSizeIndex(int32_t index) { s_screenSizeIndex = index; }
int32_t GetScreenSizeIndex() { return s_screenSizeIndex; }
