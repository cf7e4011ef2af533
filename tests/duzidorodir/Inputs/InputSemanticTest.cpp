// The input semantics: every registry, name, value and registration order,
// and the lookups the input classes rely on.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Inputs/ZodivInputsSemantic.h"
#include "TestSupport.h"

namespace {

using namespace Zodiv::PInputs;
using Names = std::vector<std::string>;

// Registration orders.
const Names kTypeOrder = {
    "JoypadAxis", "JoypadButton", "Key", "MotionAngularVelocityX",
    "MotionAngularVelocityY", "MotionAngularVelocityZ", "MotionLinearAccelerationX", "MotionLinearAccelerationY",
    "MotionLinearAccelerationZ", "MotionQuatW", "MotionQuatX", "MotionQuatY",
    "MotionQuatZ", "MouseButton", "MouseDeltaX", "MouseDeltaY",
    "TouchDragX", "TouchDragY", "TouchPinch", "TouchRotate",
    "TouchTwoFingerDragX", "TouchTwoFingerDragY", "VisionTrackerX", "VisionTrackerY",
    "VisionTrackerZ",
};
// Compared element by element with the result of RegistrationOrder(), so a moved name fails even
// if the set of names is unchanged.
const Names kAxisOrder = {
    "Gyro", "XAxis_0", "XAxis_1", "XAxis_2", "YAxis_0",
    "YAxis_1", "YAxis_2", "ZAxis_0", "ZAxis_1", "ZAxis_2",
};
// The sequence is not plain alphabetical: Button_10 to Button_15 come before Button_1. Sorting
// this list would break the comparison. Its 44 names share 17 different values.
const Names kJoypadButtonOrder = {
    "Button_0", "Button_10", "Button_11", "Button_12", "Button_13", "Button_14",
    "Button_15", "Button_1", "Button_2", "Button_3", "Button_4", "Button_5",
    "Button_6", "Button_7", "Button_8", "Button_9", "Button_A", "Button_B",
    "Button_Back", "Button_Circle", "Button_Cross", "Button_Down", "Button_L1", "Button_L2",
    "Button_L3", "Button_LB", "Button_LS", "Button_LT", "Button_Left", "Button_R1",
    "Button_R2", "Button_R3", "Button_RB", "Button_RS", "Button_RT", "Button_Right",
    "Button_Select", "Button_Square", "Button_Start", "Button_Triangle", "Button_Up", "Button_X",
    "Button_Y", "Empty",
};
// "Empty" is registered last here and in the pad list, but first in the key list.
const Names kMouseButtonOrder = {
    "Button_LeftMB", "Button_MiddleMB", "Button_RightMB", "Empty",
};
// Longer names can precede their own prefix: Key_F10 comes before Key_F1, Key_F9 before Key_F, and
// Key_Left_Shift before Key_Left. The channel test reuses this sequence, so a change here also
// changes the expected channel registry.
const Names kKeyOrder = {
    "Empty", "Key_0", "Key_1", "Key_2", "Key_3", "Key_4",
    "Key_5", "Key_6", "Key_7", "Key_8", "Key_9", "Key_A",
    "Key_AccentGrave", "Key_Apostrophe", "Key_B", "Key_Backslash", "Key_Backspace", "Key_C",
    "Key_Comma", "Key_D", "Key_Delete", "Key_Down", "Key_E", "Key_End",
    "Key_Enter", "Key_Equals", "Key_Escape", "Key_F10", "Key_F11", "Key_F12",
    "Key_F1", "Key_F2", "Key_F3", "Key_F4", "Key_F5", "Key_F6",
    "Key_F7", "Key_F8", "Key_F9", "Key_F", "Key_G", "Key_H",
    "Key_Home", "Key_I", "Key_Insert", "Key_J", "Key_K", "Key_L",
    "Key_LeftBracket", "Key_Left_Alt", "Key_Left_Control", "Key_Left_Shift", "Key_Left", "Key_M",
    "Key_Minus", "Key_N", "Key_Numpad_0", "Key_Numpad_1", "Key_Numpad_2", "Key_Numpad_3",
    "Key_Numpad_4", "Key_Numpad_5", "Key_Numpad_6", "Key_Numpad_7", "Key_Numpad_8", "Key_Numpad_9",
    "Key_Numpad_Asterisk", "Key_Numpad_Enter", "Key_Numpad_Minus", "Key_Numpad_Period", "Key_Numpad_Plus", "Key_Numpad_Slash",
    "Key_O", "Key_P", "Key_PageDown", "Key_PageUp", "Key_Period", "Key_Q",
    "Key_R", "Key_RightBracket", "Key_Right_Alt", "Key_Right_Control", "Key_Right_Shift", "Key_Right",
    "Key_S", "Key_Semicolon", "Key_Slash", "Key_Space", "Key_T", "Key_Tab",
    "Key_U", "Key_Up", "Key_V", "Key_W", "Key_X", "Key_Y",
    "Key_Z",
};
// The channel registry starts with the buttons of pad and mouse merged, then
// "Empty", then the keys in key-registry order.
const Names kChannelHead = {
    "Button_0", "Button_10", "Button_11", "Button_12", "Button_13", "Button_14",
    "Button_15", "Button_1", "Button_2", "Button_3", "Button_4", "Button_5",
    "Button_6", "Button_7", "Button_8", "Button_9", "Button_A", "Button_B",
    "Button_Back", "Button_Circle", "Button_Cross", "Button_Down", "Button_L1", "Button_L2",
    "Button_L3", "Button_LB", "Button_LS", "Button_LT", "Button_LeftMB", "Button_Left",
    "Button_MiddleMB", "Button_R1", "Button_R2", "Button_R3", "Button_RB", "Button_RS",
    "Button_RT", "Button_RightMB", "Button_Right", "Button_Select", "Button_Square", "Button_Start",
    "Button_Triangle", "Button_Up", "Button_X", "Button_Y", "Empty",
};

// Values: the pad buttons with the names that share each value.
struct ButtonRow {
    uint32_t value;
    // Each name is a separate object in the registry, even though the row gives them one common
    // value.
    Names names;
};
// Apart from 0 for "Empty", the values run from 11 to 26 without a gap. The rows hold 44 names
// together, which the value test counts against the size of the registry.
const std::vector<ButtonRow> kJoypadButtonValues = {
    {0, {"Empty"}},
    {11, {"Button_0", "Button_Square", "Button_X"}},
    {12, {"Button_1", "Button_A", "Button_Cross"}},
    {13, {"Button_2", "Button_B", "Button_Circle"}},
    {14, {"Button_3", "Button_Triangle", "Button_Y"}},
    {15, {"Button_4", "Button_L1", "Button_LB"}},
    {16, {"Button_5", "Button_R1", "Button_RB"}},
    {17, {"Button_6", "Button_L2", "Button_LT"}},
    {18, {"Button_7", "Button_R2", "Button_RT"}},
    {19, {"Button_8", "Button_Back", "Button_Select"}},
    {20, {"Button_9", "Button_Start"}},
    {21, {"Button_10", "Button_L3", "Button_LS"}},
    {22, {"Button_11", "Button_R3", "Button_RS"}},
    {23, {"Button_12", "Button_Up"}},
    {24, {"Button_13", "Button_Right"}},
    {25, {"Button_14", "Button_Down"}},
    {26, {"Button_15", "Button_Left"}},
};

// One name is enough per row, since no two keys share a value, unlike the pad buttons.
struct KeyRow {
    uint32_t value;
    const char* name;
};
// Holds 96 rows with consecutive values from 28 to 123. "Empty" is left out because its value 0
// would break that run; the value test checks it separately.
const KeyRow kKeyValues[] = {
    {28, "Key_A"}, {29, "Key_B"}, {30, "Key_C"}, {31, "Key_D"},
    {32, "Key_E"}, {33, "Key_F"}, {34, "Key_G"}, {35, "Key_H"},
    {36, "Key_I"}, {37, "Key_J"}, {38, "Key_K"}, {39, "Key_L"},
    {40, "Key_M"}, {41, "Key_N"}, {42, "Key_O"}, {43, "Key_P"},
    {44, "Key_Q"}, {45, "Key_R"}, {46, "Key_S"}, {47, "Key_T"},
    {48, "Key_U"}, {49, "Key_V"}, {50, "Key_W"}, {51, "Key_X"},
    {52, "Key_Y"}, {53, "Key_Z"}, {54, "Key_1"}, {55, "Key_2"},
    {56, "Key_3"}, {57, "Key_4"}, {58, "Key_5"}, {59, "Key_6"},
    {60, "Key_7"}, {61, "Key_8"}, {62, "Key_9"}, {63, "Key_0"},
    {64, "Key_Escape"}, {65, "Key_F1"}, {66, "Key_F2"}, {67, "Key_F3"},
    {68, "Key_F4"}, {69, "Key_F5"}, {70, "Key_F6"}, {71, "Key_F7"},
    {72, "Key_F8"}, {73, "Key_F9"}, {74, "Key_F10"}, {75, "Key_F11"},
    {76, "Key_F12"}, {77, "Key_Enter"}, {78, "Key_Backspace"}, {79, "Key_Tab"},
    {80, "Key_Space"}, {81, "Key_Minus"}, {82, "Key_Equals"}, {83, "Key_LeftBracket"},
    {84, "Key_RightBracket"}, {85, "Key_Backslash"}, {86, "Key_Semicolon"}, {87, "Key_Apostrophe"},
    {88, "Key_Comma"}, {89, "Key_Period"}, {90, "Key_Slash"}, {91, "Key_Left"},
    {92, "Key_Right"}, {93, "Key_Up"}, {94, "Key_Down"}, {95, "Key_Home"},
    {96, "Key_End"}, {97, "Key_PageUp"}, {98, "Key_PageDown"}, {99, "Key_Insert"},
    {100, "Key_Delete"}, {101, "Key_Numpad_1"}, {102, "Key_Numpad_2"}, {103, "Key_Numpad_3"},
    {104, "Key_Numpad_4"}, {105, "Key_Numpad_5"}, {106, "Key_Numpad_6"}, {107, "Key_Numpad_7"},
    {108, "Key_Numpad_8"}, {109, "Key_Numpad_9"}, {110, "Key_Numpad_0"}, {111, "Key_Numpad_Slash"},
    {112, "Key_Numpad_Asterisk"}, {113, "Key_Numpad_Minus"}, {114, "Key_Numpad_Plus"}, {115, "Key_Numpad_Enter"},
    {116, "Key_Numpad_Period"}, {117, "Key_Left_Control"}, {118, "Key_Left_Shift"}, {119, "Key_Left_Alt"},
    {120, "Key_Right_Control"}, {121, "Key_Right_Shift"}, {122, "Key_Right_Alt"}, {123, "Key_AccentGrave"},
};

// One unnamed row type serves both tables. Axes take 1 to 10, while the mouse buttons reuse 11 to
// 13 from the pad: Button_LeftMB and Button_X both have 11.
const struct {
    const char* name;
    uint32_t value;
} kAxisValues[] = {{"XAxis_0", 1}, {"YAxis_0", 2}, {"ZAxis_0", 3}, {"XAxis_1", 4}, {"YAxis_1", 5},
                   {"ZAxis_1", 6}, {"XAxis_2", 7}, {"YAxis_2", 8}, {"ZAxis_2", 9}, {"Gyro", 10}},
  kMouseButtonValues[] = {{"Button_LeftMB", 11}, {"Button_MiddleMB", 12}, {"Button_RightMB", 13}, {"Empty", 0}};

// A registry as its registrations came, oldest first.
template <class T>
Names RegistrationOrder() {
    // The descriptor hands out untyped pointers, so the cast below is right only because the
    // objects come from the descriptor of the same T.
    Zodiv::PArray<void*> objects;
    // EXPECT is used because googletest's ASSERT macros need a function returning void, and this
    // one returns the names.
    EXPECT_EQ(Zodiv::GetTypeDescriptor<T>()->getAllObjects(objects), Zodiv::PE_NOERR);
    Names names;
    // getAllObjects() lists the newest object first, so the loop runs backwards. The test happens
    // before the decrement: a count of 3 visits 2, 1, 0, and a count of 0 visits nothing, without
    // the unsigned index wrapping around.
    for (uint32_t i = objects.getCount(); i-- > 0;) names.push_back(static_cast<T*>(objects[i])->m_name);
    return names;
}

TEST(InputSemantic, RegistriesHoldTheirNamesInRegistrationOrder) {
    EXPECT_EQ(RegistrationOrder<PInputTypeSemantic>(), kTypeOrder);
    EXPECT_EQ(RegistrationOrder<PInputAxisSemantic>(), kAxisOrder);
    EXPECT_EQ(RegistrationOrder<PInputJoypadButtonSemantic>(), kJoypadButtonOrder);
    EXPECT_EQ(RegistrationOrder<PInputKeySemantic>(), kKeyOrder);
    EXPECT_EQ(RegistrationOrder<PInputMouseButtonSemantic>(), kMouseButtonOrder);

    // The expected list is put together from two tables: 47 names in the head, then the 96 keys
    // that remain without "Empty", which makes the 143 checked below.
    Names channels = kChannelHead;
    for (const std::string& key : kKeyOrder) {
        // "Empty" already closes the head, and the channel registry holds it once, so the key
        // list's own entry is skipped.
        if (key != "Empty") channels.push_back(key);
    }
    EXPECT_EQ(RegistrationOrder<PInputChannelSemantic>(), channels);
    EXPECT_EQ(channels.size(), 143u);
    // These counts pin the expected tables themselves, so a name dropped from both a table and its
    // registry is still noticed.
    EXPECT_EQ(kTypeOrder.size(), 25u);
    EXPECT_EQ(kJoypadButtonOrder.size(), 44u);
    EXPECT_EQ(kKeyOrder.size(), 97u);
}

// Every name of a value table resolves in its registry, and in the channel
// registry to an object of its own with the same value.
TEST(InputSemantic, EveryNameHasItsChannelNumber) {
    std::set<uint32_t> channelValues;
    // Returns nothing so that ASSERT can be used inside. A failed ASSERT leaves only the lambda:
    // the caller goes on with its next name, and the value is not recorded for the coverage check
    // at the end.
    auto expectChannel = [&](const std::string& name, uint32_t value) {
        PInputChannelSemantic* channel = PInputChannelSemantic::FindObject(name.c_str());
        ASSERT_NE(channel, nullptr) << name;
        EXPECT_EQ(channel->getValue(), value) << name;
        // A set keeps shared values once: Button_1, Button_A and Button_Cross all insert 12, and
        // the coverage check expects a count of 1.
        channelValues.insert(value);
    };

    uint32_t buttonNames = 0;
    for (const ButtonRow& row : kJoypadButtonValues) {
        for (const std::string& name : row.names) {
            PInputJoypadButtonSemantic* button = PInputJoypadButtonSemantic::FindObject(name.c_str());
            // Here ASSERT ends the whole test, which keeps the next line from dereferencing null.
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->getValue(), row.value) << name;
            expectChannel(name, row.value);
            ++buttonNames;
        }
    }
    // Shows that the value table reaches as many names as the pad registry holds, so a name
    // missing from the table does not go unchecked.
    EXPECT_EQ(buttonNames, 44u);

