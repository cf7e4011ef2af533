/*
 * Three tasks that drive the save state machines from the frame loop. Update steps the machine
 * and, once that has finished, turns the outcome into one event code for the parent and ends the
 * task. Destroying a task destroys its machine, which first waits for a running job, so a load
 * buffer must stay valid until then.
 */
#include "TAutoSave.h"

#include <cstring>
#include <new>

#include "SaveDataBase.h"

namespace {

void PostToParent(vor::Task* task, vor::TaskEventCode code) {
    if (vor::Task* parent = task->GetParent()) parent->PostEvent(code);
}

}  // namespace

TAutoSave::TAutoSave(const void* image, uint32_t size, bool create, int32_t slot)
    : m_image(new (std::nothrow) uint8_t[size > 0 ? size : 1]), m_nowSaving("$nowsaveing") {
    if (m_image != nullptr && image != nullptr) std::memcpy(m_image.get(), image, size);
    // Without its copy the save fails at its write like any other write.
    m_save = std::make_unique<save_data::Save>(image != nullptr ? m_image.get() : nullptr, size, create, slot);
    m_nowSaving.Set(1);
}

TAutoSave::~TAutoSave() {
    // Joins the worker first, as it may still be reading m_image; the variable drops to 0 only
    // after the write has ended.
    m_save.reset();
    m_nowSaving.Set(0);
}

int32_t TAutoSave::Update() {
    m_save->Update();
    if (!m_save->IsFinished()) return vor::TASK_RUNNING;
    // A negative job result is posted unchanged; a failure without one becomes -1, so the parent
    // cannot take it for success.
    const int32_t result = m_save->Succeeded() ? 0 : m_save->GetLastResult() < 0 ? m_save->GetLastResult() : -1;
    PostToParent(this, result);
    return vor::TASK_FINISHED;
}

TAutoLoad::TAutoLoad(void* buffer, uint32_t capacity, int32_t slot, uint32_t* fileSize)
    : m_load(std::make_unique<save_data::Load>(buffer, capacity, slot)), m_fileSize(fileSize) {}

TAutoLoad::~TAutoLoad() = default;

int32_t TAutoLoad::Update() {
    m_load->Update();
    if (!m_load->IsFinished()) return vor::TASK_RUNNING;
    // Stored before the post, so the size is in place when the parent handles the event.
    if (m_fileSize != nullptr) *m_fileSize = m_load->Succeeded() ? m_load->GetFileSize() : 0;
    PostToParent(this, m_load->Succeeded() ? 0 : -3);
    return vor::TASK_FINISHED;
}

TDeleteSaveFile::TDeleteSaveFile(int32_t slot) : m_delete(std::make_unique<save_data::Delete>(slot)) {}

TDeleteSaveFile::~TDeleteSaveFile() = default;

int32_t TDeleteSaveFile::Update() {
    m_delete->Update();
    if (!m_delete->IsFinished()) return vor::TASK_RUNNING;
    PostToParent(this, m_delete->Deleted() ? 0 : -1);
    return vor::TASK_FINISHED;
}
