#pragma once
// Automated runs: a test script replaces the application's frame callback and
// runs one command per loop turn; an input log records the keyboard frame by
// frame and plays it back as a generated two-line script; "RenderFrame" writes
// BMP screenshots of the back buffer.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivMemory.h"
#include "ZodivResult.h"

namespace Zodiv::PFramework {

class PApplication;

// The whole script text, terminated, with a cursor.
class PApplicationScriptBuffer : public PMemoryBase {
public:
    PApplicationScriptBuffer() = default;
    virtual ~PApplicationScriptBuffer() = default;
    PApplicationScriptBuffer(const PApplicationScriptBuffer&) = delete;
    PApplicationScriptBuffer& operator=(const PApplicationScriptBuffer&) = delete;

    // Reads the file whole; false (and an empty buffer) when it cannot be read.
    bool load(const char* path);
    void setText(const char* text);
    bool hasText() const { return m_cursor != nullptr && m_cursor < m_end; }

    PArray<unsigned char> m_text;
    const char* m_cursor = nullptr;
    const char* m_end = nullptr;
};

using PScriptCommandCallback = PResult (*)(PApplication* application, const char* arguments);

struct PScriptCommand {
    PScriptCommandCallback m_callback;
    char m_name[64];
    int32_t m_reserved;
};

class PApplicationScript : public PApplicationScriptBuffer {
public:
    void registerCommand(const char* name, PScriptCommandCallback callback);
    // Case-insensitive; null when there is none.
    const PScriptCommand* findCommand(const char* name) const;
    // Every command of the test-script language, in its fixed order.
    void registerCommands();

    PArray<PScriptCommand> m_commands;
};

class PApplicationScriptProxy : public PApplicationScript {
public:
    // Reads the script file; prints and stays empty when it cannot be opened.
    PApplicationScriptProxy(PApplication* application, const char* path);
    // Over a text of its own (input playback).
    PApplicationScriptProxy(PApplication* application, const char* text, bool isText);
    ~PApplicationScriptProxy() override;

    // The frame callback of a scripted run: one script step per loop turn.
    static PResult ScriptFrame(PApplication* application);
    // Reads and runs the next command; 17 when the script ends.
    PResult step();

    PApplication* m_application;
    uint32_t m_frameCountdown = 0;
};

// Script, log and playback set-up from the command-line options; nothing here is fatal.
void SetUpApplicationScript(PApplication* application, const char* scriptPath, const char* logPath,
                            const char* inputPath);
// Prints the byte count, closes and deletes the input log.
void CloseInputLog(PApplication* application);
// Appends this frame's key changes to the open input log.
void WriteInputLog(PApplication* application);

// Loads an input log as playback records; 19 when the file cannot be opened.
PResult LoadInputSource(PApplication* application, const char* path);
// Frees the playback records (tests and shut-down).
void ClearPlayback();

// The key channel of a character; 0 when it has none.
uint32_t KeyChannelForCharacter(int character);
// The pad button channel of a name; 0 when it has none.
uint32_t ButtonChannelForName(const char* name);

// Writes the back buffer as a 24-bit BMP file.
PResult TakeScreenshot(PApplication* application, const char* path);

}  // namespace Zodiv::PFramework
