/*
 * Hosts the pictures and texts that a script puts on the screen. LoadAsset claims a package slot
 * and starts a loader task, whose end comes back through OnEvent, and IsBusy tells whether this
 * host still waits for a package. ShowPicture makes parts from the loaded packages, Transition
 * attaches child tasks that change them, and Draw sorts and draws the live ones. Parts are
 * addressed by key, and ended parts can still be in the list, so lookups check for life. Prompt
 * variant, picture language and the list of packages in load are shared by all hosts.
 */
#include "TAvsImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CCatAssetManager.h"
#include "FnameTable.h"
#include "NameHash.h"
#include "PictureNames.h"
#include "PolyBase.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "TCg.h"
#include "TCgTrans.h"
#include "TFade.h"
#include "TLoadCatAsset.h"
#include "Text.h"
#include "TextSlotTable.h"

namespace {

constexpr int32_t kTextureType = 3;  // texture clusters of a picture package
constexpr int32_t kPictureShader = 0;
constexpr int32_t kNameSize = 128;   // package names keep 127 characters
constexpr int32_t kPictureNameSize = 160;

enum : int32_t { CURVE_COS = 1, CURVE_EASE_OUT = 2, CURVE_EASE_IN = 3, CURVE_LOOP = 4 };

int32_t g_promptVariant = 1;
int32_t g_pictureLanguage = 0;

// The slots whose package some host is still loading, over all hosts: the
// name is claimed from the start, but its pictures come only with the end.
std::vector<CCatAsset*> g_packagesInLoad;

bool InLoad(const CCatAsset* slot) {
    return std::find(g_packagesInLoad.begin(), g_packagesInLoad.end(), slot) != g_packagesInLoad.end();
}

void EndLoad(const CCatAsset* slot) {
    std::erase(g_packagesInLoad, slot);
}

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void ReleasePackage(CCatAssetManager& packages, const char* name) {
    // A name that no slot holds is ignored, so callers may release without checking first.
    const int32_t slot = packages.FindAsset(name);
    if (slot >= 0) CCatAssetManager::ReleaseAsset(packages.GetAsset(slot));
}

// The first texture cluster of that name, package by package; with no name
// the first texture cluster of the first package that has one.
Zodiv::PCluster* FindTexture(CCatAssetManager& packages, const char* name) {
    // Slots are searched in order, so if two packages hold a texture of the same name, the one in
    // the lower slot is used. Slots without a package or without textures are passed over.
    for (int32_t i = 0; i < packages.GetSlotCount(); ++i) {
        CCatAsset* slot = packages.GetAsset(i);
        if (slot->m_packageHash == 0) continue;
        const int32_t count = CCatAssetManager::GetCount(slot, kTextureType);
        if (count == 0) continue;
        Zodiv::PCluster* cluster =
            name != nullptr
                ? CCatAssetManager::FindCluster(slot, name, 0, CCatAssetManager::GetFirstIndex(slot, kTextureType), count)
                : CCatAssetManager::GetCluster(slot, 0, kTextureType);
        if (cluster != nullptr) return cluster;
    }
    return nullptr;
}

// The caller owns the new object; ChangePartTexture deletes the one it replaces.
vor::zodiv::C2DObject* MakePicture(Zodiv::PCluster* cluster, int32_t sampler) {
    auto* picture = new vor::zodiv::C2DObject(cluster, kPictureShader);
    picture->SetSamplerState(sampler);
    return picture;
}

}  // namespace

TAvsImage::TAvsImage(CCatAssetManager* packages) : m_packages(packages) {
    m_parts = static_cast<TCgList*>(AddChild(new TCgList));
}

TAvsImage::~TAvsImage() {
    // A package still loading would keep its name claimed without pictures,
    // and every later load of that name would wait for nothing: the loader
    // goes first, then the half-made package.
    if (!m_loadingSlots.empty()) {
        DeleteChildren();
        for (CCatAsset* slot : m_loadingSlots) {
            // The slot also leaves the shared list, or other hosts that wait for this package
            // would stay busy.
            EndLoad(slot);
            CCatAssetManager::ReleaseAsset(slot);
        }
    }
}

int32_t TAvsImage::Init() {
    return vor::TASK_RUNNING;
}

