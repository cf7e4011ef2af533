/*
 * Shared half of the save state machines: it owns the worker's lifetime, hands it jobs and keeps
 * each job's result for the next step to read.
 */
#include "SaveDataBase.h"

#include <new>

#include "ZodivPrint.h"

namespace save_data {

Base::Base() {
    m_job.Start(WORKER_STACK_SIZE);
}

Base::~Base() {
    m_job.Stop();
    delete[] m_searched;
}

void Base::PostJob(Job::Work work) {
    // Cleared before the post, because the worker may store its result at once. A refused post
    // leaves no job pending, so the next poll reads -1 and takes the failure path.
    m_lastResult = 0;
    if (m_job.Post(work, StoreResult, this) != 0) m_lastResult = -1;
}

void Base::StoreResult(int32_t result, void* self) {
    static_cast<Base*>(self)->m_lastResult = result;
}

void Base::Finish() {
    m_job.Stop();
    m_finished = 1;
}

int32_t Base::jobSearch(void* self) {
    Base* base = static_cast<Base*>(self);
    if (base->m_searched == nullptr) base->m_searched = new (std::nothrow) char[SAVE_SLOT_COUNT][NAME_SIZE];
    if (base->m_searched == nullptr) {
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Error : %s at %d\n  m_searchedDirNames == NULL\n", __FILE__, __LINE__);
        return -1;
    }
    base->m_foundCount = 0;
    return util::search(base->m_searched, SAVE_SLOT_COUNT, &base->m_foundCount);
}

}  // namespace save_data
