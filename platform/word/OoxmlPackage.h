#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

namespace word {

// An Office Open XML package (a ZIP of named parts) held in memory. Part names have no
// leading slash ("word/document.xml"); the order of the parts is kept as read or added,
// with "[Content_Types].xml" always written first.
class OoxmlPackage
{
public:
    // Reads a package; raises an error naming the file when it is not a readable ZIP.
    static OoxmlPackage Read(const QString& path);
    static OoxmlPackage FromBytes(const QByteArray& bytes, const QString& nameForErrors);
    // True when the bytes start like a ZIP archive.
    static bool LooksLikeZip(const QByteArray& head);

    bool HasPart(const QString& name) const;
    QByteArray Part(const QString& name) const;   // empty when absent
    void SetPart(const QString& name, const QByteArray& bytes);
    void RemovePart(const QString& name);
    QStringList PartNames() const;

    // Writes the package atomically (a temporary file renamed over the target).
    void Write(const QString& path) const;
    QByteArray ToBytes() const;

private:
    QStringList m_order;
    std::map<QString, QByteArray> m_parts;
};

}  // namespace word
