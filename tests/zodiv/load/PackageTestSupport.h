#pragma once
// Packages for the load suite, written by the package writer with small
// cluster files of the test fixture.
#include <cstdint>
#include <string>
#include <vector>

#include "CatContainer.h"
#include "ClusterFixture.h"
#include "PackageWriter.h"

namespace loadtest {

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Two model clusters (10, 11), one texture cluster (30), raw files of types
// 7 and 9, every file named.
inline zodivtools::PackageWriter SamplePackage() {
    zodivtools::PackageWriter package;
    package.addFile(1, testsupport::MakeClusterFile(10), "body");
    package.addFile(1, testsupport::MakeClusterFile(11), "arm");
    package.addFile(3, testsupport::MakeClusterFile(30), "skin");
    package.addFile(7, Bytes("gamma"), "ev");
    package.addFile(9, Bytes("alpha"), "ev");
    package.addFile(9, Bytes("beta!!"), "enm");
    return package;
}

inline std::vector<uint8_t> SampleImage(bool bigEndian, bool nameOffsets = false) {
    return SamplePackage().write({bigEndian, nameOffsets});
}

}  // namespace loadtest
