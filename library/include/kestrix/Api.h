#pragma once
// KESTRIX_API marks what the Kestrix library exports: the four component
// exports (kestrix/Exports.h), the value model (kestrix/Variant.h), the
// host helpers and type information (kestrix/Dispatch.h), the registry
// writer (kestrix/RegKeys.h) and the frame's interface for defining classes
// (library/README-dev.md; the library's tests define classes of their own).
// Everything else is hidden.
//
// Linux: libkestrix.so is built with hidden visibility; this marks the
// exceptions. Windows: kestrix.dll exports with __declspec(dllexport) while
// it is built (KESTRIX_BUILDING) and a host that links it imports with
// __declspec(dllimport).
#if defined(_WIN32)
#if defined(KESTRIX_BUILDING)
#define KESTRIX_API __declspec(dllexport)
#else
#define KESTRIX_API __declspec(dllimport)
#endif
#else
#define KESTRIX_API __attribute__((visibility("default")))
#endif
