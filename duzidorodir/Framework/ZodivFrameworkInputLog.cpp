// Input logs: the per-frame writer of key changes, the loader of a log as
// playback records, their application frame by frame, and the set-up of
// script, log and playback from the command line.
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkApplicationScript.h"
#include "Framework/ZodivFrameworkInputDevice.h"
#include "Inputs/ZodivInputsMap.h"
#include "Inputs/ZodivInputsSource.h"
#include "Serialization/ZodivSerializationStreamFile.h"
#include "ZodivPrint.h"
#include "win32/Win32Path.h"

namespace Zodiv::PFramework {

namespace {

// Records key changes as text lines marked with their frame number and plays such a log back.
// SetUpApplicationScript opens the log or builds a small script that loads one; WriteInputLog then
// adds a line for each change, and CloseInputLog ends the log. LoadInputSource parses a log into
// g_records, and ApplyPlayback moves g_cursor through them, writing keys into m_recordedKeys of
// the keyboards or running script commands. Such a command may itself load another log or run a
// frame, so the shared state is guarded against nested playback and against logs that load each
// other.
enum PRecordKind : uint8_t {
    PRECORD_IGNORED = 0,
    PRECORD_KEY = 1,
    PRECORD_KEY_ACTION = 2,
    PRECORD_COMMAND = 3,
};

// One parsed log line; m_kind decides which of the other fields mean anything. ParseRecord clears
// it with memset and ApplyPlayback copies it whole, so it must stay a plain structure. The command
// it points at is not owned.
struct PPlaybackRecord {
    uint8_t m_kind;
    int32_t m_frame;
    uint8_t m_keyboard;
    uint8_t m_slot;
    uint8_t m_value;
    uint8_t m_sign;  // 1 '+', 2 otherwise
    char m_action[128];
    const PScriptCommand* m_command;
    char m_parameters[136];
};

PArray<PPlaybackRecord> g_records;
// Index of the next record to apply. It has to go back to 0 whenever g_records is replaced, or the
// new records would be skipped.
uint32_t g_cursor = 0;
PString g_logPath;
// Set while the records due are applied: a "Frames" record runs a frame, whose
// own playback step must not apply the next records (one level per record).
bool g_applying = false;

// A log file by device and node, whatever the spelling of its path.
struct PLogFile {
    dev_t m_device;
    ino_t m_node;
    bool operator==(const PLogFile& other) const { return m_device == other.m_device && m_node == other.m_node; }
};
// The logs of the current playback: the one the script loaded, then each one
// loaded by a record of the one before. Loading any of them again would loop.
std::vector<PLogFile> g_playing;

// Warnings printed once per run.
bool g_warnedNoKeyboard = false;
bool g_warnedUnknownKind = false;
bool g_warnedUnknownRecord = false;

// In seconds, about 60 frames each second. Used only when the application has no fixed step of its
// own.
constexpr float LOGGING_TIME_STEP = 0.01666f;

// The frame number a line begins with, clamped to 32 bits; end (when given)
// is where its digits stop, or text when there are none.
int32_t ParseFrame(const char* text, char** end = nullptr) {
    const long long value = std::strtoll(text, end, 10);
    // A number too large for a frame is held at the limit instead of wrapping: 3000000000 becomes
    // 2147483647 and not a negative frame that would be due at once.
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

bool IdentifyLogFile(const char* path, PLogFile* file) {
    const platform::win32::MappedPath mapped = platform::win32::MapPath(path);
    struct stat info;
    // False means the file could not be identified, and *file is then left alone. The loader goes
    // on without its check for repeated logs in that case.
    if (mapped.kind != platform::win32::MappedPath::Kind::File || ::stat(mapped.host.c_str(), &info) != 0) return false;
    *file = {info.st_dev, info.st_ino};
    return true;
}

bool IsCommentOrEmpty(const char* line) {
    return line[0] == '#' || std::strchr(line, ':') == nullptr;
}

// Splits text into lines (terminators dropped) and calls f for each.
template <class F>
void ForEachLine(const char* text, F f) {
    std::string line;
    // The text must end in a null character. A last line without a line break is still delivered,
    // and empty text gives no calls. The pointer passed to f is good only during that call, as the
    // buffer is used again for the next line.
    for (const char* p = text; *p;) {
        const char* end = std::strchr(p, '\n');
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        line.assign(p, n);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        f(line.c_str());
        p += n;
        if (*p == '\n') ++p;
    }
}

void Copy(char* destination, size_t size, const char* text, size_t n) {
    // Cuts the text to leave room for the terminator: a 128-byte field takes at most 127
    // characters. The size must not be 0.
    if (n >= size) n = size - 1;
    std::memcpy(destination, text, n);
    destination[n] = '\0';
}

PResult ReadWholeFile(const char* path, PArray<unsigned char>& text) {
    PSerialization::PStreamReaderFile reader(path);
    if (!reader.isOpen()) return PE_NOT_FOUND;
    return reader.readAll(text, true);
}

PInputs::PInputSourceKey* AsKeySource(PInputs::PInputSource* source) {
    // Looked up once, on the first call, and kept from then on.
    static PInputs::PInputTypeSemantic* const key = PInputs::FindInputType("Key");
    // The cast below rests on this comparison alone, so a source of any other type has to be
    // turned away here.
    if (source == nullptr || source->m_typeSemantic != key) return nullptr;
    return static_cast<PInputs::PInputSourceKey*>(source);
}

// Whether playback can find the action again by this name: a line holds it
// between two colons, and a playback record keeps up to 127 characters of it.
bool IsLoggableActionName(const char* name) {
    if (name == nullptr) return false;
    const size_t n = std::strlen(name);
    // A colon would split the name in two when the line is parsed, and a line break would end the
    // line early. The strict comparison leaves room for the terminator, so 127 characters pass and
    // 128 do not.
    return n < sizeof(PPlaybackRecord::m_action) && std::strpbrk(name, ":\r\n") == nullptr;
}

void Append(PSerialization::PStreamWriterFile* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(PSerialization::PStreamWriterFile* log, const char* format, ...) {
    char line[255];
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the full text would have had, so a longer line is cut to the
    // 254 characters that are in the buffer. A negative result, a formatting error, writes
    // nothing.
    if (n > 0) log->write(line, static_cast<uint32_t>(n < int(sizeof(line)) ? n : int(sizeof(line)) - 1));
}

bool ApplyRecord(PApplication* app, const PPlaybackRecord& record) {
    PInputMapper* mapper = app->m_inputMapper;
    const auto frame = static_cast<int>(app->m_frameCount);
    switch (record.m_kind) {
        case PRECORD_KEY: {
            PrintTTY(PTTY_TRACE, "INPUT:%d:%s:%d:%d:%d @ frame=%d\n", record.m_frame, "KB", record.m_keyboard,
                     record.m_slot, record.m_value, frame);
            // ParseRecord has checked the index, but the keyboard in that slot may have gone since
            // the log was loaded.
            PInputDeviceKeyboard* keyboard = mapper->m_keyboards[record.m_keyboard];
            if (keyboard == nullptr) return false;
            // Goes into the recorded keys and not m_keys, which the next poll overwrites with the
            // real keyboard. Returning true tells ApplyPlayback that an update is needed.
            keyboard->m_recordedKeys[record.m_slot] = record.m_value;
            return true;
        }
        case PRECORD_KEY_ACTION: {
            PrintTTY(PTTY_TRACE, "INPUT:%d:%s:%s:%s:%d @ frame=%d\n", record.m_frame, "IK", record.m_action,
                     record.m_sign == 1 ? "+" : "-", record.m_value, frame);
            bool set = false;
            // An action line carries no keyboard number, so its keys are set on the first
            // keyboard.
            PInputDeviceKeyboard* keyboard = mapper->m_keyboards[0];
            PInputs::PInputAction* action = mapper->m_inputMap ? mapper->m_inputMap->findAction(record.m_action) : nullptr;
            if (keyboard && action) {
                // The action is looked up in the current map, so a log still plays after its keys
                // have been reassigned. Every key source of the action gets the value, on the side
                // given by the sign.
                for (PInputs::PInputSource* source : action->m_inputSources) {
                    PInputs::PInputSourceKey* key = AsKeySource(source);
                    if (key == nullptr) continue;
                    const uint32_t channel = record.m_sign == 1 ? key->m_positiveChannel : key->m_negativeChannel;
                    // A side without a key in this range has no slot; skipping it keeps the index
                    // below within 0 to 255.
                    if (channel < 28 || channel > 283) continue;
                    keyboard->m_recordedKeys[channel - 28] = record.m_value;
                    set = true;
                }
            }
            if (!set) PrintTTY(PTTY_WARNING, "Couldn't map input action (%s) to input device.\n", record.m_action);
            return set;
        }
        case PRECORD_COMMAND:
            PrintTTY(PTTY_TRACE, "INPUT:%d:%s:%s @ frame=%d\n", record.m_frame, record.m_command->m_name,
                     record.m_parameters, frame);
            record.m_command->m_callback(app, record.m_parameters);
            // A command changes no recorded key itself, so it asks for no update. By now it may
            // have cleared or replaced g_records.
            return false;
        default:
            if (!g_warnedUnknownKind) {
                PrintTTY(PTTY_WARNING, "Unknown input identifier found (no more warnings).\n");
                g_warnedUnknownKind = true;
            }
            return false;
    }
}

// Parses one log line into a record; false for lines that give none.
bool ParseRecord(PApplication* app, const char* line, PPlaybackRecord* record) {
    // Leaves m_kind at PRECORD_IGNORED, so a line with two colons that cannot be used still yields
    // a record, and ApplyRecord only warns about it.
    std::memset(record, 0, sizeof(*record));
    const char* first = std::strchr(line, ':');
    if (first == nullptr) return false;
    record->m_frame = ParseFrame(line);
    const char* kind = first + 1;
    const char* second = std::strchr(kind, ':');
    if (second == nullptr) return false;
    const std::string kindName(kind, static_cast<size_t>(second - kind));
    const char* rest = second + 1;
    if (kindName == "KB") {
        int keyboard = -1, slot = -1, value = 0;
        // For example, "120:KB:0:2:1" sets slot 2 of keyboard 0 to 1 at frame 120. The range
        // checks come before the index is used on m_keyboards and before it is narrowed to 8 bits.
        const bool parsed = std::sscanf(rest, "%d:%d:%d", &keyboard, &slot, &value) == 3 && keyboard >= 0 &&
                            keyboard < int(PInputMapper::KEYBOARD_SLOTS) && slot >= 0 && slot < 256;
        if (parsed && app->m_inputMapper->m_keyboards[keyboard] != nullptr) {
            record->m_kind = PRECORD_KEY;
            record->m_keyboard = static_cast<uint8_t>(keyboard);
            record->m_slot = static_cast<uint8_t>(slot);
            record->m_value = static_cast<uint8_t>(value);
        } else if (!g_warnedNoKeyboard) {
            PrintTTY(PTTY_WARNING, "No Keyboard found for input stream (no more warnings).\n");
            g_warnedNoKeyboard = true;
        }
    } else if (kindName == "IK") {
        const char* colon = std::strchr(rest, ':');
        if (colon && colon[1] != '\0') {
            int value = 0;
            Copy(record->m_action, sizeof(record->m_action), rest, static_cast<size_t>(colon - rest));
            // For "Jump:+:1", colon[1] is the sign and colon + 2 points at ":1". A missing value
            // leaves 0, which is a release.
            record->m_sign = colon[1] == '+' ? 1 : 2;
            std::sscanf(colon + 2, ":%d", &value);
            record->m_value = static_cast<uint8_t>(value);
            record->m_kind = PRECORD_KEY_ACTION;
        }
    } else {
        // Any other name is tried as a script command, which is how the "0:Timestep:" line at the
        // head of a log can be acted on.
        const PScriptCommand* command = app->m_script ? app->m_script->findCommand(kindName.c_str()) : nullptr;
        if (command) {
            record->m_kind = PRECORD_COMMAND;
            record->m_command = command;
            Copy(record->m_parameters, sizeof(record->m_parameters), rest, std::strlen(rest));
            PrintTTY(PTTY_MESSAGE, "Found embedded script command: <%s> params: <%s> @ frame %d\n", command->m_name,
                     record->m_parameters, record->m_frame);
        } else if (!g_warnedUnknownRecord) {
            PrintTTY(PTTY_WARNING, "Unknown input identifier: <%s> (no more warnings).\n", kindName.c_str());
            g_warnedUnknownRecord = true;
        }
    }
    return true;
}

}  // namespace

PResult LoadInputSource(PApplication* application, const char* path) {
    PArray<unsigned char> text;
    if (ReadWholeFile(path, text) != PE_NOERR) {
        PrintTTY(PTTY_MESSAGE, "Error opening : %s", path);
        return PE_NOT_FOUND;
    }
    // A record that loads a log of the playback would start it over for
    // ever: it is refused and the records that remain play on.
    std::vector<PLogFile> playing = g_applying ? g_playing : std::vector<PLogFile>();
    // During playback the list holds the chain of logs that led here; otherwise it starts empty,
    // so a finished log may be loaded again. Comparing the files and not their paths catches the
    // same log under another spelling.
    if (PLogFile file; IdentifyLogFile(path, &file)) {
        if (std::find(playing.begin(), playing.end(), file) != playing.end()) {
            PrintTTY(PTTY_WARNING, "Input log '%s' is already being played; not loaded again\n", path);
            return PE_INVALID;
        }
        playing.push_back(file);
    }
    const char* content = reinterpret_cast<const char*>(text.getData());
    uint32_t count = 0;
    ForEachLine(content, [&](const char* line) {
        const char* colon = std::strchr(line, ':');
        // Must accept the same lines as the second pass, those that are no comment and have two
        // colons, because the array is sized from this count.
        if (line[0] != '#' && colon && std::strchr(colon + 1, ':')) ++count;
    });
    // Done only after the file was read and accepted, so a refused log leaves the current playback
    // alone. It also empties g_playing, which is why the new chain is kept in a local until the
    // end.
    ClearPlayback();
    if (g_records.resize(count) != PE_NOERR) return PE_OUT_OF_MEMORY;
    uint32_t n = 0;
    ForEachLine(content, [&](const char* line) {
        if (IsCommentOrEmpty(line) || n >= count) return;
        if (ParseRecord(application, line, &g_records[n])) ++n;
    });
    g_records.resizeWithPreserve(n);
    g_cursor = 0;
    g_playing = std::move(playing);
    return PE_NOERR;
}

void ClearPlayback() {
    g_records.resize(0);
    g_cursor = 0;
    g_playing.clear();
}

PResult ApplyPlayback(PApplication* application) {
    // A command may run a whole frame, which comes back here; the outer loop is still working
    // through the records, so the inner call has to leave them alone.
    if (g_applying || g_records.getCount() == 0) return PE_NOERR;
    // Records are in frame order: the late ones first, then this frame's.
    const int64_t frame = application->m_frameCount;
    bool keySet = false;
    g_applying = true;
    // With records at frames 10, 12, 12 and 15, frame 12 applies the first three and stops at 15.
    // A line out of order waits for the ones before it: 35 after 40 is applied at frame 40.
    while (g_cursor < g_records.getCount() && g_records[g_cursor].m_frame <= frame) {
        // Copied, and the cursor moved on, before it is applied: a command may load another log or
        // end the playback, which would leave a reference into g_records dangling.
        const PPlaybackRecord record = g_records[g_cursor++];
        if (ApplyRecord(application, record)) keySet = true;
        if (g_records.getCount() == 0) break;  // a command ended the playback
    }
    g_applying = false;
    if (g_cursor >= g_records.getCount()) ClearPlayback();
    // One update for all the keys set in this call, made after the loop so that they take effect
    // together.
    if (keySet) return application->update();
    return PE_NOERR;
}

void WriteInputLog(PApplication* application) {
    PSerialization::PStreamWriterFile* log = application->m_inputLog;
    if (log == nullptr) return;
    PInputMapper* mapper = application->m_inputMapper;
    const auto frame = static_cast<int>(application->m_frameCount);
    for (uint32_t index = 0; index < PInputMapper::KEYBOARD_SLOTS; ++index) {
        const PInputDeviceKeyboard* keyboard = mapper->m_keyboards[index];
        if (keyboard == nullptr) continue;
        for (uint32_t channel = 28; channel <= 283; ++channel) {
            const uint8_t state = keyboard->getButtonValue(static_cast<int32_t>(channel));
            // Only changes are logged. m_previousKeys is read but not brought up to date here, so
            // that has to happen after this call and before the next, or the same change is
            // written again.
            if (state == keyboard->m_previousKeys[channel - 28]) continue;
            bool named = false;
            if (const PInputs::PInputMap* map = mapper->m_inputMap) {
                for (uint32_t a = 0; a < map->m_inputActions.getCount(); ++a) {
                    const PInputs::PInputAction* action = map->getActionAt(a);
                    // A key of an action playback cannot name is logged by itself.
                    if (action == nullptr || !IsLoggableActionName(action->m_name.text())) continue;
                    for (PInputs::PInputSource* source : action->m_inputSources) {
                        const PInputs::PInputSourceKey* key = AsKeySource(source);
                        if (key == nullptr) continue;
                        // A key used by several actions, or on both sides of one, gives a line for
                        // each use; all of them carry the same state.
                        if (key->m_positiveChannel == channel) {
                            Append(log, "%d:%s:%s:+:%d\n", frame, "IK", action->m_name.text(), state);
                            named = true;
                        }
                        if (key->m_negativeChannel == channel) {
                            Append(log, "%d:%s:%s:-:%d\n", frame, "IK", action->m_name.text(), state);
                            named = true;
                        }
                    }
                }
            }
            // A key that no loggable action uses is written by slot: channel 30 on keyboard 0
            // becomes "KB:0:2:1" when pressed.
            if (!named) Append(log, "%d:%s:%d:%d:%d\n", frame, "KB", static_cast<int>(index), static_cast<int>(channel - 28), state);
        }
    }
}

void SetUpApplicationScript(PApplication* application, const char* scriptPath, const char* logPath,
                            const char* inputPath) {
    g_warnedNoKeyboard = g_warnedUnknownKind = g_warnedUnknownRecord = false;
    if (scriptPath) {
        application->m_script = new PApplicationScriptProxy(application, scriptPath);
        // A script without text installs no frame callback and does not count as playback.
        if (application->m_script->hasText()) {
            application->m_frameCallback = &PApplicationScriptProxy::ScriptFrame;
            InputPlaybackActive = true;
        }
    }
    if (logPath) {
        PSerialization::PStreamWriterFile* log = PSerialization::PStreamWriterFile::create(logPath);
        // Lines are tied to frame numbers and not to time, so frames need a steady length for a
        // replay to match. A step that is already set is kept.
        if (application->m_fixedTimeStep == 0.0f) {
            application->m_fixedTimeStep = LOGGING_TIME_STEP;
            PrintTTY(PTTY_MESSAGE, "INFO: Set fixed timestep to %f in logging mode\n",
                     static_cast<double>(application->m_fixedTimeStep));
        }
        if (log && log->isOpen()) {
            g_logPath.assign(logPath);
            application->m_inputLog = log;
            // The first line stores the step in use, "0:Timestep:0.016660" by default, in the form
            // of an embedded command due at frame 0.
            Append(log, "0:Timestep:%f\n", static_cast<double>(application->m_fixedTimeStep));
        } else {
            PrintTTY(PTTY_WARNING, "Unable to get open writer stream to file '%s'\n", logPath);
            delete log;
        }
    } else if (inputPath && scriptPath == nullptr) {
        // Used only when neither a log nor a script was asked for. If no line gives a frame
        // number, 19 stays and the script runs 20 frames.
        int64_t last = 19;
        PArray<unsigned char> text;
        if (ReadWholeFile(inputPath, text) == PE_NOERR) {
            ForEachLine(reinterpret_cast<const char*>(text.getData()), [&](const char* line) {
                char* end = nullptr;
                const int32_t frame = ParseFrame(line, &end);
                // Takes the last numbered line in the file, not the highest number. Comments have
                // no leading digits, so end equals line and they are passed over.
                if (end != line && *end == ':') last = frame;
            });
        } else {
            PrintTTY(PTTY_MESSAGE, "Error opening : %s", inputPath);
        }
        char frames[32];
        // Frame numbers start at 0, so a last record at frame 300 needs 301 frames, written as
        // "Frames(000301)". The 64-bit type keeps the addition from overflowing at the largest
        // frame.
        std::snprintf(frames, sizeof(frames), "Frames(%06lld)\n", static_cast<long long>(last + 1));
        const std::string script = std::string("InputSource(") + inputPath + ")\n" + frames;
        application->m_script = new PApplicationScriptProxy(application, script.c_str(), true);
        application->m_frameCallback = &PApplicationScriptProxy::ScriptFrame;
        InputPlaybackActive = true;
    }
}

void CloseInputLog(PApplication* application) {
    PSerialization::PStreamWriterFile* log = application->m_inputLog;
    if (log == nullptr) return;
    // The position is read before the log is closed and deleted, while it still tells how much was
    // written.
    PrintTTY(PTTY_MESSAGE, "INFO: Wrote %d bytes to log file: %s\n", static_cast<int>(log->getPosition()),
             g_logPath.text());
    log->close();
    delete log;
    // WriteInputLog and a second call to this function both test for null, so clearing the pointer
    // is what keeps them off the deleted log.
    application->m_inputLog = nullptr;
}

}  // namespace Zodiv::PFramework
