#pragma once

// Helpers over the XML parts of a word-processing package (used inside platform/word only:
// pugixml is private to the platform library).

#include "platform/word/OoxmlPackage.h"

#include <pugixml.hpp>

#include <QByteArray>
#include <QList>
#include <QString>

#include <string>

namespace word::xml {

inline constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kRelTypeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Parses a part, keeping the declaration and whitespace that is an element's only text.
// EInOutError naming partName and fileName when it is not well formed.
void Parse(pugi::xml_document& doc, const QByteArray& bytes, const QString& partName, const QString& fileName);
QByteArray Serialize(const pugi::xml_node& node);

// Qualified names for the prefixes that a part's root binds to the main and relationship
// namespaces ("w:p" for the usual prefix, "p" when the main namespace is the default one).
class Names
{
public:
    explicit Names(const pugi::xml_node& root);
    std::string w(const char* local) const { return m_w + local; }
    std::string r(const char* local) const { return m_r + local; }

private:
    std::string m_w;
    std::string m_r;
};

// Calls f on every element under root, in document order (root itself excluded).
template <typename F>
void ForEachElement(pugi::xml_node root, F&& f)
{
    for (pugi::xml_node n = root.first_child(); n;) {
        if (n.type() == pugi::node_element)
            f(n);
        if (n.first_child()) {
            n = n.first_child();
        } else {
            while (n && n != root && !n.next_sibling())
                n = n.parent();
            if (!n || n == root)
                break;
            n = n.next_sibling();
        }
    }
}

// The local part of a qualified name ("docPr" for "wp:docPr").
const char* LocalName(const char* qualified);

struct Relationship
{
    QString id;
    QString type;        // full type URI
    QString target;
    bool external = false;
};

// "word/_rels/document.xml.rels" for "word/document.xml".
QString RelationshipsPartName(const QString& partName);
// The part that a relative target names, seen from partName ("word/header1.xml").
QString ResolvePartName(const QString& partName, const QString& target);
QList<Relationship> ReadRelationships(const OoxmlPackage& package, const QString& partName, const QString& fileName);
// The main document part from the package relationships; EInOutError when there is none.
QString MainDocumentPart(const OoxmlPackage& package, const QString& fileName);
// True when the type URI ends in the given name ("header", "mailMergeSource").
bool HasType(const Relationship& rel, const char* name);

}  // namespace word::xml
