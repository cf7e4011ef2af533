/*
 * Runs an actor's actions: requests by name or from combo steps are queued and tested against the
 * running action, and one winner takes over while actions without motion run beside it. Instances
 * come from a fixed pool and travel through linked lists for free, requested, held, started and
 * running ones, all sharing one link field. Step moves started instances into the chain, runs
 * their frame lines and then settles the waiting requests. An ended instance keeps its place until
 * the next chain run, where the current one becomes the previous and others return to the pool.
 * The remaining methods answer questions from the current instance or draw its timing.
 */
#include "TAcrAction.h"

#include <cfloat>
#include <cstring>

#include "AcnLine.h"
#include "ActionTiming.h"
#include "AcnManager.h"
#include "ActorTypes.h"
#include "InputCommand.h"
#include "TAcrEntity.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "Task.h"

// --- run context ------------------------------------------------------------------

void AcnRunContext::Clear() {
    // Wipes the whole context bytewise, so its fields must stay plain data. The three values below
    // are the defaults that are not zero: control mode 4 stands for none, and -1 for no requesting
    // group or step.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_controlMode = 4;
    m_requestGroup = -1;
    m_requestStep = -1;
}

// The range is half open, so a mark fires in one step only: with mark 10, the step from 9.5 to 10
// does not fire, the step from 10 to 11 does, and the step from 11 on does not.
bool AcnRunContext::IsCrossed(float mark) const {
    return m_prevFrame <= mark && mark < m_frame;
}

// A negative end means the end of the action, so a row can leave it open. Without an action the
// negative value is returned unchanged.
float AcnRunContext::ResolveEnd(float end) const {
    return end < 0.0f && m_action != nullptr ? m_action->m_endFrame : end;
}

bool AcnRunContext::IsInWindow(float start, float end) const {
    return AcnWindowHit(start, ResolveEnd(end), m_prevFrame, m_frame);
}

// The first case is a plain overlap of the step p to f with the window s to e. The second lets a
// window of no length act as a mark: 5 to 5 is hit by the step 5 to 6. The third serves a step in
// which no time passed: p = f = 10 hits the window 10 to 20, which the first case would miss.
bool AcnWindowHit(float s, float e, float p, float f) {
    return (s < f && e > p) || (s >= e && s < f && e >= p) || (p >= f && s <= f && e > p);
}

// --- lists and pool -----------------------------------------------------------------

bool AcnProcList::Remove(CAcnProc* proc) {
    // Walks the addresses of the links rather than the nodes, so removing the head needs no case
    // of its own.
    for (CAcnProc** at = &m_head; *at != nullptr; at = &(*at)->m_next) {
        if (*at == proc) {
            *at = proc->m_next;
            // Clears the link so that the instance does not drag the rest of its old list into the
            // next one.
            proc->m_next = nullptr;
            return true;
        }
    }
    return false;
}

int32_t AcnProcList::Count() const {
    int32_t count = 0;
    for (const CAcnProc* p = m_head; p != nullptr; p = p->m_next) ++count;
    return count;
}

// Allocates all instances up front. m_pool owns them; the lists only link them, so the destructor
// can delete through m_pool wherever an instance happens to be.
CAcnEntry::CAcnEntry(TAcrEntity* entity, int32_t poolSize) : m_entity(entity) {
    // With the room reserved, push_back cannot throw between the new and its storing, which would
    // leak the instance.
    m_pool.reserve(static_cast<size_t>(poolSize));
    try {
        for (int32_t i = 0; i < poolSize; ++i) {
            m_pool.push_back(new CAcnProc);
            m_free.Push(m_pool.back());
        }
    } catch (...) {
        // No destructor runs for an entry left half made.
        for (CAcnProc* proc : m_pool) delete proc;
        throw;
    }
}

CAcnEntry::~CAcnEntry() {
    for (CAcnProc* proc : m_pool) delete proc;
}

namespace {

// The timing display's colours.
enum : int32_t { ACN_BAR_RED = 0, ACN_BAR_BLUE = 2, ACN_BAR_YELLOW = 3, ACN_BAR_CYAN = 4 };


// Two combo requests are the same only when they come from the same step, even if their steps
// share an action. If either has no step, as a request by name, the actions decide.
bool SameRequest(const CAcnProc* a, const CAcnProc* b) {
    if (a->m_context.m_step != nullptr && b->m_context.m_step != nullptr) return a->m_context.m_step == b->m_context.m_step;
    return a->m_context.m_action == b->m_context.m_action;
}

// The step's order key refines the priority, so it ranks requests that share one.
double RequestValue(const CAcnProc* proc) {
    const AcnComboStep* step = proc->m_context.m_step;
    return proc->m_context.m_priority + (step != nullptr ? step->m_orderKey : 0.0);
}

// RequestCombos and RequestFromSpare enter at depth 1, so the search goes through depths 1, 2 and
// 3.
enum : int32_t { DEEP_LEVELS = 3 };

}  // namespace

// --- the component ------------------------------------------------------------------

TAcrAction::TAcrAction(TActor* actor, TAcrEntity* entity) : TAcrCore(actor) {
    // Stays 0 without action data. TakeFree then finds nothing and each request fails quietly.
    int32_t poolSize = 0;
    CAcnManager* data = nullptr;
    if (GetActData(&data)) {
        int32_t branches = 0;
        for (int32_t g = 0; g < data->GetComboGroupCount(); ++g) branches += data->GetComboBranchCount(g);
        // Fewer than 6 branches give 8 instances, otherwise there are three more than branches: 5
        // gives 8, 6 gives 9, 20 gives 23.
        poolSize = branches < 6 ? 8 : branches + 3;
    }
    // The scratch first: the entry is freed only by the destructor, which a
    // throw from here on would skip.
    m_scratch.reserve(static_cast<size_t>(poolSize));
    m_entry = new CAcnEntry(entity, poolSize);
}

TAcrAction::~TAcrAction() {
    delete m_entry;
}

CAcnManager* TAcrAction::GetCatalogue() const {
    CAcnManager* data = nullptr;
    return GetActData(&data) ? data : nullptr;
}

