#include "sonos/favorites.h"

#include "sonos/soap.h"
#include "sonos/xml_reader.h"
#include "sonos/xml_text.h"

#include <utility>

namespace trellin::sonos {
namespace {

// One favorite per top-level <item>: its id attribute, and the text of its
// title, res and resMD elements (matched by local name, any prefix). Items
// nested inside an item are skipped with everything in them.
class DidlReader : public xml::Events {
public:
    void start(std::string_view name, const xml::Attributes& attributes) override {
        if (name == "item") {
            if (item_depth_++ == 0) {
                current_ = Favorite{};
                if (const char* id = attributes.find("id")) current_.id = id;
            }
            return;
        }
        if (item_depth_ != 1) return;
        if (resmd_depth_ > 0) {
            ++resmd_depth_;  // markup inside resMD only contributes its text
            return;
        }
        auto local = xml::local_name(name);
        if (local == "res") {
            in_res_ = true;
        } else if (local == "title") {
            in_title_ = true;
        } else if (local == "resMD") {
            current_.metadata.clear();
            resmd_depth_ = 1;
        }
    }

    void end(std::string_view name, bool empty_element) override {
        if (name == "item") {
            // <item .../> has no content and makes no favorite. A favorite
            // without a resource (a "shortcut") cannot be played.
            if (item_depth_ == 1 && !empty_element && !current_.id.empty() && !current_.uri.empty()) {
                favorites_.push_back(current_);
            }
            if (item_depth_ > 0) --item_depth_;
            return;
        }
        if (item_depth_ != 1) return;
        if (resmd_depth_ > 0) {
            --resmd_depth_;
            return;
        }
        auto local = xml::local_name(name);
        if (local == "res")
            in_res_ = false;
        else if (local == "title")
            in_title_ = false;
    }

    void text(std::string_view piece, bool in_cdata) override {
        if (item_depth_ != 1 || in_cdata) return;
        if (resmd_depth_ > 0)
            current_.metadata.append(piece);
        else if (in_title_)
            current_.title.append(piece);
        else if (in_res_)
            current_.uri.append(piece);
    }

    std::vector<Favorite> take() && { return std::move(favorites_); }

private:
    std::vector<Favorite> favorites_;
    Favorite current_;
    int item_depth_ = 0;
    int resmd_depth_ = 0;  // > 0 while inside the current item's resMD
    bool in_title_ = false;
    bool in_res_ = false;
};

}  // namespace

Result<std::vector<Favorite>> parse_didl(std::string_view didl) {
    DidlReader reader;
    if (auto parsed = xml::read(didl, reader); !parsed) return std::unexpected(parsed.error());
    return std::move(reader).take();
}

boost::asio::awaitable<Result<std::vector<Favorite>>> browse_favorites(HttpClient& client, std::string ip) {
    SoapArgs args{{"ObjectID", "FV:2"},      {"BrowseFlag", "BrowseDirectChildren"},
                  {"Filter", "*"},           {"StartingIndex", "0"},
                  {"RequestedCount", "100"}, {"SortCriteria", ""}};
    auto reply = co_await soap_request(client, std::move(ip), "/MediaServer/ContentDirectory/Control",
                                       "urn:schemas-upnp-org:service:ContentDirectory:1", "Browse", std::move(args));
    if (!reply) co_return std::unexpected(reply.error());
    auto result = parse_soap_value(*reply, "Result");
    if (!result) co_return fail("empty Browse result");
    if (result->empty()) co_return std::vector<Favorite>{};
    // The DIDL-Lite document arrives escaped once inside the SOAP reply.
    co_return parse_didl(html_unescape(*result));
}

}  // namespace trellin::sonos
