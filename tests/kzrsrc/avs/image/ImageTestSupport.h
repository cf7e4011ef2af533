#pragma once
// The picture host's suites: a device on a 160 x 90 window with the shader
// set, and picture packages named under "2D" in the file-name tables, made
// by the tools' writers. A layout unit is an eighth of a pixel, and layout
// (0, 0) is pixel (80, 45).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../zodiv/graphic/GraphicTestSupport.h"
#include "CCatAssetManager.h"
#include "NameHash.h"
#include "PictureWriter.h"
#include "ScriptListeners.h"

namespace imagetest {

using graphictest::HEIGHT;
using graphictest::WIDTH;

constexpr uint32_t RED = 0xFF0000FFu, GREEN = 0xFF00FF00u, BLUE = 0xFFFF0000u, WHITE = 0xFFFFFFFFu,
                   BLACK = 0xFF000000u, YELLOW = 0xFF00FFFFu;

inline int32_t Key(const char* name) {
    return int32_t(vor::CalcNameHash(name));
}

// A part's block as Cg fills it without attributes.
inline CgParams Params(float x = 0, float y = 0, float scale = 1) {
    CgParams p{};
    p.m_x = x;
    p.m_y = y;
    p.m_scaleX = p.m_scaleY = scale;
    p.m_red = p.m_green = p.m_blue = p.m_alpha = 1;
    return p;
}

inline bool Near(uint32_t pixel, int r, int g, int b, int tolerance = 3) {
    return std::abs(graphictest::Red(pixel) - r) <= tolerance && std::abs(graphictest::Green(pixel) - g) <= tolerance &&
           std::abs(graphictest::Blue(pixel) - b) <= tolerance;
}

struct Picture {
    const char* m_name;
    uint32_t m_width, m_height;
    std::vector<uint32_t> m_texels;  // top row first
};

inline Picture Solid(const char* name, uint32_t colour, uint32_t size = 16) {
    return {name, size, size, std::vector<uint32_t>(size_t(size) * size, colour)};
}

// 4 x 4: red top left, green top right, blue bottom left, white bottom right.
inline Picture Quarters(const char* name) {
    Picture p{name, 4, 4, {}};
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) p.m_texels.push_back(y < 2 ? (x < 2 ? RED : GREEN) : (x < 2 ? BLUE : WHITE));
    }
    return p;
}

// Writes a package of texture clusters named by their pictures.
inline void WritePackage(const std::string& path, const std::vector<Picture>& pictures) {
    zodivtools::PackageWriter package;
    for (const Picture& picture : pictures) {
        std::vector<uint8_t> cluster;
        ASSERT_EQ(zodivtools::WritePictureCluster(picture.m_width, picture.m_height, picture.m_texels.data(), cluster),
                  Zodiv::PE_NOERR);
        package.addFile(3, cluster, picture.m_name);
    }
    ASSERT_TRUE(package.writeFile(path, {}));
}

// The device and the shader set, plus the picture packages of the suites:
// "menu", "title", "title_jp", and "broken" (named, but no file).
class PictureScreen : public graphictest::Screen {
protected:
    static void SetUpTestSuite() {
        Screen::SetUpTestSuite();
        s_pictures = new testsupport::TempDir;
        const std::filesystem::path dir = s_pictures->path();
        WritePackage((dir / "menu.cat").string(),
                     {Solid("red16", RED), Solid("green16", GREEN), Solid("common00_030", BLUE),
                      Solid("common_button01", WHITE), Quarters("quarters")});
        WritePackage((dir / "title.cat").string(), {Solid("title_logo", RED)});
        WritePackage((dir / "title_jp.cat").string(), {Solid("title_logo", YELLOW)});
        zodivtools::FnameWriter table;
        for (const char* name : {"menu", "title", "title_jp", "broken"}) {
            table.add("2D", name, "cat", (dir / (std::string(name) + ".cat")).string());
        }
        const std::vector<uint8_t> bytes = table.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "pictures.fnm"), Zodiv::PE_NOERR);
    }
    static void TearDownTestSuite() {
        delete s_pictures;
        Screen::TearDownTestSuite();
    }

    static inline testsupport::TempDir* s_pictures = nullptr;
};

}  // namespace imagetest
