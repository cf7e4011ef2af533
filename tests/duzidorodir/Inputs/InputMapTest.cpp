// Input maps, actions and sources as data: defaults, channel rules, cloning,
// lookup, ownership and their reflection.
#include <gtest/gtest.h>

#include "Inputs/ZodivInputsMap.h"
#include "Inputs/ZodivInputsSource.h"
#include "Inputs/ZodivInputsUtility.h"
#include "ZodivClassDescriptor.h"
#include "ZodivType.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PInputs;

// Checks input sources, actions and maps as plain objects, before and after their channels are
// resolved. The lookup helpers return registered semantic objects, so the tests compare pointers
// instead of strings. A source holds pointers to semantics, and its channel numbers are derived
// from them on construction, in clone() or by resolveChannels(). Actions hold sources and maps
// hold actions in arrays, and whether an array owns its storage decides what is deleted with it.
// The last test initializes the module first and then reads the reflected classes, members and
// type names.
PInputKeySemantic* Key(const char* name) { return PInputKeySemantic::FindObject(name); }
PInputJoypadButtonSemantic* Button(const char* name) { return PInputJoypadButtonSemantic::FindObject(name); }
PInputMouseButtonSemantic* MouseButton(const char* name) { return PInputMouseButtonSemantic::FindObject(name); }

TEST(InputSource, DefaultsFollowEachKindsRule) {
    PInputSourceJoypadButton button;
    EXPECT_EQ(button.m_positiveButtonSemantic, nullptr);  // stays missing, not "Empty"
    EXPECT_EQ(button.m_positiveChannel, 0u);
    EXPECT_EQ(button.m_typeSemantic, PInputTypeSemantic::FindObject("JoypadButton"));
    // The source records its concrete class, the same kind of descriptor that getInputType() is
    // expected to report for a source inside an action.
    EXPECT_EQ(button.m_sourceClass, GetTypeDescriptor<PInputSourceJoypadButton>());
    EXPECT_EQ(button.m_scale, 1.0f);
    PInputSourceMouseButton mouse;
    // Unlike the pad button above, a default mouse button points at the registered "Empty" object,
    // so it compares equal to a lookup.
    EXPECT_EQ(mouse.m_mouseButtonSemantic, MouseButton("Empty"));
    PInputSourceMouseButton right(MouseButton("Button_RightMB"), 2, true, 0.5f);
    // The constructor that takes a semantic fills the channel at once: Button_RightMB has the
    // value 13, and no resolveChannels() call is needed here.
    EXPECT_EQ(right.m_channel, 13u);
    EXPECT_EQ(right.m_id, 2u);
    PInputSourceMouseDeltaY delta;
    EXPECT_EQ(delta.m_modifierButtonSemantic, MouseButton("Empty"));
    EXPECT_EQ(delta.m_modifierKeySemantic, Key("Empty"));
    PInputSourceVisionTrackerZ vision;
    EXPECT_EQ(vision.m_typeSemantic, PInputTypeSemantic::FindObject("VisionTrackerZ"));
}

TEST(InputSource, UnusableSemanticsAreReplacedByEmpty) {
    PInputSourceJoypadButton button;
    // Value 0 of "Empty" would pass; a key-range value never reaches a pad button.
    static PInputJoypadButtonSemantic s_outOfRange("OutOfRangeButton", 27);
    // 27 is one above the highest pad value, 26 for Button_15 and Button_Left, so this tests the
    // edge of the range. The semantic is static and therefore outlives the source that points to
    // it.
    button.m_positiveButtonSemantic = &s_outOfRange;
    button.m_negativeButtonSemantic = Button("Button_L2");
    // Assigning a semantic pointer leaves the channel as it was, so this call must follow the
    // assignments. Each side is handled by itself: the positive side falls back to "Empty" and 0,
    // while Button_L2 keeps its pointer and gives 17.
    button.resolveChannels();
    EXPECT_EQ(button.m_positiveButtonSemantic, Button("Empty"));
    EXPECT_EQ(button.m_positiveChannel, 0u);
    EXPECT_EQ(button.m_negativeChannel, 17u);
    PInputSourceMouseDeltaX delta;
    static PInputMouseButtonSemantic s_notAMouseButton("NotAMouseButton", 14);
    // 14 belongs to pad buttons such as Button_Y, but mouse buttons end at 13. The modifier is
    // judged by the mouse range, so its channel becomes 0 while the valid key modifier still
    // resolves to 118.
    delta.m_modifierButtonSemantic = &s_notAMouseButton;
    delta.m_modifierKeySemantic = Key("Key_Left_Shift");
    delta.resolveChannels();
    EXPECT_EQ(delta.m_modifierButtonChannel, 0u);
    EXPECT_EQ(delta.m_modifierKeyChannel, 118u);
}

