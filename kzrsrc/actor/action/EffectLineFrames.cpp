// What the effect lines do as their action runs: each asks the actor's
// effect component to start and end what it binds to the line. Line effects
// and blood go through the actor's strategy, which a mirage refuses.
#include <algorithm>
#include <cmath>

#include "AcnData.h"
#include "AcnLine.h"
#include "EntityKinds.h"
#include "TAcrAcnEffect.h"
#include "TAcrAction.h"

namespace {

TAcrAcnEffect* LineEffect(const AcnRunContext* context) {
    TAcrEntity* entity = context != nullptr ? context->m_entity : nullptr;
    return entity != nullptr ? entity->GetEffect() : nullptr;
}

}  // namespace

bool CAcnLineEffect::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrAcnEffect* effect = LineEffect(context);
    if (effect == nullptr) return false;
    // Cells 0 and -1 as written mean the whole action, from its first frame on.
    const uint8_t* row = GetRow();
    const bool whole = row != nullptr && AcnCellInt(row, 0) == 0 && AcnCellInt(row, 1) == -1 &&
                       context->HasMark(ACN_MARK_FIRST_FRAME);
    if (whole || context->IsInWindow(m_start, m_end))
        effect->RequestLineEffectGated(this);
    else
        effect->EndLineEffect(this);
    return false;
}

void CAcnLineEffect::OnEnd(AcnActionRecord*, AcnRunContext* context) const {
    TAcrAcnEffect* effect = LineEffect(context);
    if (effect == nullptr) return;
    effect->EndLineEffect(this);
    effect->ResetActionHit();
}

bool CAcnLineBefTransformEffect::OnFrame(AcnActionRecord* record, AcnRunContext* context) const {
    TAcrEntity* entity = context != nullptr ? context->m_entity : nullptr;
    if (entity == nullptr || entity->IsProxyActive()) return false;
    return CAcnLineEffect::OnFrame(record, context);
}

bool CAcnLineAftTransformEffect::OnFrame(AcnActionRecord* record, AcnRunContext* context) const {
    TAcrEntity* entity = context != nullptr ? context->m_entity : nullptr;
    if (entity == nullptr || !entity->IsProxyActive()) return false;
    return CAcnLineEffect::OnFrame(record, context);
}

CAcnLineBlood::CAcnLineBlood(const CAcnLineData& data)
    : CAcnLineEffectBase(data), m_interval(data.GetFloat(16)), m_option(data.GetFlag(15)) {}

bool CAcnLineBlood::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrAcnEffect* effect = LineEffect(context);
    if (effect == nullptr) return false;
    // One-shot as the row is written: an end of -1 makes one too.
    const float end = context->ResolveEnd(m_end);
    if (m_end - m_start < 1e-4f) {
        if (context->IsInWindow(m_start, m_end)) effect->RequestSourceEffect(this);
        return false;
    }
    if (context->IsCrossed(m_start)) {
        effect->RequestSourceEffect(this);
    } else if (context->IsCrossed(end)) {
        effect->EndSourceEffect(this);
        return false;
    }
    if (m_interval > 0.0f) {
        // Only the marks this step can cross, each from the start (a sum of
        // small intervals may stop moving); the repeat ends at the first
        // spawn that finds no free slot, so a tiny interval from the data
        // spawns what fits and no more.
        const double start = m_start, interval = m_interval;
        const double limit = std::min(static_cast<double>(end), static_cast<double>(context->m_frame));
        double k = std::ceil((static_cast<double>(context->m_prevFrame) - start) / interval);
        if (!(k >= 1.0)) k = 1.0;
        for (;;) {
            const double at = start + k * interval;
            if (!(at < limit)) break;
            if (context->IsCrossed(static_cast<float>(at)) && !effect->RequestSourceEffect(this)) break;
            const double next = k + 1.0;
            if (next == k) break;
            k = next;
        }
    }
    return false;
}

void CAcnLineBlood::OnEnd(AcnActionRecord*, AcnRunContext* context) const {
    if (TAcrAcnEffect* effect = LineEffect(context)) effect->EndSourceEffect(this);
}

bool CAcnLineModel::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrAcnEffect* effect = LineEffect(context);
    if (effect == nullptr) return false;
    if (context->IsCrossed(m_start))
        effect->StartModelEffect(this);
    else if (context->IsCrossed(context->ResolveEnd(m_end)))
        effect->EndModelEffect(this);
    return false;
}

void CAcnLineModel::OnEnd(AcnActionRecord*, AcnRunContext* context) const {
    if (TAcrAcnEffect* effect = LineEffect(context)) effect->EndModelEffect(this);
}

bool CAcnLineTrace::OnBegin(AcnActionRecord*, AcnRunContext* context) const {
    TAcrAcnEffect* effect = LineEffect(context);
    if (effect == nullptr || !context->m_entity->IsPlayer()) return false;
    if (GetRow() == nullptr || AcnCellInt(GetRow(), 13) != 1) return false;
    effect->StartTraceEffect(this);
    return false;
}

void CAcnLineTrace::OnEnd(AcnActionRecord*, AcnRunContext* context) const {
    if (TAcrAcnEffect* effect = LineEffect(context)) effect->EndTraceEffect(this);
}
