// Scene nodes: hierarchy edits, world matrices from local ones, name lookups.
#include "Scene/ZodivSceneNode.h"

#include <lua.hpp>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv {
namespace PScene {

using namespace Vectormath::Aos;

namespace {

// addChild from a script: a child that this node cannot take is refused with
// the binding's error, so that the script learns of it, rather than ignored.
class PAddChildCaller final : public PCaller {
public:
    int callFromScript(lua_State* state) const override {
        // The node and the child, looked at without taking them off the stack.
        lua_pushvalue(state, 1);
        const PNode* node = PScripting::PScriptAccessors::PObjectAccessor<PNode*>::Get(state);
        lua_pushvalue(state, 2);
        const PNode* child = PScripting::PScriptAccessors::PObjectAccessor<PNode*>::Get(state);
        if (node && child && !node->canTakeChild(child))
            PScripting::RaiseScriptError(state,
                                         "Node '%s' cannot be added as a child of '%s': it is that node or one "
                                         "of its ancestors",
                                         NameOf(child), NameOf(node));
        return m_call.callFromScript(state);
    }
    bool callWithArguments(void* object, PType* resultType, PCallResult* result, va_list arguments) const override {
        return m_call.callWithArguments(object, resultType, result, arguments);
    }
    PType* const* getTypeSignature() const override { return m_call.getTypeSignature(); }

private:
    static const char* NameOf(const PNode* node) {
        const char* name = node->m_name.text();
        return name ? name : "";
    }
    PScripting::PCallerFor<&PNode::addChild, true> m_call;
};

}  // namespace

ZODIV_CONCRETE_CLASS(PNode, PBase) {
    ZODIV_MEMBER(m_parent, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_firstChild, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_next, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_worldMatrix, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_localMatrix, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_name, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(getParent);
    ZODIV_SCRIPT_METHOD(getFirstChild);
    ZODIV_SCRIPT_METHOD(getNextSibling);
    ZODIV_SCRIPT_METHOD(getLocalToWorldMatrix);
    ZODIV_SCRIPT_METHOD(setLocalToWorldMatrix);
    ZODIV_SCRIPT_METHOD(getLocalMatrix);
    ZODIV_SCRIPT_METHOD(setLocalMatrix);
    ZODIV_SCRIPT_METHOD(setName);
    ZODIV_SCRIPT_METHOD(getName);
    ZODIV_METHOD(addChild);
    static PAddChildCaller s_addChild;
    zodivMethod_addChild.m_caller = &s_addChild;
    ZODIV_SCRIPT_METHOD_NEEDING_OBJECTS(removeChild);
    ZODIV_SCRIPT_METHOD(updateWorldMatrix);
    ZODIV_SCRIPT_METHOD(setMatricesForWorldMatrix);
    ZODIV_SCRIPT_METHOD(findChildNodeWithName);
}

PNode::~PNode() {
    if (m_parent) m_parent->unlinkChild(this);
    // Only children that name this node as parent are ours: a value copy shares the
    // original's links and must not cut its children loose.
    PNode* child = m_firstChild;
    while (child && child->m_parent == this) {
        PNode* next = child->m_next;
        child->m_parent = nullptr;
        child->m_next = nullptr;
        child = next;
    }
    m_firstChild = nullptr;
}

void PNode::unlinkChild(PNode* child) {
    for (PNode** link = &m_firstChild; *link; link = &(*link)->m_next) {
        if (*link == child) {
            *link = child->m_next;
            child->m_next = nullptr;
            break;
        }
    }
    child->m_parent = nullptr;
}

void PNode::setName(const char* name) {
    AssignDuplicateString(m_name, name);
}

bool PNode::canTakeChild(const PNode* child) const {
    for (const PNode* node = this; node; node = node->m_parent)
        if (node == child) return false;
    return true;
}

void PNode::addChild(PNode* child) {
    if (!canTakeChild(child)) return;
    if (child->m_parent) child->m_parent->unlinkChild(child);
    child->m_parent = this;
    child->m_next = m_firstChild;
    m_firstChild = child;
}

void PNode::insertChildAfter(PNode* child, PNode* previous) {
    if (child == previous || !canTakeChild(child)) return;
    if (child->m_parent) child->m_parent->unlinkChild(child);
    child->m_parent = this;
    child->m_next = previous->m_next;
    previous->m_next = child;
}

void PNode::removeChild(PNode* child) {
    if (child->m_parent != this) return;
    unlinkChild(child);
}

#if defined(__SSE2__)
namespace {

// The chain's product kept in four column registers. Each lane takes the
// same products and sums in the same order as AffineMultiply, so the x, y
// and z lanes come out bit for bit the same; the fourth lanes never feed
// them and are set at the end.
struct PAffineColumns {
    __m128 c[4];

    explicit PAffineColumns(const Matrix4& m) {
        for (int i = 0; i < 4; ++i) c[i] = _mm_loadu_ps(m.m_elements + 4 * i);
    }
    // this = a x this, both taken as affine.
    void multiplyBy(const Matrix4& a) {
        const __m128 a0 = _mm_loadu_ps(a.m_elements);
        const __m128 a1 = _mm_loadu_ps(a.m_elements + 4);
        const __m128 a2 = _mm_loadu_ps(a.m_elements + 8);
        const __m128 a3 = _mm_loadu_ps(a.m_elements + 12);
        for (int i = 0; i < 4; ++i) {
            const __m128 x = _mm_shuffle_ps(c[i], c[i], _MM_SHUFFLE(0, 0, 0, 0));
            const __m128 y = _mm_shuffle_ps(c[i], c[i], _MM_SHUFFLE(1, 1, 1, 1));
            const __m128 z = _mm_shuffle_ps(c[i], c[i], _MM_SHUFFLE(2, 2, 2, 2));
            c[i] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a0, x), _mm_mul_ps(a1, y)), _mm_mul_ps(a2, z));
        }
        c[3] = _mm_add_ps(c[3], a3);
    }
    // The fourth row of a product: (0, 0, 0, 1).
    void setAffineRow() {
        const __m128 keepXYZ = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        for (int i = 0; i < 4; ++i) c[i] = _mm_and_ps(c[i], keepXYZ);
        c[3] = _mm_or_ps(c[3], _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
    }
    void store(Matrix4* out) const {
        for (int i = 0; i < 4; ++i) _mm_storeu_ps(out->m_elements + 4 * i, c[i]);
    }
    // The packed 4x3 layout: c1.xyz c0.x, c2.xyz c0.y, c3.xyz c0.z.
    void storePacked(PMatrix4x3* out) const {
        const __m128 c0 = c[0];
        const __m128 zx = _mm_shuffle_ps(c[1], c0, _MM_SHUFFLE(0, 0, 2, 2));  // c1.z c1.z c0.x c0.x
        const __m128 zy = _mm_shuffle_ps(c[2], c0, _MM_SHUFFLE(1, 1, 2, 2));  // c2.z c2.z c0.y c0.y
        const __m128 zz = _mm_shuffle_ps(c[3], c0, _MM_SHUFFLE(2, 2, 2, 2));  // c3.z c3.z c0.z c0.z
        _mm_storeu_ps(out->m_elements, _mm_shuffle_ps(c[1], zx, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(out->m_elements + 4, _mm_shuffle_ps(c[2], zy, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(out->m_elements + 8, _mm_shuffle_ps(c[3], zz, _MM_SHUFFLE(2, 0, 1, 0)));
    }
};

// The node's local matrix times those of its ancestors, nearest first.
PAffineColumns WorldColumns(const PNode* node) {
    PAffineColumns world(node->getLocalMatrix());
    const PNode* ancestor = node->getParent();
    if (!ancestor) return world;  // the local matrix as it is, fourth row too
    for (; ancestor; ancestor = ancestor->getParent()) world.multiplyBy(ancestor->getLocalMatrix());
    world.setAffineRow();
    return world;
}

}  // namespace

Matrix4* PNode::CalculateWorldMatrix(const PNode* node, Matrix4* out) {
    WorldColumns(node).store(out);
    return out;
}

void PNode::updateWorldMatrix() const {
    if (!m_worldMatrix) return;
    WorldColumns(this).storePacked(&m_worldMatrix->m_matrix);
}
#else
Matrix4* PNode::CalculateWorldMatrix(const PNode* node, Matrix4* out) {
    *out = node->m_localMatrix;
    for (const PNode* ancestor = node->m_parent; ancestor; ancestor = ancestor->m_parent)
        AffineMultiply(&ancestor->m_localMatrix, out, out);
    return out;
}

void PNode::updateWorldMatrix() const {
    if (!m_worldMatrix) return;
    Matrix4 world;
    m_worldMatrix->setMatrix(*CalculateWorldMatrix(this, &world));
}
#endif

void PNode::setMatricesForWorldMatrix(const Matrix4& world) {
    if (!m_parent) {
        m_localMatrix = world;
    } else {
        Matrix4 parentWorld;
        if (m_parent->m_worldMatrix)
            parentWorld = m_parent->m_worldMatrix->getMatrix4();
        else
            CalculateWorldMatrix(m_parent, &parentWorld);
        Matrix4 inverse;
        AffineInverse(&inverse, &parentWorld);
        AffineMultiply(&inverse, &m_localMatrix, &world);
    }
    if (m_worldMatrix) m_worldMatrix->setMatrix(world);
}

PNode* PNode::findChildNodeWithName(const char* name) {
    if (!name || !*name) return nullptr;
    PNode* found = nullptr;
    PNode* node = this;
    while (node) {
        const char* text = node->m_name.text();
        if (text && std::strcmp(text, name) == 0) found = node;
        if (node->m_firstChild) {
            node = node->m_firstChild;
            continue;
        }
        // Climb until a sibling is found, never past this node.
        while (node != this && !node->m_next) node = node->m_parent;
        node = node == this ? nullptr : node->m_next;
    }
    return found;
}

PNode* PNode::FindNodeForWorldMatrix(const PCluster* cluster, const PWorldMatrix* worldMatrix) {
    PClassDescriptor* nodeClass = GetTypeDescriptor<PNode>();
    for (PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list)) {
        if (list->m_liveCount == 0 || !list->m_classDescriptor->isTypeOf(nodeClass)) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            void* base = list->objectAtIndex(i);
            if (!base) continue;
            PNode* node = static_cast<PNode*>(static_cast<PBase*>(base));
            if (node->m_worldMatrix == worldMatrix) return node;
        }
    }
    return nullptr;
}

}  // namespace PScene
}  // namespace Zodiv

namespace Zodiv {

PScene::PNode* PTypedObject::asNode() const {
    if (!m_object || !m_classDescriptor || !m_classDescriptor->isTypeOf(GetTypeDescriptor<PScene::PNode>()))
        return nullptr;
    return static_cast<PScene::PNode*>(m_object);
}

}  // namespace Zodiv
