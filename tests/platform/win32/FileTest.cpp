/*
 * Exercises the Win32 file calls on real files in a temporary directory: opening, sharing,
 * reading, seeking, finding, deleting and moving. The fixture makes that directory the working
 * folder, so tests can use short relative names, and at the end it compares the number of open
 * handles with the number at the start. Files are prepared and inspected through the standard
 * library, which judges the result on disk independently of the calls under test. Several tests
 * walk a table of cases and read GetLastError before another call can replace it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "win32/Win32File.h"
#include "win32/Win32Thread.h"

namespace {

using namespace platform::win32;
namespace fs = std::filesystem;
namespace stand_in = platform::win32::testing;

class Win32File : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());
        // Taken as a baseline, so that only handles opened and not closed during the test show up
        // as a difference.
        m_handlesBefore = stand_in::OpenHandleCount();
    }
    void TearDown() override {
        // Clears a staged failure that no call used up, which would otherwise hit the next test.
        // The working folder is restored here because m_dir is destroyed only after TearDown, when
        // the process should no longer stand inside it.
        stand_in::ClearForcedFailures();
        EXPECT_EQ(stand_in::OpenHandleCount(), m_handlesBefore) << "a handle leaked";
        fs::current_path(m_previous);
    }

    // Creates the parent folders first; a bare name such as "f.bin" has an empty parent path and
    // skips that step. The temporary stream closes at the end of its statement, so the bytes are
    // written out before the caller goes on. An existing file is replaced.
    static void Put(const fs::path& path, const std::string& bytes) {
        if (!path.parent_path().empty()) fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A missing file reads as an empty string, so comparing with non-empty text also proves that
    // the file exists.
    static std::string Get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Takes away the write bits of owner, group and others and leaves the read bits, so the file
    // can still be opened for reading.
    static void MakeReadOnly(const fs::path& path) {
        fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    // Failure is INVALID_HANDLE_VALUE, not null, and the caller must close what it gets or
    // TearDown reports a leak.
    static HANDLE Open(const char16_t* name, DWORD access, DWORD share, DWORD disposition) {
        return CreateFileW(name, access, share, nullptr, disposition, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }

    testsupport::TempDir m_dir;
    fs::path m_previous;
    size_t m_handlesBefore = 0;
};

TEST_F(Win32File, DispositionsOnExistingAndMissingFiles) {
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;
        uintmax_t sizeAfter;  // of the file on disk, 99 = no file
    };
    // A size of 10 means the old content survived, and 0 means the file was truncated or newly
    // made. OPEN_ALWAYS and CREATE_ALWAYS succeed on an existing file and still report
    // ERROR_ALREADY_EXISTS, so the last error carries information on success too.
    const Case cases[] = {
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, 10},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 10},  // no truncation
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, 0},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, 10},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 99},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 99},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, 0},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, 0},
        {CREATE_NEW, false, true, ERROR_SUCCESS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "disposition " << c.disposition << " exists " << c.exists);
        // The cases share one name, so each starts by removing what the one before may have left.
        fs::remove("f.bin");
        if (c.exists) Put("f.bin", "0123456789");
        HANDLE h = Open(u"f.bin", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        // Must be read before CloseHandle, which may set an error of its own.
        EXPECT_EQ(GetLastError(), c.error);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_EQ(CloseHandle(h), TRUE);
        }
        // Asking for the size of a missing file would throw, so the two cases that end without a
        // file use 99, which cannot be mistaken for 0 or 10.
        EXPECT_EQ(fs::exists("f.bin") ? fs::file_size("f.bin") : 99, c.sizeAfter);
    }
}

TEST_F(Win32File, MissingFoldersFoldersAndBadArguments) {
    fs::create_directory("dir");
    struct Case {
        const char16_t* name;
        DWORD disposition;
        DWORD error;
    };
    // A missing folder is reported as such even under OPEN_ALWAYS, which creates files but no
    // folders. The dispositions 0 and 6 lie just outside the valid range of 1 to 5.
    const Case cases[] = {
        {u"nope\\f.bin", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {u"nope\\f.bin", OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
        {u"", OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
        {u"dir", OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {u"dir\\f.bin", 0, ERROR_INVALID_PARAMETER},
        {u"dir\\f.bin", 6, ERROR_INVALID_PARAMETER},
        {nullptr, OPEN_ALWAYS, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Open(c.name, GENERIC_WRITE, 0, c.disposition), INVALID_HANDLE_VALUE);
        // The name is converted for the message only when it is not null, since a path cannot be
        // built from a null pointer.
        EXPECT_EQ(GetLastError(), c.error) << (c.name ? fs::path(c.name).string() : "null");
    }
    // A high surrogate with no partner is not valid UTF-16 and has no UTF-8 form, so the name is
    // refused before a file can be made. The array needs its own closing zero because it is not a
    // string literal.
    const char16_t lone[] = {u'f', 0xD800, 0};
    EXPECT_EQ(Open(lone, GENERIC_WRITE, 0, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // An invalid disposition has to be rejected before the file is created.
    EXPECT_FALSE(fs::exists("dir/f.bin"));
}

// The super user passes ordinary permission checks on POSIX systems, so a refusal that also holds
// there has to come from looking at the write bits and not from a failed system open.
TEST_F(Win32File, ReadOnlyFilesRefuseWritingEvenToTheSuperUser) {
    Put("ro.bin", "keep");
    MakeReadOnly("ro.bin");
    for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS}) {
        EXPECT_EQ(Open(u"ro.bin", FILE_WRITE_DATA, 0, disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    // Only reading is asked for, but CREATE_ALWAYS would empty the file, so it is refused as well.
    // The content check that follows shows nothing was truncated on the way to an error.
    EXPECT_EQ(Open(u"ro.bin", GENERIC_READ, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Get("ro.bin"), "keep");
    HANDLE h = Open(u"ro.bin", FILE_READ_DATA, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

// Two handles can coexist only if each one's share mode allows the access of the other. A reader
// sharing only reads blocks a writer, even one that shares reads; once the reader adds
// FILE_SHARE_WRITE, the same writer opens. The check also runs backwards: a second reader that
// does not share writes is refused while a writer is open.
TEST_F(Win32File, ShareModesBetweenOpenHandles) {
    Put("s.bin", "data");
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    };
    const Case cases[] = {
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, 0, false},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ, true},
        {GENERIC_WRITE, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // second refuses the writer
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {0, 0, GENERIC_READ | GENERIC_WRITE, 0, true},  // handles without data access do not count
        {GENERIC_READ | GENERIC_WRITE, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare << " then "
                                          << c.secondAccess << "/" << c.secondShare);
        HANDLE first = Open(u"s.bin", c.firstAccess, c.firstShare, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        // The different spelling shows that sharing is tracked by file and not by the name passed
        // in.
        HANDLE second = Open(u"S.BIN", c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
        if (second != INVALID_HANDLE_VALUE) {
            CloseHandle(second);
        } else {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
        CloseHandle(first);
    }
    // Closing releases the share: a no-share writer may now open.
    HANDLE reader = Open(u"s.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    CloseHandle(reader);
    HANDLE writer = Open(u"s.bin", GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
}

TEST_F(Win32File, ReadWriteSeekSizeAndEndOfFile) {
    HANDLE h = Open(u"rw.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Starts at a wrong value, so the 11 checked below can only come from WriteFile.
    DWORD done = 7;
    ASSERT_EQ(WriteFile(h, "hello world", 11, &done, nullptr), TRUE);
    EXPECT_EQ(done, 11u);

    LARGE_INTEGER size{}, where{}, distance{};
    ASSERT_EQ(GetFileSizeEx(h, &size), TRUE);
    EXPECT_EQ(size.QuadPart, 11);
    // Five back from the end of 11 bytes is offset 6, where "world" begins.
    distance.QuadPart = -5;
    ASSERT_EQ(SetFilePointerEx(h, distance, &where, FILE_END), TRUE);
    EXPECT_EQ(where.QuadPart, 6);
    char buffer[32] = {};
    ASSERT_EQ(ReadFile(h, buffer, sizeof buffer, &done, nullptr), TRUE);  // short read at the end
    EXPECT_EQ(std::string(buffer, done), "world");
    ASSERT_EQ(ReadFile(h, buffer, sizeof buffer, &done, nullptr), TRUE);  // end of file: success, 0 bytes
    EXPECT_EQ(done, 0u);

    // The reads left the position at 11, so moving by -12 would land at -1.
    distance.QuadPart = -12;
    EXPECT_EQ(SetFilePointerEx(h, distance, &where, FILE_CURRENT), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    // The valid move methods are 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(SetFilePointerEx(h, distance, &where, 3), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    distance.QuadPart = 5;
    ASSERT_EQ(SetFilePointerEx(h, distance, nullptr, FILE_BEGIN), TRUE);
    // Cuts the file at the current position, which is why the seek to 5 comes first; "hello world"
    // becomes "hello".
    ASSERT_EQ(SetEndOfFile(h), TRUE);
    ASSERT_EQ(GetFileSizeEx(h, &size), TRUE);
    EXPECT_EQ(size.QuadPart, 5);
    EXPECT_EQ(CloseHandle(h), TRUE);
    EXPECT_EQ(Get("rw.bin"), "hello");
}

// Both handles share reading and writing, so no refusal here can come from sharing. Each comes
// from the access that the handle itself was opened with.
TEST_F(Win32File, AccessIsCheckedPerHandle) {
    Put("a.bin", "abc");
    HANDLE reader = Open(u"a.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    HANDLE writer = Open(u"a.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    char byte;
    DWORD done = 9;
    EXPECT_EQ(WriteFile(reader, "x", 1, &done, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A refused write still resets the count, here from 9 to 0, so a caller cannot take an old
    // value for bytes written.
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(SetEndOfFile(reader), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFile(writer, &byte, 1, &done, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(reader);
    CloseHandle(writer);
    EXPECT_EQ(Get("a.bin"), "abc");
}

TEST_F(Win32File, ClosedAndForeignHandlesAreInvalid) {
    HANDLE h = Open(u"c.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CloseHandle(h), TRUE);
    char byte;
    DWORD done;
    LARGE_INTEGER size;
    // Covers a handle that was valid until it was closed, and the two values that never name a
    // file. The cast gives the list one element type, since a bare nullptr would keep it from
    // being deduced.
    for (HANDLE bad : {h, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        EXPECT_EQ(CloseHandle(bad), FALSE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(ReadFile(bad, &byte, 1, &done, nullptr), FALSE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(GetFileSizeEx(bad, &size), FALSE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(FindClose(bad), FALSE);
    }
}

// CloseHandle serves both kinds, while each of the other calls must look at the kind behind the
// handle and not just at whether it exists.
TEST_F(Win32File, FilesAndEventsShareOneHandleTable) {
    HANDLE file = Open(u"h.bin", GENERIC_WRITE, 0, CREATE_NEW);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_NE(event, nullptr);
    EXPECT_NE(file, event);
    EXPECT_EQ(stand_in::OpenHandleCount(), m_handlesBefore + 2);
    EXPECT_EQ(WaitForSingleObject(file, 0), WAIT_FAILED);  // files are not waitable
    DWORD done;
    // The event is open and valid, yet it is reported as an invalid handle because it is not a
    // file.
    EXPECT_EQ(WriteFile(event, "x", 1, &done, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CloseHandle(event), TRUE);
    EXPECT_EQ(CloseHandle(file), TRUE);
}

TEST_F(Win32File, OpensUtf8NamesAndFoldsCase) {
    // The escaped bytes are the UTF-8 forms of the accented letter and the emoji, which the open
    // below names in UTF-16. Only ASCII letters differ in case between the two spellings; the
    // accented letter is lower case in both.
    Put("Data/caf\xC3\xA9 \xF0\x9F\x98\x80.txt", "bytes");
    HANDLE h = Open(u"DATA\\CAF\u00e9 \U0001F600.TXT", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buffer[8];
    DWORD done = 0;
    EXPECT_EQ(ReadFile(h, buffer, sizeof buffer, &done, nullptr), TRUE);
    EXPECT_EQ(std::string(buffer, done), "bytes");
    CloseHandle(h);

    // A new file takes the folder's real spelling and the name as given.
    h = Open(u"data\\New.Bin", GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // The folder was asked for as "data" but exists as "Data", and no second folder is made.
    EXPECT_TRUE(fs::exists("Data/New.Bin"));
}

TEST_F(Win32File, FindListsDotsThenEntriesInOrderWithTheirRecords) {
    Put("Tables/b.fnm", "bb");
    Put("Tables/A.fnm", "a");
    Put("Tables/_z", "");
    Put("Tables/.fnm", "");
    Put("Tables/ro.txt", "read only");
    MakeReadOnly("Tables/ro.txt");
    fs::create_directory("Tables/Sub");

    WIN32_FIND_DATAA data;
    // The pattern *.* also matches names without a dot, such as _z and Sub.
    HANDLE find = FindFirstFileA("tables\\*.*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    std::vector<WIN32_FIND_DATAA> records;
    do {
        names.emplace_back(data.cFileName);
        // The same record is overwritten by the next find call, so it is copied here. The loop
        // tests at its end because FindFirstFileA has already delivered one entry.
        records.push_back(data);
    } while (FindNextFileA(find, &data));
    // Tells a listing that ran to its end from one that broke off with an error.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_EQ(CloseHandle(find), FALSE);  // finds close with FindClose
    EXPECT_EQ(FindClose(find), TRUE);
    // Names sort as if written in upper case: '_' comes after 'S' in ASCII, so _z follows Sub.
    // Folding to lower case would put it ahead of A.fnm.
    ASSERT_EQ(names, (std::vector<std::string>{".", "..", ".fnm", "A.fnm", "b.fnm", "ro.txt", "Sub", "_z"}));
    EXPECT_EQ(records[0].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    // Indexes follow the sorted list above: 4 is b.fnm with its two bytes, 5 is ro.txt and 6 is
    // Sub.
    EXPECT_EQ(records[4].dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(records[4].nFileSizeLow, 2u);
    EXPECT_EQ(records[4].nFileSizeHigh, 0u);
    EXPECT_EQ(records[5].dwFileAttributes, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(records[6].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    // File times count 100-nanosecond steps from 1601, and the low half overflows after about
    // seven minutes, so a present-day time has a non-zero high half.
    EXPECT_NE(records[4].ftLastWriteTime.dwHighDateTime, 0u);

    find = FindFirstFileA("Tables/*.FNM", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    names.assign(1, data.cFileName);
    while (FindNextFileA(find, &data)) names.emplace_back(data.cFileName);
    FindClose(find);
    // The star may match nothing, which lets .fnm in, and the pattern's upper case extension makes
    // no difference.
    EXPECT_EQ(names, (std::vector<std::string>{".fnm", "A.fnm", "b.fnm"}));
}

TEST_F(Win32File, FindFailures) {
    fs::create_directory("empty");
    WIN32_FIND_DATAA data;
    struct Case {
        const char* pattern;
        DWORD error;
    };
    // A missing folder and a folder without a match give different errors. The last pattern ends
    // in a separator, so its name part is empty and matches no entry, not even the dots.
    const Case cases[] = {
        {"missing\\*.*", ERROR_PATH_NOT_FOUND},
        {"empty\\*.fnm", ERROR_FILE_NOT_FOUND},
        {"empty\\", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindFirstFileA(c.pattern, &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error) << c.pattern;
    }
    // The working folder without a folder part.
    HANDLE find = FindFirstFileA("*.*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, ".");
    FindClose(find);
}

// Each call runs twice: the first must fail with the staged error and the second must succeed,
// which shows that the staged failure is used up by one call.
TEST_F(Win32File, ForcedFailuresHitTheNextCallOnly) {
    Put("f.bin", "0123");
    HANDLE h = Open(u"f.bin", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buffer[4];
    DWORD done;
    LARGE_INTEGER size{}, zero{};
    WIN32_FIND_DATAA data;
    struct Case {
        const char* function;
        std::function<bool()> call;  // true on success
    };
    const Case cases[] = {
        {"ReadFile", [&] { return ReadFile(h, buffer, 1, &done, nullptr) == TRUE; }},
        {"WriteFile", [&] { return WriteFile(h, "x", 1, &done, nullptr) == TRUE; }},
        {"GetFileSizeEx", [&] { return GetFileSizeEx(h, &size) == TRUE; }},
        {"SetFilePointerEx", [&] { return SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) == TRUE; }},
        {"SetEndOfFile", [&] { return SetEndOfFile(h) == TRUE; }},
        {"CreateFileW",
         [&] {
             HANDLE other = Open(u"g.bin", GENERIC_WRITE, 0, OPEN_ALWAYS);
             // When the open fails, && skips CloseHandle, so the staged error is still the last
             // one when the loop reads it. On success the handle is closed at once and does not
             // count as a leak.
             return other != INVALID_HANDLE_VALUE && CloseHandle(other) == TRUE;
         }},
        {"FindFirstFileA",
         [&] {
             HANDLE find = FindFirstFileA("*.*", &data);
             return find != INVALID_HANDLE_VALUE && FindClose(find) == TRUE;
         }},
    };
    for (const Case& c : cases) {
        stand_in::FailNextCall(c.function, ERROR_GEN_FAILURE);
        EXPECT_FALSE(c.call()) << c.function;
        EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE) << c.function;
        EXPECT_TRUE(c.call()) << c.function;
    }
    stand_in::FailNextCall("CloseHandle", ERROR_INVALID_HANDLE);
    EXPECT_EQ(CloseHandle(h), FALSE);
    // The staged failure must leave the handle open, so that this second close is the one that
    // releases it.
    EXPECT_EQ(CloseHandle(h), TRUE);
}

TEST_F(Win32File, AttributesDeleteFlushAndReplacingMoves) {
    Put("save/old.bin", "old");
    Put("save/new.tmp", "new");
    fs::create_directories("save/folder");
    EXPECT_EQ(GetFileAttributesA("save/old.bin"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA("SAVE\\OLD.BIN"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA("save/folder"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("save/none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA("none/none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // A move onto an existing name needs the replace flag.
    EXPECT_EQ(MoveFileExA("save/new.tmp", "save/old.bin", 0), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The replace flag does not extend to folders. The source has to survive this refusal, since
    // it is moved for real below.
    EXPECT_EQ(MoveFileExA("save/new.tmp", "save/folder", MOVEFILE_REPLACE_EXISTING), FALSE);
    EXPECT_EQ(MoveFileExA("save/none", "save/x", MOVEFILE_REPLACE_EXISTING), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(MoveFileExA("save/new.tmp", "save/old.bin", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), TRUE);
    EXPECT_EQ(Get("save/old.bin"), "new");
    EXPECT_FALSE(fs::exists("save/new.tmp"));
    // The target name is free, so the move needs no replace flag.
    EXPECT_EQ(MoveFileExA("save/old.bin", "save/moved.bin", MOVEFILE_WRITE_THROUGH), TRUE);
    EXPECT_EQ(Get("save/moved.bin"), "new");

    EXPECT_EQ(DeleteFileA("save/folder"), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeleteFileA("save/none"), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    Put("save/locked.bin", "x");
    MakeReadOnly("save/locked.bin");
    EXPECT_EQ(GetFileAttributesA("save/locked.bin"), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(DeleteFileA("save/locked.bin"), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeleteFileA("SAVE/Moved.bin"), TRUE);
    EXPECT_FALSE(fs::exists("save/moved.bin"));

    HANDLE reader = CreateFileA("save/locked.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // Flushing needs write access, which this handle was not opened with.
    EXPECT_EQ(FlushFileBuffers(reader), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(reader);
    HANDLE writer = CreateFileA("save/w.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    EXPECT_EQ(WriteFile(writer, "abc", 3, &done, nullptr), TRUE);
    EXPECT_EQ(FlushFileBuffers(writer), TRUE);
    // The writer shares nothing and is still open, but Get reads through the standard library and
    // does not ask for a Win32 handle.
    EXPECT_EQ(Get("save/w.bin"), "abc");

    const char* functions[] = {"FlushFileBuffers", "GetFileAttributesA", "DeleteFileA", "MoveFileExA"};
    // All four failures are staged before the first call, so each must wait for its own function
    // and not be taken by whichever call comes next.
    for (const char* function : functions) stand_in::FailNextCall(function, ERROR_DISK_FULL);
    EXPECT_EQ(FlushFileBuffers(writer), FALSE);
    EXPECT_EQ(GetFileAttributesA("save/w.bin"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(DeleteFileA("save/w.bin"), FALSE);
    EXPECT_EQ(MoveFileExA("save/w.bin", "save/v.bin", 0), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    // The staged failures of the delete and the move must happen before the file is touched.
    EXPECT_EQ(Get("save/w.bin"), "abc");
    CloseHandle(writer);
}

}  // namespace
