/*
 * Makes one-model packages for the field items from a fixed table of names and colours. The name
 * list and the package builder both read that table, so a new row is enough to add a model to
 * both. A package is made by placing a coloured box in a scene and encoding it.
 */
#include "ItemModels.h"

#include <cstring>

#include "ZodivMeshWriter.h"
#include "ZodivSceneWriter.h"

namespace {

struct ItemModel {
    const char* m_name;
    float m_colour[4];
};

const ItemModel kModels[] = {
    {"item00_00", {0.2f, 0.9f, 0.2f, 1.0f}}, {"item00_01", {0.9f, 0.1f, 0.1f, 1.0f}},
    {"item00_02", {0.1f, 0.2f, 0.9f, 1.0f}}, {"item00_03", {0.9f, 0.9f, 0.9f, 1.0f}},
    {"item00_04", {0.6f, 0.3f, 0.9f, 1.0f}}, {"item01", {0.9f, 0.6f, 0.1f, 1.0f}},
    {"item02", {0.1f, 0.8f, 0.8f, 1.0f}},    {"item03", {0.9f, 0.5f, 0.7f, 1.0f}},
};

}  // namespace

const std::vector<const char*>& SampleItemModelNames() {
    // The pointers refer to string literals in the table, so they stay valid for the whole run.
    static const std::vector<const char*> names = [] {
        std::vector<const char*> list;
        for (const ItemModel& model : kModels) list.push_back(model.m_name);
        return list;
    }();
    return names;
}

ActorPackageSource MakeSampleItemModel(const char* name) {
    ActorPackageSource source;
    const ItemModel* found = nullptr;
    for (const ItemModel& model : kModels)
        if (name != nullptr && std::strcmp(model.m_name, name) == 0) found = &model;
    // A null or unknown name ends here with an empty package; a failed encode below returns the
    // same.
    if (found == nullptr) return source;
    zodivtools::PSceneSource scene;
    scene.m_cameraWorld = Vectormath::Aos::Matrix4::identity();
    scene.m_lightWorld = Vectormath::Aos::Matrix4::identity();
    // The argument is a half size, so the box is 16 units across.
    zodivtools::PSceneSource::Object object{zodivtools::MakeBox(8.0f), Vectormath::Aos::Matrix4::identity()};
    std::memcpy(object.m_colour, found->m_colour, sizeof(object.m_colour));
    scene.m_objects.push_back(std::move(object));
    std::vector<uint8_t> file;
    if (zodivtools::WriteSceneCluster(scene, file, false) != Zodiv::PE_NOERR) return source;
    source.m_models.emplace_back(found->m_name, std::move(file));
    return source;
}
