#pragma once

#include <QString>

// Overrides the global format settings (FormatSettings()) from section [FormatSettings] of a
// settings file (Windows or native path; keys named as the fields of TFormatSettings, month/day
// name lists separated by commas; a blank separator is written quoted, as " "). A missing file
// or key leaves the current value.
void LoadFormatSettings(const QString& localIniPath);
