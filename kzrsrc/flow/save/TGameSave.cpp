#include "TGameSave.h"

#include <cstring>
#include <new>

#include "Framework/ZodivFrameworkSystemData.h"
#include "SaveImage.h"
#include "SaveState.h"
#include "TAutoSave.h"
#include "TSaveIcons.h"
#include "ZodivPrint.h"

TGameSave::TGameSave(int32_t kind, int32_t checkpoint)
    : m_checkpoint(checkpoint),
      m_create(kind == KIND_SAVE_NEW ? 1 : 0),
      m_update(kind == KIND_LOAD ? &TGameSave::LoadUpdate : &TGameSave::SaveUpdate),
      m_event(kind == KIND_LOAD ? &TGameSave::LoadEvent : &TGameSave::SaveEvent) {}

TGameSave::~TGameSave() {
    // A load job still running writes into the buffer: it goes first.
    DeleteChildren();
    if (m_holdsLock) ReleaseSaveLock();
}

int32_t TGameSave::Update() {
    return (this->*m_update)();
}

int32_t TGameSave::OnEvent(vor::TaskEventCode code) {
    return (this->*m_event)(code);
}

int32_t TGameSave::PostAndEnd(vor::TaskEventCode code) {
    if (vor::Task* parent = GetParent()) parent->PostEvent(code);
    return vor::TASK_FINISHED;
}

int32_t TGameSave::SaveUpdate() {
    if (m_checkpoint != 1) {
        // The caller cannot tell this from a save that was written.
        if (!TryTakeSaveLock()) return PostAndEnd(0);
        m_holdsLock = 1;
    }
    BuildSaveImage();
    if (m_checkpoint != 1) {
        AddChild(new TAutoSave(GetSaveImage(), SAVE_IMAGE_SIZE, m_create != 0, GetSaveSlot()));
    } else {
        // The checkpoint's image stays in memory; the icon reports its end.
        AddChild(new TCheckPointIcon);
    }
    return vor::TASK_WAITING;
}

int32_t TGameSave::SaveEvent(vor::TaskEventCode code) {
    StoreSystemData(GetSaveSlot());
    Zodiv::PFramework::WriteSystemDataFile();
    if (m_holdsLock) {
        ReleaseSaveLock();
        m_holdsLock = 0;
    }
    return PostAndEnd(code);
}

int32_t TGameSave::LoadUpdate() {
    m_loadBuffer.reset(new (std::nothrow) uint8_t[SAVE_IMAGE_SIZE]);
    if (m_loadBuffer == nullptr) return PostAndEnd(-3);
    AddChild(new TAutoLoad(m_loadBuffer.get(), SAVE_IMAGE_SIZE, GetSaveSlot(), &m_loadedSize));
    return vor::TASK_WAITING;
}

int32_t TGameSave::LoadEvent(vor::TaskEventCode code) {
    if (code != 0) return PostAndEnd(-3);
    const int32_t slot = GetSaveSlot();
    if (m_loadedSize == SAVE_IMAGE_SIZE && IsSaveImageHeaderValid(m_loadBuffer.get(), m_loadedSize)) {
        std::memcpy(GetSaveImage(), m_loadBuffer.get(), SAVE_IMAGE_SIZE);
        ApplySaveImage();
    } else {
        // Not a save image of this game: nothing is restored, and the slot
        // lists as one without data from now on.
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Save file SAVEDATA%02d refused: %s\n", slot,
                        m_loadedSize != SAVE_IMAGE_SIZE ? "wrong size" : "bad header");
        Zodiv::PFramework::ClearSaveSlotSummary(slot);
        Zodiv::PFramework::WriteSystemDataFile();
    }
    m_loadBuffer.reset();
    LoadSystemData();
    return PostAndEnd(0);
}
