// Basic types of the platform interface. The program is written against these
// names; their widths matter wherever records are stored byte for byte (the
// profile records), so every handle is 32 bits wide as on the original system.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using UCHAR = std::uint8_t;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::uint32_t;
using APIRET = ULONG;
using PSZ = char*;
using PCSZ = const char*;
using PVOID = void*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles are opaque 32-bit numbers; the layer that issues a handle checks it
// on every use, so a stale or made-up handle is an error, never a dereference.
using LHANDLE = ULONG;
using HWND = LHANDLE;
using HAB = LHANDLE;
using HMQ = LHANDLE;
using HEV = LHANDLE;
using HMTX = LHANDLE;
using HPS = LHANDLE;
using HBITMAP = LHANDLE;
using HFILE = LHANDLE;
using HSWITCH = LHANDLE;
using HMODULE = LHANDLE;
using HPROGRAM = LHANDLE;
using HPOINTER = LHANDLE;
using HINI = LHANDLE;
using PID = ULONG;
using TID = ULONG;

inline constexpr LHANDLE NULLHANDLE = 0;

// Message parameters and results are pointer-sized, so that a pointer to a
// record can travel in them.
using MPARAM = void*;
using MRESULT = void*;

// The packing helpers stand one to a line, as the macros they replace did, so
// that the whole set reads as a table.
// clang-format off
inline MPARAM MPVOID() { return nullptr; }
inline MPARAM MPFROMP(const void* p) { return const_cast<void*>(p); }
inline MPARAM MPFROMLONG(ULONG l) { return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(l)); }
inline MPARAM MPFROMSHORT(USHORT s) { return MPFROMLONG(s); }
inline MPARAM MPFROM2SHORT(USHORT lo, USHORT hi)
{
    return MPFROMLONG(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
inline MPARAM MPFROMSH2CH(SHORT s, UCHAR c1, UCHAR c2)
{
    return MPFROMLONG(static_cast<USHORT>(s) | (static_cast<ULONG>(c1) << 16) | (static_cast<ULONG>(c2) << 24));
}
inline ULONG LONGFROMMP(MPARAM mp) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mp)); }
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) & 0xFFFF); }
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) >> 16); }
template <typename T> inline T* PVOIDFROMMP(MPARAM mp) { return static_cast<T*>(mp); }

inline MRESULT MRFROMLONG(ULONG l) { return MPFROMLONG(l); }
inline MRESULT MRFROMSHORT(USHORT s) { return MPFROMLONG(s); }
inline MRESULT MRFROMP(const void* p) { return const_cast<void*>(p); }
inline ULONG LONGFROMMR(MRESULT mr) { return LONGFROMMP(mr); }
inline USHORT SHORT1FROMMR(MRESULT mr) { return SHORT1FROMMP(mr); }
// clang-format on

struct POINTL {
    LONG x;
    LONG y;
};

struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};
