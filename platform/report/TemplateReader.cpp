/*
 * Turns the XML of a report template into pages, bands and objects inside the Report given to the
 * constructor. Control follows the nesting: read takes the Report element, readPage its bands,
 * readBand calls itself for nested bands, and readObject, readMemo and readFrame handle the rest.
 * One QXmlStreamReader is passed along and only moves forward, so an element's attributes have to
 * be read before its children, and a method that takes an element must leave the reader on its end
 * tag. Problems go to fail, which throws with the place taken from m_bands and m_memo.
 */
#include "platform/report/TemplateReader.h"

#include "platform/report/Expression.h"
#include "platform/report/Report.h"
#include "platform/report/Units.h"
#include "platform/values/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <functional>

namespace report {

namespace {

// The default is used only for a missing attribute. One that is present but empty gives empty
// text, which the number, Boolean and colour readers below reject.
QString attr(const QXmlStreamReader& xml, const char16_t* name, const QString& def = {})
{
    const QXmlStreamAttributes a = xml.attributes();
    const QString key = QString::fromUtf16(name);
    return a.hasAttribute(key) ? a.value(key).toString() : def;
}

bool has(const QXmlStreamReader& xml, const char16_t* name)
{
    return xml.attributes().hasAttribute(QString::fromUtf16(name));
}

// Has to be asked before bandType, which answers Child for a name it does not know. The two lists
// go together: a name added only here would be read as a Child, and one added only there would be
// refused as unknown.
bool isBandElement(QStringView n)
{
    static const QStringList names{u"ReportTitle"_qs, u"ReportSummary"_qs, u"PageHeader"_qs, u"PageFooter"_qs,
                                   u"MasterData"_qs, u"DetailData"_qs, u"Header"_qs, u"Footer"_qs,
                                   u"GroupHeader"_qs, u"GroupFooter"_qs, u"Child"_qs};
    return names.contains(n.toString());
}

BandType bandType(QStringView n)
{
    if (n == u"ReportTitle") return BandType::ReportTitle;
    if (n == u"ReportSummary") return BandType::ReportSummary;
    if (n == u"PageHeader") return BandType::PageHeader;
    if (n == u"PageFooter") return BandType::PageFooter;
    if (n == u"MasterData") return BandType::MasterData;
    if (n == u"DetailData") return BandType::DetailData;
    if (n == u"Header") return BandType::Header;
    if (n == u"Footer") return BandType::Footer;
    if (n == u"GroupHeader") return BandType::GroupHeader;
    if (n == u"GroupFooter") return BandType::GroupFooter;
    return BandType::Child;
}

}  // namespace

// Builds the place from the outside in, for example "línea 12, banda 'MasterData1', memo 'Memo1'",
// leaving out the band or object when none is open. It never returns, so code after a failed check
// is not reached.
void TemplateReader::fail(QXmlStreamReader& xml, const QString& what) const
{
    QString where = QStringLiteral("línea %1").arg(xml.lineNumber());
    if (!m_bands.isEmpty())
        where += QStringLiteral(", banda '%1'").arg(m_bands.last());
    if (!m_memo.isEmpty())
        where += QStringLiteral(", memo '%1'").arg(m_memo);
    throw Exception(QStringLiteral("Error en la plantilla '%1', %2: %3").arg(m_origin, where, what));
}

// An attribute newly supported must be added to the caller's list as well as read. An empty list
// allows no attributes at all, which is how the Text element uses it.
void TemplateReader::checkAttributes(QXmlStreamReader& xml, std::initializer_list<const char16_t*> known) const
{
    for (const QXmlStreamAttribute& a : xml.attributes()) {
        bool found = false;
        for (const char16_t* k : known)
            found = found || a.name() == QStringView(k);
        if (!found)
            fail(xml, QStringLiteral("atributo desconocido '%1' en '%2'").arg(a.name(), xml.name()));
    }
}

// Parses only to find out whether it can be done and drops the result. The parser is given just
// the expression, so its exception is thrown again through fail to add the place.
void TemplateReader::checkExpression(QXmlStreamReader& xml, const QString& expression) const
{
    try {
        Expression::parse(expression);
    } catch (const Exception& e) {
        fail(xml, e.Message());
    }
}

void TemplateReader::checkMemoText(QXmlStreamReader& xml, const QString& text) const
{
    for (const MemoSegment& s : splitMemoText(text))
        if (s.isExpression)
            checkExpression(xml, s.text);
}

namespace {

// Typed access to the attributes of the element the reader is on at the time of the call, not when
// this was made. That is why readMemo can use one object for the memo and then for its Font and
// Highlight children.
struct Values
{
    QXmlStreamReader& xml;
    std::function<void(const QString&)> fail;

