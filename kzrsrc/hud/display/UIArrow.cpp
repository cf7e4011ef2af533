/*
 * Keeps and draws a 3D arrow that turns toward a guide point, with a flat plate drawn before it.
 * Init builds the plate and the model and gives the arrow's material its texture. Update then
 * turns the direction, camera and player position into a rotation, and writes that, the fade and
 * the scroll to the same material. Draw lends this material to the model for one call, so it shows
 * what the last Update wrote. A new direction has to be set before each Update, because Update
 * normalises the stored one in place.
 */
#include "UIArrow.h"

#include <algorithm>
#include <cmath>

#include "BisManager.h"
#include "CCatAssetManager.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "Geometry/Base/ZodivGeometryMeshSegmentBase.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMaterialSet.h"
#include "MaterialParameter.h"
#include "ModelBase.h"
#include "PolyBase.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "ShaderCtrl.h"
#include "TActor.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

constexpr int32_t COMMON_GROUP = CBisManager::YAJIRUSHI;
constexpr uint32_t FLOAT2 = 1, FLOAT3 = 2, FLOAT4 = 3;
constexpr float PLATE_ALPHA = 0.85f;
// The plate's corner texture coordinates in the common texture.
constexpr float PLATE_S0 = 0.6484375f, PLATE_T0 = 0.4611111f, PLATE_S1 = 0.8804687f, PLATE_T1 = 0.8736111f;

// The view from the eye toward the target, up as given.
Matrix4 ViewFrom(const Point3& eye, const Point3& target, const Vector3& up) {
    // The z axis points from the target back to the eye, as the view looks along negative z. The
    // eye must differ from the target and up must not be parallel to the line between them, or a
    // normalised vector would have no length.
    const Vector3 z = Vectormath::Aos::normalize(eye - target);
    const Vector3 x = Vectormath::Aos::normalize(Vectormath::Aos::cross(up, z));
    const Vector3 y = Vectormath::Aos::cross(z, x);
    return Vectormath::Aos::orthoInverse(Matrix4(Vectormath::Aos::Matrix3(x, y, z), Vector3(eye)));
}

// P x V x T: the arrow moved to the upper right and stretched, seen from the
// front, squeezed to the screen without perspective.
Matrix4 ArrowPlacement() {
    // The scale applies first and the move second, so the stretch does not shift the arrow's
    // place.
    const Matrix4 t = Matrix4::translation(Vector3(390.0f, 340.0f, 0.0f)) * Matrix4::scale(Vector3(0.9f, 1.5f, 1.0f));
    const Matrix4 v = ViewFrom(Point3(0.0f, 0.0f, 250.0f), Point3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    // A span of 512 units maps to 1, so the arrow's origin at (390, 340) lands at about (0.76,
    // 0.66). Its view depth of -250 becomes 0.025.
    const Matrix4 p = Matrix4::scale(Vector3(2.0f / 1024.0f, 2.0f / 1024.0f, -0.0001f));
    return p * v * t;
}

}  // namespace

TUIArrow::TUIArrow()
    : m_placement(ArrowPlacement()), m_rotation(Matrix4::identity()), m_hud("$hud") {}

TUIArrow::~TUIArrow() {
    // Both objects are owned here. Either may still be null, which delete accepts.
    delete m_plate;
    delete m_model;
}

