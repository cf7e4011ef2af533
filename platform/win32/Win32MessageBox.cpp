/*
 * Stands in for a modal box without blocking: a call records its caption and text, counts itself,
 * prints one line and returns a preset answer. One process-wide record behind a mutex joins the
 * calls to the testing functions, which set the answer beforehand and read the record afterwards.
 * An answer stays in force for later boxes until it is set again or reset.
 */
#include "win32/Win32MessageBox.h"

#include <cstdio>
#include <mutex>

namespace platform::win32 {
namespace {

struct MessageBoxState {
    std::mutex lock;
    int answer = IDOK;
    int count = 0;
    std::string caption;
    std::string text;
};

MessageBoxState& State() {
    static MessageBoxState state;
    return state;
}

}  // namespace

// The buttons asked for do not affect the answer: an MB_YESNO box also gets IDOK until a test sets
// IDYES or IDNO.
int MessageBoxA(HWND, const char* text, const char* caption, UINT) {
    MessageBoxState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.caption = caption ? caption : "Error";  // Windows' caption for a null one
    s.text = text ? text : "";
    ++s.count;
    std::fprintf(stderr, "[%s] %s\n", s.caption.c_str(), s.text.c_str());
    return s.answer;
}

namespace testing {

void SetMessageBoxAnswer(int answer) {
    MessageBoxState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.answer = answer;
}

int MessageBoxCount() {
    MessageBoxState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.count;
}

// Returned by value: the copy is made under the lock, so a later box cannot change it.
std::string LastMessageBoxCaption() {
    MessageBoxState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.caption;
}

std::string LastMessageBoxText() {
    MessageBoxState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.text;
}

void ResetMessageBoxes() {
    MessageBoxState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.answer = IDOK;
    s.count = 0;
    s.caption.clear();
    s.text.clear();
}

}  // namespace testing
}  // namespace platform::win32
