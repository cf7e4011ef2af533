// Screenshots: the back buffer as an uncompressed 24-bit BMP file.
#include <cstring>
#include <new>
#include <vector>

#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkApplicationScript.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Serialization/ZodivSerializationStreamFile.h"
#include "ZodivPrint.h"

namespace Zodiv::PFramework {

namespace {

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    // Writes the lowest byte first, whatever the byte order of the machine: 54 becomes 54, 0, 0,
    // 0.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Turns a failed allocation into false, so TakeScreenshot can return an error code instead of
// letting the exception escape. The bytes start as zero.
bool TryResize(std::vector<uint8_t>& bytes, size_t size) {
    try {
        bytes.assign(size, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

PResult TakeScreenshot(PApplication* application, const char* path) {
    PrintTTY(PTTY_MESSAGE, "PApplication::screenshot: %s \n", path);
    // Work must be submitted and the render thread waited for before the back buffer is read.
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
    // The copy loop reads three bytes per pixel, so a shorter pitch would make it read past the
    // end of a row.
    if (pitch < 3 * width) return PE_INVALID;
    // The capture gives the rows bottom first, as a BMP stores them.
    std::vector<uint8_t> rows;
    if (!TryResize(rows, size_t(pitch) * height)) return PE_OUT_OF_MEMORY;
    {
        PRenderContextLock lock;
        if (PResult result = PRendering::PRenderInterface::GetInstance().captureBackBuffer(rows.data());
            result != PE_NOERR) {
            return result;
        }
    }
    // BMP pixels are blue, green, red, and each stored row fills whole 4-byte words.
    const uint32_t storedRow = (3 * width + 3) & ~3u;
    // For a width of 5, 15 bytes of pixels are stored as 16, and the extra byte keeps its zero
    // from TryResize. With a height of 4 the image takes 64 bytes.
    const uint32_t imageSize = storedRow * height;
    std::vector<uint8_t> image;
    if (!TryResize(image, imageSize)) return PE_OUT_OF_MEMORY;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rows.data() + size_t(y) * pitch;
        uint8_t* stored = image.data() + size_t(y) * storedRow;
        for (uint32_t x = 0; x < width; ++x) {
            // Swaps the first and third byte of each pixel and keeps the middle one.
            stored[3 * x] = row[3 * x + 2];
            stored[3 * x + 1] = row[3 * x + 1];
            stored[3 * x + 2] = row[3 * x];
        }
    }

    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    // The file size covers the 54 header bytes plus the pixels; the next field says that the
    // pixels start at offset 54.
    Put32(header + 2, 54 + imageSize);
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, width);
    // A positive height tells BMP readers that the bottom row comes first, which matches the order
    // of the captured rows.
    Put32(header + 22, height);
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    Put32(header + 34, imageSize);

    PSerialization::PStreamWriterFile file(path);
    if (!file.isOpen()) return file.getLastResult();
    if (file.write(header, sizeof(header)) != PE_NOERR) return PE_UNKNOWN_ERROR;
    if (!image.empty() && file.write(image.data(), imageSize) != PE_NOERR) return PE_UNKNOWN_ERROR;
    // The result of closing is checked too, so a failure at that point isn't reported as a
    // finished screenshot.
    if (!file.close()) return PE_UNKNOWN_ERROR;
    return PE_NOERR;
}

}  // namespace Zodiv::PFramework