    // The loop below uses a fixed bound, so the table size must be confirmed first or a shorter
    // table would be read past its end.
    ASSERT_EQ(sizeof(kKeyValues) / sizeof(kKeyValues[0]), 96u);
    for (uint32_t i = 0; i < 96; ++i) {
        // The expected value follows from the position: row 0 is Key_A with 28, and row 95 is
        // Key_AccentGrave with 28 + 95 = 123.
        EXPECT_EQ(kKeyValues[i].value, 28 + i);  // the table is the key order
        PInputKeySemantic* key = PInputKeySemantic::FindObject(kKeyValues[i].name);
        ASSERT_NE(key, nullptr) << kKeyValues[i].name;
        EXPECT_EQ(key->getValue(), kKeyValues[i].value) << kKeyValues[i].name;
        expectChannel(kKeyValues[i].name, kKeyValues[i].value);
    }
    ASSERT_NE(PInputKeySemantic::FindObject("Empty"), nullptr);
    EXPECT_EQ(PInputKeySemantic::FindObject("Empty")->getValue(), 0u);

    for (const auto& row : kMouseButtonValues) {
        PInputMouseButtonSemantic* button = PInputMouseButtonSemantic::FindObject(row.name);
        ASSERT_NE(button, nullptr) << row.name;
        EXPECT_EQ(button->getValue(), row.value) << row.name;
        // Mouse values add nothing new to the set, since 0 and 11 to 13 are already there from the
        // pad. The call matters for the names, which must resolve in the channel registry too.
        expectChannel(row.name, row.value);
    }

