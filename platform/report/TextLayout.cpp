/*
 * Turns a memo's text into lines of styled runs with their positions, measured in pixels.
 * styledParagraphs cuts the text at line breaks and reads the bold and underline tags; layout then
 * splits each paragraph into measured words, gathers them into lines and has placeLine set the
 * horizontal positions. Widths come from one font cache shared by all calls, whose fonts are built
 * by makeFont.
 */
#include "platform/report/TextLayout.h"

#include "platform/report/Units.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>

#include <cmath>
#include <unordered_map>

namespace report::text {

namespace {

// Stands for a '<' of a value until the tags of the memo's own text are read.
constexpr char16_t kLiteralLess = 0xE03C;

struct Metrics
{
    QFontMetricsF fm;
    double space;
    QHash<QString, double> widths;  // of words met before: names, labels and numbers repeat

    double width(const QString& word)
    {
        auto it = widths.constFind(word);
        if (it != widths.constEnd())
            return *it;
        // Keeps the table from growing without end. Emptying it costs only new measuring and
        // changes no result.
        if (widths.size() >= 20000)
            widths.clear();
        const double w = fm.horizontalAdvance(word);
        widths.insert(word, w);
        return w;
    }
};

struct MetricsKey
{
    QString family;
    double sizePt;
    bool bold;
    bool italic;