int32_t TUIArrow::Init() {
    // Three floats of position, two of texture and four of colour make nine per vertex. The rows
    // of the square in Draw must keep this order and size.
    static const vor::zodiv::CPolygon3D::Attribute kPlateStreams[3] = {
        {FLOAT3, &Zodiv::PGeometry::g_renderDataTypeVertex},
        {FLOAT2, &Zodiv::PGeometry::g_renderDataTypeST},
        {FLOAT4, &Zodiv::PGeometry::g_renderDataTypeColor}};
    m_plate = new vor::zodiv::CPolygon3D(kPlateStreams, 3, Zodiv::PGeometry::PPRIMITIVE_TRIANGLE_STRIP, 4, PLATE_SHADER);
    m_plate->SetVisible(true);
    // Without the cluster m_model stays null, and Draw then shows the plate alone.
    if (Zodiv::PCluster* cluster = CBisManager::FindModelCluster(COMMON_GROUP, "yajirushi")) {
        m_model = new vor::zodiv::CAnimModel(GetGameWorld(), cluster, false);
    }
    Zodiv::PRendering::PMaterial* material = vor::zodiv::TShaderCtrl::GetMaterial(MATERIAL);
    if (material != nullptr) {
        CBisManager* common = CBisManager::GetInstance();
        CCatAsset* slot = common != nullptr ? common->GetPackages().GetAsset(COMMON_GROUP) : nullptr;
        Zodiv::PCluster* textures = CBisManager::FindTextureCluster(COMMON_GROUP, "yajirushi00");
        auto* texture = static_cast<Zodiv::PRendering::PTexture2D*>(CCatAssetManager::GetTexture(slot, textures, 0));
        vor::zodiv::SetTextureParameter(material, "TextureSampler", texture, nullptr, 0);
        // A first value without any turn; Update replaces it with the turned matrix.
        vor::zodiv::SetMaterialParameter(material, "matWorld", m_placement);
        if (m_model != nullptr) {
            if (Zodiv::PRendering::PMeshInstance* first = m_model->GetMeshInstance(0)) {
                if (Zodiv::PRendering::PMeshInstanceBounds* bounds = first->getBounds()) {
                    // Drawn in a view of its own: never culled.
                    const float low[3] = {-1000000.0f, -1000000.0f, -1000000.0f};
                    const float high[3] = {1000000.0f, 1000000.0f, 1000000.0f};
                    bounds->setMinMax(low, high);
                }
            }
        }
    }
    return vor::TASK_RUNNING;
}

int32_t TUIArrow::Update() {
    // The fade moves by a fixed step per update, not by time: 1.57 / 0.1046667 is 15 updates from
    // nothing to full. A step may pass either end slightly, and the next update sets the exact
    // limit.
    if (m_visible != 0) m_appear = m_appear < APPEAR_FULL ? m_appear + APPEAR_STEP : APPEAR_FULL;
    else m_appear = m_appear > 0.0f ? m_appear - APPEAR_STEP : 0.0f;
    // All four components count, so w has to come in as 0 for x, y and z to reach unit length. (0,
    // 0, 3, 0) gives z = 1, but running again on the stored (0, 0, 1, 1) would give about 0.71.
    float length = 0.0f;
    for (float v : m_orientation) length += v * v;
    length = std::sqrt(length);
    // A zero direction (standing on the guide point) keeps its zeros.
    if (length > 0.0f)
        for (float& v : m_orientation) v /= length;
    m_orientation[3] = 1.0f;

    // The way from the camera to the heroine against the way to the guide.
    float heroine[3] = {0.0f, 0.0f, 0.0f};
    // Without a player actor the origin stands in for the position.
    if (const TActor* player = CGameControl::GetPlayerActor()) std::copy_n(player->GetPosition(), 3, heroine);
    float camera[12];
    GetGameCameraInfo(GetGameplayCamera(), camera);
    // Elements 8 to 10 of the camera data serve as the camera's position.
    float view[3] = {heroine[0] - camera[8], heroine[1] - camera[9], heroine[2] - camera[10]};
    const float viewLength = std::sqrt(view[0] * view[0] + view[1] * view[1] + view[2] * view[2]);
    if (viewLength > 0.0f)
        for (float& v : view) v /= viewLength;
    float angles[4];
    ClampedLookAngles(angles, view, m_orientation, 3.14f);
    // Only the first two angles are used, so the arrow gets no roll.
    const Vector3 euler(angles[0], angles[1], 0.0f);
    Matrix4 turn;
    MatrixFromEuler(&turn, &euler);
    m_rotation = turn * Matrix4::translation(Vector3(0.0f, 0.0f, 0.0f));

    Zodiv::PRendering::PMaterial* material = vor::zodiv::TShaderCtrl::GetMaterial(MATERIAL);
    // The turn is applied first, about the model's own origin. In the other order the arrow would
    // swing around the middle of the screen.
    const Matrix4 world = m_placement * m_rotation;
    vor::zodiv::SetMaterialParameter(material, "matWorld", world);
    // The alpha is the raw fade value and goes up to 1.57, unlike the plate's, which Draw limits.
    const float colourScale[4] = {1.0f, 1.0f, 1.0f, m_appear};
    vor::zodiv::SetMaterialParameter(material, "ColorScale", colourScale);
    // The frame time is counted in sixtieths of a second, so the scroll runs at about -0.4 per
    // second at any frame rate, one whole texture length in 2.5 seconds.
    m_scroll -= vor::GetFrameTime() / 0.0166666f * 0.0066667f;
    const float scroll[4] = {1.0f, 1.0f, 0.0f, m_scroll};
    vor::zodiv::SetMaterialParameter(material, "UVScroll", scroll);
    return vor::TASK_RUNNING;
}