    // Needs the whole text to be a number in the C locale, whatever the user's settings: "1.5" is
    // read, "1,5" and "10mm" are errors.
    double number(const char16_t* name, double def)
    {
        if (!has(xml, name))
            return def;
        bool ok = false;
        const double v = attr(xml, name).toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("valor numérico no válido en '%1'").arg(QString::fromUtf16(name)));
        return v;
    }
    bool boolean(const char16_t* name, bool def)
    {
        if (!has(xml, name))
            return def;
        const QString v = attr(xml, name).toLower();
        if (v == u"true" || v == u"1")
            return true;
        if (v == u"false" || v == u"0")
            return false;
        fail(QStringLiteral("valor lógico no válido en '%1'").arg(QString::fromUtf16(name)));
        return def;
    }
    QColor color(const char16_t* name, const QColor& def)
    {
        if (!has(xml, name))
            return def;
        const QColor c = QColor::fromString(attr(xml, name));
        if (!c.isValid())
            fail(QStringLiteral("color no válido en '%1'").arg(QString::fromUtf16(name)));
        return c;
    }
};

}  // namespace

// Fills the report as it goes: names, variables and pages are handed over one by one, so after an
// exception the report still holds those that came before it.
void TemplateReader::read(const QByteArray& data, const QString& origin)
{
    // Set before anything can fail, since fail names the template by it. Text with no origin has
    // no folder either, and readObject then leaves relative picture paths as they are.
    m_origin = origin.isEmpty() ? QStringLiteral("(texto)") : origin;
    m_folder = origin.isEmpty() ? QString() : QFileInfo(origin).absolutePath();
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement() || xml.name() != u"Report")
        fail(xml, xml.hasError() ? xml.errorString() : QStringLiteral("se esperaba el elemento Report"));
    checkAttributes(xml, {u"name", u"title"});
    if (has(xml, u"name"))
        m_report.setName(attr(xml, u"name"));
    if (has(xml, u"title"))
        m_report.setTitle(attr(xml, u"title"));
    while (xml.readNextStartElement()) {
        if (xml.name() == u"Variable") {
            checkAttributes(xml, {u"name", u"value"});
            m_report.setVariable(attr(xml, u"name"), Variant(attr(xml, u"value")));
            // Moves to the end tag of Variable. Without it the next readNextStartElement would
            // meet that end tag, return false and end the loop, and the rest of the template would
            // be passed over in silence.
            xml.skipCurrentElement();
        } else if (xml.name() == u"Page") {
            m_report.addPage(readPage(xml));
        } else {
            fail(xml, QStringLiteral("elemento desconocido '%1'").arg(xml.name()));
        }
    }
    // readNextStartElement returns false for a syntax error just as for an end tag, so the nested
    // loops simply run out and return. This check turns malformed or cut-off XML into an
    // exception; the open bands have been popped by then, so the message gives the line without a
    // band.
    if (xml.hasError())
        fail(xml, xml.errorString());
}

