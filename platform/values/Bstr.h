#pragma once

#include <QString>

#include <cstdint>

// The COM wide string: UTF-16 characters preceded by their length in bytes (32 bits)
// and followed by a terminating zero. A BSTR points at the first character; a null
// BSTR is the empty string.
using BSTR = char16_t*;

extern "C" {
BSTR SysAllocString(const char16_t* text);                  // null gives null
BSTR SysAllocStringLen(const char16_t* text, uint32_t length);  // text may be null: zeroed
void SysFreeString(BSTR value);                             // null is harmless
uint32_t SysStringLen(BSTR value);                          // characters; null gives 0
uint32_t SysStringByteLen(BSTR value);
}

// Bridges to QString.
BSTR BstrFromQString(const QString& text);
QString BstrToQString(BSTR value);