int32_t TAvsImage::OnEvent(vor::TaskEventCode code) {
    // Each loader names its own slot, so that one load's end never touches
    // another's that is still under way.
    const bool failed = code >= LOAD_FAILED_BIT;
    // The code carries both slot and outcome: slot 5 reports 5 when loaded and LOAD_FAILED_BIT + 5
    // when it failed.
    const int32_t index = failed ? code - LOAD_FAILED_BIT : code;
    CCatAsset* slot = index >= 0 ? m_packages->GetAsset(index) : nullptr;
    const auto loading = std::find(m_loadingSlots.begin(), m_loadingSlots.end(), slot);
    // Codes for slots this host is not loading are ignored, so no package of another host is
    // finished or released here.
    if (slot == nullptr || loading == m_loadingSlots.end()) return vor::TASK_RUNNING;
    m_loadingSlots.erase(loading);
    if (failed) {
        // A failed package must not keep its name: a later load tries again.
        CCatAssetManager::ReleaseAsset(slot);
    } else {
        CCatAssetManager::FinishAsset(slot);
    }
    // The mark is removed after a failure too, so that hosts waiting for the slot go on in either
    // case.
    EndLoad(slot);
    return vor::TASK_RUNNING;
}

void TAvsImage::LoadAsset(const char* requested) {
    if (requested == nullptr) return;
    char name[kNameSize + 3];
    // The copy is limited to 127 characters and a terminator although the buffer has 131 bytes;
    // the three spare ones take "_jp" below.
    std::snprintf(name, kNameSize, "%s", requested);
    if (g_pictureLanguage == 1 && IsPictureLanguagePackage(name)) std::strcat(name, "_jp");
    if (const int32_t held = m_packages->FindAsset(name); held >= 0) {
        // Another host's load of it is still under way: this script's
        // pictures from it wait for its end too.
        CCatAsset* slot = m_packages->GetAsset(held);
        // A host may note the same slot more than once; IsBusy removes all its entries together
        // when the load ends.
        if (InLoad(slot)) m_awaitedSlots.push_back(slot);
        return;
    }
    // The path is looked up before a slot is claimed, so a name without a file never occupies one.
    const char* path = FnameTable::GetPath(vor::CalcNameHash("2D"), vor::CalcNameHash(name), 0, 0);
    if (path == nullptr) return;
    CCatAsset* slot = m_packages->AcquireAsset(name);
    if (slot == nullptr) return;
    // The index is the distance from the first slot, so the slots must lie in one array. OnEvent
    // turns it back into the slot.
    const int32_t index = int32_t(slot - m_packages->GetAsset(0));
    AddChild(new vor::zodiv::TLoadCatAsset(path, slot, index, index + LOAD_FAILED_BIT, 0));
    m_loadingSlots.push_back(slot);
    g_packagesInLoad.push_back(slot);
}

void TAvsImage::ReleaseAsset(const char* name) {
    if (name == nullptr) return;
    ReleasePackage(*m_packages, name);
    // Both variants are released, because the picture language may have changed since the package
    // was loaded.
    if (IsPictureLanguagePackage(name)) {
        char japanese[kNameSize + 3];
        std::snprintf(japanese, sizeof(japanese), "%.127s_jp", name);
        ReleasePackage(*m_packages, japanese);
    }
}

void TAvsImage::ShowPicture(int32_t key, const char* requested, const CgParams& params, int32_t parentKey) {
    // A key that is not 0 stands for one live part, so the old one and its descendants end first,
    // even if the new picture is then not found. With no name, a key ends just that part and key 0
    // ends them all. Key 0 with a name adds a part and replaces nothing.
    if (key != 0) {
        if (TCg* old = FindLive(key)) EndPart(old);
        if (requested == nullptr) return;
    } else if (requested == nullptr) {
        EndAllParts();
        return;
    }
    char name[kPictureNameSize];
    SubstitutePictureName(requested, g_promptVariant, g_pictureLanguage, name, sizeof(name));
    // The parent is sought after the old part has ended, so a part that ended with it can't become
    // the parent.
    TCg* parent = parentKey != 0 ? FindLive(parentKey) : nullptr;

    // The alignment follows the word directly, as in "text:right"; anything but the two known
    // endings is centred.
    if (StartsWith(name, "text")) {
        auto* part = new TCg(key, params, parent);
        const char* rest = name + 4;
        part->m_alignment = std::strcmp(rest, ":right") == 0  ? TCg::ALIGN_RIGHT
                            : std::strcmp(rest, ":left") == 0 ? TCg::ALIGN_LEFT
                                                              : TCg::ALIGN_CENTRE;
        // A slot that is empty now leaves the part without a text for good.
        if (TextSlotTable::GetText(NameHash(key)) != nullptr) part->m_text = CText::Allocate();
        part->RefreshText();
        AddPart(part);
        return;
    }
    // An empty name makes a part with neither picture nor text. Draw leaves it out, but other
    // parts can have it as their parent.
    if (name[0] == '\0') {
        AddPart(new TCg(key, params, parent));
        return;
    }
    const bool repeat = StartsWith(name, "repeat:");
    // The prefix "repeat:" has seven characters and is not part of the texture's name. It only
    // selects the other sampler.
    Zodiv::PCluster* cluster = FindTexture(*m_packages, repeat ? name + 7 : name);
    if (cluster == nullptr) return;
    auto* part = new TCg(key, params, parent);
    part->m_sampler = repeat ? 4 : 2;
    part->m_picture = MakePicture(cluster, part->m_sampler);
    if (const Zodiv::PRendering::PTexture2D* texture = part->m_picture->GetTexture()) {
        // A source size of 0 stands for the whole texture, filled in here before AddPart lays the
        // part out. Width and height are handled separately, so one may be given alone.
        if (part->m_params.m_sourceWidth == 0) part->m_params.m_sourceWidth = int16_t(texture->m_width);
        if (part->m_params.m_sourceHeight == 0) part->m_params.m_sourceHeight = int16_t(texture->m_height);
    }
    AddPart(part);
}

