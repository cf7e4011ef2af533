#pragma once
// Start-up for the effect, light and context-switch suites: serialization,
// then the rendering module, whose start numbers the scene render pass types.
#include <gtest/gtest.h>

#include "D3D11/D3D11TestStartUp.h"
#include "Rendering/ZodivRenderingUtility.h"

namespace effectstest {

using backendtest::FirstOf;

inline void StartRenderingModule() {
    using namespace Zodiv;
    static const bool s_done = [] {
        RegisterBasicTypes();
        static PSerialization::PUtilitySerialization s_serialization;
        s_serialization.initialize();
        PType::registerType(GetTypeDescriptor<PBase>());
        GetTypeDescriptor<PBase>()->completeRegistration();
        static PRendering::PUtilityRendering s_rendering;
        EXPECT_EQ(s_rendering.initialize(), PE_NOERR);
        return true;
    }();
    (void)s_done;
}

}  // namespace effectstest
