#pragma once

#include "platform/system/Shell.h"

#include <QString>

#include <functional>

// Extended shell execution of a document (Windows or native path), kept waiting on, as
// ShellExecuteFileAndWait (Shell.h) does it. A word-processing document that carries a link to
// its data file (LinkedDocument.h) is shown merged with that file: the merged copy is written
// beside it (the document itself stays as it is) and that copy is opened. showMode is accepted
// for the caller's sake; the program chooses its own window.
TShellExecuteOutcome ShellExecuteAndWait(const QString& path, const QString& parameters, int showMode, int stepMs,
                                         const std::function<void()>& keepAlive);
