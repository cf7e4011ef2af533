/*
 * Loads packages, additional-content archives and cluster files as tasks that wait on child tasks.
 * A package loader waits for its kind's flag, has a TLoad child read the file into the shared
 * buffer, and registers the bytes in the slot when the child's event arrives. It then goes through
 * the slot's shared-cluster names in order, with Update starting a cluster load and OnEvent
 * storing its result, until the names run out or a failure ends the task. The additional-content
 * loader changes just the flag and how the bytes are registered.
 */
#include "TLoadCatAsset.h"

#include <cstring>

#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "DlcImage.h"
#include "TLoad.h"
#include "ZodivPrint.h"

namespace vor::zodiv {
namespace {

// One package load and one additional-content load at a time, program-wide.
bool g_catLoading = false;
bool g_dlcLoading = false;

// These two codes pass between a loader and its own children; the caller's codes go out only to
// the loader's parent.
constexpr TaskEventCode kLoaded = 0;
constexpr TaskEventCode kFailed = -1;

// Null text becomes an empty string, so a null result means the allocation failed; Update checks
// for that before it reads.
char* CopyText(const char* text) {
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(Zodiv::AllocateMemory(length));
    if (copy != nullptr) std::memcpy(copy, text, length);
    return copy;
}

}  // namespace

// ---- Packages ----

TLoadCatAsset::TLoadCatAsset(const char* path, CCatAsset* slot, TaskEventCode successCode,
                             TaskEventCode failureCode, int32_t kind)
    : m_request{this, CopyText(path), slot, successCode, failureCode, 0, kind, 0, 0, 0,
                CatLoadRequest::Step::StartLoad} {}

TLoadCatAsset::~TLoadCatAsset() {
    // The flag stays held through the shared-cluster step, until the task is destroyed. A loader
    // destroyed while still waiting never took it and must not clear another loader's flag.
    if (m_request.m_bufferTaken) *m_heldFlag = false;
    Zodiv::FreeMemory(m_request.m_path);
}

bool& TLoadCatAsset::LoadingFlag() {
    return g_catLoading;
}

int32_t TLoadCatAsset::Finish(TaskEventCode code) {
    if (Task* parent = GetParent()) parent->PostEvent(code);
    return 3;
}

int32_t TLoadCatAsset::Update() {
    CatLoadRequest& r = m_request;
    if (r.m_step == CatLoadRequest::Step::StartLoad) {
        bool& loading = LoadingFlag();
        if (loading) return 1;
        loading = true;
        m_heldFlag = &loading;
        r.m_bufferTaken = 1;
        // Failing here leaves the flag set; the destructor clears it.
        if (r.m_path == nullptr || AddChild(new TLoad(r.m_path, &r.m_loadedSize, kLoaded, kFailed, r.m_kind)) == nullptr) {
            return Finish(r.m_failureCode);
        }
        return 2;
    }
    // The next shared cluster.
    if (r.m_progress == r.m_slot->GetSharedNameCount()) return Finish(r.m_successCode);
    const char* name = r.m_slot->GetSharedName(r.m_progress);
    if (IsSharedClusterLoaded(name)) {
        AddSharedCluster(name, nullptr);
        r.m_slot->m_sharedReferenced[uint32_t(r.m_progress)] = 1;
        ++r.m_progress;
        return 1;
    }
    // m_progress counts names and m_sharedCount counts clusters this slot brought in, so they can
    // differ. With three names of which the second is already loaded, the new clusters go to
    // places 0 and 1 while m_progress reaches 3.
    Zodiv::PCluster** place = &r.m_slot->m_sharedClusters[uint32_t(r.m_slot->m_sharedCount)];
    if (AddChild(new TLoadPClusterFile(name, place, kLoaded, kFailed)) == nullptr) return Finish(r.m_failureCode);
    return 2;
}

int32_t TLoadCatAsset::OnEvent(TaskEventCode code) {
    CatLoadRequest& r = m_request;
    if (code == kFailed) return Finish(r.m_failureCode);
    if (r.m_step == CatLoadRequest::Step::StartLoad) {
        // A negative size counts as 0; cast directly, -1 would become 4294967295.
        const uint32_t size = r.m_loadedSize > 0 ? static_cast<uint32_t>(r.m_loadedSize) : 0;
        // Registration has to finish with the buffer here, because the shared-cluster reads that
        // follow overwrite it. A null slot also ends the load here, so the later step can use the
        // slot unchecked.
        if (r.m_slot == nullptr || RegisterLoaded(GetLoadBuffer(), size) != Zodiv::PE_NOERR) {
            return Finish(r.m_failureCode);
        }
        r.m_step = CatLoadRequest::Step::SharedCluster;
        return 1;
    }
    // A shared cluster has loaded into its place.
    const char* name = r.m_slot->GetSharedName(r.m_progress);
    Zodiv::PCluster*& place = r.m_slot->m_sharedClusters[uint32_t(r.m_slot->m_sharedCount)];
    Zodiv::PResult refusal = Zodiv::PE_NOERR;
    if (AddSharedCluster(name, place, &refusal)) {
        r.m_slot->m_sharedReferenced[uint32_t(r.m_progress)] = 1;
        ++r.m_slot->m_sharedCount;
    } else {
        // The table is full, or the cluster was refused: nobody would ever free it.
        DestroyCluster(place);
        // Cleared before any release of the slot, so that the slot keeps no pointer to the
        // destroyed cluster.
        place = nullptr;
        if (refusal != Zodiv::PE_NOERR) {
            // A package without its shared cluster is not to be used: the slot
            // goes back to how a package that failed to load leaves it.
            const NameHash packageHash = r.m_slot->m_packageHash;
            CCatAssetManager::ReleaseAsset(r.m_slot);
            r.m_slot->m_packageHash = packageHash;
            return Finish(r.m_failureCode);
        }
    }
    ++r.m_progress;
    return 1;
}

Zodiv::PResult TLoadCatAsset::RegisterLoaded(uint8_t* bytes, uint32_t size) {
    const Zodiv::PResult result = CatContainer::Open(bytes, size, m_request.m_path);
    if (result != Zodiv::PE_NOERR) return result;
    return CCatAssetManager::RegisterCat(m_request.m_slot, bytes, m_request.m_path);
}

// ---- Additional content ----

TLoadDlcAsset::TLoadDlcAsset(const char* path, CCatAsset* slot, TaskEventCode successCode, const char* packageName,
                             TaskEventCode failureCode, int32_t kind)
    : TLoadCatAsset(path, slot, successCode, failureCode, kind) {
    // Hashed at once, so the name need not outlive the constructor.
    m_request.m_packageHash = vor::CalcNameHash(packageName);
}

bool& TLoadDlcAsset::LoadingFlag() {
    return g_dlcLoading;
}

Zodiv::PResult TLoadDlcAsset::RegisterLoaded(uint8_t* bytes, uint32_t size) {
    // Descrambling works in place and must come before the directory search, which reads the same
    // bytes.
    DescrambleDlcImage(bytes, size);
    uint32_t offset = 0;
    if (const char* error = FindDlcPackage(bytes, size, m_request.m_packageHash, &offset)) {
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Additional content %s: %s\n", m_request.m_path, error);
        return Zodiv::PE_NOT_FOUND;
    }
    // The package runs from its offset to the end of the archive: at offset 200 in 1000 bytes,
    // Open is given 800.
    const Zodiv::PResult result = CatContainer::Open(bytes + offset, size - offset, m_request.m_path);
    if (result != Zodiv::PE_NOERR) return result;
    return CCatAssetManager::RegisterCat(m_request.m_slot, bytes + offset, m_request.m_path);
}

// ---- Cluster files ----

TLoadPClusterFile::TLoadPClusterFile(const char* path, Zodiv::PCluster** destination, TaskEventCode successCode,
                                     TaskEventCode failureCode)
    : m_destination(destination), m_successCode(successCode), m_failureCode(failureCode) {
    AddChild(new TLoad(path, &m_size, kLoaded, kFailed, 0));
}

int32_t TLoadPClusterFile::Init() {
    // The constructor cannot report a failed child, since this task has no parent yet; Init does
    // it instead.
    if (GetFirstChild() == nullptr) {  // no memory for the read
        if (Task* parent = GetParent()) parent->PostEvent(m_failureCode);
        return 3;
    }
    return 2;
}

int32_t TLoadPClusterFile::OnEvent(TaskEventCode code) {
    // A failed read stops at the first test, so the buffer is not parsed.
    const bool made = code == kLoaded && MakeClusterFromBuffer(m_destination, GetLoadBuffer(), m_size) == Zodiv::PE_NOERR;
    if (Task* parent = GetParent()) parent->PostEvent(made ? m_successCode : m_failureCode);
    return 3;
}

}  // namespace vor::zodiv
