#pragma once

#include <string>

namespace tovrane::tools {

// Makes `path` and each missing folder above it, from the top down; one that exists already, or
// appears meanwhile, is as good. Returns 0, or the errno of the first folder that could not be
// made, with `failed` set to it. Whether `path` is a folder afterwards is the caller's to check.
int makeFolders(const std::string& path, std::string& failed);

} // namespace tovrane::tools
