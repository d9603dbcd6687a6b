#pragma once
// UPnP event bodies: the property set a NOTIFY carries, and the LastChange
// document AVTransport and RenderingControl put inside it.
#include "common/result.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trellin::sonos {

// <e:propertyset><e:property><Name>value</Name></e:property>...: each
// property's name (local) and text, decoded once by the XML reader, in order.
using PropertySet = std::vector<std::pair<std::string, std::string>>;
Result<PropertySet> parse_property_set(std::string_view body);

// The value of the first property named `name`, or nullptr.
const std::string* find_property(const PropertySet& set, std::string_view name);

// A LastChange document: <Event><InstanceID val="0"><Name val="..."/>...
// The variables of instance 0, as (local name, val attribute); a variable with
// a channel attribute is kept only for the "Master" channel.
using LastChange = std::vector<std::pair<std::string, std::string>>;
Result<LastChange> parse_last_change(std::string_view document);

const std::string* find_variable(const LastChange& change, std::string_view name);

}  // namespace trellin::sonos
