// The states of the media and scene commands: each reads its attributes
// and makes one call on its listener; a null listener makes it do nothing.

#include "ScriptAttributes.h"
#include "ScriptState.h"

namespace avs {

const CmdAsset CmdAsset::instance{};
const CmdCg CmdCg::instance{};
const CmdCgt CmdCgt::instance{};
const CmdFade CmdFade::instance{};
const CmdActor CmdActor::instance{};
const CmdStage CmdStage::instance{};
const CmdEvent CmdEvent::instance{};
const CmdCamera CmdCamera::instance{};
const CmdLight CmdLight::instance{};
const CmdEffect CmdEffect::instance{};
const CmdSync CmdSync::instance{};
const CmdDrawSync CmdDrawSync::instance{};
const CmdSe CmdSe::instance{};
const CmdBgm CmdBgm::instance{};
const CmdStream CmdStream::instance{};
const CmdMovie CmdMovie::instance{};
const CmdChild CmdChild::instance{};
const CmdSlow CmdSlow::instance{};

namespace {

// A command that waits for its busy listener: passed over on resumption.
int32_t WaitIfBusy(ScriptContext& context, const ScriptNode& node, bool busy) {
    // Walk keeps this node's offset when it gets RESULT_LISTENER, so the next walk starts here
    // again. With the state changed first, WaitClick meets the node then, and the command's
    // listener call is not made twice.
    if (busy) {
        context.m_state = &WaitClick::instance;
        return RESULT_LISTENER;
    }
    context.RestoreParentState(node);
    return RESULT_CONTINUE;
}

// A command that waits for its busy listener and is then issued again.
int32_t RetryIfBusy(ScriptContext& context, const ScriptNode& node, bool busy) {
    // m_state stays the command's own, so the resumed walk runs Execute on the same node and the
    // listener gets the same call again. This repeats until a call leaves the listener idle; only
    // then does the parent's state take over for the siblings.
    if (busy) return RESULT_LISTENER;
    context.RestoreParentState(node);
    return RESULT_CONTINUE;
}

}  // namespace

// Pictures.

bool CmdAsset::Execute(ScriptContext& context, const ScriptNode& node) const {
    // A leading '-' turns the load into a release of the rest: "-bg" gives ReleaseAsset("bg"). The
    // name outlives the temporary Attributes because Text takes it from the node. A missing name
    // is reported whether or not there is a listener.
    const char* name = Attributes(context, node, AttributesOf(KIND_ASSET)).Text(ATTR_NAME);
    if (name == nullptr) {
        context.ReportMissing(KIND_ASSET, ATTR_NAME);
    } else if (context.m_imageListener) {
        if (name[0] == '-') {
            context.m_imageListener->ReleaseAsset(name + 1);
        } else {
            context.m_imageListener->LoadAsset(name);
        }
    }
    return false;
}

int32_t CmdAsset::Leave(ScriptContext& context, const ScriptNode& node, uint32_t) const {
    return WaitIfBusy(context, node, context.IsImageBusy());
}

// Two cases arrive here: the Cg itself, when a busy wait resumes it under its own state, and a
// child of the Cg, since Walk descends without changing m_state. The kind tells them apart, so a
// child of another kind is refused and one of the same kind is accepted.
void CmdCg::Enter(ScriptContext& context, const ScriptNode& node) const {
    if (node.Kind() != KIND_CG) context.RefuseChild(node);
}

bool CmdCg::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_CG));
    CgParams params{};
    params.m_x = a.Float(ATTR_X);
    params.m_y = a.Float(ATTR_Y);
    // The fallback for scale, colour and alpha is 1, since 0 would ask for a picture without size
    // or opacity. Position, rotation, source rectangle and order fall back to 0.
    params.m_scaleX = a.Float(ATTR_SCALE_X, 1.0f);
    params.m_scaleY = a.Float(ATTR_SCALE_Y, 1.0f);
    params.m_red = a.Float(ATTR_RED, 1.0f);
    params.m_green = a.Float(ATTR_GREEN, 1.0f);
    params.m_blue = a.Float(ATTR_BLUE, 1.0f);
    params.m_alpha = a.Float(ATTR_ALPHA, 1.0f);
    params.m_sourceX = a.Short(ATTR_SOURCE_X);
    params.m_sourceY = a.Short(ATTR_SOURCE_Y);
    params.m_sourceWidth = a.Short(ATTR_SOURCE_WIDTH);
    params.m_sourceHeight = a.Short(ATTR_SOURCE_HEIGHT);
    params.m_rotation = a.Float(ATTR_ROTATION);
    params.m_order = a.Int(ATTR_ORDER);
    if (context.m_imageListener) {
        context.m_imageListener->ShowPicture(a.Int(ATTR_KEY), a.Text(ATTR_NAME), params, a.Int(ATTR_PARENT));
    }
    return true;
}

