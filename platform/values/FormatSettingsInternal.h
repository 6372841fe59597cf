#pragma once

#include "platform/values/Exception.h"

#include <QString>

// Helpers shared by the conversions of FormatSettings.h.
namespace formatsettings {

// Raises EConvertError("'<text>' is not a valid <what>").
[[noreturn]] inline void notValid(const QString& text, const char* what)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(what)));
}

}  // namespace formatsettings