// Falls back on the component's own entity when the entry was made without one; the result can
// still be null, and callers test for it.
TAcrEntity* TAcrAction::Entity() const {
    return m_entry->m_entity != nullptr ? m_entry->m_entity : GetEntity();
}

float TAcrAction::GetTimeScale() const {
    TAcrEntity* entity = Entity();
    return GetActorTimeScale(entity);
}

int32_t TAcrAction::Update() {
    Step(vor::GetFrameTime());
    return vor::TASK_RUNNING;
}

// The order matters: time passes for the running instances first, and the requests are then judged
// against the frame they reached. A request accepted here therefore gets no further time until the
// next Step.
void TAcrAction::Step(float frameTime) {
    TAcrEntity* entity = Entity();
    CAcnProc* current = m_active.m_current;
    if (entity != nullptr && entity->IsPlayer()) {
        // The timer counts seconds scaled by the actor's time and goes below zero once; after that
        // it is left alone.
        if (m_hitTimer >= 0.0f) m_hitTimer -= GetTimeScale() * frameTime;
        if (current != nullptr && current->m_context.HasMark(ACN_MARK_HIT) && current->m_context.HasMark(ACN_MARK_NEW_HIT)) {
            // Turns a fresh hit into a quarter second of "recent hit". The new hit mark is cleared
            // so that the timer is not refilled each step, while the hit mark itself stays.
            m_hitTimer = 0.25f;
            current->m_context.SetMark(ACN_MARK_NEW_HIT, false);
        }
    }
    while (CAcnProc* started = m_active.m_started.Pop()) m_active.m_chain.Push(started);
    // Frame time is in seconds and the lines count frames at 60 a second: 1/60 s at scale 1 gives
    // a step of 1, at scale 0.5 a step of 0.5.
    RunChain(GetTimeScale() * frameTime * 60.0f);
    Settle();
}

// Tail first: every instance's successors are run before it, and what its
// state leaves in its place (itself, or its successor when it leaves) takes
// its place in the chain.
void TAcrAction::RunChain(float step) {
    // The loop rewrites the links as it goes, so it works from a copy of the chain. The scratch
    // was reserved for the whole pool, and an instance is in the chain once, so this does not
    // allocate.
    std::vector<CAcnProc*>& items = m_scratch;
    items.clear();
    for (CAcnProc* p = m_active.m_chain.m_head; p != nullptr; p = p->m_next) items.push_back(p);
    CAcnProc* next = nullptr;
    for (size_t i = items.size(); i-- > 0;) {
        CAcnProc* proc = items[i];
        proc->m_next = next;
        if (proc->m_state == CAcnProc::RUNNING) {
            // An instance that ends here stays linked for the rest of this step and is taken out
            // by the next run of the chain, so its context can still be read in between.
            if (Advance(proc, step)) End(proc);
            next = proc;
            continue;
        }
        proc->m_next = nullptr;
        if (proc == m_active.m_current) {
            // It stays allocated as the previous action; the one it replaces
            // goes back unless it still waits nearer the head of the chain.
            CAcnProc* old = m_active.m_previous;
            m_active.m_previous = proc;
            m_active.m_current = nullptr;
            m_active.m_currentRecord = nullptr;
            bool waiting = false;
            // An old previous action that is still ahead in the copy gets its own turn later in
            // this loop and is freed there. Freeing it here too would put it on the free list
            // twice.
            for (size_t j = 0; j < i; ++j) waiting |= items[j] == old;
            if (old != nullptr && old != proc && !waiting) m_entry->m_free.Push(old);
        } else if (proc != m_active.m_previous) {
            // An ended side action goes back to the pool. The previous action is left out of the
            // chain but stays allocated, since ResumePrevious and Switch still read its context.
            m_entry->m_free.Push(proc);
        }
    }
    m_active.m_chain.m_head = next;
}

bool TAcrAction::Advance(CAcnProc* proc, float step) {
    // With time stopped the lines are not run at all and the previous frame is kept, so no mark is
    // passed twice.
    if (step <= 0.0f) return false;
    AcnRunContext& c = proc->m_context;
    c.m_prevFrame = c.m_frame;
    c.m_prevTotal = c.m_total;
    c.m_frame += step;
    c.m_total += step;
    bool finished = false;
    // The results are gathered with |= so that the remaining lines still run after one reports the
    // end.
    for (CAcnLine* line : c.m_action->m_lists[ACN_LIST_FRAME]) finished |= line->OnFrame(c.m_action, &c);
    return finished;
}

// Starts an instance that is already on the started list: state and speed first, then the begin
// lines, then one frame pass at the start frame. A line that reports the end in either pass ends
// the action at once.
void TAcrAction::Begin(CAcnProc* proc) {
    AcnRunContext& c = proc->m_context;
    AcnActionRecord* action = c.m_action;
    TAcrEntity* entity = Entity();
    TAcrState* state = entity != nullptr ? entity->GetState() : nullptr;
    proc->m_state = CAcnProc::RUNNING;
    // Only the main action tells the state and uses up m_nextSpeed. A side action leaves both
    // alone, so the speed set for the next main action is not lost to it.
    if (proc == m_active.m_current) {
        if (state != nullptr) {
            state->OnActionStart(&c);
            state->SetActionSpeedRate(m_nextSpeed);
        }
        m_nextSpeed = 1.0f;
    }
    TAcrModel* model = entity != nullptr ? entity->GetModel() : nullptr;
    const float offset = model != nullptr ? model->TakeMotionOffset() : 0.0f;
    // A motion offset of 4 and an animation that starts at frame 10 begin the action at 14.
    // Without an animation line the offset alone counts.
    const float start =
        offset + (action->m_anime != nullptr ? static_cast<CAcnLineAnime*>(action->m_anime)->GetStartFrame() : 0.0f);
    c.m_frame = c.m_total = start;
    // Set before the begin lines, so they already run in the new phase.
    if (action->m_controlPhase != CONTROL_NONE && entity != nullptr) entity->SaveAndSetPhase(action->m_controlPhase);
    bool done = false;
    for (CAcnLine* line : action->m_lists[ACN_LIST_BEGIN]) done |= line->OnBegin(action, &c);
    if (done) {
        End(proc);
        return;
    }
    c.SetMark(ACN_MARK_FIRST_FRAME, true);
    c.m_prevFrame = c.m_prevTotal = start;
    // Makes the first pass cover marks at frame 0: the step runs from 0 to the smallest float, and
    // IsCrossed needs the mark to lie below m_frame. The next Advance starts from that tiny value,
    // so the mark does not fire again. With a larger start the addition is lost in rounding, and a
    // mark at the start frame fires in the first Advance.
    c.m_frame += FLT_TRUE_MIN;
    c.m_total += FLT_TRUE_MIN;
    for (CAcnLine* line : action->m_lists[ACN_LIST_FRAME]) done |= line->OnFrame(action, &c);
    c.SetMark(ACN_MARK_FIRST_FRAME, false);
    if (done) End(proc);
}