// While the listener is busy the walk stops on the Cg and not on its last child, so the resumed
// walk issues the picture again and goes through its children again.
int32_t CmdCg::AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t) const {
    return RetryIfBusy(context, node, context.IsImageBusy());
}

// Unlike in Cg, an absent field gets no default: it stays 0 in target and its bit stays clear.
// ATTR_X = 5 and ATTR_ALPHA = 0 fill m_x with 5 and m_alpha with 0 and give the mask CG_MASK_X |
// CG_MASK_ALPHA, so a given alpha of 0 differs from one left out.
bool CmdCgt::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_CGT));
    // Only the given fields are filled and flagged; a host reads no other.
    CgParams target{};
    uint32_t mask = 0;
    struct FloatField {
        int32_t m_id;
        float CgParams::*m_field;
        uint32_t m_bit;
    };
    static const FloatField kFloats[] = {
        {ATTR_X, &CgParams::m_x, CG_MASK_X},
        {ATTR_Y, &CgParams::m_y, CG_MASK_Y},
        {ATTR_SCALE_X, &CgParams::m_scaleX, CG_MASK_SCALE_X},
        {ATTR_SCALE_Y, &CgParams::m_scaleY, CG_MASK_SCALE_Y},
        {ATTR_RED, &CgParams::m_red, CG_MASK_RED},
        {ATTR_GREEN, &CgParams::m_green, CG_MASK_GREEN},
        {ATTR_BLUE, &CgParams::m_blue, CG_MASK_BLUE},
        {ATTR_ALPHA, &CgParams::m_alpha, CG_MASK_ALPHA},
        {ATTR_ROTATION, &CgParams::m_rotation, CG_MASK_ROTATION},
    };
    for (const FloatField& f : kFloats) {
        if (a.Has(f.m_id)) {
            target.*f.m_field = a.Float(f.m_id);
            mask |= f.m_bit;
        }
    }
    struct ShortField {
        int32_t m_id;
        int16_t CgParams::*m_field;
        uint32_t m_bit;
    };
    static const ShortField kShorts[] = {
        {ATTR_SOURCE_X, &CgParams::m_sourceX, CG_MASK_SOURCE_X},
        {ATTR_SOURCE_Y, &CgParams::m_sourceY, CG_MASK_SOURCE_Y},
        {ATTR_SOURCE_WIDTH, &CgParams::m_sourceWidth, CG_MASK_SOURCE_WIDTH},
        {ATTR_SOURCE_HEIGHT, &CgParams::m_sourceHeight, CG_MASK_SOURCE_HEIGHT},
    };
    for (const ShortField& f : kShorts) {
        if (a.Has(f.m_id)) {
            target.*f.m_field = a.Short(f.m_id);
            mask |= f.m_bit;
        }
    }
    if (a.Has(ATTR_ORDER)) {
        target.m_order = a.Int(ATTR_ORDER);
        mask |= CG_MASK_ORDER;
    }
    if (context.m_imageListener) {
        context.m_imageListener->Transition(a.Int(ATTR_KEY), a.Float(ATTR_TIME), target, mask, a.Int(ATTR_VALUE),
                                            a.Float(ATTR_SCALE), a.Text(ATTR_MODE));
    }
    return false;
}

bool CmdFade::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_FADE));
    if (context.m_imageListener) {
        // Alpha and the colours fall back to 0 here, where Cg uses 1: a Fade with a time alone
        // asks for alpha 0 and black.
        context.m_imageListener->FadeScreen(a.Float(ATTR_TIME), a.Float(ATTR_ALPHA), a.Float(ATTR_RED),
                                            a.Float(ATTR_GREEN), a.Float(ATTR_BLUE));
    }
    return false;
}

// The 3D scene.

