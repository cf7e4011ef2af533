// Test scripts: the script text, its command table, the script-driven frame
// and the commands themselves.
#include "Framework/ZodivFrameworkApplicationScript.h"

#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkInputDevice.h"
#include "Framework/ZodivFrameworkInputMapper.h"
#include "Serialization/ZodivSerializationStreamFile.h"
#include "ZodivPrint.h"
#include "ZodivTimer.h"

namespace Zodiv::PFramework {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The text up to its first comma: file names and labels stop there.
std::string UpToComma(const char* text) {
    const char* comma = std::strchr(text, ',');
    return comma ? std::string(text, static_cast<size_t>(comma - text)) : std::string(text);
}

PInputDeviceKeyboard* FirstKeyboard(PApplication* app) {
    return app->m_inputMapper->m_keyboards[0];
}

PInputDevicePad* FirstPad(PApplication* app) {
    return app->m_inputMapper->m_pads[0];
}

// Channels 28 to 283 map to slots 0 to 255, so 'a' on channel 28 sets slot 0. Anything else,
// including the 0 that KeyChannelForCharacter gives for an unmapped character, is dropped, as is a
// call with no first keyboard.
void SetKey(PApplication* app, uint32_t channel, uint8_t value) {
    if (PInputDeviceKeyboard* keyboard = FirstKeyboard(app); keyboard && channel >= 28 && channel <= 283) {
        keyboard->m_recordedKeys[channel - 28] = value;
    }
}

// Channels 11 to 27 map to slots 0 to 16, so Cross on channel 12 sets slot 1. Without a first pad
// the call does nothing.
void SetButton(PApplication* app, uint32_t channel, uint8_t value) {
    if (PInputDevicePad* pad = FirstPad(app); pad && channel >= 11 && channel <= 27) {
        pad->m_recordedButtons[channel - 11] = value;
    }
}

// Channel 0 belongs to no button, so it serves as the error value that the three button commands
// turn into PE_INVALID.
uint32_t ButtonArgument(const char* name) {
    const uint32_t channel = ButtonChannelForName(name);
    if (channel == 0) PrintTTY(PTTY_MESSAGE, "Unrecognised argument '%s' passed to Buttonpress()\n", name);
    return channel;
}

// ---- the commands ----

PResult FramesCommand(PApplication* app, const char*);

// The base is chosen so that time since start minus base equals the total so far. With 50 s since
// start and a total of 20 s the base becomes 30, and 50 - 30 gives 20 again.
PResult TimestepCommand(PApplication* app, const char* arguments) {
    const float step = FixedTimeStepFromText(arguments);
    if (step <= 0.0f) {
        // Back to real time without a jump of the total time.
        app->m_clockBase = PTimer::GetSystemTime() - PTimer::GetStartTime() - app->m_totalTime;
        app->m_fixedTimeStep = 0.0f;
    } else {
        app->m_fixedTimeStep = step;
    }
    return PE_NOERR;
}

PResult FramerateCommand(PApplication* app, const char* arguments) {
    PrintTTY(PTTY_MESSAGE, "Framerate:%s: %f %d\n", UpToComma(arguments).c_str(), static_cast<double>(app->m_frameRate),
             static_cast<int>(app->m_frameCount));
    return PE_NOERR;
}

PResult IgnoredCommand(PApplication*, const char*) {
    return PE_NOERR;
}

// A failed render returns at once and takes no screenshot; an empty argument renders without
// saving anything.
PResult RenderFrameCommand(PApplication* app, const char* arguments) {
    if (PResult result = app->render(); result != PE_NOERR) return result;
    const std::string path = UpToComma(arguments);
    if (path.empty()) return PE_NOERR;
    return TakeScreenshot(app, path.c_str());
}

// Holds the key down for exactly one update and lets it go before returning, even if that update
// failed. An unmapped character succeeds without running an update, unlike Buttonpress, which
// returns PE_INVALID for an unknown name.
PResult KeypressCommand(PApplication* app, const char* arguments) {
    // The cast keeps bytes above 127 positive, so they fall through to channel 0 instead of
    // arriving as negative numbers. An empty argument passes its terminator and also gives 0.
    const uint32_t channel = KeyChannelForCharacter(static_cast<unsigned char>(arguments[0]));
    if (channel == 0) return PE_NOERR;
    SetKey(app, channel, 1);
    const PResult result = app->update();
    SetKey(app, channel, 0);
    return result;
}

// The key stays down over later updates until KeyUp or a Keypress of the same character clears it.
PResult KeyDownCommand(PApplication* app, const char* arguments) {
    SetKey(app, KeyChannelForCharacter(static_cast<unsigned char>(arguments[0])), 1);
    return PE_NOERR;
}

PResult KeyUpCommand(PApplication* app, const char* arguments) {
    SetKey(app, KeyChannelForCharacter(static_cast<unsigned char>(arguments[0])), 0);
    return PE_NOERR;
}

// The whole argument has to match a button name apart from case. The button is down for one update
// and is released whatever that update returns.
PResult ButtonpressCommand(PApplication* app, const char* arguments) {
    const uint32_t channel = ButtonArgument(arguments);
    if (channel == 0) return PE_INVALID;
    SetButton(app, channel, 1);
    const PResult result = app->update();
    SetButton(app, channel, 0);
    return result;
}

PResult ButtonDownCommand(PApplication* app, const char* arguments) {
    const uint32_t channel = ButtonArgument(arguments);
    if (channel == 0) return PE_INVALID;
    SetButton(app, channel, 1);
    return PE_NOERR;
}

PResult ButtonUpCommand(PApplication* app, const char* arguments) {
    const uint32_t channel = ButtonArgument(arguments);
    if (channel == 0) return PE_INVALID;
    SetButton(app, channel, 0);
    return PE_NOERR;
}

PResult MousepressCommand(PApplication* app, const char* arguments) {
    // "x,y"; a missing or malformed y stays 0.
    char* end = nullptr;
    // From position 4,5 the argument "10,20" gives x 10, y 20 and deltas 6 and 15. The check on
    // end stops y from being read when no number came before the comma.
    const int32_t x = SaturateMouseValue(std::strtoll(arguments, &end, 10));
    const int32_t y = end != arguments && *end == ',' ? SaturateMouseValue(std::strtoll(end + 1, nullptr, 10)) : 0;
    PInputMapper* mapper = app->m_inputMapper;
    // The subtraction is done in 64 bits, since the difference of two 32-bit positions can
    // overflow 32 bits. The deltas must be worked out before the old position is overwritten
    // below.
    mapper->m_mouseDeltaX = SaturateMouseValue(int64_t(x) - mapper->m_mouseX);
    mapper->m_mouseDeltaY = SaturateMouseValue(int64_t(y) - mapper->m_mouseY);
    mapper->m_mouseX = x;
    mapper->m_mouseY = y;
    mapper->m_mouseLeftDown = 1;
    const PResult result = app->update();
    // The button and the deltas are cleared so that the next update does not see the same click
    // and movement again; the position stays at x,y.
    mapper->m_mouseLeftDown = 0;
    mapper->m_mouseDeltaX = 0;
    mapper->m_mouseDeltaY = 0;
    return result;
}

PResult InputSourceCommand(PApplication* app, const char* arguments) {
    return LoadInputSource(app, UpToComma(arguments).c_str());
}

PResult EchoCommand(PApplication*, const char* arguments) {
    PrintTTY(PTTY_MESSAGE, "%s\n", arguments);
    return PE_NOERR;
}

// Only raises the flag. The current step still returns success, and the next ScriptFrame returns
// an error before it reaches the script.
PResult QuitCommand(PApplication* app, const char*) {
    app->m_quitting = true;
    return PE_NOERR;
}

}  // namespace

