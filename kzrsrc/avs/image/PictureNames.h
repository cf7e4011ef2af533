#pragma once
// Which picture a script's picture name shows: the button prompts follow the
// prompt variant (keyboard or pad), and some pictures and packages have a
// Japanese variant ("_jp") chosen by the picture language.
#include <cstddef>
#include <cstdint>

// Prompt variant 0 selects the keyboard pictures, 1 the pad pictures.
// Picture language 1 selects the "_jp" pictures and packages.
void SubstitutePictureName(const char* name, int32_t promptVariant, int32_t pictureLanguage, char* out,
                           size_t outSize);

// One of the packages that have a "_jp" variant.
bool IsPictureLanguagePackage(const char* name);
