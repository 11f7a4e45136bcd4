#pragma once
// What the program keeps in its data roots, recognised by identity: a walked destination's
// folder (walked_path.hpp) is compared, with each folder above it, to every data root the program
// knows, by device and inode. Where one of them is a root, the names from that root down are
// judged with the inventory of owned places (owned_places.hpp), so no other spelling of a place
// (a link, "..", a bind mount, a case the file system ignores) and no place that is not there
// yet gets past.

#include "data/walked_path.hpp"

namespace zv::data {

// Whether the place `walked` names is a data root the program knows, or is or lies below a
// place the program keeps in one: the folder of all workspaces, a workspace folder that a file
// there would make, a file of the program's (named in any case). A file's name that is a folder
// is judged as that folder.
bool reaches_owned_place(const WalkedPath& walked);

}  // namespace zv::data
