#pragma once
// Names of actions, assets, entries, parts, files, cues and variables are
// compared by a 32-bit hash of their text only, never by the text itself.
#include <cstdint>

using NameHash = uint32_t;

namespace vor {

// CRC-32/BZIP2 of the text up to its NUL; a null or empty text gives 0.
NameHash CalcNameHash(const char* text);

}  // namespace vor

// A name and its hash. The hash is kept zero-extended in 64 bits and every
// comparison is on all 64 bits, so a sign-extended hash would never match.
struct HashStr {
    const char* m_name;
    uint64_t m_hash;

    void UpdateHash() { m_hash = vor::CalcNameHash(m_name); }
};

class CHashBase : public HashStr {
public:
    CHashBase() : HashStr{nullptr, 0} {}
    explicit CHashBase(NameHash hash) : HashStr{nullptr, hash} {}
    explicit CHashBase(const HashStr& pair) : HashStr(pair) {}
    virtual ~CHashBase() = default;
    CHashBase(const CHashBase&) = default;
    CHashBase& operator=(const CHashBase&) = default;

    virtual void Set(const char* name);
    // A null pair changes nothing.
    virtual void Assign(const HashStr* pair);
    // The name pointer stays.
    virtual void Clear();

    bool IsEqual(NameHash value) const { return m_hash == value; }
    bool operator==(const CHashBase& other) const { return m_hash == other.m_hash; }
};

// The common key: made from a name, usually a literal on the stack.
class CHash : public CHashBase {
public:
    explicit CHash(const char* name) : CHashBase(HashStr{name, vor::CalcNameHash(name)}) {}
};

inline bool operator==(NameHash value, const CHash& key) {
    return key.IsEqual(value);
}

// Null text: out = 0 and false; else out = the text's hash and true.
bool SetNameHash(NameHash* out, const char* text);