// Applies the playback records due by this frame; defined with the input log.
PResult ApplyPlayback(PApplication* application);

namespace {

// One application frame, with playback; one loop turn counts as one frame.
PResult FramesCommand(PApplication* app, const char*) {
    // Drops a pending resize first, then applies playback before the frame so the frame sees that
    // input. The quit flag is tested after playback, so a quit raised by then ends the playback
    // and skips the frame.
    app->m_resizePending = false;
    if (PResult result = ApplyPlayback(app); result != PE_NOERR) return result;
    if (app->m_quitting) {
        ClearPlayback();
        return PE_NOERR;
    }
    const PResult result = app->frame();
    // ScriptFrame has already counted this turn before calling step, so one is taken off here,
    // also when the frame failed.
    --app->m_frameCount;
    return result;
}

}  // namespace

// ---- buffer and command table ----

bool PApplicationScriptBuffer::load(const char* path) {
    // The cursors point into m_text, so they are cleared before it changes. After a failed load
    // both stay null, which step sees as a script that has reached its end.
    m_cursor = m_end = nullptr;
    m_text.resize(0);
    PSerialization::PStreamReaderFile reader(path);
    if (!reader.isOpen() || reader.readAll(m_text, true) != PE_NOERR) {
        m_text.resize(0);
        return false;
    }
    m_cursor = reinterpret_cast<const char*>(m_text.getData());
    m_end = m_cursor + std::strlen(m_cursor);  // a zero byte in the file ends the script
    return true;
}