    bool operator==(const MetricsKey& o) const
    {
        return sizePt == o.sizePt && bold == o.bold && italic == o.italic && family == o.family;
    }
};

struct MetricsKeyHash
{
    size_t operator()(const MetricsKey& k) const { return qHashMulti(0, k.family, k.sizePt, k.bold, k.italic); }
};

// The metrics of the fonts met so far. They hold the application's font engines, so they are
// let go while the application is still there, not when the process ends.
struct MetricsCache
{
    std::unordered_map<MetricsKey, Metrics, MetricsKeyHash> entries;  // entries never move
    Metrics* last = nullptr;
    MetricsKey lastKey;
    // True while clearMetricsCache is registered to run when the application ends, not once it has
    // run.
    bool clearedWithTheApplication = false;
};

MetricsCache& metricsCache()
{
    static MetricsCache cache;
    return cache;
}

void clearMetricsCache()
{
    MetricsCache& c = metricsCache();
    // Has to become null along with the entries, or the shortcut in metricsFor would return a
    // destroyed one. Resetting the flag below lets a later application object register the routine
    // again.
    c.last = nullptr;
    c.entries.clear();
    c.clearedWithTheApplication = false;
}

// The weight is given apart from the face, since the runs of one memo differ in it; the face's own
// bold is not looked at. The reference stays good while other fonts are added, until
// clearMetricsCache runs.
Metrics& metricsFor(const FontFace& fontFace, bool bold)
{
    MetricsCache& c = metricsCache();
    // Most calls ask again for the font of the call before.
    if (c.last && c.lastKey.sizePt == fontFace.sizePt && c.lastKey.bold == bold
        && c.lastKey.italic == fontFace.italic && c.lastKey.family == fontFace.family)
        return *c.last;
    if (!c.clearedWithTheApplication) {
        qAddPostRoutine(clearMetricsCache);
        c.clearedWithTheApplication = true;
    }
    MetricsKey key{fontFace.family, fontFace.sizePt, bold, fontFace.italic};
    auto it = c.entries.find(key);
    if (it == c.entries.end()) {
        QFontMetricsF fm(makeFont(fontFace, bold, false));
        const double space = fm.horizontalAdvance(u' ');
        it = c.entries.emplace(key, Metrics{fm, space, {}}).first;
    }
    c.last = &it->second;
    c.lastKey = std::move(key);
    return *c.last;
}

struct Word
{
    QString text;
    bool bold;
    bool underline;
    double width;
    int spaces;  // blanks between this word and the previous one
};

// Blanks are counted on the word after them, across runs too. A plain "ab", a bold "cd" and a
// plain "  ef" give "ab" and "cd" with 0 spaces and "ef" with 2. A tab counts as one blank, and
// blanks at the end of the paragraph are dropped.
QList<Word> splitWords(const QList<TextRun>& runs, const FontFace& font)
{
    QList<Word> words;
    int pendingSpaces = 0;
    for (const TextRun& run : runs) {
        Metrics& m = metricsFor(font, run.bold);
        QString current;
        auto flush = [&] {
            if (current.isEmpty())
                return;
            // A word continuing across a style change keeps no gap.
            words.append(Word{current, run.bold, run.underline, m.width(current), pendingSpaces});
            pendingSpaces = 0;
            current.clear();
        };
        for (QChar c : run.text) {
            if (c == u' ' || c == u'\t') {
                flush();
                ++pendingSpaces;
            } else {
                current += c;
            }
        }
        flush();
    }
    return words;
}

// Breaks a word wider than the line into parts that fit.
QList<Word> breakWord(const Word& word, const FontFace& font, double width)
{
    QList<Word> parts;
    const Metrics& m = metricsFor(font, word.bold);
    QString current;
    for (QChar c : word.text) {
        // A part takes at least one character even if that is wider than the line, so no part is
        // empty. With characters of 10 and a width of 30, "abcdefgh" becomes "abc", "def" and
        // "gh".
        if (!current.isEmpty() && m.fm.horizontalAdvance(current + c) > width) {
            parts.append(Word{current, word.bold, word.underline, m.fm.horizontalAdvance(current), parts.isEmpty() ? word.spaces : 0});
            current.clear();
        }
        current += c;
    }
    if (!current.isEmpty())
        parts.append(Word{current, word.bold, word.underline, m.fm.horizontalAdvance(current), parts.isEmpty() ? word.spaces : 0});
    return parts;
}

void placeLine(const QList<Word>& words, const FontFace& font, double width, HAlign align,
               bool lastOfParagraph, TextLine& line)
{
    // Blanks are as wide as in the plain font, whatever the style around them. layout adds up its
    // lines with the same value, so the two have to change together.
    const double space = metricsFor(font, false).space;
    double natural = 0;
    int gaps = 0;
    for (int i = 0; i < words.size(); ++i) {
        if (i > 0 && words[i].spaces > 0) {
            natural += space * words[i].spaces;
            ++gaps;
        }
        natural += words[i].width;
    }
    const bool justify = align == HAlign::Justify && !lastOfParagraph && gaps > 0;
    double x = 0;
    if (align == HAlign::Center)
        x = (width - natural) / 2;
    else if (align == HAlign::Right)
        x = width - natural;
    // The room left is shared between gaps, not blanks: a width of 200 with 170 of text and 3 gaps
    // adds 10 to each, even to a gap of two blanks.
    const double extra = justify ? (width - natural) / gaps : 0.0;

    for (int i = 0; i < words.size(); ++i) {
        const Word& w = words[i];
        const bool gapBefore = i > 0 && w.spaces > 0;
        if (gapBefore)
            x += space * w.spaces + extra;
        TextRun* last = line.runs.isEmpty() ? nullptr : &line.runs.last();
        // Neighbours of one style become a single run with the blanks inside it. In a justified
        // line a gap is wider than its blanks, so the run must end there for the next word to get
        // its own position.
        const bool merge = last && last->bold == w.bold && last->underline == w.underline
                           && (!justify || !gapBefore);
        if (merge) {
            if (gapBefore)
                last->text += QString(w.spaces, u' ');
            last->text += w.text;
            last->width = x + w.width - last->x;
        } else {
            line.runs.append(TextRun{w.text, w.bold, w.underline, x, w.width});
        }
        x += w.width;
    }
}

}  // namespace

QFont makeFont(const FontFace& fontFace, bool bold, bool underline)
{
    QFont font(fontFace.family);
    font.setPixelSize(std::max(1, int(std::lround(Units::fromPt(fontFace.sizePt)))));
    font.setBold(bold);
    font.setItalic(fontFace.italic);
    font.setUnderline(underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Without kerning between them, words measured one by one add up to the width of the run they
    // are joined in.
    font.setKerning(false);
    return font;
}

QList<QList<TextRun>> styledParagraphs(const QString& text, bool html, const FontFace& font)
{
    QList<QList<TextRun>> paragraphs;
    QString normalized = text;
    // Pairs go first; replacing single carriage returns earlier would turn each pair into two line
    // breaks.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    // As in a list of lines, a final line break closes the last line rather than opening one.
    if (normalized.endsWith(u'\n'))
        normalized.chop(1);
    // Kept outside the paragraph loop, so an open tag stays in force over line breaks. Counting
    // depth lets tags nest, and a stray closing tag stops at 0.
    int bold = 0, underline = 0;
    for (const QString& para : normalized.split(u'\n')) {
        QList<TextRun> runs;
        if (!html) {
            // Without tags a paragraph is one run in the memo's own style.
            if (!para.isEmpty()) {
                QString plain = para;
                plain.replace(QChar(kLiteralLess), u'<');
                runs.append(TextRun{plain, font.bold, font.underline, 0, 0});
            }
            paragraphs.append(runs);
            continue;
        }
        QString current;
        auto flush = [&] {
            if (!current.isEmpty()) {
                current.replace(QChar(kLiteralLess), u'<');
                runs.append(TextRun{current, font.bold || bold > 0, font.underline || underline > 0, 0, 0});
            }
            current.clear();
        };
        for (int i = 0; i < para.size(); ++i) {
            if (html && para.at(i) == u'<') {
                // Only the four tags tested below are taken out; a '<' with no '>' after it, or
                // with something else inside, stays in the text.
                const int close = para.indexOf(u'>', i);
                const QString tag = close > i ? para.mid(i, close - i + 1).toLower() : QString();
                if (tag == u"<b>" || tag == u"</b>" || tag == u"<u>" || tag == u"</u>") {
                    flush();
                    const int step = tag.startsWith(u"</") ? -1 : 1;
                    if (tag.contains(u'b'))
                        bold = std::max(0, bold + step);
                    else
                        underline = std::max(0, underline + step);
                    i = close;
                    continue;
                }
            }
            current += para.at(i);
        }
        flush();
        paragraphs.append(runs);
    }
    return paragraphs;
}

// Must be applied to the value alone, before it joins the memo's text, or the memo's own tags
// would be hidden as well. styledParagraphs puts the '<' back, with or without tags enabled.
QString literalMarkup(const QString& value)
{
    QString out = value;
    out.replace(u'<', QChar(kLiteralLess));
    return out;
}

Layout layout(const QList<QList<TextRun>>& paragraphs, const FontFace& font, double width,
              HAlign align, bool wordWrap)
{
    Layout result;
    const Metrics& base = metricsFor(font, font.bold);
    const double lineHeight = base.fm.lineSpacing();
    const double ascent = base.fm.ascent();
    int paragraph = -1;
    // Lines all have the height of the memo's base font. The reference points into result.lines
    // and is good only until the next line is added, so callers fill it at once.
    auto newLine = [&]() -> TextLine& {
        TextLine line;
        line.y = result.height;
        line.height = lineHeight;
        line.ascent = ascent;
        line.paragraph = paragraph;
        result.lines.append(line);
        result.height += lineHeight;
        return result.lines.last();
    };

    // styledParagraphs gives one paragraph without runs for an empty text or a lone line break. An
    // empty paragraph among others still takes a whole line, through the branch below.
    if (paragraphs.size() == 1 && paragraphs.first().isEmpty())
        return result;  // no text: no lines
    for (const QList<TextRun>& para : paragraphs) {
        ++paragraph;
        QList<Word> words = splitWords(para, font);
        if (words.isEmpty()) {
            newLine();
            continue;
        }
        if (!wordWrap) {
            placeLine(words, font, width, align == HAlign::Justify ? HAlign::Left : align, true, newLine());
            continue;
        }
        QList<Word> pending;
        double used = 0;
        const double space = metricsFor(font, false).space;
        for (int i = 0; i < words.size(); ++i) {
            Word w = words[i];
            const double add = (pending.isEmpty() ? 0 : space * w.spaces) + w.width;
            // The 0.01 allows for rounding in the summed widths, so that a line that fits exactly
            // is not broken.
            if (!pending.isEmpty() && used + add > width + 0.01) {
                // A word that goes on across a change of style moves to the next line whole.
                QList<Word> carried;
                // No blank before w means it continues the last pending piece. The search goes
                // back to the piece where that word began: with "foo ab" pending and a bold "cd"
                // that does not fit, "foo" is placed and "ab" carried over. If it reaches index 0
                // the whole line is one word, which is then broken at the change of style.
                if (w.spaces == 0) {
                    qsizetype first = pending.size() - 1;
                    while (first > 0 && pending[first].spaces == 0)
                        --first;
                    if (first > 0) {
                        carried = pending.mid(first);
                        pending.resize(first);
                    }
                }
                placeLine(pending, font, width, align, false, newLine());
                pending = carried;
                used = 0;
                for (Word& piece : pending) {
                    piece.spaces = 0;
                    used += piece.width;
                }
            }
            // Only a word at the start of a line is cut up. The parts before the last get a line
            // each; the last goes on as w, so that following words can join it.
            if (pending.isEmpty() && w.width > width + 0.01) {
                QList<Word> parts = breakWord(w, font, width);
                for (int p = 0; p + 1 < parts.size(); ++p)
                    placeLine({parts[p]}, font, width, align == HAlign::Justify ? HAlign::Left : align, true, newLine());
                w = parts.last();
            }
            if (pending.isEmpty())
                w.spaces = 0;
            used += (pending.isEmpty() ? 0 : space * w.spaces) + w.width;
            pending.append(w);
        }
        // Every word passes through pending, so something is left here. As the paragraph's last
        // line it is not stretched when justified.
        placeLine(pending, font, width, align, true, newLine());
    }
    return result;
}

}  // namespace report::text
