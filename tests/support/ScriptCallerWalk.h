#pragma once
// The classes scripts reach, and the script methods among them without
// callers: records that the binding can see but whose call answers nothing.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ZodivClassDescriptor.h"
#include "ZodivNamespace.h"
#include "ZodivRedBlackTree.h"

namespace testsupport {

// Every class that scripts can name or meet, with the parents whose methods
// and members they inherit, its members registered; ordered by name.
inline std::vector<Zodiv::PClassDescriptor*> ScriptClasses() {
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
    std::vector<PClassDescriptor*> ordered(classes.begin(), classes.end());
    std::sort(ordered.begin(), ordered.end(), [](const PClassDescriptor* a, const PClassDescriptor* b) {
        return std::string(a->m_name) < std::string(b->m_name);
    });
    return ordered;
}

// "Class:method" and "Class.Function" for each record without a caller, over
// the classes of ScriptClasses; sorted.
inline std::vector<std::string> CallsWithoutCallers() {
    using namespace Zodiv;
    const std::vector<PClassDescriptor*> classes = ScriptClasses();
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
