#pragma once
// The screen effects' suites: effect-table textures for the drawing layer's
// texture reader, drawn by the tools' picture maker.
#include <map>

#include "EffectPictures.h"
#include "EffectServices.h"
#include "GraphicTestSupport.h"
#include "PictureWriter.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"

namespace graphictest {

// Entries of the effect texture table, drawn by the tools' picture maker from
// their names, which the screen effects read through the texture reader
// while the table is installed.
class EffectTextureTable {
public:
    EffectTextureTable() = default;
    EffectTextureTable(const EffectTextureTable&) = delete;
    EffectTextureTable& operator=(const EffectTextureTable&) = delete;
    ~EffectTextureTable() {
        Uninstall();
        for (auto& [index, cluster] : m_clusters) delete cluster;
    }

    void Add(int32_t index, const char* name) {
        const zodivtools::EffectPicture picture = zodivtools::MakeEffectPicture(name, 0xFFFFFFFFu);
        std::vector<uint8_t> file;
        ASSERT_EQ(zodivtools::WritePictureCluster(picture.m_width, picture.m_height, picture.m_texels.data(), file),
                  PE_NOERR);
        auto* cluster = new PCluster;
        m_clusters[index] = cluster;
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
        stream.close();
        m_textures[index] =
            static_cast<PTexture2D*>(vor::zodiv::FindFirstInstance(cluster, GetTypeDescriptor<PTexture2D>()));
    }
    void Install() {
        s_current = this;
        vor::zodiv::SetEffectTextureReader(&Read);
    }
    void Uninstall() {
        if (s_current != this) return;
        s_current = nullptr;
        vor::zodiv::SetEffectTextureReader(nullptr);
    }
    PTexture2D* Get(int32_t index) const {
        const auto found = m_textures.find(index);
        return found != m_textures.end() ? found->second : nullptr;
    }

private:
    static PTexture2D* Read(int32_t index) { return s_current != nullptr ? s_current->Get(index) : nullptr; }

    std::map<int32_t, PCluster*> m_clusters;
    std::map<int32_t, PTexture2D*> m_textures;
    static inline EffectTextureTable* s_current = nullptr;
};

}  // namespace graphictest