// Runs the end lines while the state still reads as running and sets ENDED last. It neither
// unlinks nor frees the instance; RunChain does that.
void TAcrAction::End(CAcnProc* proc) {
    TAcrEntity* entity = Entity();
    TAcrState* state = entity != nullptr ? entity->GetState() : nullptr;
    if (state != nullptr && state->IsTwinFlagMatch()) state->StartTwinFollow();
    AcnActionRecord* action = proc->m_context.m_action;
    if (action != nullptr)
        for (CAcnLine* line : action->m_lists[ACN_LIST_END]) line->OnEnd(action, &proc->m_context);
    // This touches the current action whichever instance ends, and the timer below is reset with
    // it, so the end of a side action also ends a recent hit.
    if (m_active.m_current != nullptr) m_active.m_current->m_context.SetMark(ACN_MARK_NEW_HIT, false);
    m_hitTimer = -1.0f;
    proc->m_state = CAcnProc::ENDED;
}

// Null when the pool is used up, which callers must expect. A fresh instance counts as ended until
// Begin sets it running.
CAcnProc* TAcrAction::TakeFree() {
    CAcnProc* proc = m_entry->m_free.Pop();
    if (proc != nullptr) proc->m_state = CAcnProc::ENDED;
    return proc;
}

void TAcrAction::ReturnFree(CAcnProc* proc) {
    // The spare instance is a member of m_active and not of the pool, so it must not reach the
    // free list.
    if (proc == nullptr || proc == &m_active.m_spareInstance) return;
    // An instance is on one list at most; it may still sit in the chain.
    m_active.m_chain.Remove(proc) || m_active.m_started.Remove(proc);
    // Drops the pointers to the instance, since the pool may hand it out again for another action.
    if (proc == m_active.m_previous) m_active.m_previous = nullptr;
    if (proc == m_active.m_current) m_active.m_current = nullptr;
    proc->m_next = nullptr;
    m_entry->m_free.Push(proc);
}

// Must come before any other field is filled, because Clear wipes them all. The link check is on
// by default; RequestByName may switch it off afterwards.
void TAcrAction::SetUp(AcnRunContext& context) {
    context.Clear();
    TAcrEntity* entity = Entity();
    context.m_entity = entity;
    TAcrCtrl* ctrl = entity != nullptr ? entity->GetCtrl() : nullptr;
    if (ctrl != nullptr) context.m_stickAngleValid = ctrl->GetStickAngle(&context.m_stickAngle);
    context.m_marks = ACN_MARK_LINK_CHECK;
    context.m_controlMode = entity != nullptr ? entity->GetControlMode() : 4;
}

// Decides whether an action may be requested at all. The masks are compared first, then each start
// line must agree.
bool TAcrAction::StartTest(const AcnActionRecord* action, AcnRunContext* candidate, CAcnProc* current) const {
    if (action->m_lists[ACN_LIST_ALL].empty()) return false;
    if (action->m_cancelMask != 0) {
        if (current != nullptr && current->m_context.m_action != nullptr) {
            // One shared bit is enough: a running mask of 6 allows a cancel mask of 4 and refuses
            // 1. With nothing running, bit 0 of the cancel mask is required instead, so 1 passes
            // and 6 fails. A mask of 0 skips the test.
            if ((current->m_context.m_action->m_nextMask & action->m_cancelMask) == 0) return false;
        } else if ((action->m_cancelMask & 1) == 0) {
            return false;
        }
    }
    for (CAcnLine* line : action->m_lists[ACN_LIST_START])
        if (!line->CanStart(candidate, current)) return false;
    return true;
}

// Asks whether the running action lets this one follow now. A refused request is not lost: it
// stays in the list, and Settle asks again as the frame moves on.
bool TAcrAction::LinkTest(CAcnProc* request) const {
    const AcnRunContext& r = request->m_context;
    // A request made from the spare instance is measured against that copy of the previous action
    // and not against the current one.
    CAcnProc* from = r.m_linked != nullptr ? r.m_linked : m_active.m_current;
    if (r.m_action->m_cancelMask == 0 || !r.HasMark(ACN_MARK_LINK_CHECK) || from == nullptr) return true;
    const AcnActionRecord* running = from->m_context.m_action;
    // One agreeing line is enough, unlike in StartTest and RunTest. A running action without link
    // lines therefore holds back requests that have a cancel mask.
    for (CAcnLine* line : running->m_lists[ACN_LIST_LINK])
        if (line->CanLink(&r, from->m_context.m_frame, running->m_endFrame)) return true;
    return false;
}

// Each run line must agree. The instance handed to them is null when nothing is linked and nothing
// runs.
bool TAcrAction::RunTest(CAcnProc* request) const {
    CAcnProc* from = request->m_context.m_linked != nullptr ? request->m_context.m_linked : m_active.m_current;
    for (CAcnLine* line : request->m_context.m_action->m_lists[ACN_LIST_RUN])
        if (!line->CanRun(&request->m_context, from)) return false;
    return true;
}