void TUIArrow::Draw(Zodiv::PRendering::PRenderer* renderer) {
    // Update is not tied to these conditions, so the fade and scroll go on while nothing is drawn.
    if (renderer == nullptr || m_hud.Get() == 0 || CGameControl::GetBarrierResult() != nullptr) return;
    const vor::zodiv::PolyDrawHandle handle = vor::zodiv::SetupAlphaBlendState(renderer);
    if (m_plate != nullptr) {
        // The plate reaches its full 0.85 once the fade passes 1, on the tenth update, while the
        // arrow's own value goes on rising to 1.57.
        const float alpha = std::min(m_appear * PLATE_ALPHA, PLATE_ALPHA);
        // The vertices change only with the fade.
        if (alpha != m_plateAlpha) {
            const float square[4][9] = {{0, 0, 0, PLATE_S0, PLATE_T0, 0, 0, 0, alpha},
                                        {1, 0, 0, PLATE_S1, PLATE_T0, 0, 0, 0, alpha},
                                        {0, 1, 0, PLATE_S0, PLATE_T1, 0, 0, 0, alpha},
                                        {1, 1, 0, PLATE_S1, PLATE_T1, 0, 0, 0, alpha}};
            // The alpha is remembered only when the upload succeeds, so a failed one is tried
            // again at the next draw. The starting value of -1 matches no real alpha and forces
            // the first upload.
            if (m_plate->SetVertices(&square[0][0], 4) == Zodiv::PE_NOERR) m_plateAlpha = alpha;
        }
        vor::zodiv::SetTextureParameter(m_plate->GetMaterial(), "baseTexture", GetEffectTexture(PLATE_TEXTURE), nullptr, 0);
        vor::zodiv::DrawPolyBase(handle, m_plate);
    }
    Zodiv::PRendering::PMeshInstance* instance = m_model != nullptr ? m_model->GetMeshInstance(0) : nullptr;
    // The small threshold also skips the arrow for the tiny remainder that repeated subtraction
    // can leave.
    if (instance == nullptr || !(m_appear > 0.000001f)) return;
    Zodiv::PGeometry::PMaterialSet* materials = instance->m_materialSet;
    if (materials == nullptr) return;
    // The arrow's own material stands aside for this one draw.
    Zodiv::PRendering::PMaterial* own = materials->getMaterial(0);
    renderer->m_sceneRenderPassType = &vor::zodiv::GetPolyBasePassType();
    materials->setMaterial(0, vor::zodiv::TShaderCtrl::GetMaterial(MATERIAL));
    renderer->renderMeshInstance(instance, materials, nullptr, renderer->getFrameCounter());
    // The set belongs to the model's instance and would otherwise keep the borrowed material after
    // this draw.
    materials->setMaterial(0, own);
}

// Stores the raw values; GetDirection returns them unnormalised until the next Update.
void TUIArrow::SetDirection(float x, float y, float z, float w) {
    m_orientation[0] = x;
    m_orientation[1] = y;
    m_orientation[2] = z;
    m_orientation[3] = w;
}
