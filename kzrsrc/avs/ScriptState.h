/*
 * Runs script nodes through interchangeable state objects, while everything that changes during a
 * run lives in the ScriptContext handed to each hook. The current state's Enter picks the state
 * for a child, whose Execute then decides between descending and Leave. Base Leave forwards to
 * AfterChildren, so a class that overrides only AfterChildren ends the same way on both paths.
 * Execute can only say whether to descend, so a command that must stop the frame does it through
 * the result of Leave or AfterChildren.
 */
#pragma once
// The interpreter states. One shared, stateless object per command class;
// the walk asks the current state what to do with each node:
//   Enter          before a child node runs: picks the state that runs it
//   Execute        runs the node's command; true descends into its children
//   Leave          after a node that was not descended into; a result
//   AfterChildren  after the last child of a node; a result
//   Marker         a marker node (a piece of text) inside the current state
// Results: 0 continue, 1 end, 2 timed wait, 3 goto, 4 choice, 5 wait for a
// listener, 6 child script, 7 repeat the node (While).
#include <cstdint>

#include "ScriptContext.h"

namespace avs {

// The host sees these numbers as the result of Update, so they must stay in step with the calling
// order described in ScriptEngine.h.
enum ScriptResult : int32_t {
    RESULT_CONTINUE = 0,
    RESULT_END = 1,
    RESULT_WAIT = 2,
    RESULT_GOTO = 3,
    RESULT_CHOICE = 4,
    RESULT_LISTENER = 5,
    RESULT_CHILD = 6,
    RESULT_REPEAT = 7,
};

// Hooks are const and the instances are shared, so a state must not keep data between calls; it
// belongs in the context. An override of AfterChildren replaces the base step that restores the
// parent's state, so it has to see to that itself.
class ScriptState {
public:
    // Being constexpr, it allows the shared instances to be initialised at compile time,
    // independent of the construction order between source files.
    constexpr ScriptState() = default;
    virtual ~ScriptState() = default;
    // Base: keep the current state.
    virtual void Enter(ScriptContext& context, const ScriptNode& node) const;
    // Base: false.
    virtual bool Execute(ScriptContext& context, const ScriptNode& node) const;
    // Base: AfterChildren.
    virtual int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const;
    // Base: restore the parent's state, 0.
    virtual int32_t AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t offset) const;
    // Base: report a stray text.
    virtual void Marker(ScriptContext& context, const char* text) const;
    // Identifies the state in reports such as TraceListener::StrayText, which takes a state name.
    virtual const char* Name() const = 0;
};

// The state that runs a node of that kind: Run for Block and Label, the
// command's state for kinds 1 to 31, Invalid for anything else.
const ScriptState* StateForKind(int32_t kind);

// Blocks and labels.
class Run final : public ScriptState {
public:
    // Needed because the base Enter would keep Run current, and a command inside a block would
    // then be run as if it were a block.
    void Enter(ScriptContext& context, const ScriptNode& node) const override;
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "Run"; }
    static const Run instance;
};

// A refused node: passed over with its children.
class Invalid final : public ScriptState {
public:
    // No hook is overridden: base Execute returns false, so the children are skipped, and base
    // Leave restores the parent's state and continues with 0.
    const char* Name() const override { return "Invalid"; }
    static const Invalid instance;
};

// Resumption after a stop: the node is passed over.
class WaitClick final : public ScriptState {
public:
    // Replaces the base report of a stray text. The other hooks stay the base ones, so the node
    // where the walk resumes is not executed a second time.
    void Marker(ScriptContext& context, const char* text) const override;
    const char* Name() const override { return "WaitClick"; }
    static const WaitClick instance;
};

// The kind reads no attributes; its text arrives through Marker from the marker nodes below it.
// The base AfterChildren then hands back to the parent's state.
class CmdHeadline final : public ScriptState {
public:
    void Enter(ScriptContext& context, const ScriptNode& node) const override;
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    void Marker(ScriptContext& context, const char* text) const override;
    const char* Name() const override { return "CmdHeadline"; }
    static const CmdHeadline instance;
};

// Speaker key, voice and time come from the node's pairs in Execute, before the text, which
// follows piece by piece through Marker. AfterChildren closes the paragraph once the last piece or
// nested command is done.
class CmdP final : public ScriptState {
public:
    void Enter(ScriptContext& context, const ScriptNode& node) const override;
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    void Marker(ScriptContext& context, const char* text) const override;
    const char* Name() const override { return "CmdP"; }
    static const CmdP instance;
};

// Base Execute returns false, so Leave is the single place where this command acts.
class CmdBr final : public ScriptState {
public:
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdBr"; }
    static const CmdBr instance;
};

// Acts in Leave alone, where it can also return a result that stops the frame.
class CmdClick final : public ScriptState {
public:
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdClick"; }
    static const CmdClick instance;
};

// Reads its pairs in order as a condition, the first without checking the count. True descends
// into the children; false goes through the base Leave, which continues after the node.
class CmdIf final : public ScriptState {
public:
    void Enter(ScriptContext& context, const ScriptNode& node) const override;
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    const char* Name() const override { return "CmdIf"; }
    static const CmdIf instance;
};

// Leave and AfterChildren must differ here. After the body, AfterChildren asks for the node again
// with RESULT_REPEAT; when the condition fails, Leave has to end the loop. With the base Leave a
// false condition would reach AfterChildren and repeat forever. Two passes run as Execute true,
// repeat, Execute true, repeat, Execute false, Leave.
class CmdWhile final : public ScriptState {
public:
    void Enter(ScriptContext& context, const ScriptNode& node) const override;
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    int32_t AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdWhile"; }
    static const CmdWhile instance;
};

