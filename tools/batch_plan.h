#pragma once

// What a batch render (`tovrane render IN... -o DIR/`) will write, worked out and checked before
// anything is written: every input file, a folder's audio files among them, paired with the file
// of the same name in DIR.

#include <string>
#include <vector>

namespace tovrane::tools {

struct BatchItem {
    std::string input;
    std::string output;
};

struct SkippedEntry {
    std::string path;
    std::string reason;
};

struct BatchPlan {
    std::string directory; // DIR without its trailing slashes ("/" stays)
    std::vector<BatchItem> items;
    std::vector<SkippedEntry> skipped; // entries of input folders that are not rendered
    bool directoryMissing = false;     // to be made (--mkdir)
};

// The file names a folder input contributes: the extensions render writes, in any case.
bool isBatchAudioName(const std::string& name);

// Inputs as named, in order; a folder gives its audio files (not hidden, not in subfolders),
// sorted by name. An input that cannot be read stays in the plan and fails when rendered.
// Throws CommandError, before anything is written:
//   usage status:  two inputs would write one output, or an output would be an input
//   output status: DIR is missing (without `makeDirectory`) or is not a folder
BatchPlan planBatch(const std::vector<std::string>& inputs, const std::string& outputFolder,
                    bool makeDirectory);

// Creates the plan's missing folder, and its missing parents. Throws CommandError (output).
void makeBatchDirectory(const BatchPlan& plan);

} // namespace tovrane::tools
