// The menu scene's camera: a package of one camera clip, "menu_chr_camera",
// found through the "ACTOR" group by its name. The clip holds the camera
// still at MENU_CAMERA_POSITION, looking along -z (a camera looks down its
// own -z axis) at the heroine the script "menu_chr" sets at the origin.
#include "Engine/ZodivEngine.h"
#include "PackageWriter.h"
#include "SampleData.h"
#include "ZodivAnimationWriter.h"

namespace sampledata {

namespace {

constexpr const char* kCameraName = "menu_chr_camera";
constexpr const char* kCameraPath = "Actor/menu/menu_chr_camera.cat";

zodivtools::PCameraAnimationSource MakeMenuCamera() {
    zodivtools::PCameraAnimationSource source;
    source.m_fieldOfView = 0.595f;
    zodivtools::PAnimationClipSource still;
    still.m_name = "menu_chr_still";
    still.m_target = "camera1";
    still.m_times = {0.0f, 0.5f};
    for (int32_t k = 0; k < 2; ++k) {
        still.m_translations.insert(still.m_translations.end(), MENU_CAMERA_POSITION, MENU_CAMERA_POSITION + 3);
        still.m_rotations.insert(still.m_rotations.end(), {0.0f, 0.0f, 0.0f, 1.0f});
    }
    source.m_clips.push_back(still);
    return source;
}

}  // namespace

void WriteMenuSceneData(DataFolder& folder) {
    std::vector<uint8_t> clips;
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR ||
        zodivtools::WriteCameraAnimationCluster(MakeMenuCamera(), clips) != Zodiv::PE_NOERR) {
        folder.fail(kCameraPath);
        return;
    }
    zodivtools::PackageWriter package;
    package.addFile(0, clips, "camera");
    folder.write(kCameraPath, package.write({}));
    folder.addFname("Actor", "ACTOR", kCameraName, "cat", kCameraPath);
}

}  // namespace sampledata
