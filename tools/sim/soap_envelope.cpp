/*
 * Turns a SOAP request into a service, an action and its arguments, and builds reply and fault
 * envelopes by joining strings. Reading is event driven: expat calls a Reader for tags and text,
 * and the Reader decides by nesting depth what a tag means. The first broken rule stops the parser
 * and becomes the reported error.
 */
#include "sim/soap_envelope.h"

#include "sim/xml_text.h"

#include <expat.h>

#include <memory>

namespace trellin::sim {
namespace {

// Namespaced names arrive from expat as "uri local".
constexpr char kNsSeparator = ' ';

// A name without a namespace arrives with no separator and yields an empty namespace, which then
// fails the comparisons with the envelope's.
std::pair<std::string_view, std::string_view> split_name(const XML_Char* name) {
    std::string_view n(name);
    auto sep = n.find(kNsSeparator);
    if (sep == std::string_view::npos) return {{}, n};
    return {n.substr(0, sep), n.substr(sep + 1)};
}

// Depth gives the role of an element: 1 Envelope, 2 Body or another part, 3 the action, 4 an
// argument. Elements below a part other than Body, such as a Header, are passed over.
struct Reader {
    XML_Parser parser = nullptr;
    int depth = 0;
    bool in_body = false;
    bool have_action = false;
    bool in_argument = false;
    SoapCall call;
    std::string error;
    int code = 401;

    void fail(std::string text, int upnp_code = 401) {
        // The first error is kept, since expat may still deliver a few callbacks after being told
        // to stop.
        if (error.empty()) {
            error = std::move(text);
            code = upnp_code;
        }
        XML_StopParser(parser, XML_FALSE);
    }

    void start(const XML_Char* name) {
        ++depth;
        auto [ns, local] = split_name(name);
        switch (depth) {
        case 1:
            if (ns != kSoapEnvelopeNs || local != "Envelope") fail("root is not a SOAP Envelope");
            break;
        case 2: in_body = ns == kSoapEnvelopeNs && local == "Body"; break;
        case 3:
            if (!in_body) break;
            // have_action is not reset when a Body ends, so an action in a second Body is refused
            // too.
            if (have_action) return fail("more than one action in the Body");
            have_action = true;
            call.service = ns;
            call.action = local;
            break;
        case 4:
            if (!in_body) break;
            call.arguments.emplace_back(std::string(local), std::string());
            in_argument = true;
            break;
        default:
            // At depth 5 or more inside the Body an argument has already been added at depth 4, so
            // back() has an element to name.
            if (in_body) fail("argument " + call.arguments.back().first + " holds markup", 402);
        }
    }

    void end() {
        // Both flags are cleared before depth drops, while it still is the depth of the element
        // being closed.
        if (depth == 4) in_argument = false;
        if (depth == 2) in_body = false;
        --depth;
    }

    void text(const XML_Char* s, int len) {
        // Expat may split one value over several calls, for example around an entity, so the
        // pieces are appended.
        if (in_argument && depth == 4) call.arguments.back().second.append(s, std::size_t(len));
    }
};

}  // namespace

std::optional<SoapCall> parse_soap_call(std::string_view body, SoapError& error) {
    // Declared before the parser, which holds a pointer to it, and so destroyed after it.
    Reader r;
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreateNS("UTF-8", kNsSeparator),
                                                                        &XML_ParserFree);
    if (!parser) {
        error.text = "cannot create an XML parser";
        return std::nullopt;
    }
    r.parser = parser.get();
    XML_SetUserData(r.parser, &r);
    XML_SetElementHandler(
        r.parser, [](void* d, const XML_Char* name, const XML_Char**) { static_cast<Reader*>(d)->start(name); },
        [](void* d, const XML_Char*) { static_cast<Reader*>(d)->end(); });
    XML_SetCharacterDataHandler(r.parser,
                                [](void* d, const XML_Char* s, int len) { static_cast<Reader*>(d)->text(s, len); });
    // No document types: a request has no business declaring entities.
    XML_SetStartDoctypeDeclHandler(r.parser, [](void* d, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<Reader*>(d)->fail("document type declarations are not accepted");
    });
    auto status = XML_Parse(r.parser, body.data(), int(body.size()), XML_TRUE);
    // Must come before the status test: stopping the parser also makes XML_Parse report an error,
    // and the rule that was broken would be hidden behind a general message.
    if (!r.error.empty()) {
        error = SoapError{r.code, r.error};
        return std::nullopt;
    }
    if (status != XML_STATUS_OK) {
        // Sets the text alone; the code stays as the caller passed it, 401 in a fresh SoapError.
        error.text = std::string("not well-formed XML: ") + XML_ErrorString(XML_GetErrorCode(r.parser)) + " at line " +
                     std::to_string(XML_GetCurrentLineNumber(r.parser));
        return std::nullopt;
    }
    if (!r.have_action) {
        error.text = "no action in the SOAP Body";
        return std::nullopt;
    }
    return std::move(r.call);
}

// The pointer leads into call and lasts as long as its arguments stay unchanged. An argument sent
// empty gives a pointer to "", not nullptr.
const std::string* find_argument(const SoapCall& call, std::string_view name) {
    for (const auto& [n, v] : call.arguments)
        if (n == name) return &v;
    return nullptr;
}

// Inserts its parameters as they are, so values inside out_args must already be escaped.
std::string soap_response(std::string_view service, std::string_view action, std::string_view out_args) {
    std::string s;
    s.reserve(260 + service.size() + 2 * action.size() + out_args.size());
    s += "<s:Envelope xmlns:s=\"";
    s += kSoapEnvelopeNs;
    s += "\" s:encodingStyle=\"";
    s += kSoapEncodingNs;
    s += "\"><s:Body><u:";
    s += action;
    s += "Response xmlns:u=\"";
    s += service;
    s += "\">";
    s += out_args;
    s += "</u:";
    s += action;
    s += "Response></s:Body></s:Envelope>";
    return s;
}

std::string soap_fault(int code) {
    std::string s = "<s:Envelope xmlns:s=\"";
    s += kSoapEnvelopeNs;
    s += "\" s:encodingStyle=\"";
    s += kSoapEncodingNs;
    s += "\"><s:Body><s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>"
         "<detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>";
    s += std::to_string(code);
    s += "</errorCode></UPnPError></detail></s:Fault></s:Body></s:Envelope>";
    return s;
}

}  // namespace trellin::sim
