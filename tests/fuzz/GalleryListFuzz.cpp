// Fuzz target of the gallery's list readers: the sound list, or with
// GALLERY_FUZZ_MODEL_LIST the model list; every text of an accepted list is
// walked to its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "GalleryLists.h"

namespace {

volatile size_t g_gallerySink;

void Walk(const std::vector<gallery::ListEntry>& entries) {
    for (const gallery::ListEntry& entry : entries) g_gallerySink = std::strlen(entry.m_name) + std::strlen(entry.m_display);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that a read past the list is seen.
    const std::vector<uint8_t> bytes(data, data + size);
#ifdef GALLERY_FUZZ_MODEL_LIST
    gallery::ModelList list;
    if (gallery::ReadModelList(bytes.data(), bytes.size(), &list) == gallery::LIST_OK) {
        Walk(list.m_actions);
        Walk(list.m_voices);
        g_gallerySink = size_t(list.m_scale != 0.0f);
    }
#else
    gallery::SoundList list;
    if (gallery::ReadSoundList(bytes.data(), bytes.size(), &list) == gallery::LIST_OK) {
        Walk(list.m_tracks);
        Walk(list.m_voices);
    }
#endif
    return 0;
}