    for (const auto& row : kAxisValues) {
        PInputAxisSemantic* axis = PInputAxisSemantic::FindObject(row.name);
        ASSERT_NE(axis, nullptr) << row.name;
        EXPECT_EQ(axis->m_value, row.value) << row.name;
        // Inserted directly instead of through expectChannel(), because axis names have no entry
        // in the channel registry. Without this, 1 to 10 would be missing from the coverage check
        // below.
        channelValues.insert(row.value);
    }

    // Axes, buttons and keys cover the channel space 0-123 except 27.
    for (uint32_t value = 0; value <= 123; ++value) EXPECT_EQ(channelValues.count(value), value == 27 ? 0u : 1u) << value;
    // Type semantics are checked by name alone; they take no part in the channel numbering.
    for (const std::string& name : kTypeOrder) EXPECT_NE(PInputTypeSemantic::FindObject(name.c_str()), nullptr) << name;
}

TEST(InputSemantic, SharedValuesAreStillDistinctObjects) {
    PInputJoypadButtonSemantic* a = PInputJoypadButtonSemantic::FindObject("Button_A");
    PInputJoypadButtonSemantic* cross = PInputJoypadButtonSemantic::FindObject("Button_Cross");
    PInputJoypadButtonSemantic* one = PInputJoypadButtonSemantic::FindObject("Button_1");
    ASSERT_TRUE(a && cross && one);
    // All three pairs are compared, so no two of the names may be aliases of one object. Code that
    // compares semantic pointers must therefore not treat equal values as the same button.
    EXPECT_TRUE(a != cross && cross != one && a != one);
    EXPECT_EQ(a->getValue(), 12u);
    EXPECT_EQ(cross->getValue(), 12u);
    EXPECT_EQ(one->getValue(), 12u);

    PInputKeySemantic* enter = PInputKeySemantic::FindObject("Key_Enter");
    PInputChannelSemantic* enterChannel = PInputChannelSemantic::FindObject("Key_Enter");
    ASSERT_TRUE(enter && enterChannel);
    // The two pointers have unrelated types, so both are converted to void* to compare addresses.
    // The same name in two registries stands for two objects that agree on the value 77.
    EXPECT_NE(static_cast<void*>(enter), static_cast<void*>(enterChannel));
    EXPECT_EQ(enterChannel->getValue(), 77u);

    ASSERT_NE(PInputKeySemantic::FindObject("Key_AccentGrave"), nullptr);
    EXPECT_EQ(PInputKeySemantic::FindObject("Key_AccentGrave")->getValue(), 123u);
}

