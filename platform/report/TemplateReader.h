#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>

class QXmlStreamReader;

namespace report {

class Band;
struct FrameStyle;
class Memo;
class Report;
class ReportObject;
class ReportPage;

// Reads report templates. The format, by example (lengths in millimetres, colours "#rrggbb",
// Booleans "true"/"false"; every attribute is optional unless noted):
//
// <Report name="frxExample">
//   <Variable name="gStResNum" value="" />                 value is text
//   <Page name="Page1" paper="A4|Legal|Letter|9|5|1" width="210" height="297" orientation="portrait|landscape"
//         marginLeft="10" marginTop="10" marginRight="10" marginBottom="10">
//     <ReportTitle|ReportSummary|PageHeader|PageFooter name="..." height="20"> objects </...>
//     (every band may hold a <Frame .../> as memos do, drawn around the band as printed)
//     <MasterData name="MasterData1" dataset="QryNmContr" | rowCount="1" height="10" stretch="true"
//                 allowSplit="false" startNewPage="false" printIfDetailEmpty="true"
//                 outline="[ds.&quot;f&quot;] text">              (an outline entry per record)
//       <Header name="Header1" height="10" reprintOnNewPage="true"> objects </Header>
//       <GroupHeader name="GroupHeader1" condition="&lt;ds.&quot;f&quot;&gt;" startNewPage="true"
//                    reprintOnNewPage="false" height="0">
//         objects <GroupFooter name="GroupFooter1" height="5"> objects </GroupFooter>
//       </GroupHeader>                                      (outermost group first)
//       objects
//       <Child name="Child1" height="5"> objects <Child ...>...</Child> </Child>
//       <DetailData name="DetailData1" dataset="..."> ... same as MasterData ... </DetailData>
//       <Footer name="Footer1" height="5"> objects </Footer>
//     </MasterData>
//   </Page>
// </Report>
//
// Objects:
//   <Memo name="Memo1" left="0" top="0" width="50" height="5" halign="left|center|right|justify"
//         valign="top|center|bottom" wordWrap="true" stretch="none|actual|max" shift="always|never"
//         allowHtmlTags="false" fill="#ffffff" visible="true" text="[expr] text">
//     <Font name="Arial" size="10" (points) | height="13" (pixels at 96 dpi) bold="" italic="" underline=""
//           color="#000000"/>
//     <Frame sides="all|left,top,right,bottom" width="0.26" color="#000000"/>
//     <Format kind="number|date" value="%2.2m"/>
//     <Highlight condition="Value = 0" color="#ffffff" fill="#ffffff" bold="" italic="" underline=""/>
//     <Text>text, when not given as the attribute; line breaks kept</Text>
//   </Memo>
//   <Line name="Line1" left="0" top="0" width="0" height="10" color="#000000" lineWidth="0.26"/>
//   <Picture name="Picture1" left="0" top="0" width="20" height="20" source="path or :/resource"
//            keepAspectRatio="true" center="true"/>
//   <Subreport name="Subreport1" left="0" top="0" width="100" height="10" page="Page2"/>
//
// Relative picture paths are taken from the template's folder. Errors raise Exception with the
// template's name, line, band and object; unknown attributes and expressions that do not
// parse are errors too.
class TemplateReader
{
public:
    explicit TemplateReader(Report& report) : m_report(report) {}
    void read(const QByteArray& xml, const QString& origin);

private:
    std::unique_ptr<ReportPage> readPage(QXmlStreamReader& xml);
    std::unique_ptr<Band> readBand(QXmlStreamReader& xml);
    bool readObject(QXmlStreamReader& xml, Band& band);
    void readMemo(QXmlStreamReader& xml, Memo& memo);
    void readFrame(QXmlStreamReader& xml, FrameStyle& frame);
    [[noreturn]] void fail(QXmlStreamReader& xml, const QString& what) const;
    void checkAttributes(QXmlStreamReader& xml, std::initializer_list<const char16_t*> known) const;
    void checkExpression(QXmlStreamReader& xml, const QString& expression) const;
    void checkMemoText(QXmlStreamReader& xml, const QString& text) const;

    Report& m_report;
    QString m_origin;
    QString m_folder;
    QStringList m_bands;  // the bands being read, outermost first
    QString m_memo;       // the object being read
};

}  // namespace report
