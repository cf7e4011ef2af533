/*
 * Places a list's thumb and its two end caps from the scroll position, looking the three parts up
 * anew on each call and writing only their parameter blocks. No state is kept between calls except
 * the part name hashes, which are computed once.
 */
#include "ScrollBar.h"

#include <algorithm>

#include "NameHash.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"

void UpdateScrollBar(int32_t first, int32_t count, int32_t visible, float track, TAvsImage* image) {
    static const int32_t kThumb = int32_t(vor::CalcNameHash("scroll_bar_redc"));
    static const int32_t kUpperCap = int32_t(vor::CalcNameHash("scroll_bar_redu"));
    static const int32_t kLowerCap = int32_t(vor::CalcNameHash("scroll_bar_redd"));
    if (image == nullptr) return;
    CgParams* thumb = nullptr;
    CgParams* upper = nullptr;
    CgParams* lower = nullptr;
    image->FindPart(kThumb, &thumb);
    image->FindPart(kUpperCap, &upper);
    image->FindPart(kLowerCap, &lower);
    if (thumb == nullptr || upper == nullptr || lower == nullptr) return;
    // The alphas are written before the early return, so an empty list hides the bar and never
    // reaches the division by count.
    const float alpha = count == 0 ? 0.0f : 1.0f;
    thumb->m_alpha = upper->m_alpha = lower->m_alpha = alpha;
    if (count == 0) return;

    const int32_t shown = std::min(visible, count);
    const float length = float(shown) / float(count) * track;
    thumb->m_scaleY = length;  // the thumb's artwork is one unit high
    // A list that fits has nothing to scroll: its thumb fills the track.
    const int32_t hidden = count - shown;
    const float share = first != 0 && hidden > 0 ? float(first) / float(hidden) : 0.0f;
    // With count 20, visible 5 and track 200 the length is 50; first 15 gives share 1 and y 75, so
    // the thumb ends at 100, the track's lower end.
    const float y = (track - length) * (share - 0.5f);
    thumb->m_y = y;
    upper->m_y = y - length / 2.0f - 4.0f;
    lower->m_y = y + length / 2.0f + 4.0f;
}
