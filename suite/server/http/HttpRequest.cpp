#include "suite/server/http/HttpRequest.h"

#include "suite/base/HttpText.h"

#include <algorithm>
#include <cstring>

namespace {

using httptext::equalsNoCase;
using httptext::hasToken;
using httptext::trimmed;

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// Control characters other than a tab, which no header value or request target holds.
bool hasControl(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7f;
    });
}

const char* reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

} // namespace

std::string_view HttpRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : m_headers)
        if (equalsNoCase(key, name))
            return value;
    return {};
}

bool HttpRequest::HasHeader(std::string_view name) const
{
    return std::any_of(m_headers.begin(), m_headers.end(),
                       [&](const auto& header) { return equalsNoCase(header.first, name); });
}

bool HttpRequest::KeepAlive() const
{
    const std::string_view connection = Header("Connection");
    return m_http10 ? hasToken(connection, "keep-alive") : !hasToken(connection, "close");
}

bool HttpRequest::ExpectsContinue() const
{
    return !m_http10 && hasToken(Header("Expect"), "100-continue");
}

void HttpRequest::Clear()
{
    m_headers.clear();
    m_method = m_path = {};
    std::string().swap(m_head);
    std::string().swap(m_body);
}

HttpRequest::Parse HttpRequest::Read(std::string head)
{
    m_head = std::move(head);
    m_headers.clear();
    m_http10 = false;
    m_lengthValid = true;
    m_bodyLength = 0;
    m_body.clear();
    const std::string_view text(m_head.data(), m_head.size() - 2);  // each line ends with CRLF
    // "METHOD TARGET HTTP/1.x"
    size_t lineEnd = text.find("\r\n");
    const std::string_view line = text.substr(0, lineEnd);
    const size_t sp1 = line.find(' ');
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || sp1 == 0 || sp2 == sp1 + 1)
        return Parse::Malformed;
    m_method = line.substr(0, sp1);
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    if (!std::all_of(m_method.begin(), m_method.end(), isTokenChar) || target.find(' ') != std::string_view::npos
        || hasControl(target))
        return Parse::Malformed;
    if (version == "HTTP/1.0")
        m_http10 = true;
    else if (version != "HTTP/1.1")
        return Parse::Malformed;
    m_path = target.substr(0, target.find('?'));

    for (size_t pos = lineEnd + 2; pos < text.size(); pos = lineEnd + 2) {
        lineEnd = text.find("\r\n", pos);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        const std::string_view field = text.substr(pos, lineEnd - pos);
        const size_t colon = field.find(':');
        // A name of token characters right before the colon; no folded lines, no control
        // characters (a NUL in a name would hide it from the checks below).
        if (colon == 0 || colon == std::string_view::npos
            || !std::all_of(field.begin(), field.begin() + std::ptrdiff_t(colon), isTokenChar))
            return Parse::Malformed;
        const std::string_view value = trimmed(field.substr(colon + 1));
        if (hasControl(value))
            return Parse::Malformed;
        m_headers.emplace_back(field.substr(0, colon), value);
    }

    if (HasHeader("Transfer-Encoding"))
        return Parse::Unsupported;
    // Every Content-Length must be the same plain number.
    bool seen = false;
    for (const auto& [key, value] : m_headers) {
        if (!equalsNoCase(key, "Content-Length"))
            continue;
        uint64_t n = 0;
        if (!httptext::parseLength(value, n) || (seen && n != m_bodyLength)) {
            m_lengthValid = false;
            m_bodyLength = 0;
            break;
        }
        seen = true;
        m_bodyLength = n;
    }
    return Parse::Ok;
}

const HttpRoute* HttpRoutes::Find(const HttpRequest& request) const
{
    if (request.Method() != "POST")
        return nullptr;
    const auto it = std::find_if(post.begin(), post.end(), [&](const HttpRoute& r) { return request.Path() == r.path; });
    return it == post.end() ? nullptr : &*it;
}

std::string ReplyHead(int status, size_t bodyLength, bool keep, size_t requestsLeft, int keepAliveSec)
{
    std::string head;
    head.reserve(192);
    head.append("HTTP/1.1 ").append(std::to_string(status)).append(" ").append(reasonOf(status));
    head.append("\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: ");
    head.append(std::to_string(bodyLength));
    if (keep) {
        head.append("\r\nConnection: keep-alive\r\nKeep-Alive: timeout=").append(std::to_string(keepAliveSec));
        head.append(", max=").append(std::to_string(requestsLeft));
    } else {
        head.append("\r\nConnection: close");
    }
    head.append("\r\n\r\n");
    return head;
}
