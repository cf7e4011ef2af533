#pragma once
// Whole-file loading. Every data file the game reads through its own code is
// read whole into one shared static buffer by a TLoad task: the read runs on a
// detached worker thread and the task polls it once per frame. One load holds
// the buffer at a time; a TLoad that finds it busy waits its turn.
#include <cstddef>
#include <cstdint>

#include "ZodivTask.h"

// Size of the load buffer; a longer file is cut at this length.
constexpr uint32_t LOAD_BUFFER_SIZE = 0x6000000;

// The shared buffer. A file's bytes stay valid in it until the next load starts.
uint8_t* GetLoadBuffer();

struct LoadReaderCell;

// What one TLoad asks for; owned by its task.
struct LoadRequest {
    const char* m_path;       // after the kind rewrite; kept alive by the cell
    int32_t* m_sizeOut;       // receives the byte count; may be null
    vor::TaskEventCode m_successCode;
    vor::TaskEventCode m_failureCode;
    int32_t m_kind;
    uint32_t m_started;       // 1 once this request took the buffer
    LoadReaderCell* m_cell;   // shared with the reader thread
};

class TLoad : public vor::zodiv::ZodivTask {
public:
    // Kind 1: a path of two or more characters that begins with ".." has
    // those two replaced by "/hostapp". Other kinds keep the path.
    TLoad(const char* path, int32_t* sizeOut, vor::TaskEventCode successCode, vor::TaskEventCode failureCode,
          int32_t kind);
    ~TLoad() override;

    // 0 while the buffer is busy; else starts the reader and returns 1.
    int32_t Init() override;
    // 1 while the reader works; then posts the success or failure code and returns 3.
    int32_t Update() override;

    const LoadRequest& GetRequest() const { return m_request; }

private:
    LoadRequest m_request;
};