bool TAcrAction::IsDuplicate(const AcnProcList& list, const CAcnProc* proc) const {
    for (const CAcnProc* p = list.m_head; p != nullptr; p = p->m_next)
        if (p != proc && SameRequest(p, proc)) return true;
    return false;
}

// Queues an action by its name and settles at once, so it may already have begun when this
// returns. True means that it was queued, not that it was accepted.
bool TAcrAction::RequestByName(NameHash name, bool linkCheck) {
    CAcnManager* data = GetCatalogue();
    CAcnProc* proc = TakeFree();
    if (proc == nullptr) return false;
    AcnActionRecord* action = nullptr;
    if (data == nullptr || !data->FindAction(name, &action)) {
        m_entry->m_free.Push(proc);
        return false;
    }
    SetUp(proc->m_context);
    proc->m_context.m_action = action;
    proc->m_context.m_priority = ACN_PRIORITY_NAME;
    // Tested once the context is filled, as the comparison reads it. A request by name has no
    // step, so a combo request for the same action that already waits makes this one fail.
    if (IsDuplicate(m_entry->m_requests, proc)) {
        m_entry->m_free.Push(proc);
        return false;
    }
    // Without the link check LinkTest lets the request through at once, and only the run lines can
    // still hold it back.
    proc->m_context.SetMark(ACN_MARK_LINK_CHECK, linkCheck);
    m_entry->m_requests.Push(proc);
    Settle();
    return true;
}

bool TAcrAction::RequestAction(const CActionRequest& request) {
    if (request.m_key == nullptr) return false;
    return RequestByName(static_cast<NameHash>(request.m_key->m_hash), (request.m_flags & REQUEST_OPTION_1) != 0);
}

bool TAcrAction::IsAction(const CHash& key) const {
    CAcnManager* data = GetCatalogue();
    AcnActionRecord* action = nullptr;
    return data != nullptr && data->FindAction(static_cast<NameHash>(key.m_hash), &action);
}

// Fills the given instance for a step and tests it: input first, then StartTest. On failure the
// instance is left with stale data, which is harmless as the next try sets it up again.
bool TAcrAction::TryStep(AcnComboStep* step, CAcnProc* from, bool strict, CAcnProc* proc) const {
    if (step == nullptr || !step->HasAction()) return false;
    // The strict form is for held requests and the deeper search: the step must need input and its
    // action must have motion.
    if (strict && (step->IsInputFree() || !step->m_action->HasFlagA(ACN_A_HAS_MOTION))) return false;
    AcnRunContext& c = proc->m_context;
    const_cast<TAcrAction*>(this)->SetUp(c);
    c.m_action = step->m_action;
    c.m_step = step;
    c.m_priority = ACN_PRIORITY_COMBO;
    TAcrEntity* entity = c.m_entity;
    TAcrCtrl* ctrl = entity != nullptr ? entity->GetCtrl() : nullptr;
    if (ctrl == nullptr || !ctrl->TestStepInput(step)) return false;
    return StartTest(step->m_action, &c, from);
}

// Notes where the request came from, which Compare uses later to rank combos. Needs a context with
// a step, so it may follow only a successful TryStep.
void TAcrAction::RecordRequest(CAcnProc* proc, CAcnProc* from) const {
    AcnRunContext& c = proc->m_context;
    c.m_priority = ACN_PRIORITY_COMBO;
    if (from != nullptr) {
        const AcnRunContext& f = from->m_context;
        const bool free = c.m_step->IsInputFree();
        // An input-free step counts from the end of the action, other steps from the frame
        // reached, cut to whole frames: 12.7 is stored as 12.
        c.m_requestFrame = static_cast<int32_t>(free && f.m_action != nullptr ? f.m_action->m_endFrame : f.m_frame);
        if (f.m_step != nullptr) {
            c.m_requestGroup = f.m_step->m_group;
            c.m_requestStep = f.m_step->m_step;
        }
    }
    // Runs for each accepted step, even when the request is then dropped as a duplicate.
    if (c.m_step->m_input != nullptr) c.m_step->m_input->RunStepEffect(c.m_entity);
}

// Requests the steps that follow the one in from, and returns how many were accepted, duplicates
// included. Callers search deeper only on 0, so a request that already waits must still count.
int32_t TAcrAction::RequestLinks(CAcnProc* from, AcnProcList& list, bool strict, CAcnProc* linkedFrom, bool spareMarks) {
    const AcnComboStep* step = from != nullptr ? from->m_context.m_step : nullptr;
    if (step == nullptr || !step->HasAction()) return 0;
    int32_t accepted = 0;
    CAcnProc* proc = nullptr;
    for (const AcnComboLink* link = step->m_links; link != nullptr; link = link->m_next) {
        // One instance serves link after link until it is pushed, so failed links cost nothing
        // from the pool. The loop stops when the pool is empty.
        if (proc == nullptr && (proc = TakeFree()) == nullptr) break;
        if (!TryStep(link->m_step, from, strict, proc)) continue;
        RecordRequest(proc, from);
        // Has to come after TryStep, which clears the whole context; the same holds for the marks
        // below.
        proc->m_context.m_linked = linkedFrom;
        if (spareMarks) {
            const AcnRunContext& s = from->m_context;
            if (s.HasMark(ACN_MARK_INSIDE_WINDOW)) {
                proc->m_context.SetMark(ACN_MARK_WINDOW_KNOWN, true);
                proc->m_context.SetMark(ACN_MARK_INSIDE_WINDOW, true);
            }
            proc->m_context.SetMark(ACN_MARK_FINAL_LEVEL, s.HasMark(ACN_MARK_FINAL_LEVEL));
        }
        ++accepted;
        // The instance is kept and filled anew for the next link.
        if (IsDuplicate(list, proc)) continue;
        list.Push(proc);
        proc = nullptr;
    }
    if (proc != nullptr) m_entry->m_free.Push(proc);
    return accepted;
}