bool CmdActor::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_ACTOR));
    avs3DListener* scene = context.m_3dListener;
    if (scene == nullptr) return false;
    // The form follows which attributes are present, never their values.
    const char* actor = a.Text(ATTR_SUBNAME);
    const char* operation = a.Text(ATTR_MODE);
    // ATTR_SECOND is tested first and changes what the names mean. With ATTR_SUBNAME "a",
    // ATTR_SECOND "b" and ATTR_NAME "c" the call is for actor "b" and asset "c", and "a" is
    // dropped; without ATTR_NAME it is for actor "a" and asset "b". The folder is passed only in
    // the form with ATTR_NAME and no ATTR_SECOND.
    if (a.Has(ATTR_SECOND)) {
        if (a.Has(ATTR_NAME)) {
            scene->ActorAsset(a.Text(ATTR_SECOND), operation, a.Text(ATTR_NAME), nullptr);
        } else {
            scene->ActorAsset(actor, operation, a.Text(ATTR_SECOND), nullptr);
        }
    } else if (a.Has(ATTR_NAME)) {
        scene->ActorAsset(actor, operation, a.Text(ATTR_NAME), a.Text(ATTR_FOLDER));
    } else if (a.Has(ATTR_ADD)) {
        scene->ActorConnect(actor, a.Text(ATTR_ADD), a.Text(ATTR_BONE));
    } else {
        // The mask tells a given 0 from an absent value, which also reads as 0: ATTR_X = 0 alone
        // sets ACTOR_MASK_X and nothing else. The flag and the assign text have no bit.
        uint32_t mask = (a.Has(ATTR_X) ? ACTOR_MASK_X : 0) | (a.Has(ATTR_Y) ? ACTOR_MASK_Y : 0) |
                        (a.Has(ATTR_Z) ? ACTOR_MASK_Z : 0) | (a.Has(ATTR_ROTATION) ? ACTOR_MASK_YAW : 0) |
                        (a.Has(ATTR_SCALE) ? ACTOR_MASK_SCALE : 0);
        scene->ActorSet(actor, operation, a.Float(ATTR_X), a.Float(ATTR_Y), a.Float(ATTR_Z), a.Float(ATTR_ROTATION),
                        a.Float(ATTR_SCALE), mask, a.Int(ATTR_FLAG), a.Text(ATTR_ASSIGN));
    }
    return false;
}

int32_t CmdActor::Leave(ScriptContext& context, const ScriptNode& node, uint32_t) const {
    return WaitIfBusy(context, node, context.Is3DBusy());
}

// With no name, switch and key choose the call: key 3 and switch 0 give StageSwitch(3, false),
// switch 1 without a key gives StageShowAll(true), key 3 alone gives StageRemove(3), and neither
// gives StageClearAll. A key of 0 counts as no key, and a negative switch as no switch.
bool CmdStage::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_STAGE));
    avs3DListener* scene = context.m_3dListener;
    if (scene == nullptr) return false;
    int32_t key = a.Int(ATTR_KEY);
    int32_t onOff = a.Int(ATTR_SWITCH, -1);
    if (a.Has(ATTR_NAME)) {
        // An absent switch is -1 and so passes true; an explicit 0 passes false.
        scene->StageLoad(key, a.Text(ATTR_NAME), a.Text(ATTR_SUBNAME), onOff != 0);
    } else if (onOff >= 0) {
        if (key != 0) {
            scene->StageSwitch(key, onOff != 0);
        } else {
            scene->StageShowAll(onOff != 0);
        }
    } else if (key != 0) {
        scene->StageRemove(key);
    } else {
        scene->StageClearAll();
    }
    return false;
}

// The stage call is made again after the wait, so a listener that reports busy sees the same load,
// switch or removal at least twice.
int32_t CmdStage::Leave(ScriptContext& context, const ScriptNode& node, uint32_t) const {
    return RetryIfBusy(context, node, context.Is3DBusy());
}

bool CmdEvent::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_EVENT));
    if (context.m_3dListener) {
        context.m_3dListener->Event(a.Int(ATTR_KEY), a.Text(ATTR_NAME), a.Text(ATTR_MODE), a.Int(ATTR_VALUE),
                                    a.Float(ATTR_X), a.Float(ATTR_Y), a.Float(ATTR_Z));
    }
    return false;
}

int32_t CmdEvent::Leave(ScriptContext& context, const ScriptNode& node, uint32_t) const {
    return WaitIfBusy(context, node, context.Is3DBusy());
}

bool CmdCamera::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_CAMERA));
    if (context.m_3dListener) {
        context.m_3dListener->PlayCamera(a.Text(ATTR_NAME), a.Text(ATTR_SUBNAME), a.Float(ATTR_NEAR), a.Float(ATTR_FAR),
                                         a.Float(ATTR_FOV), a.Int(ATTR_FLAG) != 0, a.Int(ATTR_FRAME),
                                         a.Text(ATTR_ASSIGN), a.Float(ATTR_X), a.Float(ATTR_Y), a.Float(ATTR_Z),
                                         a.Float(ATTR_ROTATION));
    }
    return false;
}

int32_t CmdCamera::Leave(ScriptContext& context, const ScriptNode& node, uint32_t) const {
    return RetryIfBusy(context, node, context.Is3DBusy());
}

bool CmdLight::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_LIGHT));
    if (context.m_3dListener) {
        context.m_3dListener->PlayLight(a.Int(ATTR_KEY), a.Text(ATTR_NAME), a.Text(ATTR_SUBNAME));
    }
    return false;
}

int32_t CmdLight::Leave(ScriptContext& context, const ScriptNode& node, uint32_t) const {
    return RetryIfBusy(context, node, context.Is3DBusy());
}

