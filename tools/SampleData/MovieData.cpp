// The movies of the file-name group "VIDEO": the opening movie and the staff
// roll in both voice languages, each a short test pattern with a tone of its
// own.
#include <string>
#include <vector>

#include "MovieWriter.h"
#include "SampleData.h"

namespace sampledata {

void WriteMovieData(DataFolder& folder) {
    struct Movie {
        const char* name;
        float toneHz;
    };
    const Movie movies[] = {{"opening", 392.0f}, {"credit", 440.0f}, {"credit_en", 494.0f}};
    for (const Movie& movie : movies) {
        tools::movie::TestMovie pattern;
        pattern.width = 128;
        pattern.height = 72;
        pattern.seconds = 2.0;
        pattern.segmentSeconds = 0.5;
        pattern.toneHz = movie.toneHz;
        const std::string path = std::string("Movie/") + movie.name + ".avi";
        std::vector<uint8_t> bytes = tools::movie::TestMovieBytes(pattern);
        if (bytes.empty()) {
            folder.fail(path);
            continue;
        }
        folder.write(path, bytes);
        folder.addFname("Movie", "VIDEO", movie.name, "AVI", path);
    }
}

}  // namespace sampledata