// Each link tried as though it were running: its own links are requested,
// level by level, until one yields a request.
int32_t TAcrAction::RequestDeepLinks(AcnComboStep* step, CAcnProc* from, AcnProcList& list, int32_t depth,
                                     bool spareMarks) {
    if (step == nullptr || depth > DEEP_LEVELS) return 0;
    int32_t accepted = 0;
    for (AcnComboLink* link = step->m_links; link != nullptr; link = link->m_next) {
        // Lives on the stack and is only read as the source of the links. Requests get the spare
        // instance or null as their linked source, not this probe, which is gone after the turn of
        // the loop.
        CAcnProc probe;
        probe.m_context = from->m_context;
        probe.m_context.m_step = link->m_step;
        probe.m_context.m_action = link->m_step->m_action;
        if (probe.m_context.m_action == nullptr) continue;
        accepted += RequestLinks(&probe, list, true, spareMarks ? &m_active.m_spareInstance : nullptr, spareMarks);
    }
    // Goes down a level only when this one gave nothing. In a chain A, B, C, D, E with A running,
    // depth 1 tries C, depth 2 tries D and depth 3 tries E.
    if (accepted == 0 && depth < DEEP_LEVELS)
        for (AcnComboLink* link = step->m_links; link != nullptr; link = link->m_next)
            accepted += RequestDeepLinks(link->m_step, from, list, depth + 1, spareMarks);
    return accepted;
}

// Tries the first step of each branch, whatever step is running. The instance is reused as in
// RequestLinks, and a leftover goes back to the pool at the end.
void TAcrAction::RequestBranchStarts(CAcnProc* current, AcnProcList& list, bool strict) {
    CAcnManager* data = GetCatalogue();
    if (data == nullptr) return;
    CAcnProc* proc = nullptr;
    for (int32_t i = 0; i < data->GetBranchStartCount(); ++i) {
        // Stays null if the lookup gives no step, and TryStep then turns it down.
        AcnComboStep* start = nullptr;
        data->GetBranchStart(i, &start);
        if (proc == nullptr && (proc = TakeFree()) == nullptr) break;
        if (!TryStep(start, current, strict, proc)) continue;
        RecordRequest(proc, current);
        if (IsDuplicate(list, proc)) continue;
        list.Push(proc);
        proc = nullptr;
    }
    if (proc != nullptr) m_entry->m_free.Push(proc);
}

// Collects requests without settling them; they are judged in the next Settle. While the state
// holds pending actions, the strict steps are gathered a second time in the held list, which
// Switch later promotes or drops.
void TAcrAction::RequestCombos() {
    CAcnProc* current = m_active.m_current;
    TAcrEntity* entity = Entity();
    TAcrState* state = entity != nullptr ? entity->GetState() : nullptr;
    const bool holding = state != nullptr && state->IsHoldingPendingActions();
    RequestLinks(current, m_entry->m_requests, false, nullptr, false);
    if (holding && current != nullptr && current->m_context.m_step != nullptr) {
        // The deeper search is for the held list only and starts when no direct link was accepted.
        if (RequestLinks(current, m_entry->m_held, true, nullptr, false) == 0)
            RequestDeepLinks(current->m_context.m_step, current, m_entry->m_held, 1, false);
    }
    RequestBranchStarts(current, m_entry->m_requests, false);
    if (holding) RequestBranchStarts(current, m_entry->m_held, true);
}

// Loads the spare instance with a copy of the previous action, so that a combo can go on from it.
// The copy is on no list, hence the cleared link.
void TAcrAction::ResumePrevious(const AcnRunContext& context) {
    CAcnProc* previous = m_active.m_previous;
    if (previous == nullptr || previous->m_context.HasMark(ACN_MARK_RESUME_BLOCKED)) return;
    CAcnProc& spare = m_active.m_spareInstance;
    spare.m_next = nullptr;
    spare.m_state = previous->m_state;
    spare.m_context = previous->m_context;
    const float link = previous->m_context.m_action != nullptr ? previous->m_context.m_action->GetLinkFrame() : 0.0f;
    // Moves the copy forward to its link frame if it was cut off earlier: stopped at 12 with link
    // frame 20 it counts as 20, while one stopped at 25 stays there.
    if (link > spare.m_context.m_frame) spare.m_context.m_frame = link;
    const uint8_t copied = ACN_MARK_WINDOW_KNOWN | ACN_MARK_INSIDE_WINDOW | ACN_MARK_FINAL_LEVEL;
    // Replaces just the three window and level marks with those of the given context and keeps the
    // other marks of the previous action.
    spare.m_context.m_marks = static_cast<uint8_t>((spare.m_context.m_marks & ~copied) | (context.m_marks & copied));
}

void TAcrAction::RequestFromSpare() {
    CAcnProc* spare = &m_active.m_spareInstance;
    if (spare->m_context.m_step == nullptr || spare->m_context.m_action == nullptr) return;
    // The requests point back at the spare instance, and LinkTest reads it when they are settled.
    // Loading it anew in between changes what they are tested against.
    if (RequestLinks(spare, m_entry->m_spare, true, spare, true) == 0)
        RequestDeepLinks(spare->m_context.m_step, spare, m_entry->m_spare, 1, true);
}

// Until this runs the spare requests take no part in Settle, which throws them away as soon as it
// accepts something else.
void TAcrAction::PromoteSpareRequests() {
    while (CAcnProc* proc = m_entry->m_spare.Pop()) m_entry->m_requests.Push(proc);
}

// True when x should win over y. Equal values go to x, which in Settle is the newer request.
bool TAcrAction::Compare(const CAcnProc* x, const CAcnProc* y) const {
    const AcnRunContext& a = x->m_context;
    const AcnRunContext& b = y->m_context;
    const double vx = RequestValue(x);
    const double vy = RequestValue(y);
    // Between two low-valued combos from the same group into the same group, the one requested
    // from the earlier step wins, and then the one from the earlier frame. A request from step 1
    // thus beats one from step 3 even if its order key is lower.
    if (vx < 0.8 && vy < 0.8 && a.m_step != nullptr && b.m_step != nullptr && a.m_requestGroup == b.m_requestGroup &&
        b.m_step->HasAction() && a.m_step->m_group == b.m_step->m_group) {
        if (a.m_requestStep != b.m_requestStep) return a.m_requestStep < b.m_requestStep;
        if (a.m_requestFrame != b.m_requestFrame) return a.m_requestFrame < b.m_requestFrame;
    }
    return vx >= vy;
}

