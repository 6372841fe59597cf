#pragma once

#include "platform/values/Variant.h"

#include <QString>

namespace report {

// How a memo turns the values of its expressions into text.
struct DisplayFormat
{
    enum Kind { Text, Number, Date };
    Kind kind = Text;
    QString format;  // Number: "%2.2m"-style or a FormatFloat mask; Date: a FormatDateTime mask
};

// Every conversion of report values to text goes through these, so that the regional
// settings of the platform apply in one place.
namespace fmt {
QString valueToText(const Variant& value);                 // no display format
QString formatValue(const DisplayFormat& format, const Variant& value);
QString formatFloat(const QString& mask, double value);     // FormatFloat masks
QString formatDateTime(const QString& mask, double value);  // FormatDateTime masks
QString floatToStr(double value);
// One-argument printf-style number formats: %d %f %n %m %g %e with width and precision.
QString formatPercent(const QString& format, double value);
}  // namespace fmt

}  // namespace report
