#pragma once
// Loader tasks of packages and cluster files. Each reports once to its
// parent with the codes it was given and ends.
#include <cstdint>

#include "NameHash.h"
#include "ZodivResult.h"
#include "ZodivTask.h"

class CCatAsset;

namespace Zodiv {
class PCluster;
}

namespace vor::zodiv {

// The state of one package load; owned by its loader task.
struct CatLoadRequest {
    enum class Step {
        StartLoad,     // wait for the package loaders' turn, then read the file
        SharedCluster  // load the package's shared clusters one after another
    };
    vor::Task* m_owner;
    char* m_path;  // engine-heap copy
    CCatAsset* m_slot;
    TaskEventCode m_successCode;
    TaskEventCode m_failureCode;
    int32_t m_loadedSize;
    int32_t m_kind;
    int32_t m_progress;      // shared-cluster names handled so far
    uint32_t m_bufferTaken;  // this request holds its loader kind's flag
    NameHash m_packageHash;  // additional content: the package to find in the archive
    Step m_step;
};

// Reads a package file into the slot, then loads the shared clusters it lists.
class TLoadCatAsset : public ZodivTask {
public:
    TLoadCatAsset(const char* path, CCatAsset* slot, TaskEventCode successCode, TaskEventCode failureCode,
                  int32_t kind);
    ~TLoadCatAsset() override;

    int32_t Update() override;
    int32_t OnEvent(TaskEventCode code) override;

    const CatLoadRequest& GetRequest() const { return m_request; }

protected:
    // The flag that lets one loader of this kind run at a time.
    virtual bool& LoadingFlag();
    // Makes the loaded bytes (size given) into the registered slot. 0, or the
    // failure is posted.
    virtual Zodiv::PResult RegisterLoaded(uint8_t* bytes, uint32_t size);

    CatLoadRequest m_request;

private:
    int32_t Finish(TaskEventCode code);

    // The flag this loader holds; cleared by the destructor, which can no
    // longer ask the derived class for it.
    bool* m_heldFlag = nullptr;
};

// The same for an additional-content archive: unscrambled, then the package
// of the given name is found in its directory and registered.
class TLoadDlcAsset : public TLoadCatAsset {
public:
    TLoadDlcAsset(const char* path, CCatAsset* slot, TaskEventCode successCode, const char* packageName,
                  TaskEventCode failureCode, int32_t kind);

protected:
    bool& LoadingFlag() override;
    Zodiv::PResult RegisterLoaded(uint8_t* bytes, uint32_t size) override;
};

// Reads one cluster file into a cluster stored through the destination link.
class TLoadPClusterFile : public ZodivTask {
public:
    TLoadPClusterFile(const char* path, Zodiv::PCluster** destination, TaskEventCode successCode,
                      TaskEventCode failureCode);

    int32_t Init() override;
    int32_t OnEvent(TaskEventCode code) override;

private:
    Zodiv::PCluster** m_destination;
    TaskEventCode m_successCode;
    TaskEventCode m_failureCode;
    int32_t m_size = 0;
};

}  // namespace vor::zodiv
