/*
 * Runs the file-backed writer and reader through real files: round trips, open results, short
 * reads, reading the rest into an array, rewinding and sharing. Each test works in a temporary
 * current directory, and the fixture compares the number of open handles before and after it. A
 * stream can be opened by its constructor or by open(), but only open() records its outcome as the
 * last result. Contents are read back through standard streams after the writer has closed, since
 * an open writer locks its file and may still have an old tail to cut off.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Serialization/ZodivSerializationStreamFile.h"
#include "TestSupport.h"
#include "win32/Win32Handle.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PSerialization;
namespace fs = std::filesystem;

class StreamFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());
        m_handlesBefore = platform::win32::testing::OpenHandleCount();
    }
    // The test body's local streams are already destroyed here, so a handle still counted was
    // really left open. The directory is switched back before m_dir is destroyed.
    void TearDown() override {
        platform::win32::testing::ClearForcedFailures();
        EXPECT_EQ(platform::win32::testing::OpenHandleCount(), m_handlesBefore) << "a handle leaked";
        fs::current_path(m_previous);
    }
    static void Put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    static std::string Get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The pattern repeats every 23 bytes, which does not divide 2048: byte 0 is 'a' but byte 2048
    // is 'b', as 2048 % 23 is 1. A block of that size that is repeated or out of order therefore
    // shows up in a comparison.
    static std::string Pattern(size_t n) {
        std::string bytes(n, '\0');
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + i % 23);
        return bytes;
    }
    // The explicit count keeps zero bytes, so an added terminator stays in the string and callers
    // cut it off with substr.
    static std::string Text(const PArray<unsigned char>& bytes) {
        return std::string(reinterpret_cast<const char*>(bytes.getData()), bytes.getCount());
    }

    testsupport::TempDir m_dir;
    fs::path m_previous;
    size_t m_handlesBefore = 0;
};

TEST_F(StreamFile, WriterRoundTrip) {
    std::unique_ptr<PStreamWriterFile> writer(PStreamWriterFile::create("log.txt"));
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->isOpen());
    EXPECT_STREQ(writer->getName(), "log.txt");
    EXPECT_EQ(writer->getLastResult(), PE_ACCESS_DENIED);  // the constructor's open is not recorded
    EXPECT_EQ(writer->write("0:Timestep:", 11), PE_NOERR);
    EXPECT_EQ(writer->write("0.016660\n", 9), PE_NOERR);
    // 11 and 9 bytes make 20. The refused write after close must leave this position as it is.
    EXPECT_EQ(writer->getPosition(), 20u);
    EXPECT_TRUE(writer->close());
    EXPECT_FALSE(writer->isOpen());
    EXPECT_EQ(writer->write("x", 1), PE_UNKNOWN_ERROR);
    EXPECT_EQ(writer->getPosition(), 20u);

    // The other letter case reaches the same file, as file names match without regard to case.
    PStreamReaderFile reader("LOG.TXT");
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.getSize(), 20u);
    char text[20];
    EXPECT_EQ(reader.read(text, 20), PE_NOERR);
    EXPECT_EQ(std::string(text, 20), "0:Timestep:0.016660\n");
    reader.close();
}

TEST_F(StreamFile, RewritingAFileLeavesOnlyWhatWasWritten) {
    Put("old.bin", Pattern(100));
    PStreamWriterFile writer("old.bin");
    ASSERT_EQ(writer.write("hello", 5), PE_NOERR);
    writer.close();
    EXPECT_EQ(Get("old.bin"), "hello");
}

TEST_F(StreamFile, WriterOpenResults) {
    Put("ro.bin", "keep");
    fs::permissions("ro.bin", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    struct Case {
        const char* path;
        PResult result;
    };
    const Case cases[] = {{"ro.bin", PE_WRITE_PROTECTED}, {"missing\\new.bin", PE_FILE_NOT_FOUND}, {"new.bin", 0}};
    for (const Case& c : cases) {
        // A null name leaves the writer closed, so the result checked below comes from the
        // explicit open.
        PStreamWriterFile writer(nullptr);
        EXPECT_FALSE(writer.isOpen());
        EXPECT_EQ(writer.open(c.path), c.result == PE_NOERR) << c.path;
        EXPECT_EQ(writer.getLastResult(), c.result) << c.path;
        EXPECT_EQ(writer.isOpen(), c.result == PE_NOERR) << c.path;
        // The name is stored even when the open fails.
        EXPECT_STREQ(writer.getName(), c.path);
        writer.close();
    }
    // The refused open must not have emptied the file.
    EXPECT_EQ(Get("ro.bin"), "keep");
}

TEST_F(StreamFile, ReaderOfAMissingFile) {
    PStreamReaderFile reader("missing.txt");
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(reader.getSize(), PStreamReader::SIZE_UNKNOWN);
    // Still the starting value, because the constructor does not record its failure; the explicit
    // open below replaces it with the real reason.
    EXPECT_EQ(reader.getLastResult(), PE_ACCESS_DENIED);
    char byte;
    EXPECT_EQ(reader.read(&byte, 1), PE_UNKNOWN_ERROR);
    EXPECT_FALSE(reader.open("still-missing.txt"));
    EXPECT_EQ(reader.getLastResult(), PE_FILE_NOT_FOUND);
    EXPECT_STREQ(reader.getName(), "still-missing.txt");
}

TEST_F(StreamFile, ReaderReadsSkipsAndStopsAtTheEnd) {
    Put("r.bin", "0123456789");
    PStreamReaderFile reader("r.bin");
    char out[8] = {};
    // Three bytes read and two skipped put the position at 5. The request for eight then fails,
    // yet it delivers the five bytes left and moves to 10.
    EXPECT_EQ(reader.read(out, 3), PE_NOERR);
    EXPECT_EQ(reader.skip(0), 0u);
    EXPECT_EQ(reader.skip(2), 2u);
    EXPECT_EQ(reader.read(out, 8), PE_UNKNOWN_ERROR);  // five bytes were left
    EXPECT_EQ(std::string(out, 5), "56789");
    EXPECT_EQ(reader.getPosition(), 10u);
    // At the end readSome reports a count of zero, where read would report an error.
    EXPECT_EQ(reader.readSome(out, 8), 0u);
    reader.close();
}

TEST_F(StreamFile, ReadAllWithKnownSizeReadsExactlyTheRest) {
    Put("k.bin", Pattern(5000));
    for (bool terminator : {false, true}) {
        PStreamReaderFile reader("k.bin");
        ASSERT_EQ(reader.getSize(), 5000u);
        ASSERT_EQ(reader.skip(100), 100u);
        PArray<unsigned char> bytes;
        ASSERT_EQ(reader.readAll(bytes, terminator), PE_NOERR);
        // The flag adds as 0 or 1: 5000 less the 100 skipped gives 4900 bytes, or 4901 with the
        // terminator. The terminator is not read from the file, so the position ends at 5000
        // either way.
        ASSERT_EQ(bytes.getCount(), 4900u + terminator);
        EXPECT_EQ(Text(bytes).substr(0, 4900), Pattern(5000).substr(100));
        if (terminator) {
            EXPECT_EQ(bytes[4900], 0);
        }
        EXPECT_EQ(reader.getPosition(), 5000u);
        reader.close();
    }
}

TEST_F(StreamFile, ReadAllWithUnknownSizeGathersChunks) {
    // 2048 exactly, one more, and several chunks: all come out whole.
    for (size_t length : {size_t(0), size_t(2048), size_t(2049), size_t(7000)}) {
        SCOPED_TRACE(length);
        Put("u.bin", Pattern(length));
        // Armed before the reader is built, because the constructor's open asks for the size. It
        // covers one call, so each round arms it again.
        platform::win32::testing::FailNextCall("GetFileSizeEx", platform::win32::ERROR_GEN_FAILURE);
        PStreamReaderFile reader("u.bin");
        ASSERT_TRUE(reader.isOpen());
        ASSERT_EQ(reader.getSize(), PStreamReader::SIZE_UNKNOWN);
        PArray<unsigned char> bytes;
        ASSERT_EQ(reader.readAll(bytes, true), PE_NOERR);
        // For length 0 the array holds the terminator alone. 7000 is three times 2048 plus 856, so
        // that round ends on a partly filled piece.
        ASSERT_EQ(bytes.getCount(), length + 1);
        EXPECT_EQ(Text(bytes).substr(0, length), Pattern(length));
        EXPECT_EQ(bytes[static_cast<uint32_t>(length)], 0);
        reader.close();
    }
}

TEST_F(StreamFile, ReadAllAfterSkippingPastTheEndGivesNothing) {
    Put("p.bin", "abc");
    PStreamReaderFile reader("p.bin");
    EXPECT_EQ(reader.skip(10), 10u);  // a file pointer may pass the end
    PArray<unsigned char> bytes;
    // The position is 10 in a file of 3 bytes. An unsigned 3 - 10 would wrap to a huge count, so
    // readAll has to take this as nothing left and give only the terminator.
    ASSERT_EQ(reader.readAll(bytes, true), PE_NOERR);
    ASSERT_EQ(bytes.getCount(), 1u);
    EXPECT_EQ(bytes[0], 0);
    reader.close();
}

TEST_F(StreamFile, RewindReopensUnderTheStoredName) {
    Put("w.bin", "abcdef");
    PStreamReaderFile reader("w.bin");
    char out[6];
    ASSERT_EQ(reader.read(out, 4), PE_NOERR);
    ASSERT_TRUE(reader.rewind());
    EXPECT_EQ(reader.getPosition(), 0u);
    // Rewinding goes through open, which records success over the constructor's starting value.
    EXPECT_EQ(reader.getLastResult(), PE_NOERR);
    ASSERT_EQ(reader.read(out, 6), PE_NOERR);
    EXPECT_EQ(std::string(out, 6), "abcdef");
    // Closed first so that the file can be removed. The reader still knows its name, so rewind
    // tries to open it and finds it missing.
    reader.close();
    fs::remove("w.bin");
    EXPECT_FALSE(reader.rewind());
    EXPECT_EQ(reader.getLastResult(), PE_FILE_NOT_FOUND);

    PStreamWriterFile writer("w.bin");
    ASSERT_EQ(writer.write("abcdef", 6), PE_NOERR);
    // Rewinding a writer closes and reopens the file, so the two bytes that follow replace all six
    // written before.
    ASSERT_TRUE(writer.rewind());
    EXPECT_EQ(writer.getPosition(), 0u);
    ASSERT_EQ(writer.write("xy", 2), PE_NOERR);
    writer.close();
    EXPECT_EQ(Get("w.bin"), "xy");
}

TEST_F(StreamFile, AFileBeingWrittenCannotBeReadOrWrittenAgain) {
    PStreamWriterFile writer("busy.bin");
    ASSERT_TRUE(writer.isOpen());
    PStreamReaderFile reader("busy.bin");
    EXPECT_FALSE(reader.isOpen());
    PStreamWriterFile second("busy.bin");
    EXPECT_FALSE(second.isOpen());
    writer.close();
    // The reader that failed in its constructor is usable once the writer has let go of the file.
    EXPECT_TRUE(reader.open("busy.bin"));
    reader.close();
}

TEST_F(StreamFile, DestroyingAnOpenWriterClosesItsFile) {
    Put("d.bin", Pattern(50));
    {
        PStreamWriterFile writer("d.bin");
        ASSERT_EQ(writer.write("abc", 3), PE_NOERR);
    }
    // Checked before the file is opened again, because the next stream is a writer too and could
    // change the contents.
    EXPECT_EQ(Get("d.bin"), "abc");
    PStreamWriterFile again("d.bin");
    EXPECT_TRUE(again.isOpen());
    again.close();
}

TEST_F(StreamFile, Utf8PathsReachTheirFiles) {
    // Three-byte and two-byte UTF-8 sequences with a space between them; writer and reader must
    // convert them to the same file name.
    const char* name = "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96 caf\xC3\xA9.txt";
    {
        PStreamWriterFile writer(name);
        ASSERT_TRUE(writer.isOpen());
        ASSERT_EQ(writer.write("wide", 4), PE_NOERR);
        writer.close();
    }
    EXPECT_EQ(Get(name), "wide");
    PStreamReaderFile reader(name);
    PArray<unsigned char> bytes;
    ASSERT_EQ(reader.readAll(bytes, false), PE_NOERR);
    EXPECT_EQ(Text(bytes), "wide");
    reader.close();
}

}  // namespace
