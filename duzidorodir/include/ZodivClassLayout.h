#pragma once
// How objects are laid out on some platform. Wherever a layout is passed,
// null stands for the program's own (GetDefault).
#include <cstdint>

namespace Zodiv {

class PClassDescriptor;

class PClassLayoutInterface {
public:
    virtual ~PClassLayoutInterface();
    virtual uint32_t getPointerSize() const;
    virtual uint32_t getClassSize(const PClassDescriptor* descriptor) const;
    virtual uint32_t getClassAlignment(const PClassDescriptor* descriptor) const;

    // The program's own layout: 8-byte pointers, the descriptors' sizes and alignments.
    static PClassLayoutInterface* GetDefault();
};

}  // namespace Zodiv