// Execute reads the target script and label, and Leave gives the result that breaks off the walk.
// ScriptEngine::BeginGoto then restarts at the top, or reports a pending jump when another script
// is named.
class CmdGoto final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdGoto"; }
    static const CmdGoto instance;
};

// After a goto with a label: walks blocks and Ifs until the label.
class LabelSearch final : public ScriptState {
public:
    // Enter is not overridden, so this state stays current for child nodes and the commands' own
    // Execute is not called during the search.
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    int32_t AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    // Texts passed on the way to the label are expected here, so they must not reach the base
    // report of a stray text.
    void Marker(ScriptContext& context, const char* text) const override;
    const char* Name() const override { return "LabelSearch"; }
    static const LabelSearch instance;
};

// The choice can only be offered once the Option children have been walked, so the result that
// stops for it belongs in AfterChildren.
class CmdSelect final : public ScriptState {
public:
    void Enter(ScriptContext& context, const ScriptNode& node) const override;
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdSelect"; }
    static const CmdSelect instance;
};

// The caption comes from marker nodes and is offered together with the node's offset. The host
// returns that offset to SelectOption, so the target is read only after the choice, by GotoOption.
class CmdOption final : public ScriptState {
public:
    void Enter(ScriptContext& context, const ScriptNode& node) const override;
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    void Marker(ScriptContext& context, const char* text) const override;
    const char* Name() const override { return "CmdOption"; }
    static const CmdOption instance;
};

// The chosen Option read again for its target.
class GotoOption final : public ScriptState {
public:
    // Reads the same two ids as a Goto, ATTR_NAME and ATTR_LABEL.
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    void Marker(ScriptContext& context, const char* text) const override;
    const char* Name() const override { return "GotoOption"; }
    static const GotoOption instance;
};

// Applies its pairs in order, so order changes the outcome: assign 2 then add 3 gives 5, while add
// 3 then assign 2 gives 2.
class CmdSet final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    const char* Name() const override { return "CmdSet"; }
    static const CmdSet instance;
};

// Never sleeps: the time is left for GetWaitTime(), and Leave returns the result that makes the
// host wait that many milliseconds.
class CmdWait final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdWait"; }
    static const CmdWait instance;
};

class CmdWindow final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    const char* Name() const override { return "CmdWindow"; }
    static const CmdWindow instance;
};

// Overrides Leave so that it can return something other than the base's 0 after the asset request.
class CmdAsset final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdAsset"; }
    static const CmdAsset instance;
};

// Can hold child nodes, so it has its own Enter to pick their states and its own AfterChildren to
// finish.
class CmdCg final : public ScriptState {
public:
    void Enter(ScriptContext& context, const ScriptNode& node) const override;
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdCg"; }
    static const CmdCg instance;
};

// The listener takes only the fields whose mask bits are set, so each value given needs its bit: x
// and alpha make 0x1 | 0x80 = 0x81.
class CmdCgt final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    const char* Name() const override { return "CmdCgt"; }
    static const CmdCgt instance;
};

// Mind the order: the attribute ids run red, green, blue, alpha, but FadeScreen takes alpha before
// the colours.
class CmdFade final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    const char* Name() const override { return "CmdFade"; }
    static const CmdFade instance;
};

// ATTR_ASSIGN and ATTR_ADD mean mode and connect target here, not the operations of Set. In a
// placement, x, z and yaw give the mask 0x1 | 0x4 | 0x8 = 0xD.
class CmdActor final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdActor"; }
    static const CmdActor instance;
};

class CmdStage final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdStage"; }
    static const CmdStage instance;
};

class CmdEvent final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdEvent"; }
    static const CmdEvent instance;
};

// Mixes encodings: ATTR_FRAME is an integer, while near, far and fov are floats. Reading 60.0 with
// Int() would give 1114636288.
class CmdCamera final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdCamera"; }
    static const CmdCamera instance;
};

class CmdLight final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdLight"; }
    static const CmdLight instance;
};

// With the base Leave it never stops the frame itself; a busy 3D host holds the script before the
// next walk instead.
class CmdEffect final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    const char* Name() const override { return "CmdEffect"; }
    static const CmdEffect instance;
};

// Its frame number can sit in ATTR_KEY, which holds a speaker, slot or label number for other
// kinds.
class CmdSync final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdSync"; }
    static const CmdSync instance;
};

// Surrounds its children: whatever Execute begins has to be undone in AfterChildren, which runs
// after the last of them.
class CmdDrawSync final : public ScriptState {
public:
    void Enter(ScriptContext& context, const ScriptNode& node) const override;
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdDrawSync"; }
    static const CmdDrawSync instance;
};

class CmdSe final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    const char* Name() const override { return "CmdSe"; }
    static const CmdSe instance;
};

class CmdBgm final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    const char* Name() const override { return "CmdBgm"; }
    static const CmdBgm instance;
};

class CmdStream final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    const char* Name() const override { return "CmdStream"; }
    static const CmdStream instance;
};

class CmdMovie final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdMovie"; }
    static const CmdMovie instance;
};

// Differs from a Goto in its result: RESULT_CHILD has the host start the next script as a child,
// where RESULT_GOTO has it attach that script to this engine.
class CmdChild final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    int32_t Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const override;
    const char* Name() const override { return "CmdChild"; }
    static const CmdChild instance;
};

// Without ATTR_SCALE the default is SLOW_DEFAULT_SCALE, about 1/60, so 600 ms of real time advance
// the scene by about 10 ms.
class CmdSlow final : public ScriptState {
public:
    bool Execute(ScriptContext& context, const ScriptNode& node) const override;
    const char* Name() const override { return "CmdSlow"; }
    static const CmdSlow instance;
};

}  // namespace avs
