#pragma once
// A thin streaming reader on expat: element starts and ends and text, in
// document order. Entities and character references are decoded by expat, in
// text and in attribute values; a document that is not well-formed fails as a
// whole with expat's message.
#include "common/result.h"

#include <string_view>

namespace trellin::sonos::xml {

// Attributes of a start tag as expat hands them: name, value, name, value, ...,
// then a null pointer.
class Attributes {
public:
    explicit Attributes(const char** raw) : raw_(raw) {}
    // The value of the attribute named exactly `name`, or nullptr.
    const char* find(std::string_view name) const;

private:
    const char** raw_;
};

class Events {
public:
    virtual ~Events() = default;
    virtual void start(std::string_view name, const Attributes& attributes) = 0;
    // `empty_element`: the element was written as <name .../>.
    virtual void end(std::string_view name, bool empty_element) = 0;
    // One piece of text; an element's text may arrive in several pieces.
    virtual void text(std::string_view piece, bool in_cdata) = 0;
};

// Reads the whole document, calling `events` as it goes.
Result<void> read(std::string_view document, Events& events);

// The part of an element name after its last colon (the whole name if none).
std::string_view local_name(std::string_view name);

}  // namespace trellin::sonos::xml