// Picks what starts from the waiting requests. If none passes, all stay for the next call; once
// one passes, the rest go back to the pool.
void TAcrAction::Settle() {
    AcnProcList& requests = m_entry->m_requests;
    if (requests.IsEmpty()) return;
    // Oldest first: the list holds the newest at its head.
    CAcnProc* pending[256];
    int32_t count = 0;
    for (CAcnProc* p = requests.m_head; p != nullptr && count < 256; p = p->m_next) pending[count++] = p;
    CAcnProc* accepted[256];
    int32_t acceptedCount = 0;
    // Walks from the tail, so that older requests are met first and the tie rule in Compare
    // favours the newest.
    for (int32_t i = count - 1; i >= 0; --i) {
        CAcnProc* r = pending[i];
        if (m_acceptAll || (LinkTest(r) && RunTest(r))) {
            // Unlinked now, as the lists emptied below must not free an accepted instance.
            requests.Remove(r);
            accepted[acceptedCount++] = r;
        }
    }
    if (acceptedCount == 0) return;

    CAcnProc* best = nullptr;
    CAcnProc* sides[256];
    int32_t sideCount = 0;
    for (int32_t i = 0; i < acceptedCount; ++i) {
        CAcnProc* r = accepted[i];
        // Actions without motion do not compete: all accepted ones start. Of those with motion
        // just one survives, and each loser is freed on the spot.
        if (!r->m_context.m_action->HasFlagA(ACN_A_HAS_MOTION)) {
            sides[sideCount++] = r;
        } else if (best == nullptr) {
            best = r;
        } else if (Compare(r, best)) {
            m_entry->m_free.Push(best);
            best = r;
        } else {
            m_entry->m_free.Push(r);
        }
    }
    while (CAcnProc* p = requests.Pop()) m_entry->m_free.Push(p);
    while (CAcnProc* p = m_entry->m_spare.Pop()) m_entry->m_free.Push(p);

    // The main action goes first because Switch empties the started list; side actions pushed
    // before it would be thrown away.
    if (best != nullptr) Switch(best);
    for (int32_t i = 0; i < sideCount; ++i) {
        m_active.m_started.Push(sides[i]);
        Begin(sides[i]);
    }
}

// Makes best the current action, or frees it when the same one is already running. The current
// action is ended first and kept as the previous, so that resuming and mode passing can still look
// at it.
void TAcrAction::Switch(CAcnProc* best) {
    CAcnProc* current = m_active.m_current;
    CAcnProc* linked = best->m_context.m_linked != nullptr ? best->m_context.m_linked : current;
    TAcrEntity* entity = Entity();
    bool droppedStarted = false;
    // These instances started after the last Step and have not reached the chain. The flag stops a
    // current action among them from becoming the previous while it sits on the free list.
    if (!m_active.m_started.IsEmpty()) {
        while (CAcnProc* p = m_active.m_started.Pop()) {
            if (p == m_active.m_previous) m_active.m_previous = nullptr;
            m_entry->m_free.Push(p);
        }
        droppedStarted = true;
    } else if (linked != nullptr && SameRequest(linked, best) && linked->m_state != CAcnProc::ENDED &&
               !(entity != nullptr && entity->IsCatchable())) {
        // The same step or action is still running, so the request is dropped rather than started
        // over. A catchable entity, or anything in the started list, skips this test.
        m_entry->m_free.Push(best);
        return;
    }
    if (current != nullptr && current->m_state != CAcnProc::ENDED) End(current);
    m_active.m_current = best;
    if (!droppedStarted && current != nullptr) {
        // The older previous action has no further reader. ReturnFree also takes it out of the
        // chain if it is still linked there.
        if (m_active.m_previous != nullptr && m_active.m_previous != current) ReturnFree(m_active.m_previous);
        m_active.m_previous = current;
    }
    // Done before Begin, so that lines and components asked during the start see the new record.
    UpdateRecordCopies();
    CAcnProc* previous = m_active.m_previous;
    // An action by name or an input-free step takes over the control mode of the one before it,
    // unless that is 4 or the action keeps its own mode. A step chosen by input keeps the mode
    // SetUp gave it.
    if (previous != nullptr && previous->m_context.m_controlMode != 4 &&
        (best->m_context.m_step == nullptr || best->m_context.m_step->IsInputFree()) &&
        !best->m_context.m_action->HasFlagA(ACN_A_KEEPS_MODE))
        best->m_context.m_controlMode = previous->m_context.m_controlMode;
    m_active.m_started.Push(best);
    Begin(best);
    TAcrCtrl* ctrl = entity != nullptr ? entity->GetCtrl() : nullptr;
    if (ctrl != nullptr) ctrl->ClearPressMarks(best->m_context.m_action->IsAttacking());
    TAcrState* state = entity != nullptr ? entity->GetState() : nullptr;
    // Once the state no longer holds, the held requests either join the normal ones for the next
    // Settle or are dropped. Settle has emptied the request list before this point, so the
    // promoted ones are not freed with the losers.
    if (state != nullptr && !state->IsHoldingPendingActions()) {
        if (state->IsKeepingPendingActions()) {
            while (CAcnProc* p = m_entry->m_held.Pop()) m_entry->m_requests.Push(p);
        } else {
            DropHeld();
        }
    }
}

// The two copies differ in use: m_currentRecord stays for GetCurrentFrame, and the other is handed
// out once by TakeActionData.
void TAcrAction::UpdateRecordCopies() {
    const uint8_t* raw = m_active.m_current != nullptr ? m_active.m_current->m_context.m_action->m_raw : nullptr;
    m_active.m_currentRecord = raw;
    m_active.m_currentRecordOnce = raw;
}

// --- queries of other components -------------------------------------------------------

const uint8_t* TAcrAction::TakeActionData() {
    const uint8_t* record = m_active.m_currentRecordOnce;
    m_active.m_currentRecordOnce = nullptr;
    return record;
}

