/*
 * Keeps icon pictures by resource number and makes live icons from them, all in one process-wide
 * store under one lock. AddIconResource fills it; LoadImageA picks a source picture, resamples it
 * and files the result under a new handle, which DestroyIcon removes. A live icon owns its pixels,
 * so replacing a resource leaves icons already loaded as they were.
 */
#include "win32/Win32Resource.h"

#include <map>
#include <mutex>

#include "win32/Win32System.h"

namespace platform::win32 {

namespace {

struct Resources {
    std::mutex lock;
    std::map<WORD, std::vector<IconImage>> icons;  // the program's, by number
    std::map<uintptr_t, IconImage> live;           // loaded icons, by handle
    // Only counts up, so the handle of a destroyed icon does not come back for another one.
    uintptr_t nextHandle = 0x10000;
};

Resources& TheResources() {
    static Resources resources;
    return resources;
}

// The picture to scale from: the smallest at least as large as asked, else the largest.
const IconImage* Source(const std::vector<IconImage>& images, int32_t width, int32_t height) {
    // Both point into `images`, so the result is good only while that list is unchanged. With
    // squares of 16, 32 and 48, asking for 24 gives 32 and asking for 64 gives 48; an empty list
    // gives null.
    const IconImage* best = nullptr;
    const IconImage* largest = nullptr;
    for (const IconImage& image : images) {
        if (largest == nullptr || image.width * image.height > largest->width * largest->height) largest = &image;
        if (image.width >= width && image.height >= height &&
            (best == nullptr || image.width * image.height < best->width * best->height)) {
            best = &image;
        }
    }
    return best != nullptr ? best : largest;
}

// Each pixel takes the source pixel under its centre.
IconImage Scaled(const IconImage& source, int32_t width, int32_t height) {
    IconImage image{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
    for (int32_t y = 0; y < height; ++y) {
        // The centre y + 1/2 is doubled to stay in whole numbers: from 4 rows to 2, y = 0 takes
        // row 1 and y = 1 takes row 3. As 2y + 1 is below 2 * height, the row stays inside the
        // source; at equal sizes it is y itself.
        const int64_t row = (2 * int64_t(y) + 1) * source.height / (2 * int64_t(height));
        for (int32_t x = 0; x < width; ++x) {
            const int64_t column = (2 * int64_t(x) + 1) * source.width / (2 * int64_t(width));
            image.pixels[size_t(y) * size_t(width) + size_t(x)] = source.pixels[size_t(row * source.width + column)];
        }
    }
    return image;
}

}  // namespace

void AddIconResource(WORD id, std::vector<IconImage> images) {
    Resources& r = TheResources();
    std::lock_guard<std::mutex> guard(r.lock);
    std::vector<IconImage>& kept = r.icons[id];
    // Adding an id again replaces its pictures. If none of the new ones is kept, LoadImageA treats
    // the resource as missing.
    kept.clear();
    for (IconImage& image : images) {
        // A picture whose pixels do not fill its size is no picture.
        if (image.width > 0 && image.height > 0 && image.pixels.size() == size_t(image.width) * size_t(image.height)) {
            kept.push_back(std::move(image));
        }
    }
}

HANDLE LoadImageA(HINSTANCE instance, const char* name, UINT type, int cx, int cy, UINT flags) {
    const uintptr_t number = reinterpret_cast<uintptr_t>(name);
    if (instance == nullptr || instance != GetModuleHandleA(nullptr) || type != IMAGE_ICON || number > 0xFFFF ||
        cx < 0 || cy < 0) {
        return nullptr;
    }
    Resources& r = TheResources();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.icons.find(WORD(number));
    if (found == r.icons.end() || found->second.empty()) return nullptr;
    // No picture with a side under 32767 meets this request, so Source falls back on the largest.
    const IconImage& largest = *Source(found->second, 0x7FFF, 0x7FFF);
    const bool systemSize = (flags & LR_DEFAULTSIZE) != 0;
    // Each side is settled alone: cx = 48 and cy = 0 with LR_DEFAULTSIZE make an icon of 48 x 32.
    const int32_t width = cx != 0 ? cx : systemSize ? GetSystemMetrics(SM_CXICON) : largest.width;
    const int32_t height = cy != 0 ? cy : systemSize ? GetSystemMetrics(SM_CYICON) : largest.height;
    const uintptr_t handle = r.nextHandle++;
    r.live[handle] = Scaled(*Source(found->second, width, height), width, height);
    return reinterpret_cast<HANDLE>(handle);
}

BOOL DestroyIcon(HICON icon) {
    Resources& r = TheResources();
    std::lock_guard<std::mutex> guard(r.lock);
    // A null, unknown or already destroyed handle erases nothing and gives FALSE.
    return r.live.erase(reinterpret_cast<uintptr_t>(icon)) == 1;
}

namespace testing {

bool GetIconImage(HICON icon, IconImage* image) {
    Resources& r = TheResources();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.live.find(reinterpret_cast<uintptr_t>(icon));
    if (found == r.live.end()) return false;
    *image = found->second;
    return true;
}

}  // namespace testing
}  // namespace platform::win32
