#pragma once

#include <QStringView>

#include <cstdint>
#include <string>
#include <string_view>

// Writes compact JSON text straight into a string, without building a tree. The text is what
// nlohmann::json::dump(-1, ' ', false, error_handler_t::replace) writes for the same values:
// strings escaped the same way, integers exactly, doubles in the same shortest form that reads
// back bit for bit. Members come out in the order written; dump() sorts an object's keys, so a
// caller that wants the same bytes writes them sorted. The caller keeps the structure sound
// (a key before each member value, every begin closed).
class JsonWriter
{
public:
    explicit JsonWriter(std::string& out) : m_out(out) {}

    void BeginObject() { open('{'); }
    void EndObject() { close('}'); }
    void BeginArray() { open('['); }
    void EndArray() { close(']'); }
    void Key(std::string_view utf8);

    void Null()
    {
        separate();
        m_out.append("null", 4);
    }
    void Bool(bool value)
    {
        separate();
        m_out.append(value ? "true" : "false", value ? 4 : 5);
    }
    void Int(int64_t value);
    void UInt(uint64_t value);
    void Double(double value);  // NaN and infinities as null, as dump() does

    // Text as UTF-8; a lone surrogate becomes '?', as QString::toStdString() makes it.
    void String(QStringView text);
    // UTF-8 text; each invalid sequence becomes U+FFFD, as dump() replaces it.
    void Utf8(std::string_view text);
    // Text the caller knows needs no escaping (plain ASCII without '"', '\\' or controls).
    void PlainAscii(std::string_view text);
    // The length of the base64 text of that many bytes, without its quotes.
    static constexpr size_t Base64Length(size_t bytes) { return (bytes + 2) / 3 * 4; }
    // Bytes as one base64 text, encoded a piece at a time straight into the text, which is
    // grown once to hold it and what usually follows.
    void Base64(std::string_view bytes);

    // The text written so far.
    const std::string& Text() const { return m_out; }

private:
    void separate()
    {
        if (m_comma)
            m_out.push_back(',');
        m_comma = true;
    }
    void open(char bracket)
    {
        separate();
        m_out.push_back(bracket);
        m_comma = false;
    }
    void close(char bracket)
    {
        m_out.push_back(bracket);
        m_comma = true;
    }

    std::string& m_out;
    bool m_comma = false;  // a value was written at this level: the next one needs a comma
};
