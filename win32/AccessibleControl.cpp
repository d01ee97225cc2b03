/*
 * Changes what a screen reader is told about a control while leaving the rest of the system's
 * answers in place. attachTo puts a heap copy of the replacements behind a window subclass, and
 * subclassProc waits there for WM_GETOBJECT. On a request for the client object, answerGetObject
 * obtains the system's accessible object, wraps it in an Accessible and turns that into the
 * message's result. The wrapper answers from the replacements for the control itself and forwards
 * other questions to the wrapped object. The copy behind the subclass lives until WM_NCDESTROY,
 * while each wrapper carries its own copy and lives by its reference count.
 */
#include "AccessibleControl.h"

#include "CommonControls.h"
#include "keepalive/SystemDlls.h"

#include <oleacc.h>

#include <atomic>
#include <cwchar>
#include <type_traits>

namespace {

// Loaded from System32 on a screen reader's first request, so that a window
// nobody reads loads neither: oleacc.dll (no KnownDLL) and oleaut32.dll, for
// the strings handed back.
struct Libraries {
    // Members are initialised in the order they are declared, so each module handle has to stay
    // above the functions looked up in it.
    HMODULE oleacc = loadSystemDll("oleacc.dll");
    decltype(&CreateStdAccessibleObject) createStandard =
        dllFunction<decltype(&CreateStdAccessibleObject)>(oleacc, "CreateStdAccessibleObject");
    decltype(&LresultFromObject) lresultFromObject =
        dllFunction<decltype(&LresultFromObject)>(oleacc, "LresultFromObject");
    HMODULE oleaut32 = loadSystemDll("oleaut32.dll");
    decltype(&SysAllocStringLen) allocString = dllFunction<decltype(&SysAllocStringLen)>(oleaut32, "SysAllocStringLen");
};

const Libraries& libraries()
{
    // A function-local static is built on the first call, once even if threads race for it.
    // Nothing here frees the modules, so the function pointers stay usable by wrappers that live
    // on.
    static const Libraries loaded;
    return loaded;
}

// Only reached from an object that answerGetObject made, so oleaut32 is there.
BSTR newString(const wchar_t* text, std::size_t length)
{
    return libraries().allocString(text, UINT(length));
}

BSTR newString(const wchar_t* text)
{
    return newString(text, std::wcslen(text));
}

// The control itself is asked for as the integer CHILDID_SELF. Any other variant means a child
// element, such as an item of a list, and must not be given the control's own name or role.
bool isSelf(const VARIANT& child)
{
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The system's object for the control, with the name, the role, the value
// and the default action of the control itself replaced; the rest passes
// through.
class Accessible final : public IAccessible {
public:
    // Takes over the caller's reference to the standard object: there is no AddRef here, and the
    // destructor releases it. The replacements are copied because a client may keep this object
    // after the window and its subclass data are gone.
    Accessible(IAccessible* standard, HWND control, const AccessibleControl& replaced)
        : m_standard(standard), m_control(control), m_replaced(replaced)
    {
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // The three interfaces form one line of inheritance, so a single pointer serves for each
        // of them.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the member no longer exists after the delete.
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    // IDispatch: screen readers call IAccessible directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible: what is replaced.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        // An empty name means "not replaced", so the system's own name is used.
        if (!isSelf(child) || m_replaced.name.empty())
            return m_standard->get_accName(child, name);
        if (!name)
            return E_POINTER;
        *name = newString(m_replaced.name.c_str(), m_replaced.name.size());
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        // Role 0 likewise stands for "keep the system's role".
        if (!isSelf(child) || m_replaced.role == 0)
            return m_standard->get_accRole(child, role);
        if (!role)
            return E_POINTER;
        role->vt = VT_I4;
        role->lVal = m_replaced.role;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        if (!isSelf(child) || !m_replaced.wholeText)
            return m_standard->get_accValue(child, value);
        if (!value)
            return E_POINTER;
        // The length may be more than the text (a double-byte text): the
        // value ends where the copy does.
        std::wstring text(std::size_t(GetWindowTextLengthW(m_control)) + 1, L'\0');
        // The buffer size includes the terminator, the returned count does not: a reported length
        // of 10 gives a buffer of 11 and at most 10 characters copied. An empty control gives 0,
        // which yields an empty string and S_OK, not a failure.
        const int copied = GetWindowTextW(m_control, text.data(), int(text.size()));
        *value = newString(text.data(), std::size_t(copied));
        return *value ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        if (!isSelf(child) || !m_replaced.pressable)
            return m_standard->get_accDefaultAction(child, action);
        if (!action)
            return E_POINTER;
        *action = newString(L"Press");
        return *action ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        if (!isSelf(child) || !m_replaced.pressable)
            return m_standard->accDoDefaultAction(child);
        // What a click on the picture sends, posted: the dialog it opens
        // runs after this call has returned.
        const WPARAM click = MAKEWPARAM(GetDlgCtrlID(m_control), STN_CLICKED);
        // The control's ID goes in the low word and the notification in the high word, as the
        // parent expects of WM_COMMAND. S_OK only says that the message was queued, not that the
        // parent has acted on it.
        return PostMessageA(GetParent(m_control), WM_COMMAND, click, reinterpret_cast<LPARAM>(m_control)) ? S_OK
                                                                                                      : E_FAIL;
    }

    // IAccessible: the system's answers.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return m_standard->get_accParent(parent); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override { return m_standard->get_accChildCount(count); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override
    {
        return m_standard->get_accChild(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override
    {
        return m_standard->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        return m_standard->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override
    {
        return m_standard->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override
    {
        return m_standard->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override
    {
        return m_standard->get_accKeyboardShortcut(child, keys);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override { return m_standard->get_accFocus(focus); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* chosen) override
    {
        return m_standard->get_accSelection(chosen);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG how, VARIANT child) override { return m_standard->accSelect(how, child); }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override
    {
        return m_standard->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override
    {
        return m_standard->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override
    {
        return m_standard->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override
    {
        return m_standard->put_accValue(child, value);
    }

private:
    // Private, so that the object can only end through Release and cannot be put on the stack.
    ~Accessible() { m_standard->Release(); }

    IAccessible* m_standard;
    HWND m_control;
    AccessibleControl m_replaced;
    // Starts at one for the creator, which answerGetObject gives up once the result is made.
    std::atomic<ULONG> m_references{1};
};

// Returns 0 for every failure, which subclassProc takes as "no answer" and passes the request on,
// so the control keeps its standard accessibility.
LRESULT answerGetObject(HWND control, WPARAM flags, const AccessibleControl& replaced)
{
    const Libraries& dll = libraries();
    if (!dll.createStandard || !dll.lresultFromObject || !dll.allocString)
        return 0;
    IAccessible* standard = nullptr;
    if (FAILED(dll.createStandard(control, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&standard))))
        return 0;
    auto* accessible = new Accessible(standard, control, replaced);
    // A negative result is an error code and becomes 0 below. In that case the Release that
    // follows drops the last reference, which destroys the wrapper and releases the standard
    // object with it.
    const LRESULT result = dll.lresultFromObject(__uuidof(IAccessible), flags, accessible);
    accessible->Release(); // the result holds its own reference
    return result < 0 ? 0 : result;
}

// The comparison is made in 32 bits because OBJID_CLIENT is negative: in a 64-bit process lParam
// may arrive as 0x00000000FFFFFFFC or sign-extended, and both must match.
LRESULT CALLBACK subclassProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR data)
{
    const auto* replaced = reinterpret_cast<const AccessibleControl*>(data);
    // The object's number is a DWORD, whatever width lParam has.
    if (message == WM_GETOBJECT && DWORD(lParam) == DWORD(OBJID_CLIENT)) {
        if (const LRESULT result = answerGetObject(control, wParam, *replaced))
            return result;
    } else if (message == WM_NCDESTROY) {
        // The subclass is removed before its data is freed, so no later call can receive the
        // dangling pointer. The message still travels on below, since the control's own procedure
        // needs it for its cleanup.
        commonControls::removeWindowSubclass(control, subclassProc, 0);
        delete replaced;
    }
    return commonControls::defSubclassProc(control, message, wParam, lParam);
}

} // namespace

void AccessibleControl::attachTo(HWND control) const
{
    static_assert(std::is_same_v<decltype(&subclassProc), SUBCLASSPROC>); // never cast: see Dialog
    auto* copy = new AccessibleControl(*this);
    // On success the subclass owns the copy, so the caller's object may be a temporary. On failure
    // it is freed here and the control simply keeps the system's answers.
    if (!commonControls::setWindowSubclass(control, subclassProc, 0, reinterpret_cast<DWORD_PTR>(copy)))
        delete copy;
}
