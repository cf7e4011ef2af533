/*
 * Connects the stream interface to PStreamFile: the byte hooks and open, close and isOpen forward
 * to it. The path is kept in m_name because rewind closes the file and opens it again by name.
 */
#include "Serialization/ZodivSerializationStreamFile.h"

namespace Zodiv::PSerialization {

PStreamReaderFile::PStreamReaderFile(const char* path) : PStreamFile(path, true) {
    m_name.assign(path);
    uint32_t size;
    // If the file gives no size, m_size keeps its initial value.
    if (PStreamFile::getFileSize(size)) m_size = size;
}

bool PStreamReaderFile::close() {
    PStreamFile::close();
    return true;
}

bool PStreamReaderFile::isOpen() const {
    return PStreamFile::isOpen();
}

bool PStreamReaderFile::open(const char* path) {
    m_lastResult = PStreamFile::open(path, true);
    // Compares pointers, not text: rewind passes m_name's own buffer, which must not be assigned
    // onto itself.
    if (path != m_name.text()) m_name.assign(path);  // the old name stays when copying fails
    m_position = 0;
    uint32_t size;
    // SIZE_UNKNOWN makes readAll read until the data ends.
    m_size = PStreamFile::getFileSize(size) ? size : SIZE_UNKNOWN;
    return m_lastResult == PE_NOERR;
}

bool PStreamReaderFile::rewind() {
    bool closed = close();
    bool opened = open(m_name.text());
    m_position = 0;
    return closed && opened;
}

uint32_t PStreamReaderFile::readBytes(void* destination, uint32_t n) {
    return PStreamFile::read(destination, n);
}

uint32_t PStreamReaderFile::skipBytes(uint32_t n) {
    return PStreamFile::skip(n);
}

PStreamWriterFile::PStreamWriterFile(const char* path) : PStreamFile(path, false) {
    m_name.assign(path);
}

PStreamWriterFile* PStreamWriterFile::create(const char* path) {
    return new PStreamWriterFile(path);
}

bool PStreamWriterFile::close() {
    PStreamFile::close();
    return true;
}

bool PStreamWriterFile::isOpen() const {
    return PStreamFile::isOpen();
}

bool PStreamWriterFile::open(const char* path) {
    m_lastResult = PStreamFile::open(path, false);
    if (path != m_name.text()) m_name.assign(path);
    return m_lastResult == PE_NOERR;
}

bool PStreamWriterFile::rewind() {
    bool closed = close();
    bool opened = open(m_name.text());
    // The writer's open does not touch the position, so it is reset here.
    m_position = 0;
    return closed && opened;
}

bool PStreamWriterFile::writeBytes(const void* source, uint32_t n) {
    return PStreamFile::write(source, n);
}

}  // namespace Zodiv::PSerialization
