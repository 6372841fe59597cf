#pragma once

#include "platform/values/StringList.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The platform's settings file ("[Section]" headers, "key=value" lines).
//
// Sections and keys are compared without regard to case; the first of duplicate
// sections or keys wins. Values are trimmed and a pair of surrounding quotes
// (" or ') is removed on reading. Lines starting with ';' are comments.
// The file is read on every call and every change is written at once, atomically:
// the lines that the change does not touch are kept byte for byte, new lines end
// in CR LF and are written in Windows-1252 (in UTF-8 when the file starts with a
// UTF-8 byte-order mark). Reading accepts LF and CR LF line ends.
// A file that cannot be written raises EInOutError.
class TIniFile
{
public:
    explicit TIniFile(const QString& fileName);  // Windows or native path

    const QString& FileName() const { return m_fileName; }

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    // Decimal, or hexadecimal as "0x1F" / "$1F"; the default when the value is not a number.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& ident, int value);
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;  // integer <> 0
    void WriteBool(const QString& section, const QString& ident, bool value);              // "1" / "0"

    void ReadSection(const QString& section, TStringList& keys) const;       // the key names
    void ReadSections(TStringList& sections) const;
    void ReadSectionValues(const QString& section, TStringList& values) const;  // "key=value"
    bool SectionExists(const QString& section) const;  // the section holds at least one key
    bool ValueExists(const QString& section, const QString& ident) const;

    void EraseSection(const QString& section);   // header, keys and comments up to the next section
    void DeleteKey(const QString& section, const QString& ident);
    void UpdateFile() {}                         // changes are already on disk

    struct Line;

private:
    struct Content;
    Content load() const;
    void save(const Content& content) const;

    QString m_fileName;
};
