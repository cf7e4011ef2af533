/*
 * Deletes one slot's file through the worker: wait for the worker, search the folder, delete,
 * finish. An Update takes at most one step, and a state that posts a job is followed by one that
 * polls for its end. Failures pass through 9 and 10, a search without finds through 11 and 12, and
 * both reach 13, where the default case stops the worker.
 */
#include "SaveDataBase.h"

#include "ZodivPrint.h"

namespace save_data {

Delete::Delete(int32_t slot) : m_slot(slot) {}

int32_t Delete::jobDelete(void* self) {
    return util::del(static_cast<Delete*>(self)->m_fileName);
}

void Delete::Update() {
    switch (m_state) {
        case 0:  // STATE_UNKNOWN
            if (IsWorkerReady()) {
                m_state = 1;
            } else if (IsWorkerLost()) {
                m_lastResult = -1;
                m_state = 9;
            }
            break;
        case 1:  // STATE_JOB_SEARCH_START
            PostJob(jobSearch);
            m_state = 2;
            break;
        case 2:  // STATE_JOB_SEARCH
            if (!IsJobDone()) break;
            if (m_lastResult < 0) {
                m_state = 9;
            } else if (m_foundCount == 0) {
                m_state = 11;
            } else {
                FormatSaveFileName(m_fileName, m_slot);
                m_state = 7;
            }
            break;
        case 7:
            PostJob(jobDelete);
            m_state = 8;
            break;
        case 8:
            if (!IsJobDone()) break;
            Zodiv::PrintTTY(Zodiv::PTTY_TRACE, "delete job result : 0x%x\n", static_cast<unsigned>(m_lastResult));
            if (m_lastResult < 0) {
                m_state = 9;
            } else {
                m_deleted = 1;
                m_state = 13;
            }
            break;
        case 9:
            m_state = 10;
            break;
        case 11:
            m_state = 12;
            break;
        case 10:
        case 12:
            m_state = 13;
            break;
        default:
            Finish();
            break;
    }
}

}  // namespace save_data
