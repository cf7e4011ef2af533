// The parts of named-semantic registries shared by every type: name
// comparisons, refusal reports, enumeration storage and the descriptor ring.
#include "ZodivNamedSemantic.h"

#include "ZodivPrint.h"

namespace Zodiv {
namespace PNamedSemanticDetail {

// Reports name the template's own source and lines, whatever type refused.
static const char* const kSourceName = "duzidorodir/include/ZodivNamedSemantic";
constexpr int32_t kUnnamedLine = 71;
constexpr int32_t kDuplicateLine = 74;

bool NamesEqual(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (*a == '\0') return true;
    }
}

static char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool NamesEqualIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (FoldCase(*a) != FoldCase(*b)) return false;
        if (*a == '\0') return true;
    }
}

void ReportUnnamedObject(const char* function) {
    PrintLocatedMessageAt(kSourceName, kUnnamedLine, function, "Unnamed object");
}

void ReportDuplicateObject(const char* function, const char* name) {
    PrintLocatedMessageAt(kSourceName, kDuplicateLine, function, "Duplicate object defined (%s)", name);
}

void WarnDynamicCreation(const char* text) {
    PrintTTY(PTTY_WARNING,
             "PNamedSemanticDynamic::FindOrCreateDynamic : Performance warning - allocating freelist on demand "
             "for '%s'.\n",
             text);
}

PResult SizeObjectArray(PArray<void*>& objects, uint32_t count, bool reports) {
    // The whole count word: borrowed storage is never written into.
    if (objects.m_count == count) return PE_NOERR;
    if (reports) return objects.resize(count);  // the array's own out-of-memory report
    void** storage = PArray<void*>::copyToNewStorage(count, nullptr, 0);
    if (storage == nullptr && count != 0) return PE_OUT_OF_MEMORY;
    objects.setArray(storage, count);
    return PE_NOERR;
}

}  // namespace PNamedSemanticDetail

PNamedSemanticDescriptor::PNamedSemanticDescriptor(const char* name, uint32_t size, uint32_t alignment)
    : PType(name, size, alignment) {
    spliceAfter(&GetDescriptorRing());
}

PNamedSemanticDescriptor::~PNamedSemanticDescriptor() { PSimpleDoubleListElement<PNamedSemanticDescriptor>::unlink(); }

PSimpleDoubleListElement<PNamedSemanticDescriptor>& PNamedSemanticDescriptor::GetDescriptorRing() {
    // Built before the first descriptor, so destroyed after the last.
    static PSimpleDoubleListElement<PNamedSemanticDescriptor> s_sentinel;
    return s_sentinel;
}

}  // namespace Zodiv
