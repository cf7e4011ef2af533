// The input semantics: every registered name with its channel number. Each
// table is in registration order, and the tables are registered in the order
// type, axis, joypad button, key, mouse button, channel. A registry lists its
// latest registration first.
#include "Inputs/ZodivInputsSemantic.h"

namespace Zodiv::PInputs {

// Each class keeps a registry of its own, so "Empty" can stand in four of the tables below without
// a clash. The strings repeat the class name, plain and qualified, and must be changed together
// with it. Names in the type table are also looked up by the input sources: a source of kind "Key"
// finds its type through the entry "Key", so renaming an entry there breaks that lookup.
ZODIV_DEFINE_NAMED_SEMANTIC(PInputTypeSemantic, "PInputTypeSemantic", "Zodiv::PInputs::PInputTypeSemantic",
                            PNAMED_SEMANTIC_REPORTS)
ZODIV_DEFINE_NAMED_SEMANTIC(PInputAxisSemantic, "PInputAxisSemantic", "Zodiv::PInputs::PInputAxisSemantic",
                            PNAMED_SEMANTIC_REPORTS)
ZODIV_DEFINE_NAMED_SEMANTIC(PInputJoypadButtonSemantic, "PInputJoypadButtonSemantic",
                            "Zodiv::PInputs::PInputJoypadButtonSemantic", PNAMED_SEMANTIC_REPORTS)
ZODIV_DEFINE_NAMED_SEMANTIC(PInputKeySemantic, "PInputKeySemantic", "Zodiv::PInputs::PInputKeySemantic",
                            PNAMED_SEMANTIC_REPORTS)
ZODIV_DEFINE_NAMED_SEMANTIC(PInputMouseButtonSemantic, "PInputMouseButtonSemantic",
                            "Zodiv::PInputs::PInputMouseButtonSemantic", PNAMED_SEMANTIC_REPORTS)
ZODIV_DEFINE_NAMED_SEMANTIC(PInputChannelSemantic, "PInputChannelSemantic", "Zodiv::PInputs::PInputChannelSemantic",
                            PNAMED_SEMANTIC_REPORTS)

uint32_t PInputJoypadButtonSemantic::getValue() const { return m_value; }
// For the entries of s_keys this is 0 for "Empty" and otherwise 28 to 123.
uint32_t PInputKeySemantic::getValue() const { return m_value; }
// The mouse numbers 11 to 13 are also joypad numbers, so a value identifies a button only together
// with the class it came from.
uint32_t PInputMouseButtonSemantic::getValue() const { return m_value; }
// Several names can give the same number here, so the value cannot be turned back into one
// particular name.
uint32_t PInputChannelSemantic::getValue() const { return m_value; }

namespace {

// Static data from the start; only the links are set by the registrations below.
constinit PInputTypeSemantic s_types[] = {
    {"JoypadAxis"}, {"JoypadButton"}, {"Key"}, {"MotionAngularVelocityX"},
    {"MotionAngularVelocityY"}, {"MotionAngularVelocityZ"}, {"MotionLinearAccelerationX"}, {"MotionLinearAccelerationY"},
    {"MotionLinearAccelerationZ"}, {"MotionQuatW"}, {"MotionQuatX"}, {"MotionQuatY"},
    {"MotionQuatZ"}, {"MouseButton"}, {"MouseDeltaX"}, {"MouseDeltaY"},
    {"TouchDragX"}, {"TouchDragY"}, {"TouchPinch"}, {"TouchRotate"},
    {"TouchTwoFingerDragX"}, {"TouchTwoFingerDragY"}, {"VisionTrackerX"}, {"VisionTrackerY"},
    {"VisionTrackerZ"},
};

// Axes count in threes, X, Y, Z for each index: XAxis_n is 3n + 1, YAxis_n is 3n + 2 and ZAxis_n
// is 3n + 3, so YAxis_1 is 5. Gyro follows at 10, just below the first button number, 11. There is
// no "Empty" entry; a source without an axis gets channel 0 from its null pointer instead.
constinit PInputAxisSemantic s_axes[] = {
    {"Gyro", 10}, {"XAxis_0", 1}, {"XAxis_1", 4}, {"XAxis_2", 7},
    {"YAxis_0", 2}, {"YAxis_1", 5}, {"YAxis_2", 8}, {"ZAxis_0", 3},
    {"ZAxis_1", 6}, {"ZAxis_2", 9},
};

// Numbered buttons and the names of the two common pad layouts share values.
constinit PInputJoypadButtonSemantic s_joypadButtons[] = {
    {"Button_0", 11}, {"Button_10", 21}, {"Button_11", 22},
    {"Button_12", 23}, {"Button_13", 24}, {"Button_14", 25},
    {"Button_15", 26}, {"Button_1", 12}, {"Button_2", 13},
    {"Button_3", 14}, {"Button_4", 15}, {"Button_5", 16},
    {"Button_6", 17}, {"Button_7", 18}, {"Button_8", 19},
    {"Button_9", 20}, {"Button_A", 12}, {"Button_B", 13},
    {"Button_Back", 19}, {"Button_Circle", 13}, {"Button_Cross", 12},
    {"Button_Down", 25}, {"Button_L1", 15}, {"Button_L2", 17},
    {"Button_L3", 21}, {"Button_LB", 15}, {"Button_LS", 21},
    {"Button_LT", 17}, {"Button_Left", 26}, {"Button_R1", 16},
    {"Button_R2", 18}, {"Button_R3", 22}, {"Button_RB", 16},
    {"Button_RS", 22}, {"Button_RT", 18}, {"Button_Right", 24},
    {"Button_Select", 19}, {"Button_Square", 11}, {"Button_Start", 20},
    {"Button_Triangle", 14}, {"Button_Up", 23}, {"Button_X", 11},
    {"Button_Y", 14}, {"Empty", 0},
};

// Keys take the numbers 28 to 123 without gaps or repeats, letters first: Key_A is 28 and Key_Z is
// 53. Key_1 to Key_9 follow at 54 to 62, with Key_0 after them at 63; the numpad does the same,
// with 1 to 9 at 101 to 109 and 0 at 110. Position in the table says nothing about the number, as
// Key_F10 stands before Key_F1. Key sources replace anything below 28 with "Empty", so a new key
// needs a number above that limit, and "Empty" itself must stay in the table.
constinit PInputKeySemantic s_keys[] = {
    {"Empty", 0}, {"Key_0", 63}, {"Key_1", 54}, {"Key_2", 55},
    {"Key_3", 56}, {"Key_4", 57}, {"Key_5", 58}, {"Key_6", 59},
    {"Key_7", 60}, {"Key_8", 61}, {"Key_9", 62}, {"Key_A", 28},
    {"Key_AccentGrave", 123}, {"Key_Apostrophe", 87}, {"Key_B", 29}, {"Key_Backslash", 85},
    {"Key_Backspace", 78}, {"Key_C", 30}, {"Key_Comma", 88}, {"Key_D", 31},
    {"Key_Delete", 100}, {"Key_Down", 94}, {"Key_E", 32}, {"Key_End", 96},
    {"Key_Enter", 77}, {"Key_Equals", 82}, {"Key_Escape", 64}, {"Key_F10", 74},
    {"Key_F11", 75}, {"Key_F12", 76}, {"Key_F1", 65}, {"Key_F2", 66},
    {"Key_F3", 67}, {"Key_F4", 68}, {"Key_F5", 69}, {"Key_F6", 70},
    {"Key_F7", 71}, {"Key_F8", 72}, {"Key_F9", 73}, {"Key_F", 33},
    {"Key_G", 34}, {"Key_H", 35}, {"Key_Home", 95}, {"Key_I", 36},
    {"Key_Insert", 99}, {"Key_J", 37}, {"Key_K", 38}, {"Key_L", 39},
    {"Key_LeftBracket", 83}, {"Key_Left_Alt", 119}, {"Key_Left_Control", 117}, {"Key_Left_Shift", 118},
    {"Key_Left", 91}, {"Key_M", 40}, {"Key_Minus", 81}, {"Key_N", 41},
    {"Key_Numpad_0", 110}, {"Key_Numpad_1", 101}, {"Key_Numpad_2", 102}, {"Key_Numpad_3", 103},
    {"Key_Numpad_4", 104}, {"Key_Numpad_5", 105}, {"Key_Numpad_6", 106}, {"Key_Numpad_7", 107},
    {"Key_Numpad_8", 108}, {"Key_Numpad_9", 109}, {"Key_Numpad_Asterisk", 112}, {"Key_Numpad_Enter", 115},
    {"Key_Numpad_Minus", 113}, {"Key_Numpad_Period", 116}, {"Key_Numpad_Plus", 114}, {"Key_Numpad_Slash", 111},
    {"Key_O", 42}, {"Key_P", 43}, {"Key_PageDown", 98}, {"Key_PageUp", 97},
    {"Key_Period", 89}, {"Key_Q", 44}, {"Key_R", 45}, {"Key_RightBracket", 84},
    {"Key_Right_Alt", 122}, {"Key_Right_Control", 120}, {"Key_Right_Shift", 121}, {"Key_Right", 92},
    {"Key_S", 46}, {"Key_Semicolon", 86}, {"Key_Slash", 90}, {"Key_Space", 80},
    {"Key_T", 47}, {"Key_Tab", 79}, {"Key_U", 48}, {"Key_Up", 93},
    {"Key_V", 49}, {"Key_W", 50}, {"Key_X", 51}, {"Key_Y", 52},
    {"Key_Z", 53},
};

// The mouse sources accept just the range 11 to 13 and replace anything else with this table's
// "Empty". A further button therefore needs that check widened as well as an entry here. The
// numbers match Button_0 to Button_2 of the joypad table.
constinit PInputMouseButtonSemantic s_mouseButtons[] = {
    {"Button_LeftMB", 11}, {"Button_MiddleMB", 12}, {"Button_RightMB", 13}, {"Empty", 0},
};

// Joins the names of the joypad, key and mouse button tables, with the same numbers and a single
// "Empty"; axes are left out. A number changed in one of those tables must be changed here too, or
// one name would stand for two channels. Numbers repeat across devices: 11 is Button_0,
// Button_Square, Button_X and Button_LeftMB alike. Joypad buttons end at 26 and keys start at 28,
// so those two groups do not overlap.
constinit PInputChannelSemantic s_channels[] = {
    {"Button_0", 11}, {"Button_10", 21}, {"Button_11", 22}, {"Button_12", 23},
    {"Button_13", 24}, {"Button_14", 25}, {"Button_15", 26}, {"Button_1", 12},
    {"Button_2", 13}, {"Button_3", 14}, {"Button_4", 15}, {"Button_5", 16},
    {"Button_6", 17}, {"Button_7", 18}, {"Button_8", 19}, {"Button_9", 20},
    {"Button_A", 12}, {"Button_B", 13}, {"Button_Back", 19}, {"Button_Circle", 13},
    {"Button_Cross", 12}, {"Button_Down", 25}, {"Button_L1", 15}, {"Button_L2", 17},
    {"Button_L3", 21}, {"Button_LB", 15}, {"Button_LS", 21}, {"Button_LT", 17},
    {"Button_LeftMB", 11}, {"Button_Left", 26}, {"Button_MiddleMB", 12}, {"Button_R1", 16},
    {"Button_R2", 18}, {"Button_R3", 22}, {"Button_RB", 16}, {"Button_RS", 22},
    {"Button_RT", 18}, {"Button_RightMB", 13}, {"Button_Right", 24}, {"Button_Select", 19},
    {"Button_Square", 11}, {"Button_Start", 20}, {"Button_Triangle", 14}, {"Button_Up", 23},
    {"Button_X", 11}, {"Button_Y", 14}, {"Empty", 0}, {"Key_0", 63},
    {"Key_1", 54}, {"Key_2", 55}, {"Key_3", 56}, {"Key_4", 57},
    {"Key_5", 58}, {"Key_6", 59}, {"Key_7", 60}, {"Key_8", 61},
    {"Key_9", 62}, {"Key_A", 28}, {"Key_AccentGrave", 123}, {"Key_Apostrophe", 87},
    {"Key_B", 29}, {"Key_Backslash", 85}, {"Key_Backspace", 78}, {"Key_C", 30},
    {"Key_Comma", 88}, {"Key_D", 31}, {"Key_Delete", 100}, {"Key_Down", 94},
    {"Key_E", 32}, {"Key_End", 96}, {"Key_Enter", 77}, {"Key_Equals", 82},
    {"Key_Escape", 64}, {"Key_F10", 74}, {"Key_F11", 75}, {"Key_F12", 76},
    {"Key_F1", 65}, {"Key_F2", 66}, {"Key_F3", 67}, {"Key_F4", 68},
    {"Key_F5", 69}, {"Key_F6", 70}, {"Key_F7", 71}, {"Key_F8", 72},
    {"Key_F9", 73}, {"Key_F", 33}, {"Key_G", 34}, {"Key_H", 35},
    {"Key_Home", 95}, {"Key_I", 36}, {"Key_Insert", 99}, {"Key_J", 37},
    {"Key_K", 38}, {"Key_L", 39}, {"Key_LeftBracket", 83}, {"Key_Left_Alt", 119},
    {"Key_Left_Control", 117}, {"Key_Left_Shift", 118}, {"Key_Left", 91}, {"Key_M", 40},
    {"Key_Minus", 81}, {"Key_N", 41}, {"Key_Numpad_0", 110}, {"Key_Numpad_1", 101},
    {"Key_Numpad_2", 102}, {"Key_Numpad_3", 103}, {"Key_Numpad_4", 104}, {"Key_Numpad_5", 105},
    {"Key_Numpad_6", 106}, {"Key_Numpad_7", 107}, {"Key_Numpad_8", 108}, {"Key_Numpad_9", 109},
    {"Key_Numpad_Asterisk", 112}, {"Key_Numpad_Enter", 115}, {"Key_Numpad_Minus", 113}, {"Key_Numpad_Period", 116},
    {"Key_Numpad_Plus", 114}, {"Key_Numpad_Slash", 111}, {"Key_O", 42}, {"Key_P", 43},
    {"Key_PageDown", 98}, {"Key_PageUp", 97}, {"Key_Period", 89}, {"Key_Q", 44},
    {"Key_R", 45}, {"Key_RightBracket", 84}, {"Key_Right_Alt", 122}, {"Key_Right_Control", 120},
    {"Key_Right_Shift", 121}, {"Key_Right", 92}, {"Key_S", 46}, {"Key_Semicolon", 86},
    {"Key_Slash", 90}, {"Key_Space", 80}, {"Key_T", 47}, {"Key_Tab", 79},
    {"Key_U", 48}, {"Key_Up", 93}, {"Key_V", 49}, {"Key_W", 50},
    {"Key_X", 51}, {"Key_Y", 52}, {"Key_Z", 53},
};

// The array is taken by reference so that its length is deduced; entries can be added to a table
// without updating a count. The element type picks the registry.
template <class T, size_t N>
bool RegisterInOrder(T (&objects)[N]) {
    // Registration passes the address of the table entry itself, so the entries must stay in place
    // for as long as the registry is used; static storage sees to that.
    for (T& object : objects) T::RegisterObject(&object);
    // The constant true keeps the && chain below going. A false would stop it and leave the later
    // tables unregistered.
    return true;
}

// One initialiser, so that the registries are filled in this order.
[[maybe_unused]] const bool s_registered = RegisterInOrder(s_types) && RegisterInOrder(s_axes) &&
                                           RegisterInOrder(s_joypadButtons) && RegisterInOrder(s_keys) &&
                                           RegisterInOrder(s_mouseButtons) && RegisterInOrder(s_channels);

}  // namespace

}  // namespace Zodiv::PInputs