void TAvsImage::AddPart(TCg* part) {
    // The layout comes before the part joins the list, so the part has its geometry by the time
    // Draw meets it.
    part->Layout(CG_LAYOUT_ALL);
    m_parts->Add(part);
}

void TAvsImage::Transition(int32_t key, float timeMs, const CgParams& target, uint32_t mask, int32_t curve,
                           float loopOffsetMs, const char* actor) {
    // Key 0 means the part made last, provided it is still live. An actor takes precedence over
    // the mask and the curve.
    TCg* part = key != 0 ? FindLive(key) : LastPart();
    if (part == nullptr) return;
    if (actor != nullptr) {
        part->AddChild(new TCgTransActor(target, timeMs, actor));
        m_parts->Wake(part);
        return;
    }
    // An empty mask starts nothing and instead ends every transition of the part.
    if (mask == 0) {
        for (vor::Task* t = part->GetFirstChild(); t != nullptr; t = t->GetNextSibling()) {
            t->SetState(vor::TASK_FINISHED);
        }
        m_parts->Wake(part);
        return;
    }
    TCgTrans* transition = nullptr;
    switch (curve) {
        case CURVE_COS: transition = new TCgTransCos(target, mask, timeMs); break;
        case CURVE_EASE_OUT: transition = new TCgTransEaseOut(target, mask, timeMs); break;
        case CURVE_EASE_IN: transition = new TCgTransEaseIn(target, mask, timeMs); break;
        case CURVE_LOOP: transition = new TCgTransLoop(target, mask, timeMs, loopOffsetMs); break;
        // Skipping shortens only this default curve to no time at all; the four named curves keep
        // their length.
        default: transition = new TCgTrans(target, mask, m_skip.Get() != 0 ? 0.0f : timeMs); break;
    }
    part->AddChild(transition);
    m_parts->Wake(part);
}

void TAvsImage::FadeScreen(float timeMs, float alpha, float red, float green, float blue) {
    // Script times are in milliseconds and the fade takes seconds, so 500 becomes 0.5.
    TFade::StartFade(timeMs / 1000.0f, alpha, red, green, blue);
}

void TAvsImage::SetHold(bool hold) {
    m_hold = hold;
    // Setting the hold only records it; releasing it also resumes the children and the parts.
    if (hold) return;
    ResumeChildren();
    m_parts->ResumeParts();
}

bool TAvsImage::IsBusy() {
    // Awaited slots have no event of their own for this host, so they are dropped here once their
    // load has ended. The answer is therefore up to date only after this line.
    std::erase_if(m_awaitedSlots, [](const CCatAsset* slot) { return !InLoad(slot); });
    return !m_loadingSlots.empty() || !m_awaitedSlots.empty();
}

