#pragma once

#include <QVarLengthArray>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reads JSON text in place, without building a tree: the caller pulls one value after another
// and the reader checks the grammar as it goes (RFC 8259: strings valid UTF-8 with every escape,
// surrogates in pairs, no raw controls; a leading UTF-8 byte order mark is skipped; numbers
// beyond the range of a double are refused; a null byte after the top value ends the text).
// It accepts and refuses what nlohmann::json::parse does, classifies numbers as it does, and
// refuses containers opened when maxDepth of them are already open. Nothing is allocated but
// the strings handed out. Errors raise through WireFormat::Malformed, with the byte offset.
class JsonReader
{
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    struct Number
    {
        enum Type { Integer, Unsigned, Float } type = Integer;  // Integer only when negative
        int64_t integer = 0;
        uint64_t unsignedValue = 0;
        double real = 0;

        double ToDouble() const
        {
            return type == Float ? real : type == Unsigned ? double(unsignedValue) : double(integer);
        }
    };

    // A member of an object: its name unescaped, the raw text of its value and how many
    // containers enclose that value.
    struct Member
    {
        std::string key;
        std::string_view value;
        int depth = 0;
    };
    using Members = QVarLengthArray<Member, 8>;

    // A reader over a whole text: the top value, then nothing but whitespace (see End()).
    JsonReader(std::string_view text, int maxDepth);

    // A reader over a value that Skip() or Object() handed out, enclosed by depth containers;
    // offsets in its errors count from the start of this reader's text. The value was checked
    // when it was handed out: the new reader only finds its way through it.
    JsonReader At(std::string_view value, int depth) const;
    JsonReader At(const Member& member) const { return At(member.value, member.depth); }

    Kind Peek();  // the kind of the next value (whitespace skipped); raises when none starts here

    void Null();
    bool Bool();
    Number ReadNumber();
    std::string String();
    // The next string unescaped: a view into the text when it holds no escape, else into scratch.
    std::string_view String(std::string& scratch);

    // Arrays: if (BeginArray()) do { ...one value... } while (NextItem());
    bool BeginArray();
    bool NextItem();
    // Objects: if (BeginObject()) do { key = Key(); ...one value... } while (NextMember());
    bool BeginObject();
    std::string Key();
    bool NextMember();

    // Checks the next value whole and returns its text.
    std::string_view Skip();
    // Reads an object whole into its members, in the order written.
    Members Object();
    // Only whitespace may follow the top value, up to the end or a null byte.
    void End();

    int Depth() const { return m_depth; }
    size_t Offset() const { return size_t(m_p - m_origin); }

    // The last member named key (a later duplicate wins, as in the tree), or null.
    static const Member* Find(const Members& members, std::string_view key);

private:
    JsonReader(const char* origin, std::string_view text, int maxDepth, int depth, bool checked);

    [[noreturn]] void noValue() const;
    [[noreturn]] void fail(const char* what) const;
    [[noreturn]] void failAt(const char* at, const char* what) const;
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    char next();  // skips whitespace; the next character, raising at the end of the text
    void open();
    // The opening bracket of a container of that kind: false when it closes at once.
    bool beginContainer(Kind kind, char close, const char* expected);
    // After a container's item: true on a comma, false on its closing bracket.
    bool nextInContainer(char close, const char* expected);
    // Checks a member's name and the colon after it.
    void skipKey();
    void literal(std::string_view word);
    // Checks a string from its opening quote on; true when it holds an escape.
    bool scanString(const char*& end);
    bool scanCheckedString(const char*& end);
    std::string_view skipChecked();
    void unescape(const char* begin, const char* end, std::string& out) const;
    Number number();
    const char* scanNumber(bool& integral);
    const char* scanCheckedNumber(bool& integral) const;

    const char* m_origin;
    const char* m_p;
    const char* m_end;
    int m_maxDepth;
    int m_depth = 0;  // containers open around the reader's position
    bool m_checked = false;  // the text was checked already
};

inline JsonReader::Kind JsonReader::Peek()
{
    skipSpace();
    if (m_p != m_end) {
        switch (*m_p) {
        case '{': return Kind::Object;
        case '[': return Kind::Array;
        case '"': return Kind::String;
        case 't': case 'f': return Kind::Bool;
        case 'n': return Kind::Null;
        case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8':
        case '9':
            return Kind::Number;
        default:
            break;
        }
    }
    noValue();
}
