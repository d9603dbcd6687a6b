/*
 * Turns expat's C callbacks into calls on an Events object. read() registers the callbacks and
 * feeds the document to XML_Parse, which invokes them synchronously; they find the receiver
 * through a Context on read()'s stack, so that object has to outlive the last XML_Parse call.
 * Events go out as they are parsed, so a receiver may have seen the first part of a document by
 * the time read() fails.
 */
#include "sonos/xml_reader.h"

#include <expat.h>
#include <fmt/format.h>

#include <climits>
#include <cstring>
#include <memory>

namespace trellin::sonos::xml {
namespace {

struct Context {
    XML_Parser parser;
    Events* events;
    // Flipped by the CDATA callbacks and read by on_text, since expat delivers CDATA content
    // through the same text callback.
    bool in_cdata = false;
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* ctx = static_cast<Context*>(data);
    ctx->events->start(name, Attributes(attributes));
}

void XMLCALL on_end(void* data, const XML_Char* name) {
    auto* ctx = static_cast<Context*>(data);
    // expat reports <a/> as a start and an end; the end of an empty element
    // consumes no bytes of its own.
    ctx->events->end(name, XML_GetCurrentByteCount(ctx->parser) == 0);
}

void XMLCALL on_text(void* data, const XML_Char* text, int length) {
    auto* ctx = static_cast<Context*>(data);
    ctx->events->text(std::string_view(text, static_cast<std::size_t>(length)), ctx->in_cdata);
}

void XMLCALL on_cdata_start(void* data) { static_cast<Context*>(data)->in_cdata = true; }
void XMLCALL on_cdata_end(void* data) { static_cast<Context*>(data)->in_cdata = false; }

struct ParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

// The result points into expat's memory and is good only during the start call.
const char* Attributes::find(std::string_view name) const {
    for (const char** a = raw_; a && a[0]; a += 2) {
        if (name == a[0]) return a[1];
    }
    return nullptr;
}

Result<void> read(std::string_view document, Events& events) {
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) return fail("cannot create XML parser");
    Context ctx{parser.get(), &events};
    XML_SetUserData(parser.get(), &ctx);
    XML_SetElementHandler(parser.get(), on_start, on_end);
    XML_SetCharacterDataHandler(parser.get(), on_text);
    XML_SetCdataSectionHandler(parser.get(), on_cdata_start, on_cdata_end);

    // XML_Parse takes an int length: feed very large inputs in pieces.
    constexpr std::size_t kChunk = INT_MAX / 2;
    // Runs once even for an empty document, so expat gets the final flag and reports the lack of
    // an element as an error.
    do {
        std::size_t n = std::min(document.size(), kChunk);
        // Tells expat that no more bytes follow, which is when it can reject an element left open.
        bool last = n == document.size();
        if (XML_Parse(parser.get(), document.data(), static_cast<int>(n), last) == XML_STATUS_ERROR) {
            return fail(ErrorKind::parse,
                        fmt::format("{} at line {}, column {}", XML_ErrorString(XML_GetErrorCode(parser.get())),
                                    XML_GetCurrentLineNumber(parser.get()), XML_GetCurrentColumnNumber(parser.get())));
        }
        document.remove_prefix(n);
    } while (!document.empty());
    return {};
}

std::string_view local_name(std::string_view name) {
    auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace trellin::sonos::xml
