/*
 * Allocates, measures and frees counted UTF-16 strings whose length sits in the four bytes before
 * the pointer callers hold. SysAllocStringLen builds every block; SysFreeString and
 * SysStringByteLen step back through headerOf to reach its start. The caller owns a returned BSTR
 * and must release it with SysFreeString, not with free.
 */
#include "platform/values/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The block starts with the byte length; the characters follow it.
uint32_t* headerOf(BSTR value)
{
    return reinterpret_cast<uint32_t*>(value) - 1;
}

}  // namespace

extern "C" BSTR SysAllocStringLen(const char16_t* text, uint32_t length)
{
    // Leaves room for the length and the terminator, so the byte count fits its 32-bit field.
    constexpr uint32_t maxLength = (std::numeric_limits<uint32_t>::max() - 8) / 2;
    if (length > maxLength)
        return nullptr;
    const size_t bytes = size_t(length) * sizeof(char16_t);
    // "abc" takes 4 + 6 + 2 = 12 bytes, and the stored length is 6, without the terminator.
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(char16_t)));
    if (!block)
        return nullptr;
    const uint32_t byteLength = uint32_t(bytes);
    std::memcpy(block, &byteLength, sizeof byteLength);
    auto* chars = reinterpret_cast<char16_t*>(block + sizeof(uint32_t));
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[length] = u'\0';
    return chars;
}

extern "C" BSTR SysAllocString(const char16_t* text)
{
    if (!text)
        return nullptr;
    uint32_t length = 0;
    while (text[length] != u'\0')
        ++length;
    return SysAllocStringLen(text, length);
}

extern "C" void SysFreeString(BSTR value)
{
    if (value)
        std::free(headerOf(value));
}

extern "C" uint32_t SysStringByteLen(BSTR value)
{
    if (!value)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, headerOf(value), sizeof bytes);
    return bytes;
}

extern "C" uint32_t SysStringLen(BSTR value)
{
    return SysStringByteLen(value) / sizeof(char16_t);
}

BSTR BstrFromQString(const QString& text)
{
    return SysAllocStringLen(reinterpret_cast<const char16_t*>(text.utf16()), uint32_t(text.size()));
}

QString BstrToQString(BSTR value)
{
    if (!value)
        return QString();
    // The stored length is passed, so zeros inside the text survive.
    return QString(reinterpret_cast<const QChar*>(value), qsizetype(SysStringLen(value)));
}
