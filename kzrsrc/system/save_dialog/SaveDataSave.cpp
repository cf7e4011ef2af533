/*
 * Writes one save image to a slot's file through the worker: wait for the worker, search the
 * folder, write, finish. An Update makes at most one step and leaves the state alone while a job
 * is pending. Failures take 9 and 10 to 13, where the worker is stopped, with m_success still 0
 * and a negative last result.
 */
#include "SaveDataBase.h"

namespace save_data {

Save::Save(const void* image, uint32_t size, bool create, int32_t slot)
    : m_create(create ? 1 : 0), m_image(image), m_size(size), m_slot(slot) {}

int32_t Save::jobWrite(void* self) {
    Save* save = static_cast<Save*>(self);
    return save->m_create ? util::create(save->m_fileName, save->m_image, save->m_size)
                          : util::write(save->m_fileName, save->m_image, save->m_size);
}

void Save::Update() {
    switch (m_state) {
        case 0:  // STATE_UNKNOWN
            if (IsWorkerReady()) {
                m_state = 1;
            } else if (IsWorkerLost()) {
                m_lastResult = -1;
                m_state = 9;
            }
            break;
        case 1:  // STATE_JOB_PREPARE_START
            PostJob(jobSearch);
            m_state = 2;
            break;
        case 2:  // STATE_JOB_PREPARE
            if (!IsJobDone()) break;
            // Only a failed search matters here. The number of saves found does not change the
            // write, which replaces an existing file or makes a new one.
            if (m_lastResult < 0) {
                m_state = 9;
            } else {
                FormatSaveFileName(m_fileName, m_slot);
                m_state = 5;
            }
            break;
        case 5:
            PostJob(jobWrite);
            m_state = 6;
            break;
        case 6:
            if (!IsJobDone()) break;
            if (m_lastResult < 0) {
                m_state = 9;
            } else {
                m_success = 1;
                m_state = 13;
            }
            break;
        case 9:
            m_state = 10;
            break;
        case 10:
            m_state = 13;
            break;
        default:
            Finish();
            break;
    }
}

}  // namespace save_data
