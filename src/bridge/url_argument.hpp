#pragma once
// A URL the page sends, as it may go on the bridge's command line, which every user of the
// machine can read: never with a password, however the URL is typed.

#include <string>

#include "core/result.hpp"

namespace zv::bridge {

// `url` without the "user:password@" (or "user@") before its host, where the bridge reads it as a
// URL ("<scheme>://<userinfo>@<host>..."; the bridge never sends that part). Any other text that
// holds what reads as a password ("user:password@" spelled otherwise: "http:/u:p@h", "//u:p@h",
// "http:\\u:p@h", "ht tp://u:p@h", a password holding "/", the "@" escaped as "%40") is refused:
// which part is the password is unclear there, and none of those is an address the bridge can use.
Result<std::string> url_argument(const std::string& url);

}  // namespace zv::bridge
