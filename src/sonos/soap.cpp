/*
 * Builds SOAP requests, sends them and reads the replies by plain text search rather than with an
 * XML parser. soap_request wraps the arguments with build_envelope, posts them and hands the reply
 * to soap_reply_to_result, which passes a 2xx body on and turns other statuses into errors, using
 * parse_soap_fault to pick the error kind. Callers then take single values out of the body with
 * parse_soap_value. The functions share no state.
 */
#include "sonos/soap.h"

#include "common/utf8.h"

#include <fmt/format.h>

#include <charconv>

namespace trellin::sonos {

namespace {

constexpr std::string_view kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
}  // namespace

// Each input byte is handled once, so the ampersand of an entity just written is not escaped
// again; running the function twice adds a second level.
std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Names and values are written in as given, in list order; a value holding markup characters must
// have been through xml_escape first.
std::string build_envelope(std::string_view service_type, std::string_view action, const SoapArgs& args) {
    std::string out = fmt::format(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<s:Envelope xmlns:s=\"{}\" s:encodingStyle=\"{}\"><s:Body>"
        "<u:{} xmlns:u=\"{}\">",
        kEnvelopeNs, kEncodingNs, action, service_type);
    for (const auto& [name, value] : args) {
        out += '<';
        out += name;
        out += '>';
        out += value;
        out += "</";
        out += name;
        out += '>';
    }
    out += fmt::format("</u:{}></s:Body></s:Envelope>", action);
    return out;
}

Result<std::string> soap_reply_to_result(std::string_view action, HttpResponse reply) {
    std::string body = utf8_lossy(reply.body);
    if (reply.status < 200 || reply.status > 299) {
        std::string message =
            fmt::format("SOAP {} failed ({} {}): {}", action, reply.status, reason_phrase(reply.status), body);
        // A fault body decides the error before the HTTP status does: a 500 carrying errorCode 712
        // gives upnp_fault with 712, a 404 page without a Fault gives http_status with 404, and a
        // Fault without a code gives upnp_fault with 0.
        if (auto fault = parse_soap_fault(body)) return fail(ErrorKind::upnp_fault, std::move(message), fault->code);
        return fail(ErrorKind::http_status, std::move(message), static_cast<int>(reply.status));
    }
    return body;
}

// The strings are taken by value so that they live in the coroutine across the wait; client is a
// reference and must outlive the request.
boost::asio::awaitable<Result<std::string>> soap_request(HttpClient& client, std::string ip, std::string control_path,
                                                         std::string service_type, std::string action, SoapArgs args) {
    HttpRequest request{
        .method = "POST",
        .url = fmt::format("http://{}:1400{}", ip, control_path),
        .headers = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                    {"SOAPAction", fmt::format("\"{}#{}\"", service_type, action)}},
        .body = build_envelope(service_type, action, args),
    };
    auto reply = co_await client.send(std::move(request));
    if (!reply) co_return std::unexpected(reply.error());
    co_return soap_reply_to_result(action, std::move(*reply));
}

std::optional<SoapFault> parse_soap_fault(std::string_view body) {
    // Namespace prefixes vary ("s:", "SOAP-ENV:", none): match the local names.
    const auto local = [&](std::string_view name, std::size_t from) {
        for (std::size_t at = body.find(name, from); at != std::string_view::npos; at = body.find(name, at + 1)) {
            const char before = at > 0 ? body[at - 1] : '\0';
            const std::size_t after = at + name.size();
            // Only a whole name counts: UPnPError between a colon and a closing bracket matches,
            // UPnPErrorInfo does not, and the search moves on.
            if ((before == '<' || before == ':') && after < body.size() && (body[after] == '>' || body[after] == ' ')) {
                return at;
            }
        }
        return std::string_view::npos;
    };
    const auto fault = local("Fault", 0);
    if (fault == std::string_view::npos) return std::nullopt;
    SoapFault out;
    // Each search starts at the previous hit, so an errorCode ahead of UPnPError is ignored. From
    // here on a missing piece still returns a fault, with code 0.
    const auto upnp_error = local("UPnPError", fault);
    if (upnp_error == std::string_view::npos) return out;
    const auto code_at = local("errorCode", upnp_error);
    if (code_at == std::string_view::npos) return out;
    const auto open_end = body.find('>', code_at);
    const auto close = open_end == std::string_view::npos ? open_end : body.find('<', open_end);
    if (close == std::string_view::npos) return out;
    std::string_view digits = body.substr(open_end + 1, close - open_end - 1);
    while (!digits.empty() &&
           (digits.front() == ' ' || digits.front() == '\n' || digits.front() == '\r' || digits.front() == '\t')) {
        digits.remove_prefix(1);
    }
    while (!digits.empty() &&
           (digits.back() == ' ' || digits.back() == '\n' || digits.back() == '\r' || digits.back() == '\t')) {
        digits.remove_suffix(1);
    }
    int code = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    // The whole trimmed text must be a number that fits: 712 is taken, while 712x, -1, an
    // overflowing value or no digits leave the code at 0.
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() && code >= 0) out.code = code;
    return out;
}

std::optional<std::string> parse_soap_value(std::string_view reply, std::string_view element) {
    const auto between = [&](std::string_view opening) -> std::optional<std::string> {
        const auto open = reply.find(opening);
        if (open == std::string_view::npos) return std::nullopt;
        const auto start = open + opening.size();
        const auto close = reply.find("</", start);
        if (close == std::string_view::npos) return std::nullopt;
        return std::string(reply.substr(start, close - start));
    };
    // The unprefixed form is tried first. An empty element gives an empty string, which differs
    // from the nullopt for an absent one.
    if (auto plain = between(fmt::format("<{}>", element))) return plain;
    return between(fmt::format(":{}>", element));
}

}  // namespace trellin::sonos
