/*
 * Cuts a document loose from its mail-merge data source, changing the package in place. It removes
 * the mailMerge element from the settings, then the relationships behind it, then the internal
 * parts those pointed to, and last the content types of these parts. Each step collects what the
 * next one needs, and the work stops early once there is nothing more to remove.
 */
#include "platform/word/MailMerge.h"

#include "platform/word/WordXml.h"

#include <QSet>

namespace word {

using namespace word::xml;

void RemoveMailMergeLink(OoxmlPackage& package, const QString& fileName)
{
    const QString mainPart = MainDocumentPart(package, fileName);
    QString settingsPart;
    for (const Relationship& rel : ReadRelationships(package, mainPart, fileName)) {
        if (HasType(rel, "settings") && !rel.external)
            settingsPart = ResolvePartName(mainPart, rel.target);
    }
    if (settingsPart.isEmpty() || !package.HasPart(settingsPart))
        return;
    pugi::xml_document settings;
    Parse(settings, package.Part(settingsPart), settingsPart, fileName);
    const Names n(settings.document_element());
    pugi::xml_node mailMerge = settings.document_element().child(n.w("mailMerge").c_str());
    QSet<QString> ids;
    if (mailMerge) {
        // The ids must be collected before the element is removed, since they tell which
        // relationships it used.
        ForEachElement(mailMerge, [&](pugi::xml_node e) {
            if (pugi::xml_attribute id = e.attribute(n.r("id").c_str()))
                ids.insert(QString::fromUtf8(id.value()));
        });
        settings.document_element().remove_child(mailMerge);
        package.SetPart(settingsPart, Serialize(settings));
    }

    // Goes on even when there was no mailMerge element, so that leftover relationships of the
    // mail-merge types are removed too.
    const QString relsName = RelationshipsPartName(settingsPart);
    if (!package.HasPart(relsName))
        return;
    pugi::xml_document rels;
    Parse(rels, package.Part(relsName), relsName, fileName);
    QStringList removedParts;
    bool changed = false;
    for (pugi::xml_node r = rels.document_element().first_child(); r;) {
        pugi::xml_node next = r.next_sibling();
        Relationship rel;
        rel.id = QString::fromUtf8(r.attribute("Id").value());
        rel.type = QString::fromUtf8(r.attribute("Type").value());
        rel.external = QString::fromUtf8(r.attribute("TargetMode").value()).compare(QLatin1String("External"),
                                                                                   Qt::CaseInsensitive) == 0;
        if (ids.contains(rel.id) || HasType(rel, "mailMergeSource") || HasType(rel, "mailMergeHeaderSource")
            || HasType(rel, "recipientData")) {
            // An external target is a file outside the package, so only its relationship goes.
            // Internal targets are noted here, while the node still exists.
            if (!rel.external)
                removedParts.append(ResolvePartName(settingsPart, QString::fromUtf8(r.attribute("Target").value())));
            rels.document_element().remove_child(r);
            changed = true;
        }
        r = next;
    }
    // Without a removed relationship there is neither a part nor a content type to clear.
    if (!changed)
        return;
    package.SetPart(relsName, Serialize(rels));
    if (removedParts.isEmpty())
        return;
    for (const QString& part : std::as_const(removedParts))
        package.RemovePart(part);
    const QString typesName = QStringLiteral("[Content_Types].xml");
    pugi::xml_document types;
    Parse(types, package.Part(typesName), typesName, fileName);
    for (pugi::xml_node o = types.document_element().first_child(); o;) {
        pugi::xml_node next = o.next_sibling();
        // Overrides name parts with a leading slash, which the collected names lack. An entry
        // without a PartName gives an empty name.
        const QString partName = QString::fromUtf8(o.attribute("PartName").value()).mid(1);
        if (removedParts.contains(partName, Qt::CaseInsensitive))
            types.document_element().remove_child(o);
        o = next;
    }
    package.SetPart(typesName, Serialize(types));
}

}  // namespace word
