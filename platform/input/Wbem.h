#pragma once
// The WMI query of plug-and-play entities: a locator, one namespace
// ("\\.\root\cimv2"), and the class "Win32_PNPEntity" whose instances carry a
// "DeviceID" text. Every attached pad, keyboard and mouse is listed; a pad's
// id holds "VID_vvvv&PID_pppp", and "IG_" when it is an XInput pad.
#include "win32/Win32Com.h"

namespace platform::input {

using platform::win32::BSTR;
using platform::win32::LPCWSTR;
using platform::win32::ULONG;
using platform::win32::VARIANT;

extern const platform::win32::GUID CLSID_WbemLocator;
extern const platform::win32::GUID IID_IWbemLocator;

constexpr platform::win32::LONG WBEM_FLAG_RETURN_IMMEDIATELY = 0x10;
constexpr platform::win32::LONG WBEM_FLAG_FORWARD_ONLY = 0x20;
constexpr platform::win32::LONG WBEM_INFINITE = -1;
constexpr platform::win32::HRESULT WBEM_S_NO_ERROR = 0;
constexpr platform::win32::HRESULT WBEM_S_FALSE = 1;
constexpr platform::win32::HRESULT WBEM_E_NOT_FOUND = static_cast<platform::win32::HRESULT>(0x80041002);
constexpr platform::win32::HRESULT WBEM_E_INVALID_PARAMETER = static_cast<platform::win32::HRESULT>(0x80041008);
constexpr platform::win32::HRESULT WBEM_E_INVALID_NAMESPACE = static_cast<platform::win32::HRESULT>(0x8004100E);
constexpr platform::win32::HRESULT WBEM_E_INVALID_CLASS = static_cast<platform::win32::HRESULT>(0x80041010);

class IWbemContext;

class IWbemClassObject : public platform::win32::IUnknown {
public:
    // The property's value; WBEM_E_NOT_FOUND for a property the class lacks.
    virtual platform::win32::HRESULT Get(LPCWSTR name, platform::win32::LONG flags, VARIANT* value,
                                         platform::win32::LONG* type, platform::win32::LONG* flavor) = 0;
};

class IEnumWbemClassObject : public platform::win32::IUnknown {
public:
    // Up to count objects; WBEM_S_FALSE when fewer were left.
    virtual platform::win32::HRESULT Next(platform::win32::LONG timeout, ULONG count, IWbemClassObject** objects,
                                          ULONG* returned) = 0;
};

class IWbemServices : public platform::win32::IUnknown {
public:
    virtual platform::win32::HRESULT CreateInstanceEnum(BSTR className, platform::win32::LONG flags,
                                                        IWbemContext* context,
                                                        IEnumWbemClassObject** enumerator) = 0;
};

class IWbemLocator : public platform::win32::IUnknown {
public:
    virtual platform::win32::HRESULT ConnectServer(BSTR networkResource, BSTR user, BSTR password, BSTR locale,
                                                   platform::win32::LONG securityFlags, BSTR authority,
                                                   IWbemContext* context, IWbemServices** services) = 0;
};

}  // namespace platform::input
