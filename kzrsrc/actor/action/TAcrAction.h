#pragma once
// The action component: runs an actor's actions. It owns a fixed pool of
// action instances; requests (by name, or the links and branch starts of the
// combo graph) wait on lists until the once-per-frame settling accepts some,
// picks the best and switches to it. Every frame each running instance
// advances by the actor's scaled time and its lines say when it is done.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "NameHash.h"
#include "TAcrCore.h"

class CActionTimingBars;
class CAcnManager;
class CAcnProc;
class CHash;
struct AcnActionRecord;
struct AcnComboStep;
struct CActionRequest;

// Marks of a run context.
enum : uint8_t {
    ACN_MARK_HIT = 0x01,
    ACN_MARK_NEW_HIT = 0x02,
    ACN_MARK_WINDOW_KNOWN = 0x04,
    ACN_MARK_INSIDE_WINDOW = 0x08,
    ACN_MARK_FINAL_LEVEL = 0x10,
    ACN_MARK_RESUME_BLOCKED = 0x20,
    ACN_MARK_LINK_CHECK = 0x40,
    ACN_MARK_FIRST_FRAME = 0x80,
};

constexpr double ACN_PRIORITY_NAME = 0.9;
constexpr double ACN_PRIORITY_COMBO = 0.7;

// The run state of one action instance.
struct AcnRunContext {
    AcnActionRecord* m_action;
    AcnComboStep* m_step;
    TAcrEntity* m_entity;
    CAcnProc* m_linked;  // null: linked from the current action
    float m_frame;
    float m_prevFrame;
    float m_total;  // without loop resets
    float m_prevTotal;
    double m_priority;
    float m_stickAngle;
    int32_t m_controlMode;
    int32_t m_requestFrame;
    int32_t m_requestGroup;
    int32_t m_requestStep;
    uint8_t m_marks;
    bool m_stickAngleValid;

    void Clear();
    bool HasMark(uint8_t mark) const { return (m_marks & mark) != 0; }
    void SetMark(uint8_t mark, bool on) { m_marks = static_cast<uint8_t>(on ? m_marks | mark : m_marks & ~mark); }
    // previous frame <= m < frame.
    bool IsCrossed(float mark) const;
    // The window test; a negative end means the record's end frame.
    bool IsInWindow(float start, float end) const;
    float ResolveEnd(float end) const;
};

// Whether a step from `previous` to `frame` hits the window [s, e].
bool AcnWindowHit(float start, float end, float previous, float frame);

class CAcnProc {
public:
    enum State : int32_t { RUNNING, ENDED };

    CAcnProc() { m_context.Clear(); }
    virtual ~CAcnProc() = default;
    virtual const char* GetClassName() const { return "CAcnProc"; }
    virtual size_t GetSize() const { return sizeof(CAcnProc); }

    CAcnProc* m_next = nullptr;
    State m_state = ENDED;
    AcnRunContext m_context;
    // The model's motion frame kept for a later resume; read once.
    float m_resumeFrame = 0.0f;
};

// An intrusive list through the instances' links; push puts at the head.
struct AcnProcList {
    CAcnProc* m_head = nullptr;

    bool IsEmpty() const { return m_head == nullptr; }
    void Push(CAcnProc* proc) {
        proc->m_next = m_head;
        m_head = proc;
    }
    CAcnProc* Pop() {
        CAcnProc* proc = m_head;
        if (proc != nullptr) {
            m_head = proc->m_next;
            proc->m_next = nullptr;
        }
        return proc;
    }
    bool Remove(CAcnProc* proc);
    int32_t Count() const;
};

class CAcnEntry {
public:
    CAcnEntry(TAcrEntity* entity, int32_t poolSize);
    virtual ~CAcnEntry();
    CAcnEntry(const CAcnEntry&) = delete;
    CAcnEntry& operator=(const CAcnEntry&) = delete;
    virtual const char* GetClassName() const { return "CAcnEntry"; }
    virtual size_t GetSize() const { return sizeof(CAcnEntry); }

    TAcrEntity* m_entity;
    std::vector<CAcnProc*> m_pool;
    AcnProcList m_free;
    AcnProcList m_requests;
    AcnProcList m_spare;
    AcnProcList m_held;
};

class CAcnActive {
public:
    virtual ~CAcnActive() = default;
    virtual const char* GetClassName() const { return "CAcnActive"; }
    virtual size_t GetSize() const { return sizeof(CAcnActive); }

    CAcnProc m_spareInstance;
    AcnProcList m_chain;
    AcnProcList m_started;
    CAcnProc* m_current = nullptr;
    CAcnProc* m_previous = nullptr;
    const uint8_t* m_currentRecord = nullptr;
    const uint8_t* m_currentRecordOnce = nullptr;
};