std::unique_ptr<ReportPage> TemplateReader::readPage(QXmlStreamReader& xml)
{
    Values v{xml, [&](const QString& w) { fail(xml, w); }};
    checkAttributes(xml, {u"name", u"paper", u"width", u"height", u"orientation", u"marginLeft", u"marginTop",
                          u"marginRight", u"marginBottom"});
    auto page = std::make_unique<ReportPage>(attr(xml, u"name"));
    if (has(xml, u"paper")) {
        const QSizeF size = ReportPage::paperSize(attr(xml, u"paper"));
        if (size.isEmpty())
            fail(xml, QStringLiteral("papel desconocido '%1'").arg(attr(xml, u"paper")));
        page->paperMm = size;
    }
    // The paper gives both measures, and width and height each replace one. With a paper of 210 x
    // 297, width="100" alone makes the page 100 x 297.
    page->paperMm = QSizeF(v.number(u"width", page->paperMm.width()), v.number(u"height", page->paperMm.height()));
    const QString orientation = attr(xml, u"orientation", QStringLiteral("portrait"));
    if (orientation != u"portrait" && orientation != u"landscape")
        fail(xml, QStringLiteral("orientación desconocida '%1'").arg(orientation));
    page->landscape = orientation == u"landscape";
    page->marginLeft = v.number(u"marginLeft", page->marginLeft);
    page->marginTop = v.number(u"marginTop", page->marginTop);
    page->marginRight = v.number(u"marginRight", page->marginRight);
    page->marginBottom = v.number(u"marginBottom", page->marginBottom);

    while (xml.readNextStartElement()) {
        const QString n = xml.name().toString();
        if (!isBandElement(n))
            fail(xml, QStringLiteral("elemento desconocido '%1' en la página").arg(n));
        const BandType type = bandType(n);
        // Bands allowed once per page each have a slot to fill. MasterData leaves the pointer null
        // and is appended to dataBands, so several are allowed and keep the order of the template.
        std::unique_ptr<Band>* slot = nullptr;
        switch (type) {
        case BandType::ReportTitle: slot = &page->reportTitle; break;
        case BandType::ReportSummary: slot = &page->reportSummary; break;
        case BandType::PageHeader: slot = &page->pageHeader; break;
        case BandType::PageFooter: slot = &page->pageFooter; break;
        case BandType::MasterData: break;
        default: fail(xml, QStringLiteral("la banda '%1' no puede ir directamente en la página").arg(n));
        }
        if (slot) {
            if (*slot)
                fail(xml, QStringLiteral("banda '%1' repetida").arg(n));
            *slot = readBand(xml);
        } else {
            page->dataBands.push_back(readBand(xml));
        }
    }
    return page;
}

