#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A small WordprocessingML writer for the demo documents: paragraphs in the house styles,
// tables, and the parts of a package. Texts use a tiny markup: {C01} is a merge field (a
// complex MERGEFIELD whose shown result is «C01»), a '*' switches bold on or off.
namespace demodoc {

// A paragraph of one of the styles of the package's styles part: Titulo, Subtitulo,
// Autoridad, Seccion, Apartado, Cierre, Cuerpo, Funcion, Espacio, Nota, FirmaNombre,
// FirmaNombreCorta, FirmaCargo, Membrete1 to Membrete4, Continuacion1, Continuacion2, Pie,
// Pie2, and the cell styles.
// runSize (half-points) sizes the runs apart from the paragraph mark; 0 keeps the style's.
QString Para(const QString& style, const QString& markup = {}, int runSize = 0);

struct Cell
{
    QString markup;
    QString style = QStringLiteral("Celda");
    int span = 1;   // grid columns taken
    bool shaded = false;
};
using Row = QList<Cell>;

inline Cell Head(const QString& markup, int span = 1) { return {markup, QStringLiteral("CeldaTitulo"), span, true}; }
inline Cell Label(const QString& markup, int span = 1) { return {markup, QStringLiteral("CeldaEtiqueta"), span, true}; }
inline Cell Text(const QString& markup, int span = 1) { return {markup, QStringLiteral("Celda"), span, false}; }
inline Cell Amount(const QString& markup, int span = 1) { return {markup, QStringLiteral("CeldaNum"), span, false}; }
inline Cell Centre(const QString& markup, int span = 1) { return {markup, QStringLiteral("CeldaCentro"), span, false}; }

// A bordered table; widths in twentieths of a point, the first headerRows rows repeat on
// each page.
QString Table(const QList<int>& widths, const QList<Row>& rows, int headerRows = 0);

// A borderless table of equal columns, each holding ready paragraphs (signatures side by side).
QString SideBySide(int width, const QList<QString>& columns);

struct Page
{
    int width;
    int height;
    static constexpr int kLeft = 1701;   // 3 cm
    static constexpr int kRight = 1418;  // 2.5 cm
    constexpr int textWidth() const { return width - kLeft - kRight; }
};
inline constexpr Page kA4{11906, 16838};
inline constexpr Page kLegal{12240, 20160};

struct Document
{
    QString title;
    Page page;
    bool linked;      // reads "Talvorn.csv" beside it through a mail-merge link
    QString header;         // paragraphs
    QString body;
    QString footer;
    QString continuation;   // header of the pages after the first; empty: the header on every page
};

// The parts of the package, "[Content_Types].xml" first.
QList<QPair<QString, QByteArray>> Parts(const Document& document);

}  // namespace demodoc
