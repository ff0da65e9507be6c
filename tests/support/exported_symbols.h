#pragma once

// The names a shared object exports, as nm lists its defined dynamic symbols; empty with a
// failure recorded when nm cannot be run.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

inline std::vector<std::string> exportedSymbols(const std::string& nm, const std::string& binary) {
    const std::string command = nm + " -D --defined-only " + binary;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::vector<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        text.erase(text.find_last_not_of("\r\n") + 1);
        symbols.push_back(text.substr(text.rfind(' ') + 1));
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return symbols;
}
