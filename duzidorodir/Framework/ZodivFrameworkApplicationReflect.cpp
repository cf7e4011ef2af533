// What scripts see of the application, its viewports and its debug lines.
#include <new>

#include "Framework/ZodivFrameworkApplication.h"
#include "Inputs/ZodivInputsMap.h"
#include "Scene/ZodivCamera.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PFramework {

namespace {

// A viewport made by a script covers the whole application.
bool ConstructViewport(void* blockStart) {
    // Builds the object in storage the caller supplies, so nothing is allocated here and the block
    // must be large enough and aligned for a viewport.
    new (blockStart) PApplicationViewport(PApplication::GetApplication());
    return true;
}

bool DestructViewport(void* objectStart) {
    // Ends the object's lifetime without freeing the block, matching the placement new in
    // ConstructViewport.
    static_cast<PApplicationViewport*>(objectStart)->~PApplicationViewport();
    return true;
}

}  // namespace

// A missing map, a null name and an unknown action all read as 0, so a script cannot tell them
// from an action whose value is 0. The mapper itself must already exist, as it is read before any
// check.
float PApplication::getInput(const char* name) const {
    const PInputs::PInputMap* map = m_inputMapper->m_inputMap;
    if (map == nullptr || name == nullptr) return 0.0f;
    const PInputs::PInputAction* action = map->findAction(name);
    return action ? m_inputMapper->getActionValue(action) : 0.0f;
}

void PDebugUtils::drawLine(const Vectormath::Aos::Vector4& start, const Vectormath::Aos::Vector4& end,
                           const Vectormath::Aos::Vector4& startColour, const Vectormath::Aos::Vector4& endColour) {
    // Only x, y and z of the end points are kept and w is dropped without a divide, while the
    // colours keep all four components.
    const float from[3] = {start.getX(), start.getY(), start.getZ()};
    const float to[3] = {end.getX(), end.getY(), end.getZ()};
    const float colourFrom[4] = {startColour.getX(), startColour.getY(), startColour.getZ(), startColour.getW()};
    const float colourTo[4] = {endColour.getX(), endColour.getY(), endColour.getZ(), endColour.getW()};
    addLine(from, to, colourFrom, colourTo);
}

ZODIV_ABSTRACT_CLASS(PApplication, PBase) {
    ZODIV_SCRIPT_FUNCTION(GetApplicationForScript);
    ZODIV_SCRIPT_METHOD(getWidth);
    ZODIV_SCRIPT_METHOD(getHeight);
    ZODIV_SCRIPT_METHOD(getTotalElapsedTime);
    ZODIV_SCRIPT_METHOD(getElapsedTime);
    ZODIV_SCRIPT_METHOD(getFrameCount);
    ZODIV_SCRIPT_METHOD(getWorld);
    ZODIV_SCRIPT_METHOD(getInput);
    ZODIV_SCRIPT_METHOD(getInputMapper);
    ZODIV_SCRIPT_METHOD(getViewportCount);
    ZODIV_SCRIPT_METHOD(getViewport);
    ZODIV_SCRIPT_METHOD(setCamera);
    ZODIV_SCRIPT_METHOD(getDebugUtils);
}

// The two callbacks stand in for a default constructor, because a viewport needs the application
// passed to it.
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PApplicationViewport, PBase, &ConstructViewport, &DestructViewport) {
    ZODIV_SCRIPT_METHOD(getAspect);
    ZODIV_SCRIPT_METHOD(getWidth);
    ZODIV_SCRIPT_METHOD(getHeight);
    ZODIV_SCRIPT_METHOD(getX);
    ZODIV_SCRIPT_METHOD(getY);
}

ZODIV_CONCRETE_CLASS(PDebugUtils, PBase) {
    ZODIV_MEMBER(m_autoClear);
    ZODIV_SCRIPT_METHOD(drawLine);
    ZODIV_SCRIPT_METHOD(clear);
}

}  // namespace Zodiv::PFramework
