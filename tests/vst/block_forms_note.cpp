// Prints which block variant this processor gets, once before the tests: the plug-in's core runs
// the same choice as the test host's, so a run's log shows which variant the suite went through
// (the full test run also runs it on an emulated processor without AVX2).

#include <cstdio>

#include <gtest/gtest.h>

#include "blocks_by_width.h"

namespace {

class BlockFormsNote : public ::testing::Environment {
  public:
    void SetUp() override {
        std::printf("block forms on this processor: %s\n",
                    tovrane::blockwidths::blockForms(tovrane::blockwidths::widestBlockIsa()).name);
    }
};

const ::testing::Environment* const note = ::testing::AddGlobalTestEnvironment(new BlockFormsNote);

} // namespace
