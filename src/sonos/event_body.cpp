/*
 * Turns the XML of an event into ordered lists of name and value pairs, and looks names up in
 * them. Each parse function runs xml::read with a reader object that counts element depth in its
 * callbacks and collects pairs as they come. The root's name is judged after the read, so a
 * well-formed document with the wrong root fails and its pairs are dropped. A property's value can
 * itself be a LastChange document, which the caller passes to the second parser.
 */
#include "sonos/event_body.h"

#include "sonos/xml_reader.h"

#include <algorithm>

namespace trellin::sonos {
namespace {

class PropertySetReader : public xml::Events {
public:
    void start(std::string_view name, const xml::Attributes&) override {
        ++depth_;
        if (depth_ == 1) {
            root_ok_ = xml::local_name(name) == "propertyset";
        } else if (depth_ == 3 && in_property_) {
            // The pair is added at the start tag with empty text, so a property without text is
            // still listed, with "".
            set_.emplace_back(std::string(xml::local_name(name)), std::string());
            in_value_ = true;
        } else if (depth_ == 2) {
            in_property_ = xml::local_name(name) == "property";
        }
    }
    void end(std::string_view, bool) override {
        // The flags are cleared before depth_ drops, because here it still holds the depth of the
        // element being closed.
        if (depth_ == 3) in_value_ = false;
        if (depth_ == 2) in_property_ = false;
        --depth_;
    }
    void text(std::string_view piece, bool) override {
        // Only the property element's own text: markup inside it would be a
        // value the sender did not escape, and is not a value at all.
        if (in_value_ && depth_ == 3) set_.back().second.append(piece);
    }
    bool root_ok() const { return root_ok_; }
    PropertySet take() && { return std::move(set_); }

private:
    PropertySet set_;
    int depth_ = 0;
    bool root_ok_ = false;
    bool in_property_ = false;
    bool in_value_ = false;
};

class LastChangeReader : public xml::Events {
public:
    void start(std::string_view name, const xml::Attributes& attributes) override {
        ++depth_;
        const auto local = xml::local_name(name);
        if (depth_ == 1) {
            root_ok_ = local == "Event";
        } else if (depth_ == 2 && local == "InstanceID") {
            // An InstanceID with another val, or with none, leaves in_instance_ false, so the
            // variables under it are skipped.
            const char* val = attributes.find("val");
            in_instance_ = val && std::string_view(val) == "0";
        } else if (depth_ == 3 && in_instance_) {
            const char* channel = attributes.find("channel");
            // Leaving early keeps the depth right, as it is already counted and end() takes it
            // back. With Volume "20" for Master and "100" for LF, the list gets just ("Volume",
            // "20").
            if (channel && std::string_view(channel) != "Master") return;
            const char* val = attributes.find("val");
            change_.emplace_back(std::string(local), val ? val : "");
        }
    }
    void end(std::string_view, bool) override {
        if (depth_ == 2) in_instance_ = false;
        --depth_;
    }
    void text(std::string_view, bool) override {}
    bool root_ok() const { return root_ok_; }
    LastChange take() && { return std::move(change_); }

private:
    LastChange change_;
    int depth_ = 0;
    bool root_ok_ = false;
    bool in_instance_ = false;
};

// The first of several equal names wins. The pointer leads into the list itself, so it holds no
// longer than the list stays alive and unchanged.
template <class Pairs>
const std::string* find_in(const Pairs& pairs, std::string_view name) {
    auto it = std::ranges::find_if(pairs, [&](const auto& p) { return p.first == name; });
    return it == pairs.end() ? nullptr : &it->second;
}

}  // namespace

Result<PropertySet> parse_property_set(std::string_view body) {
    PropertySetReader reader;
    if (auto parsed = xml::read(body, reader); !parsed) {
        return fail(ErrorKind::parse, "event body: " + parsed.error().message);
    }
    if (!reader.root_ok()) return fail(ErrorKind::parse, "event body: not a propertyset");
    return std::move(reader).take();
}

const std::string* find_property(const PropertySet& set, std::string_view name) { return find_in(set, name); }

Result<LastChange> parse_last_change(std::string_view document) {
    LastChangeReader reader;
    if (auto parsed = xml::read(document, reader); !parsed) {
        return fail(ErrorKind::parse, "LastChange: " + parsed.error().message);
    }
    if (!reader.root_ok()) return fail(ErrorKind::parse, "LastChange: not an Event document");
    return std::move(reader).take();
}

const std::string* find_variable(const LastChange& change, std::string_view name) { return find_in(change, name); }

}  // namespace trellin::sonos
