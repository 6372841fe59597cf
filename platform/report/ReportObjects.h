#pragma once

#include "platform/report/ReportComponent.h"
#include "platform/report/ReportFormat.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

namespace report {

class ReportPage;

struct FontFace
{
    QString family = QStringLiteral("Arial");
    double sizePt = 10.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;
};

struct FrameStyle
{
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    double widthMm = 0.26;
    QColor color = Qt::black;

    bool any() const { return left || top || right || bottom; }
    void setAll(bool on) { left = top = right = bottom = on; }
};

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };

// A printed object of a band; geometry in millimetres relative to the band.
class ReportObject : public ReportComponent
{
public:
    enum class Kind { Memo, Line, Picture, Subreport };

    ReportObject(Kind kind, const QString& name) : ReportComponent(name), m_kind(kind) {}
    Kind kind() const { return m_kind; }

    double left() const { return m_rect.x(); }
    double top() const { return m_rect.y(); }
    double width() const { return m_rect.width(); }
    double height() const { return m_rect.height(); }
    QRectF rectMm() const { return m_rect; }
    void setLeft(double mm) { m_rect.moveLeft(mm); }
    void setTop(double mm) { m_rect.moveTop(mm); }
    void setWidth(double mm) { m_rect.setWidth(mm); }
    void setHeight(double mm) { m_rect.setHeight(mm); }
    void setRectMm(const QRectF& mm) { m_rect = mm; }

    bool isVisible() const { return m_visible; }
    void setVisible(bool value) { m_visible = value; }

private:
    Kind m_kind;
    QRectF m_rect;
    bool m_visible = true;
};

// A highlight: when the condition holds, the memo prints with this font colour / style and fill.
struct Highlight
{
    QString condition;
    bool applyFont = true;
    QColor fontColor = Qt::red;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool applyFill = false;
    QColor fill;
};

// Text with [expressions]. Text written through setText() is literal: it prints as written.
class Memo : public ReportObject
{
public:
    enum class Stretch { None, ActualHeight, MaxHeight };
    enum class Shift { Always, Never };

    explicit Memo(const QString& name = {}) : ReportObject(Kind::Memo, name) {}

    const QString& text() const { return m_text; }
    bool isLiteral() const { return m_literal; }
    // Host writes: shown as written, never evaluated.
    void setText(const QString& text) { m_text = text; m_literal = true; }
    void setLines(const QStringList& lines) { setText(lines.join(u'\n')); }
    QStringList lines() const { return m_text.split(u'\n'); }
    // Template text: [..] parts are evaluated when the memo prints.
    void setExpressionText(const QString& text) { m_text = text; m_literal = false; }

    FontFace font;
    FrameStyle frame;
    QColor fill;  // invalid: transparent
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    bool allowHtmlTags = false;
    Stretch stretch = Stretch::None;
    Shift shift = Shift::Always;
    DisplayFormat displayFormat;
    QList<Highlight> highlights;

private:
    QString m_text;
    bool m_literal = false;
};

// A straight line from the top-left corner to the bottom-right one (zero width: vertical,
// zero height: horizontal).
class LineObject : public ReportObject
{
public:
    explicit LineObject(const QString& name = {}) : ReportObject(Kind::Line, name) {}
    QColor color = Qt::black;
    double widthMm = 0.26;
};

// A picture from a file or a Qt resource (":/..."), scaled into its rectangle.
class Picture : public ReportObject
{
public:
    explicit Picture(const QString& name = {}) : ReportObject(Kind::Picture, name) {}

    const QString& source() const { return m_source; }
    void setSource(const QString& pathOrResource);  // loads at once; raises EInOutError when unreadable
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image) { m_image = image; }
    bool keepAspectRatio = true;
    bool center = true;

private:
    QString m_source;
    QImage m_image;
};

// Prints the bands of another report page at its position in the band.
class SubreportObject : public ReportObject
{
public:
    explicit SubreportObject(const QString& name = {}) : ReportObject(Kind::Subreport, name) {}
    QString pageName;
};

}  // namespace report
