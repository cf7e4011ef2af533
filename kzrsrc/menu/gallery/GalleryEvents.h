#pragma once
// The event codes the gallery's screens post to it.
#include "Task.h"

inline constexpr vor::TaskEventCode GALLERY_LIST_CLOSED = 0x12332123;      // a list or profile window closed
inline constexpr vor::TaskEventCode GALLERY_MODEL_READY = 0x1122C0DE;      // the model viewer shows a model
inline constexpr vor::TaskEventCode GALLERY_SOUND_READY = 0x73920122;      // the voice sheets are loaded
inline constexpr vor::TaskEventCode GALLERY_SOUND_LISTS = 0x73920123;      // the sound lists are read
inline constexpr vor::TaskEventCode GALLERY_PICTURE_CLOSED = 0x78765431;  // the picture viewer closed
