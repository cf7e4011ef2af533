/*
 * Makes the input classes known to the engine's reflection. Initialization walks a fixed list of
 * source classes, then the action and the map, and has each descriptor fill in its members through
 * Declare. The semantic types follow by a second route, straight into the type registry. The
 * descriptors hold all the state, so nothing is kept in the utility itself.
 */
#include "Inputs/ZodivInputsUtility.h"

#include "Inputs/ZodivInputsMap.h"
#include "Inputs/ZodivInputsSemantic.h"
#include "Inputs/ZodivInputsSource.h"
#include "Inputs/ZodivInputsVision.h"

namespace Zodiv::PInputs {

namespace {

// The trackers' records are built before main like the input classes'; naming
// them here keeps them in every program that has this module.
[[maybe_unused]] PClassDescriptor* const s_visionTrackers[] = {
    GetTypeDescriptor<PVision::PVisionMotionTracker>(), GetTypeDescriptor<PVision::PVisionMotionTrackerBase>(),
    GetTypeDescriptor<PVision::PVisionMotionTrackerWin32>(), GetTypeDescriptor<PVision::PVisionTracker>(),
    GetTypeDescriptor<PVision::PVisionTrackerBase>(), GetTypeDescriptor<PVision::PVisionTrackerWin32>()};

// The check on the descriptor lets a class pass through here more than once: its members are
// registered only if nobody has done so before.
template <class T>
void Declare() {
    PClassDescriptor* descriptor = GetTypeDescriptor<T>();
    if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

}  // namespace

PUtilityInputs::PUtilityInputs() : PUtility("Inputs") {}

// The classes' members, then the semantics' types (whose objects registered
// themselves before main), so that files and scripts can name them.
PResult PUtilityInputs::initialize() {
    // Declare calls registerMembers on the one descriptor it is given, so a class added to the
    // module needs its own line in this list.
    Declare<PInputSource>();
    Declare<PInputSourceKey>();
    Declare<PInputSourceJoypadButton>();
    Declare<PInputSourceJoypadAxis>();
    Declare<PInputSourceMouseButton>();
    Declare<PInputSourceMouseDeltaX>();
    Declare<PInputSourceMouseDeltaY>();
    Declare<PInputSourceTouchRotate>();
    Declare<PInputSourceTouchPinch>();
    Declare<PInputSourceTouchTwoFingerDragX>();
    Declare<PInputSourceTouchTwoFingerDragY>();
    Declare<PInputSourceTouchDragX>();
    Declare<PInputSourceTouchDragY>();
    Declare<PInputSourceMotionQuatX>();
    Declare<PInputSourceMotionQuatY>();
    Declare<PInputSourceMotionQuatZ>();
    Declare<PInputSourceMotionQuatW>();
    Declare<PInputSourceMotionAngularVelocityX>();
    Declare<PInputSourceMotionAngularVelocityY>();
    Declare<PInputSourceMotionAngularVelocityZ>();
    Declare<PInputSourceMotionLinearAccelerationX>();
    Declare<PInputSourceMotionLinearAccelerationY>();
    Declare<PInputSourceMotionLinearAccelerationZ>();
    Declare<PInputSourceVisionTrackerX>();
    Declare<PInputSourceVisionTrackerY>();
    Declare<PInputSourceVisionTrackerZ>();
    Declare<PInputAction>();
    Declare<PInputMap>();
    // These are types of named objects and go to the registry directly, without the member step
    // that Declare performs.
    PType::registerType(GetTypeDescriptor<PInputAxisSemantic>());
    PType::registerType(GetTypeDescriptor<PInputChannelSemantic>());
    PType::registerType(GetTypeDescriptor<PInputJoypadButtonSemantic>());
    PType::registerType(GetTypeDescriptor<PInputKeySemantic>());
    PType::registerType(GetTypeDescriptor<PInputMouseButtonSemantic>());
    PType::registerType(GetTypeDescriptor<PInputTypeSemantic>());
    return PE_NOERR;
}

}  // namespace Zodiv::PInputs
