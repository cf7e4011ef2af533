#include "AccessoryData.h"

#include "CCatAssetManager.h"
#include "DlcCheck.h"
#include "SaveImage.h"
#include "TLoadCatAsset.h"

namespace {

enum : int32_t {
    BLOB_DEFAULTS = 0,
    BLOB_FALLBACKS = 1,
    BLOB_BASE_LIST = 2,
    BLOB_TYPE = 9,
};

struct Loader;
using EventHandler = int32_t (*)(Loader& loader, TAccessoryData* task);

// What the task keeps beside the catalogue: the package the trees live in.
struct Loader {
    TAccessoryData* m_task = nullptr;
    CCatAssetManager m_packages;
    bool m_rebuild = true;
    EventHandler m_handler = nullptr;
};

Loader* s_loader = nullptr;

AccessoryTree Blob(Loader& loader, int32_t n) {
    AccessoryTree tree;
    tree.m_data = CCatAssetManager::GetData(loader.m_packages.GetAsset(0), n, BLOB_TYPE, &tree.m_size);
    if (tree.m_data == nullptr) tree.m_size = 0;
    return tree;
}

int32_t Restore(Loader&, TAccessoryData*) {
    RestoreSaveImage();
    return vor::TASK_RUNNING;
}

// The scan has finished: the boot goes on.
int32_t Forward(Loader& loader, TAccessoryData* task) {
    if (vor::Task* parent = task->GetParent()) parent->PostEvent(0);
    loader.m_handler = &Restore;
    return vor::TASK_RUNNING;
}

// The package's event, whatever its code: a package that did not load leaves
// the base game without accessories.
int32_t FirstLoad(Loader& loader, TAccessoryData*) {
    SetAccessoryTrees(Blob(loader, BLOB_DEFAULTS), Blob(loader, BLOB_FALLBACKS), Blob(loader, BLOB_BASE_LIST));
    loader.m_handler = &Forward;
    return vor::TASK_RUNNING;
}

}  // namespace

TAccessoryData::TAccessoryData() {
    if (s_loader != nullptr) return;
    CreateAccessoryCatalogue();
    s_loader = new Loader;
    s_loader->m_handler = &FirstLoad;
}

TAccessoryData::~TAccessoryData() {
    // The scan's copies of the package data go with this subtree; the rows
    // that point into them go first, the package last.
    DeleteChildren();
    DestroyAccessoryCatalogue();
    delete s_loader;
    s_loader = nullptr;
}

int32_t TAccessoryData::Init() {
    s_loader->m_task = this;
    s_loader->m_packages.Resize(1);
    AddChild(new vor::zodiv::TLoadCatAsset(ACCESSORY_PACKAGE_PATH, s_loader->m_packages.GetAsset(0), LOADED,
                                           LOAD_FAILED, 0));
    return vor::TASK_WAITING;
}

int32_t TAccessoryData::Update() {
    if (!s_loader->m_rebuild) return vor::TASK_RUNNING;
    s_loader->m_rebuild = false;
    DeleteChildren();
    RebuildAccessoryRows();
    AddChild(new TDlcCheck());
    return vor::TASK_WAITING;
}

int32_t TAccessoryData::OnEvent(vor::TaskEventCode) {
    return s_loader->m_handler(*s_loader, this);
}
