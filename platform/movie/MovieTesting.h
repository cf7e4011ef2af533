#pragma once
// What tests see of and control in the movie stand-in: the movie clock's
// frame step, the renderer's surface, live objects and failing calls.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::movie::testing {

// Seconds the movie clock advances per event poll of a running graph (1/60
// by default).
void SetFrameStep(double seconds);
// The clock of the newest live graph; -1 when no graph lives.
double GetMovieClock();

// The pixels of the newest live video mixing renderer: its clipping window's
// client area (or the destination rectangle without a window), 4 bytes per
// pixel in B, G, R, A order, rows top down. False when no renderer lives.
bool ReadVideoSurface(int32_t* width, int32_t* height, std::vector<uint8_t>* pixels);
// Frames the newest live renderer has shown since it was created.
int32_t GetPresentedFrameCount();
// Pictures the newest live graph's source has decoded and not yet shown.
size_t GetQueuedPictureCount();

// Graphs, filters and enumerators alive.
size_t LiveObjectCount();

// The next call of the named method (for instance "Run", "AddFilter",
// "SetVideoClippingWindow", "FreeEventParams") fails with E_FAIL.
void FailNextCall(const char* method);
// Sources opened from now on fail their reads once their movie clock has
// reached this time, as a damaged disc would; negative: never.
void FailSourceReadsAfter(double seconds);
// Forgets failures not yet taken and restores the defaults.
void Reset();

}  // namespace platform::movie::testing
