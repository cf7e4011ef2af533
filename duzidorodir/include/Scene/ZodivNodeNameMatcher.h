#pragma once
// Binds names (animation channels and the like) to the scene nodes of a
// subtree. A name's key is its text up to the first "#", so "Arm#2" binds
// like "Arm"; names that start with "#" bind to nothing.
#include <cstdint>

#include "ZodivResult.h"

namespace Zodiv {

namespace PScene {
class PNode;
}

class PNodeNameMatcher {
public:
    // For each of count names, the first node of root's subtree in pre-order
    // whose name equals the name's key, stored at the name's index. Results
    // of names that match nothing, are skipped or repeat an earlier key are
    // left as they were. 13, results untouched, when memory runs out.
    static PResult match(PScene::PNode* root, const char* const* names, PScene::PNode** results, uint32_t count);
};

}  // namespace Zodiv