TEST(InputSource, ClonesRecomputeTheirChannels) {
    PInputSourceKey key;
    key.m_positiveKeySemantic = Key("Key_AccentGrave");
    key.m_id = 3;
    key.m_invert = true;
    key.m_scale = 4.0f;
    key.m_positiveChannel = 999;  // changed by hand: not copied
    PInputSource* copy = key.clone();
    ASSERT_NE(copy, nullptr);
    // The cast relies on clone() returning an object of the same class as its original; the
    // m_sourceClass check below confirms the recorded class.
    PInputSourceKey* keyCopy = static_cast<PInputSourceKey*>(copy);
    // 123 is the value of Key_AccentGrave, so the clone derived its channel from the semantic and
    // did not take over the 999.
    EXPECT_EQ(keyCopy->m_positiveChannel, 123u);
    EXPECT_EQ(keyCopy->m_negativeKeySemantic, Key("Empty"));
    EXPECT_EQ(keyCopy->m_id, 3u);
    EXPECT_TRUE(keyCopy->m_invert);
    EXPECT_EQ(keyCopy->m_scale, 4.0f);
    EXPECT_EQ(copy->m_sourceClass, GetTypeDescriptor<PInputSourceKey>());
    // The caller owns what clone() returns, and deletes it here through the base class pointer.
    delete copy;
    PInputSourceMouseButton mouse(MouseButton("Button_MiddleMB"), 1, false, 2.0f);
    PInputSource* mouseCopy = mouse.clone();
    EXPECT_EQ(static_cast<PInputSourceMouseButton*>(mouseCopy)->m_channel, 12u);
    delete mouseCopy;
    PInputSourceTouchPinch pinch;
    pinch.m_id = 5;
    PInputSource* pinchCopy = pinch.clone();
    EXPECT_EQ(pinchCopy->m_id, 5u);
    EXPECT_EQ(pinchCopy->m_typeSemantic, PInputTypeSemantic::FindObject("TouchPinch"));
    delete pinchCopy;
}

TEST(InputMap, FindsActionsByExactNameAndOwnsWhatItMade) {
    PInputMap* map = new PInputMap();
    ASSERT_EQ(map->m_inputActions.resize(3), PE_NOERR);
    // Entries 0 and 2 share a name to show that the first match wins; entry 1 differs only in case
    // to show that case counts.
    const char* names[3] = {"Jump", "jump", "Jump"};
    for (int i = 0; i < 3; ++i) {
        map->m_inputActions[i] = new PInputAction();
        map->m_inputActions[i]->m_name.assign(names[i]);
    }
    PInputAction* first = map->m_inputActions[0];
    ASSERT_EQ(first->m_inputSources.resize(1), PE_NOERR);
    // A source inside an action gives the delete below two levels to release: the map's actions,
    // then their sources.
    first->m_inputSources[0] = new PInputSourceKey();
    EXPECT_EQ(map->findAction("Jump"), first);
    EXPECT_EQ(map->findAction("jump"), map->m_inputActions[1]);
    EXPECT_EQ(map->findAction("JUMP"), nullptr);
    EXPECT_EQ(map->findAction(nullptr), nullptr);
    EXPECT_EQ(map->getActionAt(2), map->m_inputActions[2]);
    // Index 3 equals the count and is the first one past the end; the getters answer null there
    // instead of reading the array.
    EXPECT_EQ(map->getActionAt(3), nullptr);
    EXPECT_EQ(first->getInputAt(0), static_cast<PBase*>(first->m_inputSources[0]));
    EXPECT_EQ(first->getInputType(0), GetTypeDescriptor<PInputSourceKey>());
    EXPECT_EQ(first->getInputAt(1), nullptr);
    EXPECT_EQ(first->getInputType(1), nullptr);
    delete map;  // the sanitizer's leak check sees every action and source go
    // This map's array was never resized, so the search must cope with having no elements at all.
    PInputMap empty;
    EXPECT_EQ(empty.findAction("Jump"), nullptr);
}

