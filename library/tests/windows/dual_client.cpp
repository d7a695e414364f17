// The early-bound way in: a C++ client that calls the dual interfaces'
// slots (the widl header of Kestrix.idl) of the registered DLL, as
// early-bound VBA does. Run under Wine by scripts/test-windows.sh; prints
// "N passed, N failed".
#include <windows.h>
// windows.h comes first, apart: the OLE headers below need its types.

#include <oleauto.h>

#include <cstdio>
#include <cwchar>

#include "Kestrix_h.h"

// Counters shared by Check and main; the summary line and the exit status are built from them.
static int passed = 0, failed = 0;

// Counts every result but prints only failures, by name, so a clean run shows just the summary.
static void Check(const char* name, bool ok) {
    if (ok)
        ++passed;
    else {
        ++failed;
        std::printf("FAILED: %s\n", name);
    }
}

// The returned VARIANT owns the BSTR that SysAllocString made for it.
static VARIANT Text(const wchar_t* s) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(s);
    return v;
}

// A failed creation counts as one failed check and returns null, so each caller guards its block
// with if.
template <class T>
static T* Create(const char* clsid, const char* iid) {
    CLSID c;
    IID i;
    wchar_t wc[64], wi[64];
    // %hs reads a narrow string in a wide format; 64 wide characters hold the 38-character braced
    // form.
    std::swprintf(wc, 64, L"%hs", clsid);
    std::swprintf(wi, 64, L"%hs", iid);
    CLSIDFromString(wc, &c);
    IIDFromString(wi, &i);
    T* p = nullptr;
    HRESULT hr = CoCreateInstance(c, nullptr, CLSCTX_INPROC_SERVER, i, reinterpret_cast<void**>(&p));
    Check("CoCreateInstance", SUCCEEDED(hr) && p);
    return p;
}

int main() {
    // COM must be initialised on this thread before any CoCreateInstance; CoUninitialize at the
    // end pairs with it.
    CoInitialize(nullptr);
    auto* b = Create<_Binary>("{AF59619F-9983-4427-A750-518E74FC8779}", "{80401415-9B60-44A7-B870-42B4483E6410}");
    if (b) {
        VARIANT x = Text(L"110"), m = Text(L"101"), r;
        VariantInit(&r);
        Check("BinaryXOR succeeds", SUCCEEDED(b->BinaryXOR(&x, &m, &r)));
        // Digit by digit, 1^1=0, 1^0=1, 0^1=1, so the result is the string "011", leading zero
        // kept.
        Check("BinaryXOR 110 101 = 011", V_VT(&r) == VT_BSTR && std::wcscmp(V_BSTR(&r), L"011") == 0);
        VariantClear(&r);
        VARIANT bad = Text(L"1a");
        HRESULT hr = b->BinaryAND(&bad, &m, &r);
        // The low word of 0x800A000D is 13, the Type mismatch number of error.h.
        Check("BinaryAND 1a fails with Type mismatch (0x800A000D)", hr == static_cast<HRESULT>(0x800A000D));
        IErrorInfo* info = nullptr;
        BSTR text = nullptr;
        // GetErrorInfo(0, ...) takes the thread's error object, so the description must come from
        // the failed BinaryAND call.
        Check("and leaves IErrorInfo", GetErrorInfo(0, &info) == S_OK && info &&
                                           SUCCEEDED(info->GetDescription(&text)) && text &&
                                           std::wcscmp(text, L"Type mismatch") == 0);
        // Released and freed whether the check passed or not; SysFreeString accepts a null text.
        if (info) info->Release();
        SysFreeString(text);
        b->Release();
    }
    auto* m = Create<_Mathematical>("{53603C0E-D940-4FC8-AE17-CC280A4B1E95}",
                                    "{D1925908-7AEB-4A32-8235-DCDE7BF17F5E}"); // the earlier identity
    if (m) {
        double pi = 0;
        // A range rather than equality, since only the first digits of the default are known here.
        Check("get_Pi", SUCCEEDED(m->get_Pi(&pi)) && pi > 3.14159 && pi < 3.1416);
        Check("put_Pi", SUCCEEDED(m->put_Pi(3.0)) && SUCCEEDED(m->get_Pi(&pi)) && pi == 3.0);
        LONG n = 1023, r = 0;
        // 1023 is 2^10-1, so its binary digits are ten ones, returned as the number 1111111111; n
        // unchanged shows the input is left alone.
        Check("CBin 1023", SUCCEEDED(m->CBin(&n, &r)) && r == 1111111111 && n == 1023);
        short lo = 5, hi = 5, out = 0;
        // Equal bounds pin the random result to 5.
        Check("RndInt 5 5", SUCCEEDED(m->RndInt(&lo, &hi, &out)) && out == 5);
        VARIANT_BOOL yes = 0;
        LONG p = 97;
        Check("IsPrime 97", SUCCEEDED(m->IsPrime(&p, &yes)) && yes == VARIANT_TRUE);
        // SAFEARRAYBOUND is {count, lower bound}: an empty array that MRandNums receives by
        // address and may replace.
        SAFEARRAYBOUND bound{0, 0};
        SAFEARRAY* a = SafeArrayCreate(VT_VARIANT, 1, &bound);
        short items = 2, one = 1;
        Check("MRandNums", SUCCEEDED(m->MRandNums(&a, &items, &one, &one)) && a);
        // Starts at -1 so a failed SafeArrayGetUBound cannot pass the check.
        LONG ub = -1;
        SafeArrayGetUBound(a, 1, &ub);
        Check("MRandNums gives 0..2", ub == 2);
        SafeArrayDestroy(a);
        m->Release();
    }
    auto* s =
        Create<_SearchAndSort>("{432E5A42-B76B-4D8C-BDEC-F2EFBAFF0F34}", "{D52BBC3F-90B4-4D49-B23A-7F9A1398F8AF}");
    if (s) {
        // Three elements with lower bound 5: indices 5, 6 and 7.
        SAFEARRAYBOUND bound{3, 5};
        SAFEARRAY* a = SafeArrayCreate(VT_VARIANT, 1, &bound);
        short values[] = {9, 5, 7};
        for (LONG i = 5; i <= 7; ++i) {
            VARIANT v;
            VariantInit(&v);
            V_VT(&v) = VT_I2;
            V_I2(&v) = values[i - 5];
            SafeArrayPutElement(a, &i, &v);
        }
        VARIANT find, r;
        VariantInit(&find);
        V_VT(&find) = VT_I2;
        V_I2(&find) = 9;
        short at = 0;
        // After sorting, the values are 5, 7, 9 at 5..7, so 9 is found at 7, an index in the
        // caller's own bounds.
        Check("BinarySearch from 5", SUCCEEDED(s->BinarySearch(&a, &find, &at)) && at == 7);
        LONG lb = 0;
        SafeArrayGetLBound(a, 1, &lb);
        VARIANT first;
        VariantInit(&first);
        LONG i5 = 5;
        SafeArrayGetElement(a, &i5, &first);
        Check("the caller's array is sorted in place, bounds kept",
              lb == 5 && V_VT(&first) == VT_I2 && V_I2(&first) == 5);
        VariantInit(&r);
        SafeArrayDestroy(a);
        s->Release();
    }
    CoUninitialize();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
