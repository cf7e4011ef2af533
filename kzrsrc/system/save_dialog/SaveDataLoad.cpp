/*
 * Reads one slot's file into the caller's buffer: wait for the worker, read, finish. No search
 * comes first, so a missing file shows up as a failed read. Failures go through 7 and 8 to 11,
 * where the worker is stopped.
 */
#include "SaveDataBase.h"

namespace save_data {

Load::Load(void* buffer, uint32_t capacity, int32_t slot) : m_buffer(buffer), m_capacity(capacity), m_slot(slot) {}

int32_t Load::jobRead(void* self) {
    Load* load = static_cast<Load*>(self);
    return util::read(load->m_fileName, load->m_buffer, load->m_capacity, &load->m_fileSize);
}

void Load::Update() {
    switch (m_state) {
        case 0:  // STATE_UNKNOWN
            if (IsWorkerReady()) {
                FormatSaveFileName(m_fileName, m_slot);
                m_state = 5;
            } else if (IsWorkerLost()) {
                m_lastResult = -1;
                m_state = 7;
            }
            break;
        case 5:
            PostJob(jobRead);
            m_state = 6;
            break;
        case 6:
            if (!IsJobDone()) break;
            if (m_lastResult < 0) {
                m_state = 7;
            } else {
                // A file larger than the buffer also counts as success; GetFileSize tells the
                // caller about it.
                m_success = 1;
                m_state = 11;
            }
            break;
        case 7:
            m_state = 8;
            break;
        case 8:
            m_state = 11;
            break;
        default:
            Finish();
            break;
    }
}

}  // namespace save_data
