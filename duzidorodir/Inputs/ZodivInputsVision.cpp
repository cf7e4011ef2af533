// The trackers' class records. The platform layouts of the bases are aligned
// to 16 bytes, the concrete trackers to 8. Each class registers itself with
// the type registry on first need; none has members.
#include "Inputs/ZodivInputsVision.h"

namespace Zodiv::PVision {

ZODIV_DEFINE_CLASS(PClassDescriptorConcrete, PVisionMotionTracker, "PVisionMotionTracker", PVisionMotionTrackerWin32) {}
ZODIV_DEFINE_CLASS(PClassDescriptorAbstract, PVisionMotionTrackerBase, "PVisionMotionTrackerBase", PBase, 16) {}
ZODIV_DEFINE_CLASS(PClassDescriptorAbstract, PVisionMotionTrackerWin32, "PVisionMotionTrackerWin32",
                   PVisionMotionTrackerBase, 16) {}
ZODIV_DEFINE_CLASS(PClassDescriptorConcrete, PVisionTracker, "PVisionTracker", PVisionTrackerWin32) {}
ZODIV_DEFINE_CLASS(PClassDescriptorAbstract, PVisionTrackerBase, "PVisionTrackerBase", PBase, 16) {}
ZODIV_DEFINE_CLASS(PClassDescriptorAbstract, PVisionTrackerWin32, "PVisionTrackerWin32", PVisionTrackerBase, 16) {}

}  // namespace Zodiv::PVision
