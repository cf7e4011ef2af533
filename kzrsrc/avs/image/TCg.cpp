/*
 * Lays picture parts out on a 1280 by 720 grid and steps the parts that have work to do. Add gives
 * a part its serial and wakes it; Update steps the busy parts, deletes the finished ones and drops
 * those that merely wait, and PostEvent or ResumeParts brings a dropped part back through Wake.
 * Both vectors stay sorted by serial, which the binary searches rely on.
 */
#include "TCg.h"

#include <algorithm>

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
    // The suspended bit is masked out first, so a part that finished while suspended still counts
    // as ending.
    return (GetState() & ~vor::TASK_SUSPENDED) != vor::TASK_FINISHED;
}

void TCg::Layout(const CgParams& p, uint32_t mask) {
    const float width = float(p.m_sourceWidth) * p.m_scaleX;
    const float height = float(p.m_sourceHeight) * p.m_scaleY;
    // x and y give the part's centre, measured from the middle of the layout: x 320 with width 128
    // gives left (320 - 64) / 1280 + 0.5 = 0.7.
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
    // Nearest ancestor first, so each step works in that parent's space: x 10 under a parent at x
    // 100 with scale 2 becomes 120. Order is overwritten at every level, so the topmost ancestor's
    // wins.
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

// Holds one event: a second post before delivery replaces the first code. A post to a part not yet
// in a list waits until Add wakes it.
void TCg::PostEvent(vor::TaskEventCode code) {
    m_partEventPending = true;
    m_partEventCode = code;
    if (m_list != nullptr) m_list->Wake(this);
}

TCgList::~TCgList() {
    for (size_t i = m_parts.size(); i-- > 0;) delete m_parts[i];
}

int32_t TCgList::Init() {
    return vor::TASK_RUNNING;
}

int32_t TCgList::OnEvent(vor::TaskEventCode code) {
    if (GetParent() != nullptr) GetParent()->PostEvent(code);
    return GetState();
}

void TCgList::Add(TCg* part) {
    part->m_list = this;
    part->m_serial = m_nextSerial++;
    m_parts.push_back(part);
    Wake(part);
}

void TCgList::Wake(TCg* part) {
    if (part->m_queued) return;
    part->m_queued = true;
    const auto at = std::lower_bound(m_busy.begin(), m_busy.end(), part,
                                     [](const TCg* a, const TCg* b) { return a->m_serial < b->m_serial; });
    // With the cursor at 3, an insert at 3 pushes the stepped part to 4, and without the shift it
    // would be stepped twice; an insert at 4 is still reached in this walk.
    const size_t index = size_t(at - m_busy.begin());
    m_busy.insert(at, part);
    // A part woken behind the one being stepped has had its turn this frame,
    // as a task placed before the current one in a walk would have.
    if (m_stepping && index <= m_cursor) ++m_cursor;
}

void TCgList::ResumeParts() {
    for (TCg* part : m_parts) {
        part->SetState(part->GetState() & ~vor::TASK_SUSPENDED);
        part->ResumeChildren();
        if (!IsIdle(part)) Wake(part);
    }
}

// One task's visit in a walk: own step, children, own event.
void TCgList::StepPart(TCg* part) {
    if (part->GetState() == vor::TASK_CREATED) {
        part->SetState(part->Init());
    } else if (part->GetState() == vor::TASK_RUNNING) {
        part->SetState(part->Update());
    }
    // Read again because the step above may have ended the part; an ended or suspended part runs
    // no children, and its event stays pending.
    const int32_t state = part->GetState();
    if (state != vor::TASK_RUNNING && state != vor::TASK_WAITING) return;
    if (part->GetFirstChild() != nullptr) part->GetFirstChild()->Run();
    if (part->m_partEventPending) {
        part->SetState(part->OnEvent(part->m_partEventCode));
        // Cleared after the call: a post made during OnEvent is lost.
        part->m_partEventPending = false;
    }
}

bool TCgList::IsIdle(const TCg* part) {
    return part->GetState() == vor::TASK_WAITING && part->GetFirstChild() == nullptr && !part->m_partEventPending;
}

void TCgList::Remove(TCg* part) {
    const auto at = std::lower_bound(m_parts.begin(), m_parts.end(), part,
                                     [](const TCg* a, const TCg* b) { return a->m_serial < b->m_serial; });
    if (at != m_parts.end() && *at == part) m_parts.erase(at);
}

int32_t TCgList::Update() {
    m_stepping = true;
    // Indexed, with the size read each turn, because Wake can insert into m_busy during a step and
    // would invalidate iterators.
    for (m_cursor = 0; m_cursor < m_busy.size(); ++m_cursor) StepPart(m_busy[m_cursor]);
    m_stepping = false;
    // Backwards, so an erase moves only entries already handled.
    for (size_t i = m_busy.size(); i-- > 0;) {
        TCg* part = m_busy[i];
        if (part->GetState() == vor::TASK_FINISHED) {
            m_busy.erase(m_busy.begin() + std::ptrdiff_t(i));
            // Must precede the delete, since the search reads the part's serial.
            Remove(part);
            delete part;
        } else if (IsIdle(part)) {
            part->m_queued = false;
            m_busy.erase(m_busy.begin() + std::ptrdiff_t(i));
        }
    }
    return vor::TASK_RUNNING;
}
