// Fuzz target of the accessory catalogue's tree reader: one input taken as
// the default, fallback and base-list trees and as an additional-content
// list, then every lookup the dress-up screen and the character data make
// over the rows it built (names, placements with each character's
// overrides, defaults, listing, ownership).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AccessoryCatalogue.h"
#include "CustomData.h"
#include "FuzzQuiet.h"

namespace {

volatile size_t g_accessorySink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = [] {
        fuzzsupport::SilenceEngineOutput();
        return true;
    }();
    (void)s_started;
    if (size > 0xFFFFFFFFu) return 0;
    // A copy of exactly the input's size, so that a read past the tree is seen.
    const std::vector<uint8_t> tree(data, data + size);
    const AccessoryTree whole{tree.data(), uint32_t(size)};
    CreateAccessoryCatalogue();
    SetAccessoryTrees(whole, whole, whole);
    AddPackageTree(tree.data(), uint32_t(size), 0);
    for (int32_t character = 0; character < ACCESSORY_CHARACTER_COUNT; ++character) {
        for (int32_t slot = 0; slot < 3; ++slot) {
            if (const char* name = FindDefaultAccessory(slot, character)) g_accessorySink = std::strlen(name);
            if (const char* name = FindFallbackAccessory(slot, character)) g_accessorySink = std::strlen(name);
        }
    }
    for (int32_t i = 0; i < GetAccessoryRowCount(); ++i) {
        const AccessoryRow* row = GetAccessoryRow(i);
        g_accessorySink = std::strlen(row->m_name) + std::strlen(row->m_displayName);
        if (const char* display = FindAccessoryDisplayName(row->m_nameHash)) g_accessorySink = std::strlen(display);
        g_accessorySink = size_t(FindAccessoryPackage(row->m_nameHash));
        for (int32_t character = 0; character < ACCESSORY_CHARACTER_COUNT; ++character) {
            AccessoryEntry entry{};
            ApplyAccessoryPlacement(&entry, row->m_nameHash, character);
            g_accessorySink = size_t(entry.m_joint) + size_t(entry.m_kind);
        }
        MarkAccessoryOwned(row->m_nameHash);
    }
    for (int32_t slot = 0; slot < 4; ++slot) {
        for (int32_t category = 0; category < 5; ++category) {
            for (CAccessoryIterator it(slot, 0, category); it.Get() != nullptr; it.Next()) {
                g_accessorySink = std::strlen(CAccessoryRowRef(it.Get()).GetDisplayText());
            }
        }
    }
    DestroyAccessoryCatalogue();
    return 0;
}
