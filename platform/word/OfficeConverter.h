#pragma once

#include <QString>

// The office suite's headless converter (LibreOffice "soffice"), the one way in which files
// change format outside the process. Each run gets a profile folder of its own, so that
// conversions in parallel do not collide, and the folder goes when the run ends.
namespace word {

// The converter program found on PATH; empty when the office suite is not installed.
QString OfficeProgram();
inline bool OfficeAvailable() { return !OfficeProgram().isEmpty(); }

// Converts source (a native path) into folder outDir with a target such as "docx",
// "doc:MS Word 97" or "pdf", and answers the path of the file written. EInOutError naming
// source when the converter is missing, fails or writes nothing.
QString ConvertWithOffice(const QString& source, const QString& target, const QString& outDir,
                          int timeoutMs = 180000);

}  // namespace word
