#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The demo document templates of the data-file kinds: Office Open XML word-processing
// packages stored under their ".doc" names, with merge fields named by the data file's
// header (C01, C02, ...). The worksheet, pay statement, functions and retroactive
// resolution read "Talvorn.csv" through their own mail-merge link; the two resolutions
// are merged by automation.

// "Talvorq.doc", "RHaberes.doc", "RFunciones.doc", "Resr.doc", "Resp.doc", "NmHoTraRu.doc".
QStringList DemoDocumentNames();

// The parts of one document (name without leading slash, bytes) in package order.
// Raises EInOutError for a name that is not a demo document.
QList<QPair<QString, QByteArray>> DemoDocumentParts(const QString& fileName);

// The document as a ZIP package.
QByteArray DemoDocument(const QString& fileName);

// An initial "Talvorn.csv": the worksheet's header and one sample row, Windows-1252, CR LF.
QByteArray DemoDataFile();

// Writes the six documents and "Talvorn.csv" into folder (created when missing);
// EInOutError when a file cannot be written.
void WriteDemoDocuments(const QString& folder);
