// Named-semantic registries: registration, refusals and their reports,
// lookups, enumeration, descriptors and growing registries.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZodivMemory.h"
#include "ZodivNamedSemantic.h"
#include "ZodivReflect.h"

using testsupport::CapturedOutput;

namespace nstest {

// A registry that reports what it refuses, with a value like the input types.
class PTestColour : public Zodiv::PNamedSemantic<PTestColour> {
public:
    // Construction does not register the object; RegisterObject is a separate step. The constexpr
    // constructor allows static instances to be initialized before any run-time code.
    constexpr PTestColour(const char* name, uint32_t value) : PNamedSemantic(name), m_value(value) {}
    virtual uint32_t getValue() const { return m_value; }
    uint32_t m_value;
};
ZODIV_DECLARE_NAMED_SEMANTIC(PTestColour);
ZODIV_DEFINE_NAMED_SEMANTIC(PTestColour, "PTestColour", "nstest::PTestColour", PNAMED_SEMANTIC_REPORTS)

// A registry that refuses silently, without a value.
class PTestShape : public Zodiv::PNamedSemantic<PTestShape> {
public:
    constexpr explicit PTestShape(const char* name) : PNamedSemantic(name) {}
};
ZODIV_DECLARE_NAMED_SEMANTIC(PTestShape);
ZODIV_DEFINE_NAMED_SEMANTIC(PTestShape, "PTestShape", "nstest::PTestShape", PNAMED_SEMANTIC_SILENT)

// A registry that grows at run time: 2 records per block, 16-byte names.
class PTestPass : public Zodiv::PNamedSemanticDynamic<PTestPass> {
public:
    explicit PTestPass(const char* name) : PNamedSemanticDynamic(name) {}
    // The nonzero default shows later that an object created on demand was really constructed in
    // its record and not just handed out as raw memory.
    uint32_t m_index = 7;
};
ZODIV_DECLARE_NAMED_SEMANTIC_DYNAMIC(PTestPass);
ZODIV_DEFINE_NAMED_SEMANTIC_DYNAMIC(PTestPass, "PTestPass", "nstest::PTestPass", PNAMED_SEMANTIC_SILENT, 2, 16)

// A reflected class holding a named semantic, as input sources do.
struct PTestBrush : Zodiv::PBase {
    ZODIV_CLASS(PTestBrush);
    // The member points to a const object, so the descriptor lookup must treat const PTestColour
    // and PTestColour as one type.
    const PTestColour* m_colour = nullptr;
};
ZODIV_CONCRETE_CLASS(PTestBrush, Zodiv::PBase) { ZODIV_MEMBER(m_colour); }

}  // namespace nstest

