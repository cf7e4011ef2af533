/*
 * Answers the WMI query for device ids out of the simulated hardware. The objects form a chain:
 * the locator registered at startup gives services through ConnectServer, CreateInstanceEnum
 * copies the ids of the attached devices into an enumerator, and Next wraps each copied id in an
 * entity whose Get returns it. The copy is a snapshot, so later plugging or unplugging does not
 * alter an existing enumerator. Constructors and destructors here take the hardware lock to count
 * objects, so none may run while that lock is held.
 */
#include "input/Wbem.h"

#include <new>
#include <string>
#include <vector>

#include "input/InputHardware.h"

namespace platform::input {

using platform::win32::ComObject;
using platform::win32::HRESULT;
using platform::win32::LONG;
using platform::win32::REFIID;

const platform::win32::GUID CLSID_WbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const platform::win32::GUID IID_IWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

namespace {

const platform::win32::GUID IID_IWbemServices = {0x9556DC99, 0x828C, 0x11CF, {0xA3, 0x7E, 0x00, 0xAA, 0x00, 0x32, 0x40, 0xC7}};
const platform::win32::GUID IID_IEnumWbemClassObject = {0x027947E1, 0xD731, 0x11CE, {0xA3, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const platform::win32::GUID IID_IWbemClassObject = {0xDC12A681, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

using Text = std::u16string;

// Folds ASCII letters only, which is enough for the fixed names compared here. Null gives an empty
// text, so it matches none of them.
Text Lower(const char16_t* text) {
    Text result;
    for (; text != nullptr && *text != 0; ++text) {
        char16_t c = *text;
        result.push_back(c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c);
    }
    return result;
}

// Widens char by char, which is right only for ASCII; the pad ids are built from ASCII.
Text Widen(const std::string& text) {
    return Text(text.begin(), text.end());
}

// One Win32_PNPEntity: its device id, or none (entities without an id exist).
class Entity final : public ComObject<IWbemClassObject> {
public:
    explicit Entity(Text deviceId, bool hasId) : ComObject(IID_IWbemClassObject), m_deviceId(std::move(deviceId)), m_hasId(hasId) {
        detail::ObjectCreated();
    }
    ~Entity() override { detail::ObjectReleased(); }

    HRESULT Get(LPCWSTR name, LONG, VARIANT* value, LONG* type, LONG* flavor) override {
        if (name == nullptr || value == nullptr) return WBEM_E_INVALID_PARAMETER;
        // Property names match in any letter case, so "DeviceID" is found.
        if (Lower(name) != u"deviceid") return WBEM_E_NOT_FOUND;
        platform::win32::VariantInit(value);
        if (type) *type = 8;  // CIM_STRING
        if (flavor) *flavor = 0;
        // A missing id is a success with VT_NULL, not an error, so callers must check vt before
        // reading bstrVal.
        if (!m_hasId) {
            value->vt = platform::win32::VT_NULL;
            return WBEM_S_NO_ERROR;
        }
        value->vt = platform::win32::VT_BSTR;
        // The string is a fresh allocation that passes to the caller, who frees it by clearing the
        // variant.
        value->bstrVal = platform::win32::SysAllocString(m_deviceId.c_str());
        return value->bstrVal ? WBEM_S_NO_ERROR : platform::win32::E_OUTOFMEMORY;
    }

private:
    Text m_deviceId;
    bool m_hasId;
};

class EntityEnumerator final : public ComObject<IEnumWbemClassObject> {
public:
    explicit EntityEnumerator(std::vector<std::pair<Text, bool>> entities)
        : ComObject(IID_IEnumWbemClassObject), m_entities(std::move(entities)) {
        detail::ObjectCreated();
    }
    ~EntityEnumerator() override { detail::ObjectReleased(); }

    // The timeout is ignored because the whole list is already in memory. With four entities,
    // asking for three at a time returns three with WBEM_S_NO_ERROR, then one with WBEM_S_FALSE.
    // Asking for exactly four returns WBEM_S_NO_ERROR, and the end shows only on the following
    // call.
    HRESULT Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) override {
        if (objects == nullptr || returned == nullptr) return WBEM_E_INVALID_PARAMETER;
        *returned = 0;
        while (*returned < count && m_next < m_entities.size()) {
            Entity* entity = new (std::nothrow) Entity(m_entities[m_next].first, m_entities[m_next].second);
            if (entity == nullptr) return platform::win32::E_OUTOFMEMORY;
            // The entity's first reference goes to the caller, who must release it.
            objects[(*returned)++] = entity;
            ++m_next;
        }
        return *returned == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
    }

private:
    std::vector<std::pair<Text, bool>> m_entities;
    size_t m_next = 0;
};

class Services final : public ComObject<IWbemServices> {
public:
    Services() : ComObject(IID_IWbemServices) { detail::ObjectCreated(); }
    ~Services() override { detail::ObjectReleased(); }

    HRESULT CreateInstanceEnum(BSTR className, LONG, IWbemContext*, IEnumWbemClassObject** enumerator) override {
        if (enumerator == nullptr) return WBEM_E_INVALID_PARAMETER;
        *enumerator = nullptr;
        std::vector<std::pair<Text, bool>> entities;
        {
            // This block ends the lock before the enumerator is created, because its constructor
            // locks the same mutex through ObjectCreated.
            detail::Hardware& h = detail::GetHardware();
            std::lock_guard<std::mutex> guard(h.lock);
            // Tested before the class name, so a call with a wrong class still uses up an armed
            // failure.
            if (detail::TakeFailure(h, "CreateInstanceEnum")) return platform::win32::E_FAIL;
            if (className == nullptr || Lower(className) != u"win32_pnpentity") return WBEM_E_INVALID_CLASS;
            // A root device without an id, then the input devices present.
            entities.emplace_back(Text(), false);
            if (h.keyboardAttached) entities.emplace_back(u"HID\\VID_046D&PID_C31C&MI_00\\7&1&0&0000", true);
            if (h.mouseAttached) entities.emplace_back(u"HID\\VID_046D&PID_C077\\7&2&0&0000", true);
            // Pads follow in the order they were connected. Their ids are copied as text, so the
            // enumerator keeps no hold on the pads.
            for (auto& pad : h.pads) {
                if (pad->attached) entities.emplace_back(Widen(pad->deviceId), true);
            }
        }
        *enumerator = new (std::nothrow) EntityEnumerator(std::move(entities));
        return *enumerator ? WBEM_S_NO_ERROR : platform::win32::E_OUTOFMEMORY;
    }
};

class Locator final : public ComObject<IWbemLocator> {
public:
    Locator() : ComObject(IID_IWbemLocator) { detail::ObjectCreated(); }
    ~Locator() override { detail::ObjectReleased(); }

    // User, password, locale, flags, authority and context are ignored; only the namespace
    // decides.
    HRESULT ConnectServer(BSTR resource, BSTR, BSTR, BSTR, LONG, BSTR, IWbemContext*, IWbemServices** services) override {
        if (services == nullptr) return WBEM_E_INVALID_PARAMETER;
        *services = nullptr;
        {
            detail::Hardware& h = detail::GetHardware();
            // Released before Services is constructed, for the same reason as in
            // CreateInstanceEnum.
            std::lock_guard<std::mutex> guard(h.lock);
            if (detail::TakeFailure(h, "ConnectServer")) return platform::win32::E_ACCESSDENIED;
        }
        Text name = Lower(resource);
        // Both the local-machine form and the bare namespace are accepted, in any letter case; a
        // null resource becomes empty text and is refused.
        if (name != u"\\\\.\\root\\cimv2" && name != u"root\\cimv2") return WBEM_E_INVALID_NAMESPACE;
        *services = new (std::nothrow) Services();
        return *services ? WBEM_S_NO_ERROR : platform::win32::E_OUTOFMEMORY;
    }
};

HRESULT CreateLocator(REFIID iid, void** object) {
    Locator* locator = new (std::nothrow) Locator();
    if (locator == nullptr) return platform::win32::E_OUTOFMEMORY;
    HRESULT result = locator->QueryInterface(iid, object);
    // Drops the creation reference. After a successful QueryInterface the caller's reference
    // remains; after a failed one this destroys the locator, so both paths need it.
    locator->Release();
    return result;
}

// The locator is a registered class of the system, creatable from the start.
[[maybe_unused]] const bool s_locatorRegistered = [] {
    // Runs during static initialization, and the constant exists only to trigger it.
    // CLSID_WbemLocator is defined earlier in the same file, so it is ready by then.
    platform::win32::RegisterComClass(CLSID_WbemLocator, &CreateLocator);
    return true;
}();

}  // namespace

}  // namespace platform::input
