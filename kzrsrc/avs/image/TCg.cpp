#include "TCg.h"

#include "PolyBase.h"
#include "Text.h"
#include "TextSlotTable.h"

namespace {

constexpr float kLayoutWidth = 1280.0f;
constexpr float kLayoutHeight = 720.0f;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

}  // namespace

TCg::TCg(int32_t key, const CgParams& params, TCg* parent) : m_params(params), m_key(key), m_parent(parent) {}

TCg::~TCg() {
    delete m_picture;  // its buffers wait for the frames that still draw it
    if (m_text != nullptr) CText::Release(m_text);
}

int32_t TCg::Init() {
    return vor::TASK_WAITING;
}

bool TCg::IsLive() const {
    return (GetState() & ~vor::TASK_SUSPENDED) != vor::TASK_FINISHED;
}

void TCg::Layout(const CgParams& p, uint32_t mask) {
    const float width = float(p.m_sourceWidth) * p.m_scaleX;
    const float height = float(p.m_sourceHeight) * p.m_scaleY;
    const float left = (p.m_x - width / 2) / kLayoutWidth + 0.5f;
    const float top = (p.m_y - height / 2) / kLayoutHeight + 0.5f;
    if (m_picture != nullptr) {
        if (mask & CG_LAYOUT_RECT) {
            m_picture->SetRectRotateCenter(left, top, width / kLayoutWidth, height / kLayoutHeight,
                                           p.m_rotation * kDegreesToRadians);
        }
        if (mask & CG_LAYOUT_UV) {
            m_picture->SetUVRect(p.m_sourceX, p.m_sourceY, p.m_sourceWidth, p.m_sourceHeight);
        }
        if (mask & CG_LAYOUT_COLOUR) m_picture->SetColorScale(p.m_red, p.m_green, p.m_blue, p.m_alpha);
    }
    if (m_text != nullptr) {
        if (mask & CG_LAYOUT_RECT) CText::SetPosition(m_text, left, top, uint32_t(m_alignment), p.m_scaleX);
        if (mask & CG_LAYOUT_COLOUR) CText::SetColor(m_text, &p.m_red);
    }
}

CgParams TCg::Compose() const {
    CgParams c = m_params;
    for (const TCg* a = m_parent; a != nullptr; a = a->m_parent) {
        const CgParams& p = a->m_params;
        c.m_x = p.m_scaleX * c.m_x + p.m_x;
        c.m_y = p.m_scaleY * c.m_y + p.m_y;
        c.m_scaleX *= p.m_scaleX;
        c.m_scaleY *= p.m_scaleY;
        c.m_red *= p.m_red;
        c.m_green *= p.m_green;
        c.m_blue *= p.m_blue;
        c.m_alpha *= p.m_alpha;
        c.m_rotation += p.m_rotation;
        c.m_order = p.m_order;
    }
    return c;
}

void TCg::RefreshText() {
    if (m_text == nullptr) return;
    CText::SetText(m_text, TextSlotTable::GetText(NameHash(m_key)));
    CText::SetColor(m_text, &m_params.m_red);
}
