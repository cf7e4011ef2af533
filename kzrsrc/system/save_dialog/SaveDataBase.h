#pragma once
// The state machines of the save jobs. Each owns one worker (Job) and is
// stepped once per frame on the main thread: it posts a small job (search the
// save folder, write, read, delete), polls for its end and stops the worker
// when it is done.
#include <cstdint>

#include "SaveDataJob.h"
#include "SaveDataUtil.h"

namespace save_data {

constexpr size_t WORKER_STACK_SIZE = 0x8000;

class Base {
public:
    virtual ~Base();
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    virtual void Update() = 0;

    bool IsFinished() const { return m_finished != 0; }
    int32_t GetLastResult() const { return m_lastResult; }
    int32_t GetState() const { return m_state; }
    uint32_t GetFoundCount() const { return m_foundCount; }
    // The paths the last search found; null before a search.
    const char (*GetSearchResult() const)[NAME_SIZE] { return m_searched; }

protected:
    // Starts the worker.
    Base();

    // Posts work(this); its result lands in the last job result.
    void PostJob(Job::Work work);
    // The posted job has ended (its result is readable).
    bool IsJobDone() const { return !m_job.IsPosted(); }
    // The worker takes jobs; a worker that could not be started never will.
    bool IsWorkerReady() const { return m_job.IsReady(); }
    bool IsWorkerLost() const { return !m_job.IsStarted(); }
    void Finish();
    // Waits for a posted job to end. Every final class calls it first thing
    // in its destructor: a job still running reads the whole object.
    void StopWorker() { m_job.Stop(); }

    static int32_t jobSearch(void* self);

    uint8_t m_finished = 0;
    char (*m_searched)[NAME_SIZE] = nullptr;
    char m_fileName[NAME_SIZE] = {};
    uint32_t m_foundCount = 0;
    int32_t m_lastResult = 0;
    int32_t m_state = 0;

private:
    static void StoreResult(int32_t result, void* self);

    Job m_job;
};

class Save final : public Base {
public:
    // The image stays the caller's and must not change until the end.
    Save(const void* image, uint32_t size, bool create, int32_t slot);
    ~Save() override { StopWorker(); }
    void Update() override;
    bool Succeeded() const { return m_success != 0; }

private:
    static int32_t jobWrite(void* self);

    uint8_t m_create;
    uint8_t m_success = 0;
    const void* m_image;
    uint32_t m_size;
    int32_t m_slot;
};

class Load final : public Base {
public:
    // The buffer must not be read before the end.
    Load(void* buffer, uint32_t capacity, int32_t slot);
    ~Load() override { StopWorker(); }
    void Update() override;
    bool Succeeded() const { return m_success != 0; }
    // The size of the file read (it may differ from what fitted).
    uint32_t GetFileSize() const { return m_fileSize; }

private:
    static int32_t jobRead(void* self);

    void* m_buffer;
    uint32_t m_capacity;
    uint8_t m_success = 0;
    int32_t m_slot;
    uint32_t m_fileSize = 0;
};

class Delete final : public Base {
public:
    explicit Delete(int32_t slot);
    ~Delete() override { StopWorker(); }
    void Update() override;
    bool Deleted() const { return m_deleted != 0; }

private:
    static int32_t jobDelete(void* self);

    uint8_t m_deleted = 0;
    int32_t m_slot;
};

}  // namespace save_data