int32_t TAcrAction::GetCurrentControlMode() const {
    return m_active.m_current != nullptr ? m_active.m_current->m_context.m_controlMode : 4;
}

void TAcrAction::SetCurrentControlMode(int32_t mode) {
    if (m_active.m_current != nullptr) m_active.m_current->m_context.m_controlMode = mode;
}

float TAcrAction::GetCurrentFrame() const {
    for (const CAcnProc* p = m_active.m_chain.m_head; p != nullptr; p = p->m_next)
        if (p->m_context.m_action != nullptr && p->m_context.m_action->m_raw == m_active.m_currentRecord &&
            p->m_state == CAcnProc::RUNNING)
            return p->m_context.m_frame;
    // Covers an action that has begun but is still on the started list, where the chain search
    // cannot find it. An ended action gives 0.
    const CAcnProc* current = m_active.m_current;
    return current != nullptr && current->m_state == CAcnProc::RUNNING ? current->m_context.m_frame : 0.0f;
}

float TAcrAction::GetCurrentTotalFrames() const {
    return m_active.m_current != nullptr ? m_active.m_current->m_context.m_total : 0.0f;
}

int32_t TAcrAction::GetCurrentReserve() const {
    return m_active.m_current != nullptr ? m_active.m_current->m_context.m_action->m_reserve : 3;
}

float TAcrAction::GetCurrentStickAngle() const {
    return m_active.m_current != nullptr ? m_active.m_current->m_context.m_stickAngle : 0.0f;
}

bool TAcrAction::HasCurrentStickAngle() const {
    return m_active.m_current != nullptr && m_active.m_current->m_context.m_stickAngleValid;
}

bool TAcrAction::IsInInputWindow() const {
    const CAcnProc* current = m_active.m_current;
    if (current == nullptr) return false;
    TAcrEntity* entity = Entity();
    TAcrState* state = entity != nullptr ? entity->GetState() : nullptr;
    const float frame = current->m_context.m_frame;
    for (CAcnLine* line : current->m_context.m_action->m_lists[ACN_LIST_INPUT]) {
        float start = 0.0f, end = 0.0f;
        if (!line->GetInputWindow(&start, &end)) continue;
        if (state != nullptr) state->ApplyRingModifier9(&start, &end);
        // Both ends belong to the window, and the test looks at the frame reached, not at the span
        // of the last step. The bounds are first adjusted by the state.
        if (start <= frame && frame <= end) return true;
    }
    return false;
}

bool TAcrAction::IsRunning(NameHash name) const {
    const CAcnProc* current = m_active.m_current;
    if (current == nullptr) return false;
    if (current->m_context.m_action->m_name == name) return true;
    bool after = false;
    for (const CAcnProc* p = m_active.m_chain.m_head; p != nullptr; p = p->m_next) {
        // Counts instances behind the current one in the chain, ended ones included. Those nearer
        // the head are not looked at, nor are any while the current one has not joined the chain.
        if (after && p->m_context.m_action != nullptr && p->m_context.m_action->m_name == name) return true;
        if (p == current) after = true;
    }
    return false;
}

bool TAcrAction::IsAttacking() const {
    TAcrEntity* entity = Entity();
    TAcrState* state = entity != nullptr ? entity->GetState() : nullptr;
    if (state != nullptr && state->CheckFlag(STATE_FLAG_ATTACK_WINDOW)) return true;
    return m_active.m_current != nullptr && m_active.m_current->m_context.m_action->IsAttacking();
}

bool TAcrAction::IsResumeBlocked() const {
    return m_active.m_current != nullptr && m_active.m_current->m_context.HasMark(ACN_MARK_RESUME_BLOCKED);
}

bool TAcrAction::IsFiringBullets() const {
    return m_active.m_current != nullptr && m_active.m_current->m_context.m_action->HasFlagA(ACN_A_FIRES_BULLETS);
}

bool TAcrAction::IsHitRecent() const {
    if (m_hitTimer > 0.0f) return true;
    // A fresh hit counts at once, before Step has turned it into the timer. Step does that for
    // players only.
    return m_active.m_current != nullptr && m_active.m_current->m_context.HasMark(ACN_MARK_NEW_HIT);
}

bool TAcrAction::PreviousUsesBlend() const {
    return m_active.m_previous == nullptr || m_active.m_previous->m_context.m_action->HasFlagA(ACN_A_USES_BLEND);
}

bool TAcrAction::IsMotionLooping() const {
    const CAcnProc* current = m_active.m_current;
    if (current == nullptr || current->m_context.m_action->m_anime == nullptr) return false;
    return static_cast<const CAcnLineAnime*>(current->m_context.m_action->m_anime)->IsLooping();
}

bool TAcrAction::IsStateClassZero() const {
    // Falls back on the previous action in the gap after RunChain has retired the current one.
    const CAcnProc* proc = m_active.m_current != nullptr ? m_active.m_current : m_active.m_previous;
    return proc != nullptr && proc->m_context.m_action->m_stateClass == 0;
}

bool TAcrAction::HasFlag6() const {
    return m_active.m_current != nullptr && m_active.m_current->m_context.m_action->HasFlagA(ACN_A_BIT6);
}

bool TAcrAction::IsInWindow(float from, float to) const {
    return m_active.m_current != nullptr && m_active.m_current->m_context.IsInWindow(from, to);
}

// Drops waiting requests and ends the current action, but leaves the held list alone. The return
// value tells whether there was a current action, even one already ended.
bool TAcrAction::StopAll() {
    while (CAcnProc* p = m_entry->m_requests.Pop()) m_entry->m_free.Push(p);
    while (CAcnProc* p = m_entry->m_spare.Pop()) m_entry->m_free.Push(p);
    if (m_active.m_previous != nullptr) m_active.m_previous->m_context.m_controlMode = 4;
    CAcnProc* current = m_active.m_current;
    if (current == nullptr) return false;
    if (current->m_state != CAcnProc::ENDED) End(current);
    // Mode 4 keeps Switch from passing the stopped action's mode on to the next one; the same is
    // done for the previous action above.
    current->m_context.m_controlMode = 4;
    return true;
}