// A source that counts its destructions.
class CountedSource final : public PInputSource {
public:
    // Borrows the key source's descriptor and the type name "Key", because this helper class has
    // no descriptor of its own here.
    CountedSource() : PInputSource(GetTypeDescriptor<PInputSourceKey>(), "Key") {}
    ~CountedSource() override { ++s_destroyed; }
    PInputSource* clone() const override { return nullptr; }
    static inline int s_destroyed = 0;
};

TEST(InputMap, BorrowedElementsAreLeftToTheirOwner) {
    // The counter is static and outlives a single run of the test, so it starts again from zero
    // here.
    CountedSource::s_destroyed = 0;
    // Lives on the stack until the test ends. Deleting it through the action would be invalid, and
    // its own destructor runs only after the last count check, so it does not add to the 1
    // expected there.
    CountedSource outside;
    PInputSource* borrowed[1] = {&outside};
    {
        PInputAction action;
        // The count and the ownership flag share one argument: one element, combined by OR with
        // the flag that leaves array and element to the caller.
        action.m_inputSources.setArray(borrowed, 1 | PARRAY_NOT_OWNED);
    }
    // Neither the source nor the storage went with the action.
    EXPECT_EQ(CountedSource::s_destroyed, 0);
    EXPECT_EQ(borrowed[0], &outside);
    {
        PInputAction owner;
        ASSERT_EQ(owner.m_inputSources.resize(1), PE_NOERR);
        owner.m_inputSources[0] = new CountedSource();
    }
    EXPECT_EQ(CountedSource::s_destroyed, 1);  // owned storage takes its elements along
}

TEST(InputMap, TheModuleDeclaresTheClassesAndRegistersTheSemanticTypes) {
    PUtilityInputs module;
    EXPECT_EQ(module.initialize(), PE_NOERR);
    PClassDescriptor* source = GetTypeDescriptor<PInputSource>();
    EXPECT_TRUE(source->membersRegistered());
    EXPECT_NE(source->getFlags() & PClassDescriptor::FLAG_ABSTRACT, 0u);
    EXPECT_TRUE(GetTypeDescriptor<PInputSourceVisionTrackerY>()->membersRegistered());
    PClassDataMember* semantic = source->findDataMember("m_typeSemantic");
    ASSERT_NE(semantic, nullptr);
    EXPECT_TRUE(semantic->isPointer());
    // The recorded class and the derived channels are not reflected as members, whereas the
    // semantics they go with are. Code that works through reflection sees m_negativeKeySemantic
    // but not m_negativeChannel.
    EXPECT_EQ(source->findDataMember("m_sourceClass"), nullptr);
    EXPECT_NE(GetTypeDescriptor<PInputSourceKey>()->findDataMember("m_negativeKeySemantic"), nullptr);
    EXPECT_EQ(GetTypeDescriptor<PInputSourceKey>()->findDataMember("m_negativeChannel"), nullptr);
    EXPECT_NE(GetTypeDescriptor<PInputSourceKey>()->findDataMember("m_scale"), nullptr);  // through the parent
    EXPECT_NE(GetTypeDescriptor<PInputAction>()->findMethod("getInputType"), nullptr);
    // Types are found by their exact spelling, including the space before the asterisk in the
    // pointer arrays.
    EXPECT_NE(PType::FindType("PArray<PInputSource *>"), nullptr);
    EXPECT_NE(PType::FindType("PArray<PInputAction *>"), nullptr);
    EXPECT_NE(PType::FindType("PInputKeySemantic"), nullptr);
    EXPECT_NE(PType::FindType("PInputSourceMouseDeltaX"), nullptr);
    EXPECT_EQ(GetTypeDescriptor<PInputSourceTouchDragY>()->getFlags() & PClassDescriptor::FLAG_ABSTRACT, 0u);
}

}  // namespace
