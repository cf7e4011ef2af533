#pragma once
// The picture host of a script runner: loads and releases picture packages
// in the packages every runner shares, makes picture parts from Cg commands,
// animates them with transitions from Cgt commands, starts screen fades and
// draws all parts in draw order. Screens and the heads-up display build their
// layouts with scripts and then reach the parts by the name hash of their
// names to move, recolour, retexture or fill them.
#include <cstdint>
#include <vector>

#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class CCatAsset;
class CCatAssetManager;
class CText;
class TCg;
class TCgList;

namespace vor::zodiv {
class C2DObject;
}

class TAvsImage : public vor::zodiv::ZodivTask, public avs::avsImageListener {
public:
    // Added to a slot index: that slot's package did not load.
    static constexpr vor::TaskEventCode LOAD_FAILED_BIT = 0x10000;

    explicit TAvsImage(CCatAssetManager* packages);
    ~TAvsImage() override;

    int32_t Init() override;
    // A package loader's report: the slot index when its package loaded
    // (finished), the index plus LOAD_FAILED_BIT when it did not (released).
    // The host is busy until every load it started has reported.
    int32_t OnEvent(vor::TaskEventCode code) override;
    void Draw(Zodiv::PRendering::PRenderer* renderer) override;

    // A package that another host still loads keeps this one busy as well,
    // until that load has reported.
    void LoadAsset(const char* name) override;
    void ReleaseAsset(const char* name) override;
    void ShowPicture(int32_t key, const char* name, const CgParams& params, int32_t parentKey) override;
    void Transition(int32_t key, float timeMs, const CgParams& target, uint32_t mask, int32_t curve,
                    float loopOffsetMs, const char* actor) override;
    void FadeScreen(float timeMs, float alpha, float red, float green, float blue) override;
    // Clearing the hold resumes every suspended task below the host.
    void SetHold(bool hold) override;
    bool IsBusy() override;

    // The picture of the first live part with the key, in creation order,
    // and its parameter block when asked; null when no part has the key. A
    // group part has no picture: it gives null and its block. A screen that
    // writes the block applies the change to the picture itself.
    vor::zodiv::C2DObject* FindPart(int32_t key, CgParams** params = nullptr);
    // The same for a text part's text.
    CText* FindTextPart(int32_t key, CgParams** params = nullptr);
    // Shows the texture cluster of that name (with no name: the first
    // texture of the first package that has one) in the first live part
    // with the key, laid out again from its block. The new picture, or null
    // when there is no such part or texture.
    vor::zodiv::C2DObject* ChangePartTexture(int32_t key, const char* name);

    // Program-wide picture choices, written by the menus: prompt variant 0
    // shows keyboard prompts, 1 (the default) pad prompts; picture language
    // 1 selects the "_jp" pictures and packages.
    static void SetPromptVariant(int32_t variant);
    static int32_t GetPromptVariant();
    static void SetPictureLanguage(int32_t language);
    static int32_t GetPictureLanguage();

private:
    TCg* FindLive(int32_t key) const;
    TCg* LastPart() const;
    // Ends the part and every part whose parent chain leads to it.
    void EndPart(TCg* part);
    void EndAllParts();
    void AddPart(TCg* part);

    struct DrawEntry {
        int32_t m_order;
        TCg* m_part;
    };

    CCatAssetManager* m_packages;
    // The packages still loading; the script waits while there are any.
    std::vector<CCatAsset*> m_loadingSlots;
    // Packages of this script that other hosts still load; it waits for them too.
    std::vector<CCatAsset*> m_awaitedSlots;
    bool m_hold = false;
    VariableHandle m_skip{"$demoskip"};
    TCgList* m_parts;  // the parts, in creation order
    std::vector<DrawEntry> m_drawList;
};
