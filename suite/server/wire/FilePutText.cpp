/*
 * Recognises one exact shape of call in a request body and streams the base64 it carries to a
 * writer. Find walks the arguments with copies of a JsonReader, checking each level through small
 * helpers that answer nothing on a mismatch, so a well-formed call of another shape is declined
 * rather than failed. The Put it returns views the body's text, so the body must outlive it.
 * Decode and DecodedSize work on that view and count on the alphabet and padding that Find has
 * checked.
 */
#include "suite/server/wire/FilePutText.h"

#include <QByteArray>

#include <algorithm>

namespace FilePutText {
namespace {

using Kind = JsonReader::Kind;
using Members = JsonReader::Members;

bool isBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Groups of four characters of the alphabet, the last ending in at most two '='.
bool plainBase64(std::string_view s)
{
    if (s.size() % 4 != 0)
        return false;
    // A non-empty text has at least four characters here, so looking two back from the end stays
    // inside it. "QQ==" leaves end at 2; in "Q===" a '=' remains before end and all_of refuses it.
    size_t end = s.size();
    if (end > 0 && s[end - 1] == '=') {
        --end;
        if (s[end - 1] == '=')
            --end;
    }
    return std::all_of(s.begin(), s.begin() + std::ptrdiff_t(end), isBase64Char);
}

// A string without escapes: its text as it stands in the body.
std::optional<std::string_view> plainString(JsonReader r)
{
    if (r.Peek() != Kind::String)
        return std::nullopt;
    const std::string_view raw = r.Skip();
    if (raw.find('\\') != std::string_view::npos)
        return std::nullopt;
    // Skip gives the text with its quotes, which the view leaves out without copying.
    return raw.substr(1, raw.size() - 2);
}

// A string with its escapes read, when it holds no NUL.
std::optional<QString> text(JsonReader r)
{
    if (r.Peek() != Kind::String)
        return std::nullopt;
    std::string scratch;
    const std::string_view s = r.String(scratch);
    if (s.find('\0') != std::string_view::npos)
        return std::nullopt;
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// An object of exactly these members.
std::optional<Members> objectOf(JsonReader r, std::initializer_list<std::string_view> names)
{
    if (r.Peek() != Kind::Object)
        return std::nullopt;
    // Names may still be missing or repeated: callers test the ones they need, and
    // JsonReader::Find takes the last of repeats.
    Members members = r.Object();
    for (const JsonReader::Member& m : members)
        if (std::find(names.begin(), names.end(), std::string_view(m.key)) == names.end())
            return std::nullopt;
    return members;
}

std::optional<std::string_view> tag(const JsonReader& r, const Members& members)
{
    const JsonReader::Member* t = JsonReader::Find(members, "t");
    // An absent tag, or one with an escape, gives nothing, which compares unequal to the expected
    // name.
    return t ? plainString(r.At(*t)) : std::nullopt;
}

// The items of an array, when it holds exactly count.
template <size_t N>
bool items(JsonReader& r, JsonReader (&out)[N])
{
    if (r.Peek() != Kind::Array || !r.BeginArray())
        return false;
    size_t n = 0;
    do {
        if (n == N)
            return false;
        // The copy stays at the item's start while r skips past it; the test above keeps an extra
        // item from being written beyond out.
        out[n++] = r;
        r.Skip();
    } while (r.NextItem());
    return n == N;
}

} // namespace

std::optional<Put> Find(const WireFormat::Body& body, std::string_view key)
{
    if (!body.Has(key))
        return std::nullopt;
    JsonReader args = body.Reader(key);
    JsonReader inOut[2] = {args, args};
    if (!items(args, inOut))
        return std::nullopt;
    // The out argument: nothing the client sends in it matters.
    if (inOut[1].Peek() != Kind::Null) {
        const std::optional<Members> out = objectOf(inOut[1], {"t"});
        if (!out || tag(inOut[1], *out) != "empty")
            return std::nullopt;
    }
    const std::optional<Members> in = objectOf(inOut[0], {"t", "lo", "v"});
    if (!in || tag(inOut[0], *in) != "array")
        return std::nullopt;
    const JsonReader::Member* lo = JsonReader::Find(*in, "lo");
    const JsonReader::Member* v = JsonReader::Find(*in, "v");
    // Compared as text, so 0.0 or -0 is declined too; an absent lo passes.
    if ((lo && lo->value != "0") || !v)
        return std::nullopt;
    JsonReader list = inOut[0].At(*v);
    JsonReader item[4] = {list, list, list, list};
    if (!items(list, item))
        return std::nullopt;
    const std::optional<QString> function = text(item[0]);
    const std::optional<QString> localName = text(item[1]);
    const std::optional<QString> remoteName = text(item[2]);
    if (!function || function->compare(u"PutFile", Qt::CaseInsensitive) != 0 || !localName || !remoteName)
        return std::nullopt;
    const std::optional<Members> bytes = objectOf(item[3], {"t", "v"});
    if (!bytes || tag(item[3], *bytes) != "bytes")
        return std::nullopt;
    const JsonReader::Member* b = JsonReader::Find(*bytes, "v");
    const std::optional<std::string_view> base64 = b ? plainString(item[3].At(*b)) : std::nullopt;
    if (!base64 || !plainBase64(*base64))
        return std::nullopt;
    return Put{*remoteName, *base64};
}

// Each group of four stands for three bytes, less one per '=': "QUI=" gives 3 - 1 = 2.
qint64 DecodedSize(std::string_view base64)
{
    const qint64 padding = base64.empty() ? 0 : (base64.back() == '=') + (base64.size() > 1 && base64[base64.size() - 2] == '=');
    return qint64(base64.size()) / 4 * 3 - padding;
}

// Empty text writes nothing and succeeds. The default pieceSize of 1048576 makes 349525 groups,
// that is 1398100 characters and 1048575 bytes a piece; a pieceSize under 3 still takes one group.
bool Decode(std::string_view base64, const PieceWriter& write, qsizetype pieceSize)
{
    // Whole groups of four characters decode alone to the same bytes as within the whole text.
    const size_t chars = size_t(std::max<qsizetype>(1, pieceSize / 3)) * 4;
    for (size_t at = 0; at < base64.size(); at += chars) {
        const std::string_view piece = base64.substr(at, chars);
        // fromRawData wraps the piece without copying it. When decoding or write fails, the
        // earlier pieces have already been written.
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(piece.data(), qsizetype(piece.size())),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || !write(decoded.decoded.constData(), decoded.decoded.size()))
            return false;
    }
    return true;
}

} // namespace FilePutText