TEST(InputSemantic, LookupsThatFindNothing) {
    EXPECT_NE(PInputMouseButtonSemantic::FindObject("Button_LeftMB"), nullptr);
    EXPECT_NE(PInputChannelSemantic::FindObject("Button_LeftMB"), nullptr);
    // Each registry is searched by itself: the mouse button is found among mouse buttons and
    // channels, but not among pad buttons, although its value 11 also exists there.
    EXPECT_EQ(PInputJoypadButtonSemantic::FindObject("Button_LeftMB"), nullptr);
    // Lookups respect case, so "key_a" does not find Key_A.
    EXPECT_EQ(PInputKeySemantic::FindObject("key_a"), nullptr);
    EXPECT_EQ(PInputTypeSemantic::FindObject("Empty"), nullptr);

    // The axis registry has no "Empty"; the loader's resolver says 19.
    Zodiv::PType* axisType = Zodiv::GetTypeDescriptor<PInputAxisSemantic>();
    // Starts with a pointer that is not null, so the null expected after the failed call proves
    // that the resolver cleared the output rather than left it alone.
    void* found = axisType;
    // The length passed counts the terminating zero: 6 for "Empty" and 5 for "Gyro".
    EXPECT_EQ(axisType->resolveUserFixup(&found, "Empty", 6, nullptr), Zodiv::PE_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(axisType->resolveUserFixup(&found, "Gyro", 5, nullptr), Zodiv::PE_NOERR);
    // The resolver and FindObject() must lead to the same registered object, not to a copy of it.
    EXPECT_EQ(found, PInputAxisSemantic::FindObject("Gyro"));
}

// Pins the newest-first order that RegistrationOrder() reverses. If the order of getAllObjects()
// changed, the comparisons built on that helper would fail as well.
TEST(InputSemantic, KeyRegistryListsItsLatestRegistrationFirst) {
    Zodiv::PArray<void*> objects;
    ASSERT_EQ(Zodiv::GetTypeDescriptor<PInputKeySemantic>()->getAllObjects(objects), Zodiv::PE_NOERR);
    // Must hold before the indexing below, because index 96 exists only with 97 objects.
    ASSERT_EQ(objects.getCount(), 97u);
    EXPECT_STREQ(static_cast<PInputKeySemantic*>(objects[0])->m_name, "Key_Z");
    EXPECT_STREQ(static_cast<PInputKeySemantic*>(objects[96])->m_name, "Empty");
}

TEST(InputSemantic, DescriptorsNameTheClassesAndTheirSizes) {
    // The expected sizes are fixed byte counts, so a field added to one of these classes changes
    // its row. The type semantic is the smaller one at 24; the other five take 32.
    const struct {
        Zodiv::PNamedSemanticDescriptor* descriptor;
        const char* name;
        uint32_t size;
    } rows[] = {
        {Zodiv::GetTypeDescriptor<PInputTypeSemantic>(), "PInputTypeSemantic", 24},
        {Zodiv::GetTypeDescriptor<PInputAxisSemantic>(), "PInputAxisSemantic", 32},
        {Zodiv::GetTypeDescriptor<PInputJoypadButtonSemantic>(), "PInputJoypadButtonSemantic", 32},
        {Zodiv::GetTypeDescriptor<PInputKeySemantic>(), "PInputKeySemantic", 32},
        {Zodiv::GetTypeDescriptor<PInputMouseButtonSemantic>(), "PInputMouseButtonSemantic", 32},
        {Zodiv::GetTypeDescriptor<PInputChannelSemantic>(), "PInputChannelSemantic", 32},
    };
    for (const auto& row : rows) {
        EXPECT_STREQ(row.descriptor->m_name, row.name);
        EXPECT_EQ(row.descriptor->m_size, row.size) << row.name;
        EXPECT_EQ(row.descriptor->m_alignment, 8u) << row.name;
        // The conversion must give back the very same descriptor, which is how code holding a more
        // general type pointer can recognize a semantic class.
        EXPECT_EQ(row.descriptor->asNamedSemanticDescriptor(), row.descriptor);
    }
}

TEST(InputSemantic, InputRegistriesReportRefusedRegistrations) {
    // Has to exist before the first refused registration, since the messages are compared as text.
    // Each take() returns only what came since the one before, so the second comparison does not
    // see the first message.
    testsupport::CapturedOutput out;
    // The value 99 differs from the registered 28, so the lookup after the refusal can tell which
    // object the registry kept. Being refused also means that no pointer to this local object
    // stays behind in the registry.
    PInputKeySemantic second("Key_A", 99);
    EXPECT_EQ(PInputKeySemantic::RegisterObject(&second), Zodiv::PE_DUPLICATE);
    EXPECT_EQ(out.take(),
              "duzidorodir/include/ZodivNamedSemantic(74): "
              "Zodiv::PNamedSemantic<class Zodiv::PInputs::PInputKeySemantic>::RegisterObject: "
              "Duplicate object defined (Key_A)\n");
    EXPECT_EQ(PInputKeySemantic::FindObject("Key_A")->getValue(), 28u);

    // A semantic without a name could not be looked up, so it gets an error code of its own
    // instead of the duplicate one.
    PInputTypeSemantic unnamed(nullptr);
    EXPECT_EQ(PInputTypeSemantic::RegisterObject(&unnamed), Zodiv::PE_INSUFFICIENT_DATA);
    EXPECT_EQ(out.take(),
              "duzidorodir/include/ZodivNamedSemantic(71): "
              "Zodiv::PNamedSemantic<class Zodiv::PInputs::PInputTypeSemantic>::RegisterObject: Unnamed object\n");
    // Compares the whole registry again, which shows that the refusal neither added the unnamed
    // object nor disturbed the order of the others.
    EXPECT_EQ(RegistrationOrder<PInputTypeSemantic>(), kTypeOrder);
}

}  // namespace
