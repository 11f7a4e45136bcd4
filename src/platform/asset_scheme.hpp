#pragma once
// The asset:// scheme: local files within the configured scope, for images and media of the
// application's pages, with byte ranges for media elements.

#include <string>
#include <vector>

namespace zv::platform {

// Lets the web processes play media from asset:// URLs: the GStreamer source beside the program,
// the scheme allowed to WebKit's media pipeline, and the scope. Call in `main` before any thread
// starts (it changes the environment the web processes inherit).
void prepare_asset_media(const std::vector<std::string>& scope);

// Registers the scheme with the default web context (GTK thread, before any page loads).
// `scope` must outlive every web view.
void register_asset_scheme(const std::vector<std::string>& scope);

}  // namespace zv::platform
