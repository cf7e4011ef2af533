#include "Animation/ZodivAnimationVisitors.h"

#include <algorithm>

namespace Zodiv::PAnimation {

bool PAnimationHierarchyPopulateArrays::visitDataSource(PAnimationDataSource* node, PAnimationHierarchyNode*) {
    PAnimationDataSourceListEntry* const filled = m_entries + m_fillCount;
    PAnimationDataSourceListEntry* const found =
        std::find_if(m_entries, filled, [node](const PAnimationDataSourceListEntry& e) { return e.m_dataSource == node; });
    if (found == filled) {
        filled->m_dataSource = node;
        ++m_fillCount;
    } else {
        // Behind the consumer that reached it last: the whole entry moves to the end.
        std::rotate(found, found + 1, filled);
    }
    return true;
}

}  // namespace Zodiv::PAnimation