bool CmdEffect::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_EFFECT));
    if (context.m_3dListener) {
        context.m_3dListener->PlayEffect(a.Text(ATTR_NAME), a.Text(ATTR_SUBNAME), a.Text(ATTR_BONE), a.Float(ATTR_X),
                                         a.Float(ATTR_Y), a.Float(ATTR_Z));
    }
    return false;
}

bool CmdSync::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_SYNC));
    // The fallback of -1 keeps an absent frame apart from frame 0.
    if (context.m_3dListener) context.m_3dListener->WaitCameraFrame(a.Int(ATTR_KEY), a.Int(ATTR_FRAME, -1));
    return false;
}

// Stops the walk without asking whether the listener is busy, even when there is none. The next
// Update that finds no listener busy meets this node under WaitClick.
int32_t CmdSync::Leave(ScriptContext& context, const ScriptNode&, uint32_t) const {
    context.m_state = &WaitClick::instance;
    return RESULT_LISTENER;
}

// Runs for a child of the DrawSync. The state chosen here handles that same child at once, because
// Walk reads m_state again before Execute. A kind not listed goes to Invalid through RefuseChild.
void CmdDrawSync::Enter(ScriptContext& context, const ScriptNode& node) const {
    switch (node.Kind()) {
    case KIND_IF:
    case KIND_CG:
    case KIND_ACTOR:
    case KIND_STAGE:
    case KIND_EVENT:
    case KIND_CAMERA:
        context.m_state = StateForKind(node.Kind());
        break;
    default:
        context.RefuseChild(node);
        break;
    }
}

bool CmdDrawSync::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes(context, node, 0);
    // Drawing stays held across several Updates if a child stops the walk on a busy listener, as
    // the release waits for AfterChildren.
    if (context.m_3dListener) context.m_3dListener->HoldDrawing(true);
    return true;
}

// m_state still belongs to the chain inside the DrawSync; the state of its parent must be back
// before Walk moves on to the next sibling.
int32_t CmdDrawSync::AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t) const {
    if (context.m_3dListener) context.m_3dListener->HoldDrawing(false);
    context.RestoreParentState(node);
    return RESULT_CONTINUE;
}

bool CmdSlow::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_SLOW));
    if (context.m_3dListener)
        context.m_3dListener->SetSlow(a.Float(ATTR_TIME), a.Float(ATTR_SCALE, SLOW_DEFAULT_SCALE));
    return false;
}

// Sound and movies.

bool CmdSe::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_SE));
    if (context.m_soundListener) {
        context.m_soundListener->StartSe(a.Int(ATTR_KEY), a.Text(ATTR_NAME), a.Float(ATTR_VOLUME, 1.0f),
                                         a.Float(ATTR_EXTRA));
    }
    return false;
}

bool CmdBgm::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_BGM));
    if (context.m_soundListener) {
        // A missing name or mode is not reported here but reaches the listener as null.
        context.m_soundListener->StartMusic(a.Text(ATTR_NAME), a.Text(ATTR_MODE), a.Float(ATTR_VOLUME, 1.0f),
                                            a.Float(ATTR_TIME));
    }
    return false;
}

bool CmdStream::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_STREAM));
    if (context.m_soundListener) {
        context.m_soundListener->StartStream(a.Text(ATTR_NAME), a.Float(ATTR_VOLUME, 1.0f), a.Int(ATTR_KIND));
    }
    return false;
}

bool CmdMovie::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes a(context, node, AttributesOf(KIND_MOVIE));
    if (context.m_soundListener) context.m_soundListener->StartMovie(a.Text(ATTR_NAME));
    return false;
}

// Stops as Sync does, unconditionally, and sets WaitClick so that StartMovie is not called again
// on resumption.
int32_t CmdMovie::Leave(ScriptContext& context, const ScriptNode&, uint32_t) const {
    context.m_state = &WaitClick::instance;
    return RESULT_LISTENER;
}

// Child scripts.

bool CmdChild::Execute(ScriptContext& context, const ScriptNode& node) const {
    // Cleared first because building Attributes can call the trace listener, which would otherwise
    // run with the name of an earlier script still in place.
    context.m_nextScript = nullptr;
    context.m_nextScript = Attributes(context, node, AttributesOf(KIND_CHILD)).Text(ATTR_NAME);
    if (context.m_nextScript == nullptr) context.ReportMissing(KIND_CHILD, ATTR_NAME);
    return false;
}

// Walk keeps this offset, so the script goes on from the Child once the host calls Update again.
// RESULT_CHILD is returned even for a missing name, with m_nextScript null.
int32_t CmdChild::Leave(ScriptContext& context, const ScriptNode&, uint32_t) const {
    context.m_state = &WaitClick::instance;
    return RESULT_CHILD;
}

}  // namespace avs
