// COM as the player meets it: GUIDs and their registry text, BSTRs, IUnknown, and the
// reference-counted base that every object of the platform layer is built on.
#pragma once

#include <atomic>
#include <cstring>
#include <type_traits>

#include "platform/win32/types.h"

// 16 bytes in the Windows memory layout; equality and order compare those bytes as unsigned.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
using _GUID = GUID;
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCLSID = CLSID*;

inline bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator<(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsNullGuid(REFGUID g) { return g == GUID{}; }
constexpr GUID GUID_NULL{};

// OLE automation strings: a length-prefixed UTF-16 block; BSTR points at the text.
using OLECHAR = WCHAR;
using BSTR = OLECHAR*;
BSTR SysAllocString(const OLECHAR* text);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
// A version-4 GUID from the operating system's entropy source (never the scene's generator).
HRESULT CoCreateGuid(GUID* guid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; returns the characters written
// including the terminator (39), or 0 when the buffer is too small.
int StringFromGUID2(REFGUID guid, LPWSTR buffer, int size);
// Parses the registry form (braces required, either case). Text that does not parse
// leaves a null GUID and returns CO_E_CLASSSTRING.
HRESULT CLSIDFromString(LPCWSTR text, LPCLSID clsid);

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

// Every interface names its IID with a static member IID_ (IUnknown's is IID_IUnknown).
template <class T>
constexpr const IID& UuidOf() {
    return T::IID_;
}

extern const IID IID_IUnknown;

namespace platform::com {

// Implements IUnknown for an object that exposes the interface Base (and IUnknown).
// Creation hands the receiver one reference; Release deletes at zero. A second,
// private count lets the platform keep an object alive (a bound texture, the current
// render target) without changing the count that the caller's ownership rules see.
template <class Base>
class ComObject : public Base {
public:
    ULONG AddRef() override { return ++publicRefs; }

    ULONG Release() override {
        ULONG n = --publicRefs;
        if (n == 0) {
            OnFinalPublicRelease();
            if (privateRefs.load() == 0) delete this;
        }
        return n;
    }

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        *ppvObject = nullptr;
        if (riid == IID_IUnknown || riid == UuidOf<Base>()) {
            *ppvObject = static_cast<Base*>(this);
            AddRef();
            return S_OK;
        }
        return QueryOtherInterface(riid, ppvObject);
    }

    void AddRefPrivate() { ++privateRefs; }
    void ReleasePrivate() {
        if (--privateRefs == 0 && publicRefs.load() == 0) delete this;
    }
    ULONG PublicRefCount() const { return publicRefs.load(); }

protected:
    ComObject() = default;
    ~ComObject() override = default;
    // Objects that expose more interfaces answer them here (and AddRef on success).
    virtual HRESULT QueryOtherInterface(REFIID, void**) { return E_NOINTERFACE; }
    // Called when the last public reference goes, before deletion (or while the platform
    // still holds a private reference).
    virtual void OnFinalPublicRelease() {}

private:
    std::atomic<ULONG> publicRefs{1};
    std::atomic<ULONG> privateRefs{0};
};

// Owning pointer to a COM interface for the platform's own internals.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p, bool addRef = false) : ptr(p) {
        if (ptr && addRef) ptr->AddRef();
    }
    Ref(const Ref& o) : ptr(o.ptr) {
        if (ptr) ptr->AddRef();
    }
    Ref(Ref&& o) noexcept : ptr(o.ptr) { o.ptr = nullptr; }
    Ref& operator=(Ref o) noexcept {
        std::swap(ptr, o.ptr);
        return *this;
    }
    ~Ref() {
        if (ptr) ptr->Release();
    }
    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    T** out() {
        *this = Ref();
        return &ptr;
    }
    T* detach() {
        T* p = ptr;
        ptr = nullptr;
        return p;
    }

private:
    T* ptr = nullptr;
};

}  // namespace platform::com
