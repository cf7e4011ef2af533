#pragma once
// Weak references to characters, and the focus mark that keeps a
// character's three remembered characters through them.
#include <cstdint>

class TAcrCoreChara;

enum : int32_t {
    CHARA_HANDLE_SLOTS = 500,
};

// Reads null once the character has left the registry, even when a new one
// took its slot.
class CCharaHandle {
public:
    // Characters enter the registry with the hit lists and leave it with
    // them or when deleted; with every slot taken a character is not registered and handles to it
    // read null.
    static void Register(TAcrCoreChara* chara);
    static void Unregister(TAcrCoreChara* chara);
    static bool IsRegistered(const TAcrCoreChara* chara);
    // The character in registry slot i (0 to 499), null when free.
    static TAcrCoreChara* GetRegistered(int32_t i);

    void Set(TAcrCoreChara* chara);
    TAcrCoreChara* Get() const;
    // Never set, or set to null: Get answers null without the registry.
    bool IsEmpty() const { return m_slot < 0; }

private:
    int32_t m_slot = -1;
    uint32_t m_serial = 0;
};

// The null mark: setters do nothing, getters answer null.
class CAcrMark {
public:
    virtual void SetTarget(TAcrCoreChara*) {}
    virtual TAcrCoreChara* GetTarget() const { return nullptr; }
    virtual void SetSelection(TAcrCoreChara*) {}
    virtual TAcrCoreChara* GetSelection() const { return nullptr; }
    virtual void LatchSelection() {}
    virtual TAcrCoreChara* GetLatched() const { return nullptr; }
};

class CFocusMark : public CAcrMark {
public:
    void SetTarget(TAcrCoreChara* chara) override { m_target.Set(chara); }
    TAcrCoreChara* GetTarget() const override { return m_target.Get(); }
    void SetSelection(TAcrCoreChara* chara) override { m_selection.Set(chara); }
    TAcrCoreChara* GetSelection() const override { return m_selection.Get(); }
    void LatchSelection() override { m_latched.Set(GetSelection()); }
    TAcrCoreChara* GetLatched() const override { return m_latched.Get(); }
    virtual ~CFocusMark() = default;

private:
    CCharaHandle m_target;
    CCharaHandle m_selection;
    CCharaHandle m_latched;
};
