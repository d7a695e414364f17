#pragma once
// KPLATFORM_API marks what the platform library exports: the functions and
// classes of its public headers (platform/*.h). Everything else is hidden, so
// the library's own helpers stay its own.
//
// Linux: libkplatform.so is built with hidden visibility and this marks the
// exceptions. Windows: the platform is linked into the one DLL that uses it
// (KPLATFORM_STATIC), so nothing is imported or exported; built as a DLL of
// its own it would export and import through this macro.
#if defined(_WIN32)
#if defined(KPLATFORM_STATIC)
#define KPLATFORM_API
#elif defined(KPLATFORM_BUILDING)
#define KPLATFORM_API __declspec(dllexport)
#else
#define KPLATFORM_API __declspec(dllimport)
#endif
#else
#define KPLATFORM_API __attribute__((visibility("default")))
#endif
