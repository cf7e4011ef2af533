// Screenshots: the back buffer as an uncompressed 24-bit BMP file.
#include <cstring>
#include <vector>

#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkApplicationScript.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Serialization/ZodivSerializationStreamFile.h"
#include "ZodivPrint.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PFramework {

namespace {

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The back buffer as rows of 24-bit pixels in memory order, pitch bytes each.
PResult ReadBackBuffer24(uint32_t width, uint32_t height, uint32_t pitch, std::vector<uint8_t>* rows) {
    PRenderContextLock lock;
    platform::d3d11::IDXGISwapChain* swapChain = PRendering::PRenderInterface::GetInstance().getSwapChain();
    if (swapChain == nullptr) return PE_NOT_INITIALIZED;
    platform::d3d11::DXGI_SWAP_CHAIN_DESC desc{};
    swapChain->GetDesc(&desc);
    const uint32_t pixelBytes = platform::d3d11::FormatPixelBytes(desc.BufferDesc.Format);
    // The stand-in keeps the buffer's memory; its read-back is the copy a
    // staging texture would give.
    const std::vector<uint8_t> pixels = platform::d3d11::testing::ReadBackBuffer(swapChain);
    if (pixelBytes < 3 || pixels.size() < size_t(width) * height * pixelBytes) return PE_INSUFFICIENT_DATA;
    try {
        rows->assign(size_t(pitch) * height, 0);
    } catch (...) {
        return PE_OUT_OF_MEMORY;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* source = pixels.data() + size_t(y) * width * pixelBytes;
        uint8_t* target = rows->data() + size_t(y) * pitch;
        for (uint32_t x = 0; x < width; ++x) std::memcpy(target + 3 * x, source + size_t(x) * pixelBytes, 3);
    }
    return PE_NOERR;
}

}  // namespace

PResult TakeScreenshot(PApplication* application, const char* path) {
    PrintTTY(PTTY_MESSAGE, "PApplication::screenshot: %s \n", path);
    application->m_renderer.submit();
    application->m_renderer.waitForRenderThread();

    uint32_t width = 0, height = 0, pitch = 0;
    {
        PRenderContextLock lock;
        if (PResult result = PRendering::PRenderInterface::GetInstance().getBackBufferSize(&width, &height, &pitch);
            result != PE_NOERR) {
            return result;
        }
    }
    if (pitch < 3 * width) return PE_INVALID;
    std::vector<uint8_t> rows;
    if (PResult result = ReadBackBuffer24(width, height, pitch, &rows); result != PE_NOERR) return result;
    // BMP pixels are blue, green, red.
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = rows.data() + size_t(y) * pitch;
        for (uint32_t x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
    }

    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, width);
    Put32(header + 22, height);
    Put16(header + 26, 1);
    Put16(header + 28, 24);

    PSerialization::PStreamWriterFile file(path);
    if (!file.isOpen()) return file.getLastResult();
    if (file.write(header, sizeof(header)) != PE_NOERR) return PE_UNKNOWN_ERROR;
    if (!rows.empty() && file.write(rows.data(), static_cast<uint32_t>(rows.size())) != PE_NOERR) return PE_UNKNOWN_ERROR;
    if (!file.close()) return PE_UNKNOWN_ERROR;
    return PE_NOERR;
}

}  // namespace Zodiv::PFramework