std::unique_ptr<Band> TemplateReader::readBand(QXmlStreamReader& xml)
{
    Values v{xml, [&](const QString& w) { fail(xml, w); }};
    const BandType type = bandType(xml.name());
    auto band = std::make_unique<Band>(type, attr(xml, u"name"));
    // Pushed before the first check so that an error in the band's own attributes already names
    // it, and popped once the band is complete, so that the last entry is the innermost open band.
    m_bands.append(band->name());
    checkAttributes(xml, {u"name", u"height", u"stretch", u"allowSplit", u"startNewPage", u"reprintOnNewPage",
                          u"printIfDetailEmpty", u"visible", u"dataset", u"rowCount", u"condition", u"outline",
                          u"keepWithNext"});
    band->setHeight(v.number(u"height", 0));
    band->stretch = v.boolean(u"stretch", false);
    band->allowSplit = v.boolean(u"allowSplit", false);
    band->startNewPage = v.boolean(u"startNewPage", false);
    band->reprintOnNewPage = v.boolean(u"reprintOnNewPage", false);
    band->keepWithNext = v.boolean(u"keepWithNext", false);
    band->printIfDetailEmpty = v.boolean(u"printIfDetailEmpty", false);
    band->setVisible(v.boolean(u"visible", true));
    band->dataSetName = attr(xml, u"dataset");
    // Read as a number and cut to a whole one, so "2.9" gives 2.
    band->rowCount = int(v.number(u"rowCount", 1));
    band->condition = attr(xml, u"condition");
    if (type == BandType::GroupHeader && band->condition.isEmpty())
        fail(xml, QStringLiteral("el grupo '%1' no tiene condición").arg(band->name()));
    if (!band->condition.isEmpty())
        checkExpression(xml, band->condition);
    band->outline = attr(xml, u"outline");
    checkMemoText(xml, band->outline);

    while (xml.readNextStartElement()) {
        // Objects are tried first. When readObject returns false it has not moved the reader, so
        // the same element can still be looked at as a frame or a band.
        if (readObject(xml, *band))
            continue;
        if (xml.name() == u"Frame") {
            readFrame(xml, band->frame);
            continue;
        }
        const QString n = xml.name().toString();
        if (!isBandElement(n))
            fail(xml, QStringLiteral("elemento desconocido '%1'").arg(n));
        const BandType childType = bandType(n);
        auto single = [&](std::unique_ptr<Band>& slot) {
            if (slot)
                fail(xml, QStringLiteral("banda '%1' repetida en '%2'").arg(n, band->name()));
            slot = readBand(xml);
        };
        // What may nest depends on the parent. A Child fits in any band; header, footer, groups
        // and details need a data band; a group header takes a GroupFooter, kept in the same
        // footer field that a data band uses for its Footer. Groups and details are appended in
        // template order.
        const bool data = band->isDataBand();
        if (childType == BandType::Child)
            single(band->child);
        else if (data && childType == BandType::Header)
            single(band->header);
        else if (data && childType == BandType::Footer)
            single(band->footer);
        else if (data && childType == BandType::GroupHeader)
            band->groups.push_back(readBand(xml));
        else if (data && childType == BandType::DetailData)
            band->details.push_back(readBand(xml));
        else if (type == BandType::GroupHeader && childType == BandType::GroupFooter)
            single(band->footer);
        else
            fail(xml, QStringLiteral("la banda '%1' no puede ir dentro de '%2'").arg(n, band->name()));
    }
    m_bands.removeLast();
    return band;
}

// Returns true with the object added to the band and the reader on its end tag, or false, with
// nothing consumed, when the element is not an object.
bool TemplateReader::readObject(QXmlStreamReader& xml, Band& band)
{
    Values v{xml, [&](const QString& w) { fail(xml, w); }};
    const QString n = xml.name().toString();
    std::unique_ptr<ReportObject> object;
    if (n == u"Memo")
        object = std::make_unique<Memo>();
    else if (n == u"Line")
        object = std::make_unique<LineObject>();
    else if (n == u"Picture")
        object = std::make_unique<Picture>();
    else if (n == u"Subreport")
        object = std::make_unique<SubreportObject>();
    else
        return false;
    // Remembered before the checks so that errors name this object, whatever its kind, and cleared
    // at the end so that later errors in the band do not blame it.
    m_memo = attr(xml, u"name");
    switch (object->kind()) {
    case ReportObject::Kind::Memo:
        checkAttributes(xml, {u"name", u"left", u"top", u"width", u"height", u"visible", u"halign", u"valign",
                              u"wordWrap", u"stretch", u"shift", u"allowHtmlTags", u"fill", u"text"});
        break;
    case ReportObject::Kind::Line:
        checkAttributes(xml, {u"name", u"left", u"top", u"width", u"height", u"visible", u"color", u"lineWidth"});
        break;
    case ReportObject::Kind::Picture:
        checkAttributes(xml, {u"name", u"left", u"top", u"width", u"height", u"visible", u"source",
                              u"keepAspectRatio", u"center"});
        break;
    case ReportObject::Kind::Subreport:
        checkAttributes(xml, {u"name", u"left", u"top", u"width", u"height", u"visible", u"page"});
        break;
    }
    object->setName(m_memo);
    object->setRectMm(QRectF(v.number(u"left", 0), v.number(u"top", 0), v.number(u"width", 0), v.number(u"height", 0)));
    object->setVisible(v.boolean(u"visible", true));
    switch (object->kind()) {
    case ReportObject::Kind::Memo:
        readMemo(xml, static_cast<Memo&>(*object));
        break;
    case ReportObject::Kind::Line: {
        auto& line = static_cast<LineObject&>(*object);
        line.color = v.color(u"color", line.color);
        line.widthMm = v.number(u"lineWidth", line.widthMm);
        xml.skipCurrentElement();
        break;
    }
    case ReportObject::Kind::Picture: {
        auto& pic = static_cast<Picture&>(*object);
        pic.keepAspectRatio = v.boolean(u"keepAspectRatio", true);
        pic.center = v.boolean(u"center", true);
        QString source = attr(xml, u"source");
        // Only a relative file path is joined to the template's folder: with a template in /r,
        // "img/a.png" becomes "/r/img/a.png". A leading ':' marks a Qt resource, which must stay
        // as it is.
        if (!source.isEmpty() && !source.startsWith(u':') && QFileInfo(source).isRelative() && !m_folder.isEmpty())
            source = QDir(m_folder).filePath(source);
        try {
            pic.setSource(source);
        } catch (const Exception& e) {
            fail(xml, e.Message());
        }
        xml.skipCurrentElement();
        break;
    }
    case ReportObject::Kind::Subreport:
        // Only the presence of a page name is checked here, not whether such a page exists, so the
        // page can come later in the template.
        static_cast<SubreportObject&>(*object).pageName = attr(xml, u"page");
        if (static_cast<SubreportObject&>(*object).pageName.isEmpty())
            fail(xml, QStringLiteral("el subinforme '%1' no indica la página").arg(object->name()));
        xml.skipCurrentElement();
        break;
    }
    m_memo.clear();
    band.objects.push_back(std::move(object));
    return true;
}

