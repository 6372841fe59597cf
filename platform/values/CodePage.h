#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252 ("ANSI") conversions.
//
// FromAnsi maps every byte: the five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same
// code, as Windows itself does, so that any byte sequence survives a round trip.
//
// ToAnsi writes '?' for every character the code page lacks (a character
// outside the Basic Multilingual Plane gives a single '?').
// ToAnsiChecked raises EConvertError naming the first such character instead.
QByteArray ToAnsi(const QString& text);
QByteArray ToAnsiChecked(const QString& text);
QString FromAnsi(const QByteArray& bytes);

// True when every character of the text has a Windows-1252 byte.
bool IsAnsiText(const QString& text);
