#pragma once
// Handing URLs and files to the desktop: the opener program (xdg-open, or the program named by
// ZELMORVIN_OPENER) and the file manager's ShowItems call over D-Bus (through gdbus, or the
// program named by ZELMORVIN_GDBUS). Children are not waited for by the caller; a thread of
// their own reaps them.

#include <string>

#include "core/result.hpp"

namespace zv::data {

// Only http, https and mailto URLs are opened.
Status open_external_url(const std::string& url);
Status open_file_with_default(const std::string& path);
// Shows the item selected in the file manager, else opens the folder that holds it.
Status show_item_in_folder(const std::string& path);

}  // namespace zv::data