// Serves bands and memos alike. Sides are only switched on, never off, and a width or colour not
// given keeps its present value.
void TemplateReader::readFrame(QXmlStreamReader& xml, FrameStyle& frame)
{
    Values v{xml, [&](const QString& w) { fail(xml, w); }};
    checkAttributes(xml, {u"sides", u"width", u"color"});
    const QString sides = attr(xml, u"sides", QStringLiteral("all"));
    for (const QString& side : sides.split(u',', Qt::SkipEmptyParts)) {
        const QString s = side.trimmed();
        if (s == u"all") frame.setAll(true);
        else if (s == u"left") frame.left = true;
        else if (s == u"top") frame.top = true;
        else if (s == u"right") frame.right = true;
        else if (s == u"bottom") frame.bottom = true;
        else fail(xml, QStringLiteral("lado de marco desconocido '%1'").arg(s));
    }
    frame.widthMm = v.number(u"width", frame.widthMm);
    frame.color = v.color(u"color", frame.color);
    xml.skipCurrentElement();
}

// Takes the memo's own attributes first, then its child elements, in any order. The words for
// alignment, stretch and shift must match exactly, in lower case.
void TemplateReader::readMemo(QXmlStreamReader& xml, Memo& memo)
{
    Values v{xml, [&](const QString& w) { fail(xml, w); }};
    const QString halign = attr(xml, u"halign", QStringLiteral("left"));
    if (halign == u"left") memo.hAlign = HAlign::Left;
    else if (halign == u"center") memo.hAlign = HAlign::Center;
    else if (halign == u"right") memo.hAlign = HAlign::Right;
    else if (halign == u"justify") memo.hAlign = HAlign::Justify;
    else fail(xml, QStringLiteral("alineación desconocida '%1'").arg(halign));
    const QString valign = attr(xml, u"valign", QStringLiteral("top"));
    if (valign == u"top") memo.vAlign = VAlign::Top;
    else if (valign == u"center") memo.vAlign = VAlign::Center;
    else if (valign == u"bottom") memo.vAlign = VAlign::Bottom;
    else fail(xml, QStringLiteral("alineación desconocida '%1'").arg(valign));
    const QString stretch = attr(xml, u"stretch", QStringLiteral("none"));
    if (stretch == u"none") memo.stretch = Memo::Stretch::None;
    else if (stretch == u"actual") memo.stretch = Memo::Stretch::ActualHeight;
    else if (stretch == u"max") memo.stretch = Memo::Stretch::MaxHeight;
    else fail(xml, QStringLiteral("modo de estiramiento desconocido '%1'").arg(stretch));
    const QString shift = attr(xml, u"shift", QStringLiteral("always"));
    if (shift != u"always" && shift != u"never")
        fail(xml, QStringLiteral("modo de desplazamiento desconocido '%1'").arg(shift));
    memo.shift = shift == u"never" ? Memo::Shift::Never : Memo::Shift::Always;
    memo.wordWrap = v.boolean(u"wordWrap", true);
    memo.allowHtmlTags = v.boolean(u"allowHtmlTags", false);
    memo.fill = v.color(u"fill", QColor());
    // The attribute goes in first and a Text child replaces it later, so the element wins when
    // both are given. Each is checked when it is set, so the expressions of a replaced attribute
    // must parse too.
    memo.setExpressionText(attr(xml, u"text"));
    checkMemoText(xml, memo.text());

    while (xml.readNextStartElement()) {
        // A view into the reader's data, good only until the reader moves. The else-if chain keeps
        // to that: n is not looked at again after a branch has read on.
        const QStringView n = xml.name();
        if (n == u"Font") {
            checkAttributes(xml, {u"name", u"height", u"size", u"bold", u"italic", u"underline", u"color"});
            memo.font.family = attr(xml, u"name", memo.font.family);
            // A height in pixels is turned into points and then serves as the default for size, so
            // size wins when both are there. At 96 dpi a height of 16 gives 12 points.
            if (has(xml, u"height"))
                memo.font.sizePt = Units::pxToPt(v.number(u"height", 13));
            memo.font.sizePt = v.number(u"size", memo.font.sizePt);
            memo.font.bold = v.boolean(u"bold", false);
            memo.font.italic = v.boolean(u"italic", false);
            memo.font.underline = v.boolean(u"underline", false);
            memo.font.color = v.color(u"color", Qt::black);
            xml.skipCurrentElement();
        } else if (n == u"Frame") {
            readFrame(xml, memo.frame);
        } else if (n == u"Format") {
            checkAttributes(xml, {u"kind", u"value"});
            const QString kind = attr(xml, u"kind", QStringLiteral("number"));
            if (kind == u"number") memo.displayFormat.kind = DisplayFormat::Number;
            else if (kind == u"date") memo.displayFormat.kind = DisplayFormat::Date;
            else fail(xml, QStringLiteral("formato desconocido '%1'").arg(kind));
            memo.displayFormat.format = attr(xml, u"value");
            xml.skipCurrentElement();
        } else if (n == u"Highlight") {
            checkAttributes(xml, {u"condition", u"color", u"fill", u"bold", u"italic", u"underline"});
            Highlight h;
            h.condition = attr(xml, u"condition");
            if (h.condition.isEmpty())
                fail(xml, QStringLiteral("resaltado sin condición en '%1'").arg(memo.name()));
            checkExpression(xml, h.condition);
            // Any one font attribute turns on the whole set, even bold="false". With only
            // color="#ff0000", applyFont is true, the three styles are false and applyFill is
            // false.
            h.applyFont = has(xml, u"color") || has(xml, u"bold") || has(xml, u"italic") || has(xml, u"underline");
            // Falls back to the memo's font colour as read so far, so a Font element counts here
            // only if it stands before the Highlight.
            h.fontColor = v.color(u"color", memo.font.color);
            h.bold = v.boolean(u"bold", false);
            h.italic = v.boolean(u"italic", false);
            h.underline = v.boolean(u"underline", false);
            h.applyFill = has(xml, u"fill");
            h.fill = v.color(u"fill", QColor());
            memo.highlights.append(h);
            xml.skipCurrentElement();
        } else if (n == u"Text") {
            checkAttributes(xml, {});
            // readElementText goes to the end tag by itself, so no skipCurrentElement follows. An
            // element inside Text puts the reader in an error state, which read reports.
            memo.setExpressionText(xml.readElementText());
            checkMemoText(xml, memo.text());
        } else {
            fail(xml, QStringLiteral("elemento desconocido '%1' en el memo").arg(n));
        }
    }
}

}  // namespace report