class TAcrAction : public TAcrCore {
public:
    // The entity owns the component; the pool is sized from the catalogue.
    TAcrAction(TActor* actor, TAcrEntity* entity);
    explicit TAcrAction(TActor* actor) : TAcrAction(actor, nullptr) {}
    ~TAcrAction() override;

    virtual const char* GetClassName() const { return "TAcrAction"; }
    int32_t Update() override;
    // One frame of the component with this frame time in seconds.
    void Step(float frameTime);

    // Requests from the entity: the action of the request's name.
    virtual bool RequestAction(const CActionRequest& request);
    // Whether the catalogue has an action of that name.
    virtual bool IsAction(const CHash& key) const;
    void SetRate(float rate) { m_nextSpeed = rate; }

    const uint8_t* GetActionData() const { return m_active.m_currentRecord; }
    const uint8_t* TakeActionData();
    int32_t GetCurrentControlMode() const;
    void SetCurrentControlMode(int32_t mode);
    float GetCurrentFrame() const;
    float GetCurrentTotalFrames() const;
    int32_t GetCurrentReserve() const;
    float GetCurrentStickAngle() const;
    bool HasCurrentStickAngle() const;
    bool IsInInputWindow() const;
    bool IsRunning(NameHash name) const;
    bool IsAttacking() const;
    bool IsResumeBlocked() const;
    bool IsFiringBullets() const;
    bool IsHitRecent() const;
    bool PreviousUsesBlend() const;
    bool IsMotionLooping() const;
    bool IsStateClassZero() const;
    bool HasFlag6() const;
    bool IsInWindow(float from, float to) const;
    void RequestCombos();
    bool RequestByName(NameHash name, bool linkCheck);
    bool StopAll();
    void DropHeld();
    void MarkHitLanded();
    void ResumePrevious(const AcnRunContext& context);
    void RequestFromSpare();
    void PromoteSpareRequests();
    void SetAcceptAll(bool on) { m_acceptAll = on; }
    bool IsAcceptAll() const { return m_acceptAll; }
    // The current action on the timing display's bars: phases and attack
    // windows on row 0, input windows on row 1, and the current frame.
    void DrawDebugBars(CActionTimingBars* bars) const;

    CAcnProc* GetCurrent() const { return m_active.m_current; }
    CAcnProc* GetPrevious() const { return m_active.m_previous; }
    const CAcnEntry* GetEntry() const { return m_entry; }
    float GetHitTimer() const { return m_hitTimer; }
    float GetNextSpeed() const { return m_nextSpeed; }
    // The input window record of a cancel line's start test.
    void RecordInputWindow(AcnRunContext* candidate) const;
    // Settles the pending requests now (once per frame, and after a request by name).
    void Settle();

private:
    CAcnManager* GetCatalogue() const;
    TAcrEntity* Entity() const;
    float GetTimeScale() const;
    CAcnProc* TakeFree();
    void ReturnFree(CAcnProc* proc);
    void SetUp(AcnRunContext& context);
    bool StartTest(const AcnActionRecord* action, AcnRunContext* candidate, CAcnProc* current) const;
    bool LinkTest(CAcnProc* request) const;
    bool RunTest(CAcnProc* request) const;
    bool IsDuplicate(const AcnProcList& list, const CAcnProc* proc) const;
    bool TryStep(AcnComboStep* step, CAcnProc* from, bool strict, CAcnProc* proc) const;
    void RecordRequest(CAcnProc* proc, CAcnProc* from) const;
    // Links of `from` into the list; returns how many were accepted.
    int32_t RequestLinks(CAcnProc* from, AcnProcList& list, bool strict, CAcnProc* linkedFrom, bool spareMarks);
    int32_t RequestDeepLinks(AcnComboStep* step, CAcnProc* from, AcnProcList& list, int32_t depth, bool spareMarks);
    void RequestBranchStarts(CAcnProc* current, AcnProcList& list, bool strict);
    bool Compare(const CAcnProc* x, const CAcnProc* y) const;
    void Switch(CAcnProc* best);
    void Begin(CAcnProc* proc);
    void End(CAcnProc* proc);
    bool Advance(CAcnProc* proc, float step);
    void RunChain(float step);
    void UpdateRecordCopies();

    CAcnEntry* m_entry = nullptr;
    CAcnActive m_active;
    std::vector<CAcnProc*> m_scratch;  // the chain while it runs
    float m_nextSpeed = 1.0f;
    float m_hitTimer = -1.0f;
    bool m_acceptAll = false;
};

// The controller in mode 0 (its test also holds while the current action
// carries a mode other than 4), or the entity held in control phase 6.
bool IsModeZeroOrHeld(const TAcrCore* component);
