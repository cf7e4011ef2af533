#include "audio/CriError.h"

#include <atomic>
#include <cstring>

namespace platform::audio {
namespace {

std::atomic<CriErrCbFunc> g_callback{nullptr};

struct MessageText {
    const char* m_id;
    const char* m_text;
};

constexpr MessageText kMessages[] = {
    {"E0001", "criFs_InitializeLibrary: the library is already initialized."},
    {"E0002", "criFs_InitializeLibrary: the configuration's version does not match the library's."},
    {"E0003", "criFs_InitializeLibrary: the configuration holds an invalid value."},
    {"E0004", "criFs_InitializeLibrary: no work area and no user allocator."},
    {"E0005", "criFs: the library is not initialized."},
    {"E0006", "criFsLoader_Create: no loader is left (num_loaders)."},
    {"E0007", "criFs: memory allocation failed."},
    {"E0008", "criFs: invalid parameter."},
    {"E0009", "criFs_FinalizeLibrary: loaders are still alive."},
};

}  // namespace

void criErr_SetCallback(CriErrCbFunc callback) {
    g_callback.store(callback);
}

const char* criErr_ConvertIdToMessage(const char* errid, CriUint32, CriUint32) {
    if (errid != nullptr) {
        for (const MessageText& m : kMessages) {
            if (std::strcmp(m.m_id, errid) == 0) return m.m_text;
        }
    }
    return "Unknown error.";
}

void RaiseCriError(const char* errid, CriUint32 p1, CriUint32 p2) {
    CriErrCbFunc callback = g_callback.load();
    if (callback != nullptr) callback(errid, p1, p2, nullptr);
}

}  // namespace platform::audio
