// The boot font: a bitmap font rendered from Debian's IPA gothic (ASCII,
// Latin-1, Japanese punctuation, kana, full-width forms) and the text effect
// it is drawn with, named in the "Font" file-name table.
#include "Engine/ZodivEngine.h"
#include "SampleData.h"
#include "ZodivFontWriter.h"

namespace sampledata {

void WriteFontData(DataFolder& folder) {
    // The reflection lays the objects out: the engine runs while they are written.
    std::vector<uint8_t> shader, font;
    zodivtools::PRenderedFont rendered;
    const bool started = Zodiv::InitializeEngine() == Zodiv::PE_NOERR;
    const bool shaderWritten = started && zodivtools::WriteFontShaderCluster(shader) == Zodiv::PE_NOERR;
    const bool fontWritten =
        started &&
        zodivtools::RenderFont(zodivtools::IPA_GOTHIC_PATH, 24, zodivtools::SampleFontCharacters(), rendered) ==
            Zodiv::PE_NOERR &&
        zodivtools::WriteFontCluster(rendered, font) == Zodiv::PE_NOERR;
    Zodiv::TerminateEngine();
    const struct {
        bool written;
        const char* path;
        const char* name;
        const std::vector<uint8_t>& bytes;
    } files[] = {{shaderWritten, "Font/FontShader.clu", "SHADER", shader}, {fontWritten, "Font/Font.clu", "FGEN", font}};
    for (const auto& file : files) {
        if (!file.written) {
            folder.fail(file.path);
            continue;
        }
        folder.write(file.path, file.bytes);
        folder.addFname("Font", "FONT", file.name, "CLU", file.path);
    }
}

}  // namespace sampledata
