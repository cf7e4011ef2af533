/*
 * Serves reads from a block of memory by copying, or through view by pointing into it. Closing
 * forgets the block without freeing it, after which reads yield nothing even if rewound. Opening
 * by path always fails.
 */
#include "Serialization/ZodivSerializationStreamMemory.h"

#include <cstring>

namespace Zodiv::PSerialization {

PStreamReaderMemory::PStreamReaderMemory(const void* buffer, uint32_t size)
    : PStreamMemory<unsigned char const>(static_cast<const unsigned char*>(buffer), size) {
    m_size = size;
}

bool PStreamReaderMemory::close() {
    m_buffer = nullptr;
    m_bufferSize = 0;
    return true;
}

bool PStreamReaderMemory::isOpen() const {
    return m_buffer != nullptr;
}

bool PStreamReaderMemory::open(const char*) {
    return false;
}

bool PStreamReaderMemory::rewind() {
    m_position = 0;
    return true;
}

uint32_t PStreamReaderMemory::readBytes(void* destination, uint32_t n) {
    // The position can be past the end once the block is forgotten by close.
    if (m_position >= m_bufferSize) return 0;
    uint32_t count = m_bufferSize - m_position < n ? m_bufferSize - m_position : n;
    if (count != 0) std::memcpy(destination, m_buffer + m_position, count);
    return count;
}

// All or nothing, unlike readBytes: with 10 bytes left, skipping 12 returns 0 and the position
// stays.
uint32_t PStreamReaderMemory::skipBytes(uint32_t n) {
    // Compared without forming position + n, which could wrap.
    return m_position <= m_bufferSize && n <= m_bufferSize - m_position ? n : 0;
}

const uint8_t* PStreamReaderMemory::viewBytes(uint32_t n) {
    return m_buffer && m_position <= m_bufferSize && n <= m_bufferSize - m_position ? m_buffer + m_position : nullptr;
}

}  // namespace Zodiv::PSerialization
