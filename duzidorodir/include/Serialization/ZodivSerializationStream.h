#pragma once
// The engine's byte streams. The cluster loader reads through PStreamReader
// only; the shell reads whole text files and writes logs and screenshots
// through the file streams (ZodivSerializationStreamFile.h).
#include <cstdint>

#include "ZodivMemory.h"
#include "ZodivResult.h"
#include "ZodivString.h"

namespace Zodiv::PSerialization {

class PStream : public PMemoryBase {
public:
    PStream() = default;
    PStream(const PStream&) = delete;
    PStream& operator=(const PStream&) = delete;
    virtual ~PStream();

    virtual bool close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool open(const char* path) = 0;
    virtual bool rewind() = 0;

    // Written only by open; 11 until then.
    PResult getLastResult() const { return m_lastResult; }
    // The path the stream was opened with; null for memory streams.
    const char* getName() const { return m_name.text(); }

protected:
    PResult m_lastResult = PE_ACCESS_DENIED;
    PString m_name;
};

class PStreamReader : public PStream {
public:
    static constexpr uint32_t SIZE_UNKNOWN = 0xFFFFFFFF;

    // Copy up to n bytes; returns the count. The position is the caller's.
    virtual uint32_t readBytes(void* destination, uint32_t n) = 0;
    // Move n bytes on; returns n, or 0 when that is not possible.
    virtual uint32_t skipBytes(uint32_t n) = 0;

    // 0 when exactly n bytes came, else 9.
    PResult read(void* destination, uint32_t n);
    // The bytes that came.
    uint32_t readSome(void* destination, uint32_t n);
    // What was skipped: n or 0.
    uint32_t skip(uint32_t n);
    // Everything from the position to the end into bytes, with a zero byte
    // after it when asked. The array's storage is reused when large enough
    // (borrowed storage included); its count becomes the bytes obtained. 0 or 13.
    PResult readAll(PArray<unsigned char>& bytes, bool addTerminator);

    // The next n bytes where they already lie, the position moved past them;
    // null, the position kept, where the stream holds no such block.
    const uint8_t* view(uint32_t n);

    uint32_t getPosition() const { return m_position; }
    uint32_t getSize() const { return m_size; }

protected:
    // Where the next n bytes lie in memory, or null when they are not all there.
    virtual const uint8_t* viewBytes(uint32_t n);

    uint32_t m_position = 0;  // bytes consumed so far
    uint32_t m_size = SIZE_UNKNOWN;
};

class PStreamWriter : public PStream {
public:
    virtual bool writeBytes(const void* source, uint32_t n) = 0;

    // 0, or 9 when the bytes could not be written.
    PResult write(const void* source, uint32_t n);

    uint32_t getPosition() const { return m_position; }

protected:
    uint32_t m_position = 0;  // bytes written so far
};

}  // namespace Zodiv::PSerialization
