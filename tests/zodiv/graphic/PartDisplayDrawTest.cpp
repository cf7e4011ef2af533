// Part display seen on the screen: three one-segment meshes of a model (mesh
// ids 1 to 3, red, green and blue thirds of the screen), each with its own
// record over the same table, hidden and shown by name (a group of one part,
// or of two) and by "all"; a part's own name is not a group's and changes
// nothing. A hidden segment has no material and draws nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "GraphicTestSupport.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMaterialSet.h"
#include "MaterialParameter.h"
#include "OverlayQuads.h"
#include "PartDisplay.h"
#include "PartTableWriter.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Serialization/ZodivCluster.h"

namespace {

using namespace graphictest;
using vor::zodiv::PartDisplay;

constexpr int32_t PIECES = 3;

class PartDisplayDraw : public Screen {
protected:
    void SetUp() override {
        m_table = zodivtools::WritePartTable({{"left", {{0, 1}}}, {"middle", {{0, 2}}}, {"right", {{0, 3}}}},
                                             {{"sides", {"left", "right"}}, {"centre", {"middle"}}});
        for (int32_t i = 0; i < PIECES; ++i) {
            // Third i of the screen in its own colour.
            const float x0 = -1.0f + 2.0f * float(i) / PIECES, x1 = x0 + 2.0f / PIECES;
            const float positions[12] = {x0, 1, 0, x1, 1, 0, x0, -1, 0, x1, -1, 0};
            float colours[16];
            for (int32_t v = 0; v < 4; ++v) {
                for (int32_t c = 0; c < 4; ++c) colours[v * 4 + c] = c == i || c == 3 ? 1.0f : 0.0f;
            }
            const vor::zodiv::QuadStream streams[2] = {
                {12, 2, &Zodiv::PGeometry::g_renderDataTypeVertex, positions},
                {16, 3, &Zodiv::PGeometry::g_renderDataTypeColor, colours}};
            ASSERT_EQ(vor::zodiv::BuildQuadMesh(m_cluster, streams, 2, m_sets[i], &m_meshes[i], &m_instances[i]),
                      PE_NOERR);
            m_sets[i].setMaterial(0, vor::zodiv::TShaderCtrl::GetMaterial(1));
            m_displays[i].Init(m_instances[i], i + 1, m_table.data(), uint32_t(m_table.size()));
        }
        const float white[4] = {1, 1, 1, 1};
        vor::zodiv::SetMaterialParameter(vor::zodiv::TShaderCtrl::GetMaterial(1), "ColorScale", white);
    }
    void TearDown() override {
        for (int32_t i = 0; i < PIECES; ++i) {
            m_displays[i].Release();
            vor::zodiv::ClearQuadMesh(m_meshes[i]);
        }
    }

    // A request on every record, as a model passes it to all its meshes.
    template <class Request>
    void request(Request request) {
        for (PartDisplay& display : m_displays) {
            request(display);
            display.Apply();
        }
    }
    // Which thirds show their colour over the black background.
    std::array<bool, PIECES> shown() {
        const std::vector<uint32_t> pixels = frame([&](PRenderer& renderer) {
            PRendererBase* base = vor::zodiv::SetupAlphaBlendState(&renderer).m_renderer;
            base->m_sceneRenderPassType = &vor::zodiv::GetPolyBasePassType();
            // A hidden segment has no material: the renderer refuses it and draws nothing.
            for (PMeshInstance* instance : m_instances) {
                base->renderMeshInstance(instance, instance->m_materialSet, nullptr, base->getFrameCounter());
            }
        });
        std::array<bool, PIECES> result{};
        for (int32_t i = 0; i < PIECES; ++i) {
            const uint32_t pixel = at(pixels, uint32_t((2 * i + 1) * WIDTH / (2 * PIECES)), HEIGHT / 2);
            const int channels[3] = {Red(pixel), Green(pixel), Blue(pixel)};
            for (int32_t c = 0; c < 3; ++c) {
                if (c != i) {
                    EXPECT_LT(channels[c], 8) << "third " << i << " " << std::hex << pixel;
                }
            }
            EXPECT_TRUE(channels[i] > 247 || channels[i] < 8) << "third " << i << " " << std::hex << pixel;
            result[size_t(i)] = channels[i] > 247;
        }
        return result;
    }

    std::vector<uint8_t> m_table;
    Zodiv::PCluster m_cluster;
    Zodiv::PGeometry::PMaterialSet m_sets[PIECES];
    Zodiv::PGeometry::PMesh* m_meshes[PIECES] = {};
    PMeshInstance* m_instances[PIECES] = {};
    PartDisplay m_displays[PIECES];
};

TEST_F(PartDisplayDraw, PartsLeaveAndReturnByNameGroupAndAll) {
    using Shown = std::array<bool, PIECES>;
    EXPECT_EQ(shown(), (Shown{true, true, true}));
    struct Row {
        const char* m_name;
        bool m_hide;
        Shown m_shown;
    };
    const Row rows[] = {
        {"middle", true, {true, true, true}},     // names are group names: a part's own is none
        {"centre", true, {true, false, true}},    // a group of one part: only its mesh
        {"sides", true, {false, false, false}},   // a group: left and right
        {"midd", false, {false, false, false}},   // a prefix names nothing
        {"all", false, {true, true, true}},       // every part
        {"all", true, {false, false, false}},
        {"sides", false, {true, false, true}},
    };
    for (const Row& row : rows) {
        request([&](PartDisplay& display) {
            const int32_t length = int32_t(std::strlen(row.m_name));
            if (row.m_hide) display.Hide(row.m_name, length);
            else display.Show(row.m_name, length);
        });
        EXPECT_EQ(shown(), row.m_shown) << (row.m_hide ? "hide " : "show ") << row.m_name;
    }
}

}  // namespace
