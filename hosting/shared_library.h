#pragma once

// A plug-in binary opened as a host opens it: dlopen with its symbols kept local, or LoadLibrary
// on Windows.

#include <string>

namespace tovrane::hosting {

// Null when it cannot be loaded, with the system's reason in error.
void* openLibrary(const std::string& path, std::string& error);
// Null when the library exports no such symbol.
void* findSymbol(void* library, const char* name);
void closeLibrary(void* library);

} // namespace tovrane::hosting
