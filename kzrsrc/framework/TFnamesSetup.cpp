/*
 * Works through the listed files one at a time. Update starts a child load for the file at m_next;
 * OnEvent parses the result or reports the failure, then advances m_next for the next Update.
 */
#include "TFnamesSetup.h"

#include <cstdio>
#include <cstring>

#include "FnameTable.h"
#include "TLoad.h"
#include "ZodivPrint.h"

namespace {

constexpr vor::TaskEventCode kFailed = -1;

// Shared ending for an empty folder, the end of the list and a load that could not be added.
int32_t Finish(vor::Task* task) {
    if (vor::Task* parent = task->GetParent()) parent->PostEvent(0);
    return 3;
}

}  // namespace

int32_t TFnamesSetup::Init() {
    m_search.Search("Fnames", false, nullptr, false, false, false);
    m_next = 0;
    m_size = 0;
    return m_search.GetCount() == 0 ? Finish(this) : 1;
}

int32_t TFnamesSetup::Update() {
    // A file named exactly ".fnm" is no table.
    while (m_next < m_search.GetCount() && std::memcmp(m_search.GetName(m_next), ".fnm", 5) == 0) ++m_next;
    if (m_next >= m_search.GetCount()) return Finish(this);
    // 8 bytes hold "Fnames/" and the NUL.
    char path[8 + platform::win32::MAX_PATH];
    std::snprintf(path, sizeof path, "Fnames/%s", m_search.GetName(m_next));
    if (AddChild(new TLoad(path, &m_size, TABLE_LOADED, kFailed, 0)) == nullptr) return Finish(this);
    return 2;
}

int32_t TFnamesSetup::OnEvent(vor::TaskEventCode code) {
    if (code == TABLE_LOADED) {
        // m_next still names the loaded file here, so it is advanced afterwards. An empty file is
        // skipped unparsed.
        if (m_size > 0) FnameTable::Parse(GetLoadBuffer(), static_cast<size_t>(m_size), m_search.GetName(m_next));
        ++m_next;
        return 1;
    }
    if (code == kFailed) {
        // A table that cannot be read is left out rather than stalling the boot.
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "File-name table Fnames/%s could not be read\n", m_search.GetName(m_next));
        ++m_next;
        return 1;
    }
    return GetState();
}
