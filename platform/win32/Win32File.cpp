/*
 * Carries out Windows file calls on POSIX descriptors. An open maps the name with MapPath, checks
 * disposition, read-only state and sharing, then registers a FileObject as the handle and notes it
 * in a table of open files. Later calls find that object through OpenFile, hold its lock while
 * they work and check the access it was opened with. Opens, deletes and moves run under the
 * table's lock, so they do not interleave within the process. Folder searches take a snapshot in
 * FindFirstFileA that FindNextFileA walks through. System errors become Windows codes through
 * ErrorFromErrno and Fail.
 */
#include "win32/Win32File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "win32/Win32Path.h"

namespace platform::win32 {
namespace {

// Several errno values share one Windows code, and those not listed become ERROR_GEN_FAILURE. The
// argument has to be errno as the failing call left it, before another call can change it.
DWORD ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOSPC:
        case EFBIG:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_INVALID_NAME;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// Sets the last error and returns the given result, so a failing path is a single return statement
// whatever the function's result type.
template <class T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

// Windows has no owner-only permissions: a file without the owner's write
// bit stands for a file with the read-only attribute.
inline bool IsReadOnly(const struct stat& st) {
    // Only the owner's bit counts, whoever runs the process: mode 0464 is read-only here although
    // the group may write.
    return (st.st_mode & S_IWUSR) == 0;
}

// Counts 100-nanosecond ticks since 1601 and splits them into two 32-bit halves. The start of 1970
// gives 116444736000000000, that is high 0x019DB1DE and low 0xD53E8000. Nanoseconds below 100 are
// dropped.
FILETIME ToFileTime(const struct timespec& t) {
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
    uint64_t ticks =
        static_cast<uint64_t>(t.tv_sec + kSecondsFrom1601To1970) * 10000000ULL + static_cast<uint64_t>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

class FileObject;

// The open handles of each file, for share-mode checks. One lock covers the
// check and the open it permits, so two opens cannot both pass.
struct ShareEntry {
    // Serves only as an identity to find the entry again on close; it is not followed.
    const FileObject* owner;
    // Device and inode together name the file itself, so two paths or hard links to one file meet
    // in the same check.
    dev_t device;
    ino_t inode;
    bool reads;
    bool writes;
    // What this handle lets other handles do, as FILE_SHARE_ bits.
    DWORD share;
};

struct FileTable {
    std::mutex lock;
    std::vector<ShareEntry> entries;
};

FileTable& Files() {
    static FileTable table;
    return table;
}

// Handles without data access take no part in sharing, on either side.
bool ShareConflict(const FileTable& table, dev_t device, ino_t inode, bool reads, bool writes, DWORD share) {
    if (!reads && !writes) return false;
    for (const ShareEntry& e : table.entries) {
        if (e.device != device || e.inode != inode || (!e.reads && !e.writes)) continue;
        // The check runs both ways: the new access must be allowed by each open handle, and their
        // access by the new share mode. With a writer open that shares reading, a reader passing
        // only FILE_SHARE_READ still fails, because it does not allow the writer; with
        // FILE_SHARE_WRITE added it passes.
        if (reads && !(e.share & FILE_SHARE_READ)) return true;
        if (writes && !(e.share & FILE_SHARE_WRITE)) return true;
        if (e.reads && !(share & FILE_SHARE_READ)) return true;
        if (e.writes && !(share & FILE_SHARE_WRITE)) return true;
    }
    return false;
}

// Owns the descriptor behind a file handle. The functions below use the members directly, with
// m_lock held through OpenFile.
class FileObject final : public KernelObject {
public:
    FileObject(int fd, bool reads, bool writes) : m_fd(fd), m_reads(reads), m_writes(writes) {}

    void onClose() override {
        {
            // The table's lock is released before m_lock is taken. The two are not held together
            // anywhere here; keep it so, or a fixed order becomes necessary to avoid a deadlock.
            FileTable& table = Files();
            std::lock_guard<std::mutex> guard(table.lock);
            std::erase_if(table.entries, [this](const ShareEntry& e) { return e.owner == this; });
        }
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_fd >= 0) ::close(m_fd);
        // Marks the object closed for a call that looked it up before the close but gets the lock
        // only afterwards; OpenFile tests for this.
        m_fd = -1;
    }

    std::mutex m_lock;  // a handle may be shared between threads
    int m_fd;
    // The access the caller asked for, which can be less than the descriptor permits:
    // CREATE_ALWAYS without write access opens a writable descriptor. ReadFile and WriteFile
    // therefore go by these flags.
    const bool m_reads;
    const bool m_writes;
};

// One folder search: the matching entries, complete before the handle is registered, and the index
// of the next one to hand out.
class FindObject final : public KernelObject {
public:
    // A search handle is ended by FindClose, which goes through ReleaseHandle.
    bool closableByCloseHandle() const override { return false; }

