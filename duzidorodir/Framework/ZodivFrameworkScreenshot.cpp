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

// The back buffer as rows of 24-bit pixels in memory order, pitch bytes
// each: resolved into a single-sampled copy, copied to a staging texture and
// mapped, as the capture reads it.
PResult ReadBackBuffer24(uint32_t width, uint32_t height, uint32_t pitch, std::vector<uint8_t>* rows) {
    using namespace platform::d3d11;
    PRenderContextLock lock;
    PRendering::PRenderInterface& ri = PRendering::PRenderInterface::GetInstance();
    if (ri.getSwapChain() == nullptr || ri.getDevice() == nullptr) return PE_NOT_INITIALIZED;
    ID3D11Texture2D* buffer = nullptr;
    if (FAILED(ri.getSwapChain()->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer)))) {
        return PE_NOT_INITIALIZED;
    }
    D3D11_TEXTURE2D_DESC desc{};
    buffer->GetDesc(&desc);
    desc.SampleDesc = {1, 0};
    desc.BindFlags = 0;
    desc.MiscFlags = 0;
    ID3D11Texture2D* resolved = nullptr;
    ID3D11Texture2D* staging = nullptr;
    HRESULT created = ri.getDevice()->CreateTexture2D(&desc, nullptr, &resolved);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    if (SUCCEEDED(created)) created = ri.getDevice()->CreateTexture2D(&desc, nullptr, &staging);
    PResult result = PE_OUT_OF_MEMORY;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (SUCCEEDED(created) && desc.Width >= width && desc.Height >= height) {
        ri.getContext()->ResolveSubresource(resolved, 0, buffer, 0, desc.Format);
        ri.getContext()->CopyResource(staging, resolved);
        if (SUCCEEDED(ri.getContext()->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
            const bool bgra = desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM || desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
            rows->assign(size_t(pitch) * height, 0);
            for (uint32_t y = 0; y < height; ++y) {
                const uint8_t* source = static_cast<const uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch;
                uint8_t* target = rows->data() + size_t(y) * pitch;
                for (uint32_t x = 0; x < width; ++x) {
                    target[3 * x] = source[4 * x + (bgra ? 2 : 0)];
                    target[3 * x + 1] = source[4 * x + 1];
                    target[3 * x + 2] = source[4 * x + (bgra ? 0 : 2)];
                }
            }
            ri.getContext()->Unmap(staging, 0);
            result = PE_NOERR;
        }
    }
    if (staging) staging->Release();
    if (resolved) resolved->Release();
    buffer->Release();
    return result;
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
