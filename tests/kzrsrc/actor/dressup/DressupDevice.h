#pragma once
// The dress-up suites draw real figures: the engine, a preprocess ring for
// motion evaluations, cluster loading and a device on a small window, once a
// suite.
#include <gtest/gtest.h>

#include <cstdint>

#include "../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "ClusterFixture.h"
#include "Engine/ZodivEngine.h"
#include "ZodivPreprocessRingBuffer.h"

namespace dressuptest {

inline void StartDevice(const char* windowName, Zodiv::PRendering::PRenderWindowDescription* window) {
    ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
    Zodiv::PPreprocessRingBuffer* ring = Zodiv::PPreprocessRingBuffer::GetInstance();
    if (!ring->hasMemory()) {
        alignas(16) static uint8_t s_ring[1 << 16];
        ASSERT_EQ(ring->setMemory(s_ring, sizeof(s_ring)), Zodiv::PE_NOERR);
    }
    testsupport::StartClusterLoading();
    window->m_window = renderingtest::OpenTestWindow(windowName, 16, 16);
    ASSERT_EQ(Zodiv::PRendering::PRenderInterface::GetInstance().initializeFromWindow(window), Zodiv::PE_NOERR);
}

inline void StopDevice() {
    Zodiv::PRendering::PRenderInterface::GetInstance().terminate();
    platform::win32::testing::ResetWindows();
}

}  // namespace dressuptest
