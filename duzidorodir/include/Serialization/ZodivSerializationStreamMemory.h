#pragma once
// Reading from a block of memory the caller keeps alive (a whole cluster file).
#include <cstdint>

#include "Serialization/ZodivSerializationStream.h"

namespace Zodiv::PSerialization {

template <typename T>
class PStreamMemory {
public:
    PStreamMemory(T* buffer, uint32_t bufferSize) : m_buffer(buffer), m_bufferSize(bufferSize) {}

protected:
    T* m_buffer;
    uint32_t m_bufferSize;
};

class PStreamReaderMemory : public PStreamMemory<unsigned char const>, public PStreamReader {
public:
    PStreamReaderMemory(const void* buffer, uint32_t size);

    // Forgets the block.
    bool close() override;
    bool isOpen() const override;
    // A memory stream has no path to open.
    bool open(const char* path) override;
    bool rewind() override;
    uint32_t readBytes(void* destination, uint32_t n) override;
    uint32_t skipBytes(uint32_t n) override;

protected:
    const uint8_t* viewBytes(uint32_t n) override;
};

}  // namespace Zodiv::PSerialization