namespace {

using nstest::PTestColour;
using nstest::PTestPass;
using nstest::PTestShape;

// Returns the names in registry order, newest first. The registry hands its objects out as void
// pointers, so T must be the registry's own class for the cast back to be valid. The names are
// copied, so the result outlives the objects.
template <class T>
std::vector<std::string> Names() {
    Zodiv::PArray<void*> objects;
    EXPECT_EQ(T::GetAllObjects(objects), Zodiv::PE_NOERR);
    std::vector<std::string> names;
    for (void* object : objects) names.push_back(static_cast<T*>(object)->m_name);
    return names;
}

// The start of the function name in the reports, shared by both expected messages below.
const std::string kRegisterColour = "Zodiv::PNamedSemantic<class nstest::PTestColour>::RegisterObject";

TEST(NamedSemantic, RegistryListsLatestRegistrationFirstAndFindsByExactName) {
    // Objects remove themselves from the registry when destroyed, so locals like these leave
    // nothing behind for the next test.
    PTestColour a("A", 1), b("B", 2), c("C", 3);
    for (PTestColour* object : {&a, &b, &c}) EXPECT_EQ(PTestColour::RegisterObject(object), Zodiv::PE_NOERR);
    EXPECT_EQ(Names<PTestColour>(), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(PTestColour::FindObject("B"), &b);
    EXPECT_EQ(PTestColour::FindObject("b"), nullptr);  // case matters
    EXPECT_EQ(PTestColour::FindObject("BB"), nullptr);
    EXPECT_EQ(PTestColour::FindObject(nullptr), nullptr);

    // B sits in the middle of C, B, A: its neighbours must be joined, and its own link is cleared.
    PTestColour::UnregisterObject(&b);
    EXPECT_EQ(Names<PTestColour>(), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(b.m_next, nullptr);
    PTestColour::UnregisterObject(&b);  // not in the list: left alone
    EXPECT_EQ(Names<PTestColour>(), (std::vector<std::string>{"C", "A"}));
}

TEST(NamedSemantic, ObjectsLeaveTheirRegistryWhenDestroyed) {
    PTestColour kept("Kept", 1);
    ASSERT_EQ(PTestColour::RegisterObject(&kept), Zodiv::PE_NOERR);
    {
        // Locals are destroyed in reverse order, so Second, the newest entry, leaves first and
        // First follows. Kept must survive both removals.
        PTestColour first("First", 2), second("Second", 3);
        PTestColour::RegisterObject(&first);
        PTestColour::RegisterObject(&second);
        EXPECT_EQ(Names<PTestColour>().size(), 3u);
    }
    EXPECT_EQ(Names<PTestColour>(), (std::vector<std::string>{"Kept"}));
    {
        // The destructor also runs for an object that was never in the list and must leave the
        // others linked.
        PTestColour stray("Stray", 4);  // never registered
    }
    EXPECT_EQ(Names<PTestColour>(), (std::vector<std::string>{"Kept"}));
}

TEST(NamedSemantic, RefusesDuplicatesAndUnnamedObjectsWithLocatedReports) {
    CapturedOutput out;
    // The first two objects differ in value but share a name: the name alone decides what counts
    // as a duplicate.
    PTestColour first("Key_A", 28), second("Key_A", 99), unnamed(nullptr, 5);
    ASSERT_EQ(PTestColour::RegisterObject(&first), Zodiv::PE_NOERR);

    EXPECT_EQ(PTestColour::RegisterObject(&second), Zodiv::PE_DUPLICATE);
    EXPECT_EQ(out.take(), "duzidorodir/include/ZodivNamedSemantic(74): " + kRegisterColour +
                              ": Duplicate object defined (Key_A)\n");
    // The earlier registration wins; the refused object neither replaces it nor gets linked.
    EXPECT_EQ(PTestColour::FindObject("Key_A"), &first);
    EXPECT_EQ(second.m_next, nullptr);

    // The report of the duplicate was already taken out of the capture, so the next comparison
    // sees just this refusal.
    EXPECT_EQ(PTestColour::RegisterObject(&unnamed), Zodiv::PE_INSUFFICIENT_DATA);
    EXPECT_EQ(out.take(), "duzidorodir/include/ZodivNamedSemantic(71): " + kRegisterColour + ": Unnamed object\n");
    EXPECT_EQ(Names<PTestColour>(), (std::vector<std::string>{"Key_A"}));
}

TEST(NamedSemantic, SilentRegistryRefusesWithTheSameCodes) {
    CapturedOutput out;
    PTestShape box("Box"), again("Box"), unnamed(nullptr);
    EXPECT_EQ(PTestShape::RegisterObject(&box), Zodiv::PE_NOERR);
    // Silence affects the report alone. Callers still have to look at the returned code.
    EXPECT_EQ(PTestShape::RegisterObject(&again), Zodiv::PE_DUPLICATE);
    EXPECT_EQ(PTestShape::RegisterObject(&unnamed), Zodiv::PE_INSUFFICIENT_DATA);
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(Names<PTestShape>(), (std::vector<std::string>{"Box"}));
}

TEST(NamedSemantic, EnumerationReusesMatchingStorageAndReplacesOther) {
    PTestShape a("A"), b("B"), c("C");
    for (PTestShape* object : {&a, &b, &c}) PTestShape::RegisterObject(object);

    Zodiv::PArray<void*> objects;
    // The array already holds as many elements as the registry has objects, so its storage is kept
    // and overwritten in place.
    ASSERT_EQ(objects.resize(3), Zodiv::PE_NOERR);
    void** storage = objects.getData();
    ASSERT_EQ(PTestShape::GetAllObjects(objects), Zodiv::PE_NOERR);
    EXPECT_EQ(objects.getData(), storage);
    EXPECT_EQ(objects[0], &c);
    EXPECT_EQ(objects[2], &a);

    // Borrowed storage of the right count is never written into.
    void* borrowed[3] = {nullptr, nullptr, nullptr};
    Zodiv::PArray<void*> view;
    // The flag shares a word with the count: the array reports three elements but does not own
    // them. The count alone would allow reuse; the missing ownership forces a new allocation.
    view.setArray(borrowed, 3 | Zodiv::PARRAY_NOT_OWNED);
    ASSERT_EQ(PTestShape::GetAllObjects(view), Zodiv::PE_NOERR);
    EXPECT_TRUE(view.isOwned());
    EXPECT_NE(view.getData(), borrowed);
    EXPECT_EQ(borrowed[0], nullptr);
    EXPECT_EQ(view[1], &b);

    PTestShape::UnregisterObject(&a);
    PTestShape::UnregisterObject(&b);
    PTestShape::UnregisterObject(&c);
    // The registry is now empty while the array still has three elements, so its storage is
    // dropped and the data pointer becomes null.
    ASSERT_EQ(PTestShape::GetAllObjects(objects), Zodiv::PE_NOERR);
    EXPECT_EQ(objects.getCount(), 0u);
    EXPECT_EQ(objects.getData(), nullptr);
}

TEST(NamedSemantic, DescriptorDescribesTheTypeAndResolvesStoredNames) {
    auto* descriptor = Zodiv::GetTypeDescriptor<PTestColour>();
    EXPECT_EQ(Zodiv::GetTypeDescriptor<const PTestColour>(), descriptor);  // how pointer members ask for it
    EXPECT_STREQ(descriptor->m_name, "PTestColour");
    EXPECT_EQ(descriptor->m_size, sizeof(PTestColour));
    // With 8-byte pointers, the virtual table pointer, m_next, m_name and the 4-byte m_value come
    // to 28 bytes, which alignment 8 rounds up to 32.
    EXPECT_EQ(descriptor->m_size, 32u);
    EXPECT_EQ(descriptor->m_alignment, 8u);
    // From here on the descriptor is used through its base type, as code that knows just a PType
    // would do. The two queries tell the kinds apart: one returns the descriptor itself, the other
    // null.
    Zodiv::PType* type = descriptor;
    EXPECT_EQ(type->asNamedSemanticDescriptor(), descriptor);
    EXPECT_EQ(type->asClassDescriptor(), nullptr);
    EXPECT_FALSE(type->endianSwap(nullptr, true));

    PTestColour red("Red", 1);
    ASSERT_EQ(PTestColour::RegisterObject(&red), Zodiv::PE_NOERR);
    EXPECT_STREQ(descriptor->getObjectName(&red), "Red");
    EXPECT_EQ(descriptor->getObjectName(nullptr), nullptr);
    EXPECT_EQ(descriptor->findObject("Red"), &red);
    EXPECT_EQ(descriptor->findObject("Blue"), nullptr);

    const void* data = nullptr;
    uint32_t size = 0;
    // What gets stored for an object is its name, not its address. The size counts the NUL, so Red
    // takes 4 bytes, and the data points at the object's own name without a copy.
    ASSERT_EQ(descriptor->m_userFixupWriter(&red, &data, &size), Zodiv::PE_NOERR);
    EXPECT_EQ(data, red.m_name);
    EXPECT_EQ(size, 4u);

    // Starts out as a non-null pointer, so the checks below can tell a result that was written
    // from one left untouched.
    void* found = &size;
    EXPECT_EQ(type->resolveUserFixup(&found, "Red", 4, nullptr), Zodiv::PE_NOERR);
    EXPECT_EQ(found, &red);
    // The lookup is case-sensitive here, and a failed one must clear the result rather than leave
    // the previous object in it.
    EXPECT_EQ(type->resolveUserFixup(&found, "red", 4, nullptr), Zodiv::PE_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
    // A stored name without its NUL inside the data finds nothing.
    found = &size;
    EXPECT_EQ(type->resolveUserFixup(&found, "Red", 3, nullptr), Zodiv::PE_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
    // An empty fixup without data is reported as not found as well, so a null pointer must not be
    // read.
    EXPECT_EQ(type->resolveUserFixup(&found, nullptr, 0, nullptr), Zodiv::PE_NOT_FOUND);

    Zodiv::PArray<void*> objects;
    ASSERT_EQ(descriptor->getAllObjects(objects), Zodiv::PE_NOERR);
    ASSERT_EQ(objects.getCount(), 1u);
    EXPECT_EQ(objects[0], &red);
}

TEST(NamedSemantic, DataMembersOfTheTypeUseItsDescriptor) {
    Zodiv::PClassDescriptor* brush = Zodiv::GetTypeDescriptor<nstest::PTestBrush>();
    // Comes before the member lookup, which relies on the built class description.
    brush->ensureImagesBuilt();
    Zodiv::PClassDataMember* member = brush->findDataMember("m_colour");
    ASSERT_NE(member, nullptr);
    // The member's type is the descriptor of the pointed-to class; that it is a pointer is
    // recorded in the member itself.
    EXPECT_EQ(member->m_type, Zodiv::GetTypeDescriptor<PTestColour>());
    EXPECT_TRUE(member->isPointer());
    EXPECT_NE(member->m_type->asNamedSemanticDescriptor(), nullptr);
}

TEST(NamedSemantic, EveryDescriptorIsInTheGlobalRing) {
    Zodiv::PNamedSemanticDescriptor* wanted[] = {Zodiv::GetTypeDescriptor<PTestColour>(),
                                                 Zodiv::GetTypeDescriptor<PTestShape>(),
                                                 Zodiv::GetTypeDescriptor<PTestPass>()};
    auto& ring = Zodiv::PNamedSemanticDescriptor::GetDescriptorRing();
    for (Zodiv::PNamedSemanticDescriptor* descriptor : wanted) {
        bool seen = false;
        // The ring closes on its head, which is a link and not one of the descriptors. The walk
        // therefore starts behind it and stops on reaching it again, and the head is never cast.
        for (auto* link = ring.m_next; link != &ring; link = link->m_next) {
            seen = seen || static_cast<Zodiv::PNamedSemanticDescriptor*>(link) == descriptor;
        }
        // Other descriptors may be linked into the same ring, so the test asks for presence and
        // not for a position or a total.
        EXPECT_TRUE(seen) << descriptor->m_name;
    }
}

TEST(NamedSemantic, DynamicRegistryFindsIgnoringCaseAndCreatesWhatIsMissing) {
    // Created objects stay registered for the run: each run of this test in
    // one process creates names of its own.
    static int s_run = 0;
    // The remainder is taken before the sum, so the first run gives 10 and the numbers stay
    // between 10 and 99. Two digits matter: the 13 characters of FifteenCharsX plus two make the
    // 15 that just fit a name buffer.
    const std::string run = std::to_string(10 + s_run++ % 90);  // two digits
    const std::string shadowName = "Shadow" + run, glowName = "Glow" + run, blurName = "Blur" + run,
                      longest = "FifteenCharsX" + run;
    const auto upper = [](std::string text) {
        // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
        // first.
        for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string warning = "PNamedSemanticDynamic::FindOrCreateDynamic : Performance warning - allocating "
                                "freelist on demand for '";

    CapturedOutput out;
    PTestPass opaque("Opaque");
    ASSERT_EQ(PTestPass::RegisterObject(&opaque), Zodiv::PE_NOERR);
    // An existing object is found despite the different case, and null creates nothing. The empty
    // output below confirms that neither call allocated.
    EXPECT_EQ(PTestPass::FindOrCreateDynamic("OPAQUE"), &opaque);
    EXPECT_EQ(PTestPass::FindOrCreateDynamic(nullptr), nullptr);
    EXPECT_EQ(out.take(), "");

    char text[16];
    std::snprintf(text, sizeof(text), "%s", shadowName.c_str());
    PTestPass* shadow = PTestPass::FindOrCreateDynamic(text);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(out.take(), warning + shadowName + "'.\n");
    EXPECT_NE(shadow->m_name, text);  // the name is copied into a buffer of the type
    // Overwrites the caller's buffer: a registry that kept the pointer instead of a copy would now
    // hold the wrong name.
    std::strcpy(text, "Broken");
    EXPECT_EQ(shadow->m_name, shadowName);
    EXPECT_EQ(shadow->m_index, 7u);
    // Finding the same object under other letter case keeps one name from being created twice.
    EXPECT_EQ(PTestPass::FindOrCreateDynamic(upper(shadowName).c_str()), shadow);
    EXPECT_EQ(PTestPass::FindObject(shadowName.c_str()), shadow);

    // The descriptor's lookups create as well; each creation warns again.
    auto* descriptor = Zodiv::GetTypeDescriptor<PTestPass>();
    void* glow = descriptor->findObject(glowName.c_str());
    ASSERT_NE(glow, nullptr);
    void* resolved = nullptr;
    // With two records per block, the third object created in the first run needs a second block,
    // so this call also covers growth. The size passed includes the NUL.
    EXPECT_EQ(descriptor->resolveUserFixup(&resolved, blurName.c_str(), uint32_t(blurName.size() + 1), nullptr),
              Zodiv::PE_NOERR);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(static_cast<PTestPass*>(resolved)->m_name, blurName);
    const std::string glowUpper = upper(glowName);
    // The upper-case spelling resolves to the object created above, so the output checked below
    // holds two warnings and not three.
    EXPECT_EQ(descriptor->resolveUserFixup(&resolved, glowUpper.c_str(), uint32_t(glowUpper.size() + 1), nullptr),
              Zodiv::PE_NOERR);
    EXPECT_EQ(resolved, glow);
    EXPECT_EQ(out.take(), warning + glowName + "'.\n" + warning + blurName + "'.\n");

    // A name that does not fit the name buffers (15 characters and the NUL) is refused.
    EXPECT_NE(PTestPass::FindOrCreateDynamic(longest.c_str()), nullptr);
    EXPECT_EQ(PTestPass::FindOrCreateDynamic("SixteenCharsWXYZ"), nullptr);
    // The refusal to create surfaces here as a name not found, with the result cleared.
    EXPECT_EQ(descriptor->resolveUserFixup(&resolved, "SixteenCharsWXYZ", 17, nullptr), Zodiv::PE_NOT_FOUND);
    EXPECT_EQ(resolved, nullptr);
    // Discards the warning from creating the longest name, which is not compared.
    out.take();

    // Newest first; what earlier runs created follows.
    const std::vector<std::string> names = Names<PTestPass>();
    // Must stop the test when it fails, since the iterator range below reaches five elements in.
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{longest, blurName, glowName, shadowName, "Opaque"}));
    // The four created objects stay registered; the local one is taken out here.
    PTestPass::UnregisterObject(&opaque);
}

}  // namespace
