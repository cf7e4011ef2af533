#pragma once
// The game's post-processing: the window-size index whose targets its passes
// use, stored at scene start and on every resize.
#include <cstdint>

void SetScreenSizeIndex(int32_t index);
int32_t GetScreenSizeIndex();