void TAvsImage::Draw(Zodiv::PRendering::PRenderer* renderer) {
    m_drawList.clear();
    for (TCg* part : m_parts->Parts()) {
        if (!part->IsLive()) continue;
        part->RefreshText();
        // A part whose own alpha is 0 is left out before the cost of composing it with its parent.
        if (part->m_params.m_alpha == 0.0f) continue;
        int32_t order = part->m_params.m_order;
        if (part->m_parent != nullptr) {
            const CgParams composed = part->Compose();
            if (composed.m_alpha == 0.0f) continue;
            // A parent may have moved or faded since the last frame, so a child's rectangle and
            // colour are laid out again on every draw. The composed values are used for this frame
            // and are not written back to the part's own parameters.
            part->Layout(composed, CG_LAYOUT_RECT | CG_LAYOUT_COLOUR);
            order = composed.m_order;
        }
        if (part->m_picture != nullptr || part->m_text != nullptr) m_drawList.push_back({order, part});
    }
    // Equal orders keep creation order; later entries draw on top.
    std::stable_sort(m_drawList.begin(), m_drawList.end(),
                     [](const DrawEntry& a, const DrawEntry& b) { return a.m_order < b.m_order; });
    const vor::zodiv::PolyDrawHandle handle = vor::zodiv::SetupAlphaBlendState(renderer);
    for (const DrawEntry& entry : m_drawList) {
        if (entry.m_part->m_picture != nullptr) vor::zodiv::DrawPolyBase(handle, entry.m_part->m_picture);
        if (entry.m_part->m_text != nullptr) CText::Draw(entry.m_part->m_text, renderer);
    }
}

vor::zodiv::C2DObject* TAvsImage::FindPart(int32_t key, CgParams** params) {
    TCg* part = FindLive(key);
    // The parameters are set to null when no part is found, so the caller never keeps an old
    // pointer. They point into the part itself, so changes through them reach it directly.
    if (params != nullptr) *params = part ? &part->m_params : nullptr;
    return part ? part->m_picture : nullptr;
}

CText* TAvsImage::FindTextPart(int32_t key, CgParams** params) {
    TCg* part = FindLive(key);
    if (params != nullptr) *params = part ? &part->m_params : nullptr;
    return part ? part->m_text : nullptr;
}

vor::zodiv::C2DObject* TAvsImage::ChangePartTexture(int32_t key, const char* name) {
    TCg* part = FindLive(key);
    if (part == nullptr) return nullptr;
    // The new texture is found before the old picture is deleted, so an unknown name leaves the
    // part as it was. After a change, pointers to the old picture are no longer valid.
    Zodiv::PCluster* cluster = FindTexture(*m_packages, name);
    if (cluster == nullptr) return nullptr;
    delete part->m_picture;
    part->m_picture = MakePicture(cluster, part->m_sampler);
    part->Layout(CG_LAYOUT_ALL);
    return part->m_picture;
}

TCg* TAvsImage::FindLive(int32_t key) const {
    for (TCg* part : m_parts->Parts()) {
        // Ended parts can still stand in the list next to a new part with the same key, so the key
        // alone is not enough.
        if (part->m_key == key && part->IsLive()) return part;
    }
    return nullptr;
}

TCg* TAvsImage::LastPart() const {
    const std::vector<TCg*>& parts = m_parts->Parts();
    TCg* last = parts.empty() ? nullptr : parts.back();
    // Only the newest entry is considered; if it has ended, the result is null and not an older
    // live part.
    return last != nullptr && last->IsLive() ? last : nullptr;
}

void TAvsImage::EndPart(TCg* ended) {
    // The part must be marked as finished before the pass below, which recognises orphans by a
    // parent that is no longer live.
    ended->SetState(vor::TASK_FINISHED);
    m_parts->Wake(ended);
    // A parent is always made before its children, so one pass in creation
    // order reaches every descendant after its parent.
    for (TCg* part : m_parts->Parts()) {
        if (part->IsLive() && part->m_parent != nullptr && !part->m_parent->IsLive()) {
            part->SetState(vor::TASK_FINISHED);
            m_parts->Wake(part);
        }
    }
}

void TAvsImage::EndAllParts() {
    // Every part is ended directly, so parents need no attention here.
    for (TCg* part : m_parts->Parts()) {
        part->SetState(vor::TASK_FINISHED);
        m_parts->Wake(part);
    }
}

void TAvsImage::SetPromptVariant(int32_t variant) {
    // ShowPicture reads this when it makes a part, so parts already on the screen keep their
    // pictures.
    g_promptVariant = variant;
}

int32_t TAvsImage::GetPromptVariant() {
    return g_promptVariant;
}

void TAvsImage::SetPictureLanguage(int32_t language) {
    // Set this before loading: LoadAsset uses it to choose the package and ShowPicture to choose
    // the picture, and nothing already loaded is exchanged.
    g_pictureLanguage = language;
}

int32_t TAvsImage::GetPictureLanguage() {
    return g_pictureLanguage;
}
