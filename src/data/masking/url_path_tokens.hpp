#pragma once
// Tokens that stand in a URL's path under no name: a chat bot's token
// ("https://api.example.org/bot123456:AAE…/getUpdates", and the same "<digits>:<token>" standing
// alone), and the token path of a webhook's URL ("https://hooks.example.com/services/T…/B…/…",
// "…/bot/v2/hook/<id>", "…/api/webhooks/<id>/<token>"). A "/" written "\/" (inside JSON) counts
// as one.

#include <string>
#include <string_view>

namespace zv::data {

// One left-to-right scan: time in proportion to the text's length. Line breaks stay where they
// were.
std::string mask_url_path_tokens(std::string_view text);

}  // namespace zv::data