void TAcrAction::DropHeld() {
    while (CAcnProc* p = m_entry->m_held.Pop()) m_entry->m_free.Push(p);
}

void TAcrAction::MarkHitLanded() {
    if (m_active.m_current == nullptr) return;
    // Step needs both marks to start the timer. It clears the second one, so a later hit of the
    // same action can start it again.
    m_active.m_current->m_context.SetMark(ACN_MARK_HIT, true);
    m_active.m_current->m_context.SetMark(ACN_MARK_NEW_HIT, true);
}

// Only an action with attack windows, input windows or bullets is drawn.
void TAcrAction::DrawDebugBars(CActionTimingBars* bars) const {
    const CAcnProc* current = m_active.m_current;
    if (bars == nullptr || current == nullptr || current->m_context.m_action == nullptr) return;
    const AcnActionRecord* action = current->m_context.m_action;
    if (action->m_lists[ACN_LIST_ATTACK].empty() && action->m_lists[ACN_LIST_INPUT].empty() &&
        !action->HasFlagA(ACN_A_FIRES_BULLETS)) {
        return;
    }
    const float end = action->m_endFrame;
    // The bar is red up to the split and blue after it: chain frame 18 and end 40 give red 0 to 18
    // and blue 18 to 40. Without a chain frame all of it is red. The cool frame serves only when
    // the end is negative.
    float split = action->m_chainFrame > 0.0f ? action->m_chainFrame : action->m_endFrame;
    if (split >= 0.0f) {
        bars->DrawRangeBar(0.0f, split, end, ACN_BAR_RED, 0);
    } else if (action->m_coolFrame >= 0.0f) {
        split = action->m_coolFrame;
        bars->DrawRangeBar(0.0f, split, end, ACN_BAR_RED, 0);
    } else {
        split = 0.0f;
    }
    bars->DrawRangeBar(split, end, end, ACN_BAR_BLUE, 0);
    for (CAcnLine* line : action->m_lists[ACN_LIST_ATTACK]) {
        float start = 0.0f, stop = 0.0f;
        line->GetAttackWindow(&start, &stop);
        bars->DrawRangeBar(start, stop < end ? stop : end, end, ACN_BAR_YELLOW, 0);
    }
    TAcrEntity* entity = Entity();
    TAcrState* state = entity != nullptr ? entity->GetState() : nullptr;
    for (CAcnLine* line : action->m_lists[ACN_LIST_INPUT]) {
        float start = 0.0f, stop = 0.0f;
        if (!line->GetInputWindow(&start, &stop)) continue;
        if (state != nullptr) state->ApplyRingModifier9(&start, &stop);
        bars->DrawRangeBar(start, stop, end, ACN_BAR_CYAN, 1);
    }
    if (current->m_context.m_frame <= end) bars->DrawFrameMarker(current->m_context.m_frame, end);
}

// Marks on the candidate whether an input window applies and whether the current frame lies inside
// it. A return without marks leaves the candidate as it was.
void TAcrAction::RecordInputWindow(AcnRunContext* candidate) const {
    const CAcnProc* current = m_active.m_current;
    if (candidate == nullptr || current == nullptr) return;
    const AcnRunContext& x = current->m_context;
    TAcrEntity* entity = candidate->m_entity;
    TAcrState* state = entity != nullptr ? entity->GetState() : nullptr;
    const AcnComboStep* step =
        candidate->m_step != nullptr && candidate->m_step->HasAction() ? candidate->m_step : nullptr;
    const bool finalLevel = state != nullptr && IsActorWpnLvFinal(entity);
    const bool onGround = state != nullptr && state->IsOnGround();
    const AcnActionRecord* action = candidate->m_action;
    // On the ground, an input-free step that neither attacks nor fires needs no timing, so nothing
    // is recorded for it.
    if (onGround && step != nullptr && step->IsInputFree() && action->m_lists[ACN_LIST_ATTACK].empty() &&
        !action->HasFlagA(ACN_A_FIRES_BULLETS))
        return;
    // A current action that blocks resuming and has no input windows counts as known, and the
    // final weapon level alone decides the result.
    if (x.HasMark(ACN_MARK_RESUME_BLOCKED) && x.m_action->m_lists[ACN_LIST_INPUT].empty()) {
        candidate->SetMark(ACN_MARK_WINDOW_KNOWN, true);
        candidate->SetMark(ACN_MARK_INSIDE_WINDOW, finalLevel);
        return;
    }
    bool known = false;
    bool inside = false;
    for (CAcnLine* line : x.m_action->m_lists[ACN_LIST_INPUT]) {
        float start = 0.0f, end = 0.0f;
        if (!line->GetInputWindow(&start, &end)) continue;
        if (state != nullptr) state->ApplyRingModifier9(&start, &end);
        known = true;
        if (start <= x.m_frame && x.m_frame <= end) {
            inside = true;
            break;
        }
    }
    // No window was found and the actor is off the ground and not twin idle: the final weapon
    // level again stands in for the timing.
    if (!known && !onGround && !(state != nullptr && state->IsTwinIdle())) {
        known = true;
        inside = finalLevel;
    }
    // The step's input rule has the last word on inside; known is not changed by it.
    if (step != nullptr && step->m_input != nullptr) inside = step->m_input->ApplyWindowRule(entity, inside);
    candidate->SetMark(ACN_MARK_WINDOW_KNOWN, known);
    candidate->SetMark(ACN_MARK_INSIDE_WINDOW, inside);
}

// A null component counts as neither. Missing controls or a missing entity just rule out their own
// half of the test.
bool IsModeZeroOrHeld(const TAcrCore* component) {
    if (component == nullptr) return false;
    TAcrCtrl* ctrl = component->GetCtrl();
    TAcrEntity* entity = component->GetEntity();
    return (ctrl != nullptr && ctrl->TestMode(0)) || (entity != nullptr && entity->GetControlPhase() == CONTROL_HOLDED);
}