    std::mutex m_lock;
    std::vector<WIN32_FIND_DATAA> m_entries;
    size_t m_next = 0;
};

// The file behind a handle with its lock taken; null (last error set) when the
// handle is no open file.
std::shared_ptr<FileObject> OpenFile(HANDLE file, std::unique_lock<std::mutex>& guard) {
    std::shared_ptr<FileObject> object = ObjectFromHandleAs<FileObject>(file);
    if (object == nullptr) return Fail(ERROR_INVALID_HANDLE, nullptr);
    // The lock moves into the caller's guard, so it stays held after this function returns and
    // covers the caller's work on the descriptor.
    guard = std::unique_lock<std::mutex>(object->m_lock);
    // Tested under the lock, because another thread may have closed the file between the lookup
    // and this point.
    if (object->m_fd < 0) return Fail(ERROR_INVALID_HANDLE, nullptr);
    return object;
}

// False means the entry is to be left out: its name is too long, or stat fails, as for a file
// deleted meanwhile or a link leading nowhere.
bool FillFindData(const std::string& host, const std::string& name, WIN32_FIND_DATAA& data) {
    struct stat st;
    // A name of MAX_PATH characters is already too long, since the terminator needs a place; the
    // memset below supplies it.
    if (name.size() >= MAX_PATH || ::stat(host.c_str(), &st) != 0) return false;
    std::memset(&data, 0, sizeof data);
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (IsReadOnly(st)) attributes |= FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL stands for having no other attribute and is not combined with the
    // rest.
    data.dwFileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    data.ftCreationTime = ToFileTime(st.st_ctim);
    data.ftLastAccessTime = ToFileTime(st.st_atim);
    data.ftLastWriteTime = ToFileTime(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    // A file of 5 GiB, 0x140000000 bytes, gives high 1 and low 0x40000000.
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    std::memcpy(data.cFileName, name.data(), name.size());
    return true;
}

HANDLE OpenNamedFile(const std::string& name, DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition) {
    // The five dispositions are consecutive numbers from CREATE_NEW to TRUNCATE_EXISTING, so a
    // range test covers them.
    if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING) {
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    // Access with neither a read nor a write bit is allowed. Such a handle can be asked for its
    // size, but ReadFile and WriteFile refuse it and sharing ignores it.
    const bool reads = (desiredAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
    const bool writes = (desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    if (creationDisposition == TRUNCATE_EXISTING && !writes) {
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }

    FileTable& table = Files();
    // Held from mapping the name until the entry is in the table. DeleteFileA and MoveFileExA take
    // the same lock, so the mapped path cannot be changed through them in between.
    std::lock_guard<std::mutex> guard(table.lock);
    MappedPath path = MapPath(name);
    int flags = O_CLOEXEC | (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY);
    bool existed = false;
    switch (path.kind) {
        case MappedPath::Kind::Invalid:
        case MappedPath::Kind::MissingFolder:
            return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
        case MappedPath::Kind::Folder:
            return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        case MappedPath::Kind::Missing:
            if (creationDisposition == OPEN_EXISTING || creationDisposition == TRUNCATE_EXISTING) {
                return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
            }
            // O_EXCL covers another process creating the file after the mapping: the open then
            // fails with ERROR_FILE_EXISTS instead of taking a file whose attributes and sharing
            // were not checked.
            flags |= O_CREAT | O_EXCL;
            break;
        case MappedPath::Kind::File: {
            if (creationDisposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
            struct stat st;
            if (::stat(path.host.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
            const bool truncates = creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING;
            // Tested here rather than left to open, which would let a privileged user write to the
            // file. Emptying counts as writing even if no write access was asked for.
            if ((writes || truncates) && IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
            if (ShareConflict(table, st.st_dev, st.st_ino, reads, writes, shareMode)) {
                return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
            }
            // Truncation needs a writable descriptor; CREATE_ALWAYS without
            // write access still empties the file, as on Windows.
            if (truncates) flags = (flags & ~O_ACCMODE) | (reads ? O_RDWR : O_WRONLY) | O_TRUNC;
            existed = true;
            break;
        }
    }
    int fd;
    do {
        // The mode applies only to a file being created, and the process umask still takes bits
        // away from it.
        fd = ::open(path.host.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail(ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
    struct stat st;
    // Asks the descriptor, not the path: a file just created has no earlier stat result, and this
    // is certain to describe the file that was opened.
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        int error = errno;
        ::close(fd);
        return Fail(ErrorFromErrno(error), INVALID_HANDLE_VALUE);
    }
    auto object = std::make_shared<FileObject>(fd, reads, writes);
    // The entry needs the object's address, so it is added before the pointer is moved into
    // RegisterObject.
    table.entries.push_back(ShareEntry{object.get(), st.st_dev, st.st_ino, reads, writes, shareMode});
    HANDLE handle = RegisterObject(std::move(object));
    const bool reportsExisting =
        existed && (creationDisposition == OPEN_ALWAYS || creationDisposition == CREATE_ALWAYS);
    // A success that still carries a code: OPEN_ALWAYS and CREATE_ALWAYS leave
    // ERROR_ALREADY_EXISTS if the file was there, which is how a caller tells it from a new one.
    SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

}  // namespace

// The security attributes, the flags and the template handle are accepted and ignored.
HANDLE CreateFileW(const WCHAR* fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES*,
                   DWORD creationDisposition, DWORD, HANDLE) {
    if (ConsumeForcedFailure("CreateFileW")) return INVALID_HANDLE_VALUE;
    if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    std::string name;
    // A name that cannot be converted is refused, not opened under a substitute name.
    if (!Utf16ToUtf8(fileName, name)) return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
    return OpenNamedFile(name, desiredAccess, shareMode, creationDisposition);
}

HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES*,
                   DWORD creationDisposition, DWORD, HANDLE) {
    if (ConsumeForcedFailure("CreateFileA")) return INVALID_HANDLE_VALUE;
    if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    return OpenNamedFile(fileName, desiredAccess, shareMode, creationDisposition);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped) {
    // Cleared before any check, so a failing call leaves 0 and not an old value.
    if (bytesRead != nullptr) *bytesRead = 0;
    if (ConsumeForcedFailure("ReadFile")) return FALSE;
    // Only synchronous transfers at the handle's own position are supported.
    if (overlapped != nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::unique_lock<std::mutex> guard;
    std::shared_ptr<FileObject> object = OpenFile(file, guard);
    if (object == nullptr) return FALSE;
    if (!object->m_reads) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (buffer == nullptr && bytesToRead > 0) return Fail(ERROR_NOACCESS, FALSE);
    DWORD done = 0;
    // One read may return less than asked, so it repeats until the request is filled or the file
    // ends. Asking for 16 bytes of a 10-byte file reads 10, then 0, and succeeds with 10.
    while (done < bytesToRead) {
        ssize_t n = ::read(object->m_fd, static_cast<char*>(buffer) + done, bytesToRead - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(ErrorFromErrno(errno), FALSE);
        if (n == 0) break;  // end of file: success with what was there
        done += static_cast<DWORD>(n);
    }
    if (bytesRead != nullptr) *bytesRead = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, OVERLAPPED* overlapped) {
    if (bytesWritten != nullptr) *bytesWritten = 0;
    if (ConsumeForcedFailure("WriteFile")) return FALSE;
    if (overlapped != nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::unique_lock<std::mutex> guard;
    std::shared_ptr<FileObject> object = OpenFile(file, guard);
    if (object == nullptr) return FALSE;
    if (!object->m_writes) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (buffer == nullptr && bytesToWrite > 0) return Fail(ERROR_NOACCESS, FALSE);
    DWORD done = 0;
    while (done < bytesToWrite) {
        ssize_t n = ::write(object->m_fd, static_cast<const char*>(buffer) + done, bytesToWrite - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Reports what was written before the error. If the disk fills after 4096 of 8192
            // bytes, the caller gets FALSE, ERROR_DISK_FULL and a count of 4096.
            if (bytesWritten != nullptr) *bytesWritten = done;
            return Fail(ErrorFromErrno(errno), FALSE);
        }
        done += static_cast<DWORD>(n);
    }
    if (bytesWritten != nullptr) *bytesWritten = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Works out the absolute target first and seeks only once it is known to be valid, so a refused
// move leaves the position alone. In a file of 100 bytes, FILE_END with -10 goes to 90, and with
// -101 fails with ERROR_NEGATIVE_SEEK.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod) {
    if (ConsumeForcedFailure("SetFilePointerEx")) return FALSE;
    std::unique_lock<std::mutex> guard;
    std::shared_ptr<FileObject> object = OpenFile(file, guard);
    if (object == nullptr) return FALSE;
    int64_t base;
    if (moveMethod == FILE_BEGIN) {
        base = 0;
    } else if (moveMethod == FILE_CURRENT) {
        base = ::lseek(object->m_fd, 0, SEEK_CUR);
    } else if (moveMethod == FILE_END) {
        struct stat st;
        base = ::fstat(object->m_fd, &st) == 0 ? st.st_size : -1;
    } else {
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    // A negative base comes only from a failed lseek or fstat, so errno belongs to that call.
    if (base < 0) return Fail(ErrorFromErrno(errno), FALSE);
    int64_t target;
    if (__builtin_add_overflow(base, distance.QuadPart, &target)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (target < 0) return Fail(ERROR_NEGATIVE_SEEK, FALSE);
    // A target beyond the end is accepted and does not change the size; the file grows with a
    // later write or SetEndOfFile.
    if (::lseek(object->m_fd, target, SEEK_SET) < 0) return Fail(ErrorFromErrno(errno), FALSE);
    if (newPosition != nullptr) newPosition->QuadPart = target;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
    if (ConsumeForcedFailure("GetFileSizeEx")) return FALSE;
    if (size == nullptr) return Fail(ERROR_NOACCESS, FALSE);
    std::unique_lock<std::mutex> guard;
    std::shared_ptr<FileObject> object = OpenFile(file, guard);
    if (object == nullptr) return FALSE;
    struct stat st;
    if (::fstat(object->m_fd, &st) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    size->QuadPart = st.st_size;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
    if (ConsumeForcedFailure("SetEndOfFile")) return FALSE;
    std::unique_lock<std::mutex> guard;
    std::shared_ptr<FileObject> object = OpenFile(file, guard);
    if (object == nullptr) return FALSE;
    if (!object->m_writes) return Fail(ERROR_ACCESS_DENIED, FALSE);
    // Moving by 0 only asks for the position, which becomes the new size. In a file of 100 bytes,
    // position 50 cuts it to 50, and position 200 extends it with zeros.
    off_t position = ::lseek(object->m_fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(object->m_fd, position) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    if (ConsumeForcedFailure("FlushFileBuffers")) return FALSE;
    std::unique_lock<std::mutex> guard;
    std::shared_ptr<FileObject> object = OpenFile(file, guard);
    if (object == nullptr) return FALSE;
    if (!object->m_writes) return Fail(ERROR_ACCESS_DENIED, FALSE);
    // Waits until the system has passed the file's data to the storage device, so this can be
    // slow.
    if (::fsync(object->m_fd) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetFileAttributesA(const char* fileName) {
    if (ConsumeForcedFailure("GetFileAttributesA")) return INVALID_FILE_ATTRIBUTES;
    if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER, INVALID_FILE_ATTRIBUTES);
    MappedPath path = MapPath(fileName);
    if (path.kind == MappedPath::Kind::Invalid || path.kind == MappedPath::Kind::MissingFolder) {
        return Fail(ERROR_PATH_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
    }
    if (path.kind == MappedPath::Kind::Missing) return Fail(ERROR_FILE_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
    struct stat st;
    // The file may have gone since it was mapped, as no lock is held here; the error then comes
    // from stat.
    if (::stat(path.host.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno), INVALID_FILE_ATTRIBUTES);
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (IsReadOnly(st)) attributes |= FILE_ATTRIBUTE_READONLY;
    SetLastError(ERROR_SUCCESS);
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL DeleteFileA(const char* fileName) {
    if (ConsumeForcedFailure("DeleteFileA")) return FALSE;
    if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    FileTable& table = Files();
    std::lock_guard<std::mutex> guard(table.lock);
    MappedPath path = MapPath(fileName);
    switch (path.kind) {
        case MappedPath::Kind::Invalid:
        case MappedPath::Kind::MissingFolder:
            return Fail(ERROR_PATH_NOT_FOUND, FALSE);
        case MappedPath::Kind::Missing:
            return Fail(ERROR_FILE_NOT_FOUND, FALSE);
        case MappedPath::Kind::Folder:
            return Fail(ERROR_ACCESS_DENIED, FALSE);
        case MappedPath::Kind::File:
            break;
    }
    struct stat st;
    if (::stat(path.host.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    // On POSIX, unlink depends on the permissions of the folder and not on those of the file, so
    // the read-only rule has to be applied here.
    if (IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (::unlink(path.host.c_str()) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL MoveFileExA(const char* existingFileName, const char* newFileName, DWORD flags) {
    if (ConsumeForcedFailure("MoveFileExA")) return FALSE;
    if (existingFileName == nullptr || newFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    FileTable& table = Files();
    std::lock_guard<std::mutex> guard(table.lock);
    MappedPath from = MapPath(existingFileName);
    if (from.kind == MappedPath::Kind::Missing) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
    if (from.kind != MappedPath::Kind::File && from.kind != MappedPath::Kind::Folder) {
        return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    }
    MappedPath to = MapPath(newFileName);
    switch (to.kind) {
        case MappedPath::Kind::Invalid:
        case MappedPath::Kind::MissingFolder:
            return Fail(ERROR_PATH_NOT_FOUND, FALSE);
        // An existing folder is not replaced, even with MOVEFILE_REPLACE_EXISTING.
        case MappedPath::Kind::Folder:
            return Fail(ERROR_ACCESS_DENIED, FALSE);
        case MappedPath::Kind::File:
            // Needed because rename replaces an existing file without asking.
            if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS, FALSE);
            break;
        case MappedPath::Kind::Missing:
            break;
    }
    if (::rename(from.host.c_str(), to.host.c_str()) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    if (flags & MOVEFILE_WRITE_THROUGH) {
        // The new name is on the disk once its folder's entry is.
        size_t cut = to.host.find_last_of('/');
        // "/a/b" gives "/a", "/a" gives "/", and a bare "b" gives the current folder.
        std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : to.host.substr(0, cut);
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return Fail(ErrorFromErrno(errno), FALSE);
        int synced = ::fsync(fd);
        int error = errno;
        ::close(fd);
        // The rename has already taken place by now, so FALSE from here does not mean the file
        // kept its old name.
        if (synced != 0) return Fail(ErrorFromErrno(error), FALSE);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
    if (ConsumeForcedFailure("FindFirstFileA")) return INVALID_HANDLE_VALUE;
    if (pattern == nullptr || data == nullptr) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    std::string_view text(pattern);
    // Only the part after the last separator is a pattern; the part before it must name an
    // existing folder. "saves\*.dat" searches "saves" for "*.dat", and a name without a separator
    // searches the current folder.
    size_t cut = text.find_last_of("\\/");
    std::string_view leaf = cut == std::string_view::npos ? text : text.substr(cut + 1);
    std::string folder = ".";
    if (cut != std::string_view::npos) {
        // A separator at the very start is kept, so that "\*" maps the root and not an empty name.
        MappedPath mapped = MapPath(cut == 0 ? text.substr(0, 1) : text.substr(0, cut));
        if (mapped.kind != MappedPath::Kind::Folder) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
        folder = mapped.host;
    }
    if (leaf.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);

    auto find = std::make_shared<FindObject>();
    WIN32_FIND_DATAA entry;
    std::vector<std::string> names;
    // The root has no "." and ".." entries, as on Windows. Elsewhere they come first and must
    // match the pattern like other names.
    if (folder != "/") names = {".", ".."};
    for (std::string& name : ListFolder(folder)) names.push_back(std::move(name));
    for (const std::string& name : names) {
        if (!MatchesPattern(leaf, name)) continue;
        // Attributes, sizes and times are read now for all matches, so later changes in the folder
        // do not show up in this search.
        if (FillFindData(folder + "/" + name, name, entry)) find->m_entries.push_back(entry);
    }
    if (find->m_entries.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    *data = find->m_entries[0];
    // Entry 0 has just been handed out, so FindNextFileA begins at 1.
    find->m_next = 1;
    HANDLE handle = RegisterObject(std::move(find));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
    if (ConsumeForcedFailure("FindNextFileA")) return FALSE;
    std::shared_ptr<FindObject> object = ObjectFromHandleAs<FindObject>(find);
    if (object == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (data == nullptr) return Fail(ERROR_NOACCESS, FALSE);
    std::lock_guard<std::mutex> guard(object->m_lock);
    // The index stays at the end, so further calls keep answering ERROR_NO_MORE_FILES until
    // FindClose.
    if (object->m_next >= object->m_entries.size()) return Fail(ERROR_NO_MORE_FILES, FALSE);
    *data = object->m_entries[object->m_next++];
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    if (ConsumeForcedFailure("FindClose")) return FALSE;
    // The type is checked before the release, so a file handle passed by mistake is refused and
    // stays open.
    if (ObjectFromHandleAs<FindObject>(find) == nullptr || !ReleaseHandle(find)) {
        return Fail(ERROR_INVALID_HANDLE, FALSE);
    }
    return TRUE;
}

}  // namespace platform::win32
