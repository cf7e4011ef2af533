#pragma once
// File streams over the Win32 file layer. Paths are UTF-8.
#include <cstdint>

#include "Serialization/ZodivSerializationFileWin32.h"
#include "Serialization/ZodivSerializationStream.h"

namespace Zodiv::PSerialization {

class PStreamFile : public PStreamFileWin32 {
public:
    using PStreamFileWin32::PStreamFileWin32;
};

class PStreamReaderFile : public PStreamFile, public PStreamReader {
public:
    // Opens at once; callers test isOpen. The size is unknown when the file's
    // size cannot be had.
    explicit PStreamReaderFile(const char* path);

    bool close() override;
    bool isOpen() const override;
    bool open(const char* path) override;
    // Reopens the file under its stored name.
    bool rewind() override;
    uint32_t readBytes(void* destination, uint32_t n) override;
    uint32_t skipBytes(uint32_t n) override;

    using PStreamReader::read;
    using PStreamReader::skip;
};

class PStreamWriterFile : public PStreamFile, public PStreamWriter {
public:
    // Opens at once (an existing file is rewritten; close cuts its old tail);
    // callers test isOpen.
    explicit PStreamWriterFile(const char* path);
    // One from the engine heap; null without memory.
    static PStreamWriterFile* create(const char* path);

    bool close() override;
    bool isOpen() const override;
    bool open(const char* path) override;
    bool rewind() override;
    bool writeBytes(const void* source, uint32_t n) override;

    using PStreamWriter::write;
};

}  // namespace Zodiv::PSerialization
