#pragma once
// Script methods without callers: a record that the binding can see but whose
// call answers nothing from Lua.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ZodivClassDescriptor.h"
#include "ZodivNamespace.h"
#include "ZodivRedBlackTree.h"

namespace testsupport {

// "Class:method" and "Class.Function" for each record without a caller, over
// every class that scripts can name or meet, with the parents whose methods
// they inherit; sorted.
inline std::vector<std::string> CallsWithoutCallers() {
    using namespace Zodiv;
    std::vector<PClassDescriptor*> named;
    PRedBlackTree& types = PType::GetTypeRegistry();
    for (PRedBlackTreeNode* node = types.first(); node != types.nil(); node = types.next(node))
        if (PClassDescriptor* c = static_cast<PType*>(node)->asClassDescriptor()) named.push_back(c);
    PNamespace* global = PNamespace::GetGlobalNamespace();
    for (PClassDescriptor* c = global->firstClass(); c; c = global->nextClass(c)) named.push_back(c);
    // Registered after the walks above: registration adds to both.
    std::set<PClassDescriptor*> classes;
    for (PClassDescriptor* c : named) {
        for (; c; c = c->getParent()) {
            if (!c->membersRegistered()) c->registerMembers();
            classes.insert(c);
        }
    }
    std::vector<std::string> missing;
    for (PClassDescriptor* c : classes) {
        for (PClassMember* m = c->m_methods.first(); m; m = c->m_methods.next(m))
            if (!static_cast<PClassMethod*>(m)->m_caller) missing.push_back(std::string(c->m_name) + ":" + m->m_name);
        for (PClassMember* f = c->m_functions.first(); f; f = c->m_functions.next(f))
            if (!static_cast<PClassMethod*>(f)->m_caller) missing.push_back(std::string(c->m_name) + "." + f->m_name);
    }
    std::sort(missing.begin(), missing.end());
    return missing;
}

}  // namespace testsupport
