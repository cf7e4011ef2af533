/*
 * Starts a layout script for a screen and finds its parts by name hash while the runner lives.
 * Both Part lookups end in FindLayoutPart, which gets a null host, and so gives null, whenever
 * m_run is null.
 */
#include "ScreenLayout.h"

#include <cstdio>

#include "NameHash.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "ZodivPrint.h"

void ScreenLayout::Start(vor::Task* owner, const char* folder, const char* name) {
    std::snprintf(m_name, sizeof(m_name), "%s", name != nullptr ? name : "");
    owner->AddChild(new TAvsRun(folder, name, &m_run));
    // Needs m_run, which the runner's construction above was handed to fill.
    m_image = TAvsRun::GetAvsImage(m_run);
    m_started = true;
}

TAvsImage* ScreenLayout::GetImage() const {
    return m_run != nullptr ? m_image : nullptr;
}

CgParams* ScreenLayout::Part(const char* name, vor::zodiv::C2DObject** picture) const {
    return FindLayoutPart(GetImage(), name, picture);
}

CgParams* ScreenLayout::Part(const char* format, int32_t n) const {
    char name[64];
    std::snprintf(name, sizeof(name), format, int(n));
    return Part(name);
}

void ScreenLayout::ReportEndedEarly() const {
    Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "menu layout \"%s\" ended before its parts were found\n", m_name);
}

CgParams* FindLayoutPart(TAvsImage* image, const char* name, vor::zodiv::C2DObject** picture) {
    CgParams* params = nullptr;
    vor::zodiv::C2DObject* found = image != nullptr ? image->FindPart(int32_t(vor::CalcNameHash(name)), &params) : nullptr;
    // Written on failure too; a group part gives null here with a valid block, so test the
    // returned block.
    if (picture != nullptr) *picture = found;
    return params;
}
