#pragma once

#include <QString>
#include <QStringList>

// The processes of the office suite, found by name among the current user's processes (Linux /proc).

// The names to look for: the setting OfficeProcesses of platform.ini (names separated by blanks
// or commas, "*" and "?" as wildcards), else soffice.bin, soffice, oosplash and libreoffice*.
QStringList OfficeProcessNames();

// True when a live process of the current user has a command or executable name matching one of
// the names. Also true when the processes cannot be listed, so that a caller waiting on the suite
// goes on waiting.
bool OfficeProcessAlive(const QStringList& names);
