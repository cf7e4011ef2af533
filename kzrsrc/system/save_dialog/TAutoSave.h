#pragma once
// The save jobs as tasks: each owns one state machine with its worker, steps
// it once per frame and, when it is finished, posts its result to its
// parent and ends.
//   TAutoSave       0 saved, else the failed job's result (-1)
//   TAutoLoad       0 loaded, -3 on any failure
//   TDeleteSaveFile 0 the file was deleted, -1 otherwise
#include <cstdint>
#include <memory>

#include "ScriptVariables.h"
#include "ZodivTask.h"

namespace save_data {
class Save;
class Load;
class Delete;
}  // namespace save_data

class TAutoSave : public vor::zodiv::ZodivTask {
public:
    // The image is copied at once, so the caller may rebuild its own (a
    // checkpoint) while the file is written. Sets "$nowsaveing" while it lives.
    TAutoSave(const void* image, uint32_t size, bool create, int32_t slot);
    ~TAutoSave() override;
    int32_t Update() override;

private:
    std::unique_ptr<uint8_t[]> m_image;
    std::unique_ptr<save_data::Save> m_save;
    VariableHandle m_nowSaving;
};

class TAutoLoad : public vor::zodiv::ZodivTask {
public:
    // The buffer is filled by the worker and must not be read before this
    // task has posted. *fileSize (when given) gets the size of the file read.
    TAutoLoad(void* buffer, uint32_t capacity, int32_t slot, uint32_t* fileSize = nullptr);
    ~TAutoLoad() override;
    int32_t Update() override;

private:
    std::unique_ptr<save_data::Load> m_load;
    uint32_t* m_fileSize;
};

class TDeleteSaveFile : public vor::zodiv::ZodivTask {
public:
    explicit TDeleteSaveFile(int32_t slot);
    ~TDeleteSaveFile() override;
    int32_t Update() override;

private:
    std::unique_ptr<save_data::Delete> m_delete;
};
