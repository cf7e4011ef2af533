/*
 * Keeps the position for readers and writers while derived streams do the actual transfer. The
 * public calls go to readBytes, skipBytes, viewBytes or writeBytes and then advance m_position by
 * what was really moved, so a derived stream must not advance it itself. readAll builds on
 * readSome: it reads straight into the array when the size is known, and gathers chunks when it is
 * not.
 */
#include "Serialization/ZodivSerializationStream.h"

#include <cstring>

namespace Zodiv::PSerialization {
namespace {

constexpr uint32_t CHUNK_SIZE = 2048;

// Reading a stream of unknown length: chunks in a list until a read brings nothing.
struct PReadChunk {
    PReadChunk* m_next;
    uint32_t m_length;
    unsigned char m_data[CHUNK_SIZE];
};

void FreeChunks(PReadChunk* chunk) {
    while (chunk != nullptr) {
        PReadChunk* next = chunk->m_next;
        FreeMemory(chunk);
        chunk = next;
    }
}

}  // namespace

PStream::~PStream() = default;

const uint8_t* PStreamReader::view(uint32_t n) {
    // A null result leaves the position alone, so the caller can still read the same bytes by
    // copying.
    const uint8_t* at = viewBytes(n);
    if (at) m_position += n;
    return at;
}

// Default for streams that have no bytes in memory to point at.
const uint8_t* PStreamReader::viewBytes(uint32_t) { return nullptr; }

PResult PStreamReader::read(void* destination, uint32_t n) {
    uint32_t count = readBytes(destination, n);
    // A short read counts as an error, yet the position moves past the bytes that did arrive.
    m_position += count;
    return count == n ? PE_NOERR : PE_UNKNOWN_ERROR;
}

uint32_t PStreamReader::readSome(void* destination, uint32_t n) {
    uint32_t count = readBytes(destination, n);
    m_position += count;
    return count;
}

uint32_t PStreamReader::skip(uint32_t n) {
    if (n == 0) return 0;
    uint32_t skipped = skipBytes(n);
    m_position += skipped;
    return skipped;
}

// Replaces the array's contents with the rest of the stream. The terminator, when asked for, is
// included in the array's count.
PResult PStreamReader::readAll(PArray<unsigned char>& bytes, bool addTerminator) {
    const uint32_t extra = addTerminator ? 1 : 0;
    // A position beyond a known end (a file pointer moved past it) leaves nothing.
    uint32_t remaining = m_size == SIZE_UNKNOWN ? SIZE_UNKNOWN : m_position < m_size ? m_size - m_position : 0;
    uint32_t obtained = 0;

    if (remaining == SIZE_UNKNOWN) {
        PReadChunk* first = nullptr;
        PReadChunk** tail = &first;
        // Only an empty read ends the loop, not a short one: 5000 bytes may come as 2048, 2048 and
        // 904, followed by a read of 0.
        for (;;) {
            auto* chunk = static_cast<PReadChunk*>(AllocateMemory(sizeof(PReadChunk)));
            if (chunk == nullptr) {
                FreeChunks(first);
                return PE_OUT_OF_MEMORY;
            }
            chunk->m_next = nullptr;
            chunk->m_length = readSome(chunk->m_data, CHUNK_SIZE);
            if (chunk->m_length == 0) {
                FreeMemory(chunk);
                break;
            }
            // More than an array can count: give up before the total wraps.
            if (chunk->m_length > PARRAY_COUNT_MASK - extra - obtained) {
                FreeMemory(chunk);
                FreeChunks(first);
                return PE_OUT_OF_MEMORY;
            }
            obtained += chunk->m_length;
            *tail = chunk;
            // Pointing at the last link keeps the chunks in stream order without walking the list.
            tail = &chunk->m_next;
        }
        // An array that is already large enough keeps its storage; its count is cut down at the
        // end.
        if (bytes.getCount() < obtained + extra) {
            PResult result = bytes.resizeWithPreserve(obtained + extra);
            if (result != PE_NOERR) {
                FreeChunks(first);
                return result;
            }
        }
        unsigned char* out = bytes.getData();
        for (PReadChunk* chunk = first; chunk != nullptr; chunk = chunk->m_next) {
            std::memcpy(out, chunk->m_data, chunk->m_length);
            out += chunk->m_length;
        }
        FreeChunks(first);
    } else {
        if (remaining > PARRAY_COUNT_MASK - extra) return PE_OUT_OF_MEMORY;
        if (bytes.getCount() < remaining + extra) {
            auto* storage = static_cast<unsigned char*>(AllocateAlignedMemory(remaining + extra, 1));
            if (storage == nullptr) return PE_OUT_OF_MEMORY;
            bytes.setArray(storage, remaining + extra);  // frees the old storage only when owned
        }
        // May bring less than the known size promised; the terminator and the final count follow
        // `obtained`.
        if (remaining != 0) obtained = readSome(bytes.getData(), remaining);
    }
    if (addTerminator) bytes.getData()[obtained] = 0;

    uint32_t count = obtained + extra;
    if (count > bytes.getCount()) count = bytes.getCount();
    // The ownership flag shares this word with the count and has to survive the change.
    bytes.m_count = (bytes.m_count & PARRAY_NOT_OWNED) | count;
    if (count == 0 && bytes.isOwned()) bytes.setArray(nullptr, 0);
    return PE_NOERR;
}

PResult PStreamWriter::write(const void* source, uint32_t n) {
    // A failed write leaves m_position where it was.
    if (!writeBytes(source, n)) return PE_UNKNOWN_ERROR;
    m_position += n;
    return PE_NOERR;
}

}  // namespace Zodiv::PSerialization