// Copies the text with its terminator, so the caller's string need not outlive the call. The
// cursors are set after the resize because they point into the copy.
void PApplicationScriptBuffer::setText(const char* text) {
    const size_t n = std::strlen(text);
    m_text.resize(static_cast<uint32_t>(n + 1));
    std::memcpy(m_text.getData(), text, n + 1);
    m_cursor = reinterpret_cast<const char*>(m_text.getData());
    m_end = m_cursor + n;
}

void PApplicationScript::registerCommand(const char* name, PScriptCommandCallback callback) {
    PScriptCommand command = {callback, {}, 0};
    // A name too long for m_name is cut to fit and stays terminated; findCommand would then match
    // only the shortened form.
    std::snprintf(command.m_name, sizeof(command.m_name), "%s", name);
    m_commands.append(command);
}

// Ignores case and returns the first match, so registering a name twice leaves the earlier
// callback in force.
const PScriptCommand* PApplicationScript::findCommand(const char* name) const {
    for (const PScriptCommand& command : m_commands) {
        if (strcasecmp(command.m_name, name) == 0) return &command;
    }
    return nullptr;
}

// The Frames entry is not reached from step, which handles that name itself to set the countdown.
// MinFramerate and Expect are accepted and do nothing, so scripts that contain them keep running.
void PApplicationScript::registerCommands() {
    registerCommand("Frames", &FramesCommand);
    registerCommand("Timestep", &TimestepCommand);
    registerCommand("Framerate", &FramerateCommand);
    registerCommand("MinFramerate", &IgnoredCommand);
    registerCommand("RenderFrame", &RenderFrameCommand);
    registerCommand("Keypress", &KeypressCommand);
    registerCommand("KeyDown", &KeyDownCommand);
    registerCommand("KeyUp", &KeyUpCommand);
    registerCommand("Buttonpress", &ButtonpressCommand);
    registerCommand("ButtonDown", &ButtonDownCommand);
    registerCommand("ButtonUp", &ButtonUpCommand);
    registerCommand("Mousepress", &MousepressCommand);
    registerCommand("InputSource", &InputSourceCommand);
    registerCommand("Expect", &IgnoredCommand);
    registerCommand("Echo", &EchoCommand);
    registerCommand("Quit", &QuitCommand);
}

// ---- the proxy ----

PApplicationScriptProxy::PApplicationScriptProxy(PApplication* application, const char* path)
    : m_application(application) {
    // A failed load is not fatal here: the proxy exists with an empty script, and its first step
    // returns PE_INSUFFICIENT_DATA.
    if (!load(path)) PrintTTY(PTTY_WARNING, "Unable to get open reader stream to file '%s'", path);
    registerCommands();
}

// The unnamed bool is never read; it only tells this constructor, which takes script text, from
// the one that takes a path.
PApplicationScriptProxy::PApplicationScriptProxy(PApplication* application, const char* text, bool)
    : m_application(application) {
    setText(text);
    registerCommands();
}

PApplicationScriptProxy::~PApplicationScriptProxy() = default;

PResult PApplicationScriptProxy::ScriptFrame(PApplication* application) {
    if (application->m_quitting) return PE_UNKNOWN_ERROR;
    // Resizes before the first counted frame. If that fails the count stays 0, so another call
    // tries the resize again.
    if (application->m_frameCount == 0) {
        if (PResult result = application->resize(); result != PE_NOERR) return result;
    }
    ++application->m_frameCount;
    if (application->m_script == nullptr) return PE_INSUFFICIENT_DATA;
    return application->m_script->step();
}

