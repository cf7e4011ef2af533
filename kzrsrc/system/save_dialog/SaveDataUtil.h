#pragma once
// The save files: "SAVEDATA%02u" (slots 00 to 19) in the folder "savedata" of
// the working folder, each one save image. Every call goes through the
// platform's file layer and may run on a save job's worker thread.
//
// A save is never written in place: the image goes to a sibling file, which
// is flushed to the disk and then renamed over the old save, so that a crash
// or a full disk at any step leaves the previous save whole.
#include <cstdint>

namespace save_data {

constexpr const char* SAVE_FOLDER = "savedata";
constexpr int32_t SAVE_SLOT_COUNT = 20;
constexpr int32_t NAME_SIZE = 32;
constexpr int32_t PATH_SIZE = 64;

// "SAVEDATA%02u" of the slot.
void FormatSaveFileName(char (&name)[NAME_SIZE], int32_t slot);

namespace util {

// Both write the whole file (create for a new one); 0 or -1.
int32_t create(const char* name, const void* data, uint32_t size);
int32_t write(const char* name, const void* data, uint32_t size);
bool createFile(const char* name, const void* data, uint32_t size);

// Reads the file into buffer, at most capacity bytes; 0 or -1. An empty file
// is unreadable. *fileSize (when given) gets the file's whole size, so that
// a caller can refuse a file that is not the size it expects.
int32_t read(const char* name, void* buffer, uint32_t capacity, uint32_t* fileSize = nullptr);
bool loadFile(const char* name, void* buffer, uint32_t capacity, uint32_t* fileSize);

// Appends the path of each existing save file, slots 0 to 19 in order, while
// fewer than count were found; always 0.
int32_t search(char (*entries)[NAME_SIZE], uint32_t count, uint32_t* found);

// -1 for a null name or a file that does not exist or cannot be removed.
int32_t del(const char* name);

// Removes the sibling files "SAVEDATA%02u.tmp" that a save cut short (a kill,
// a power cut) left behind; the saves themselves are untouched. For the start
// of the game, before any save runs. The number removed.
int32_t removeTemporaries();

}  // namespace util
}  // namespace save_data

// The file-status call succeeds for path.
bool FileExists(const char* path);
// Deletes the slot's file at once on the calling thread and clears the
// slot's summary in the settings block; true when the file was deleted.
bool DeleteSaveSlot(int32_t slot);
