#pragma once

#include <QString>

// Shell folder numbers.
inline constexpr int CSIDL_PERSONAL = 5;            // the user's documents
inline constexpr int CSIDL_LOCAL_APPDATA = 28;      // the user's local application data
inline constexpr int CSIDL_COMMON_DOCUMENTS = 46;   // documents shared by all users

// The native path of a special folder, without a trailing separator:
//  28 -> $XDG_DATA_HOME (~/.local/share), 5 -> the XDG documents folder (~/Documents),
//  46 -> LocalPath("C:\Users\Public\Documents") under the Zumbek root.
// An unknown number answers "". With canCreate the folder is created when missing.
QString SpecialFolderPath(int folder, bool canCreate = false);

// Replaces the answer for one folder number (tests); an empty path removes the override.
void SetSpecialFolderOverride(int folder, const QString& path);