// Does one thing per call: it runs one frame of a countdown or one command. Frames(3) takes four
// calls, as the call that parses it runs no frame and the next three run one each.
// PE_INSUFFICIENT_DATA means that the script is over, at its end or after a bad command, unless a
// command returns that code itself.
PResult PApplicationScriptProxy::step() {
    if (m_frameCountdown > 0) {
        --m_frameCountdown;
        return FramesCommand(m_application, "");
    }
    // White space and comment lines.
    const char* p = m_cursor;
    // Loops because a comment may be followed by more white space or another comment; it leaves
    // when neither is found.
    for (;;) {
        while (p < m_end && IsSpace(*p)) ++p;
        if (p < m_end && *p == '#') {
            while (p < m_end && *p != '\n') ++p;
            continue;
        }
        break;
    }
    m_cursor = p;
    if (p >= m_end) return PE_INSUFFICIENT_DATA;

    // For "Echo(a b)" open is at 4 and close at 8, so the name is the first 4 characters and the
    // arguments are the 8 - 4 - 1 = 3 between them. The first ')' ends the arguments, so they
    // cannot contain one themselves.
    const char* open = static_cast<const char*>(std::memchr(p, '(', static_cast<size_t>(m_end - p)));
    const char* close = static_cast<const char*>(std::memchr(p, ')', static_cast<size_t>(m_end - p)));
    // Characters stuck to the closing bracket are skipped up to the next white space, so the ';'
    // in "Quit();" does no harm. Without a bracket the scan starts at p, and the message below
    // shows just the first word.
    const char* end = close ? close + 1 : p;
    while (end < m_end && !IsSpace(*end)) ++end;
    m_cursor = end;
    // Also refuses an empty name, where the bracket comes first, and a ')' before the '('. Moving
    // the cursor to the end stops the whole script, not just this command.
    if (open == nullptr || close == nullptr || open == p || open > close) {
        PrintTTY(PTTY_MESSAGE, "Badly formed command %s\n", std::string(p, static_cast<size_t>(end - p)).c_str());
        m_cursor = m_end;
        return PE_INSUFFICIENT_DATA;
    }
    const std::string name(p, static_cast<size_t>(open - p));
    const std::string arguments(open + 1, static_cast<size_t>(close - open - 1));
    if (strcasecmp(name.c_str(), "Frames") == 0) {
        const long long n = std::strtoll(arguments.c_str(), nullptr, 10);
        // Zero, negative and non-numeric counts give no frames, and larger counts are held at
        // UINT32_MAX instead of wrapping round.
        m_frameCountdown = n <= 0 ? 0u : n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
        return PE_NOERR;
    }
    const PScriptCommand* command = findCommand(name.c_str());
    if (command == nullptr) {
        PrintTTY(PTTY_MESSAGE, "Unrecognised command %s(%s)\n", name.c_str(), arguments.c_str());
        m_cursor = m_end;
        return PE_INSUFFICIENT_DATA;
    }
    // The cursor is already past this command, so a failing command is not run again by a later
    // step. The argument text lives only until the callback returns.
    return command->m_callback(m_application, arguments.c_str());
}

// ---- characters and buttons ----

uint32_t KeyChannelForCharacter(int c) {
    if (c >= 'a' && c <= 'z') return 28 + static_cast<uint32_t>(c - 'a');
    if (c >= 'A' && c <= 'Z') return 28 + static_cast<uint32_t>(c - 'A');
    if (c >= '1' && c <= '9') return 54 + static_cast<uint32_t>(c - '1');
    switch (c) {
        case '0': return 63;
        case 27: return 64;
        case 13: return 77;
        case 8: return 78;
        case 9: return 79;
        case ' ': return 80;
        case '-': return 81;
        case '=': return 82;
        case '[': return 83;
        case ']': return 84;
        case '\\': return 85;
        case ';': return 86;
        case ',': return 88;
        case '.': return 89;
        case '/': return 90;
        case 29: return 91;
        case 28: return 92;
        case 30: return 93;
        case 31: return 94;
        default: return 0;
    }
}

// Ignores case. Channels 15 to 18, 21, 22 and 27 have no name here, so script commands cannot
// reach them although SetButton would accept them.
uint32_t ButtonChannelForName(const char* name) {
    static const struct {
        const char* name;
        uint32_t channel;
    } kButtons[] = {{"Square", 11}, {"Cross", 12}, {"Circle", 13}, {"Triangle", 14}, {"Select", 19},
                    {"Start", 20},  {"Up", 23},    {"Right", 24},  {"Down", 25},     {"Left", 26}};
    for (const auto& button : kButtons) {
        if (strcasecmp(button.name, name) == 0) return button.channel;
    }
    return 0;
}

}  // namespace Zodiv::PFramework
