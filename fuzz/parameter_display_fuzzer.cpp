// The parameter display text for any 32-bit pattern, once through the display routine itself
// (which also sees the NaN patterns that setParameter refuses) and once through a loaded
// Tovrane32 instance, as a host reads it.
//
// Input: a sequence of 4-byte little-endian float bit patterns.
// Checked: the text ends in a NUL within the 9 bytes a host provides (at most 8 characters),
// nothing is written past them, and the instance's text is the routine's text for the value it
// stored.

#include <cstdint>
#include <cstring>
#include <memory>

#include "byte_stream.h"
#include "fuzz_check.h"
#include "guarded_buffer.h"
#include "parameter_display.h"
#include "vst_plugin.h"

using tovrane::fuzz::ByteStream;
using tovrane::fuzz::GuardedBuffer;

namespace {

constexpr std::size_t kTextBytes = kVstMaxParamStrLen + 1;

void checkText(const GuardedBuffer& text) {
    FUZZ_CHECK(text.guardsIntact());
    const long length = text.textLength();
    FUZZ_CHECK(length >= 0 && length <= tovrane::kDisplayBudget);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto plugin = std::make_unique<tovrane::hosting::VstPlugin>(TOVRANE32_PATH);
    ByteStream in(data, size);
    while (!in.done()) {
        const float value = in.f32();

        GuardedBuffer direct(kTextBytes);
        tovrane::formatParameterDisplay(value, reinterpret_cast<char*>(direct.data()));
        checkText(direct);

        plugin->setParameter(1, value);
        GuardedBuffer hosted(kTextBytes);
        plugin->dispatch(effGetParamDisplay, 1, 0, hosted.data());
        checkText(hosted);

        GuardedBuffer expected(kTextBytes);
        tovrane::formatParameterDisplay(plugin->getParameter(1),
                                        reinterpret_cast<char*>(expected.data()));
        FUZZ_CHECK(std::strcmp(reinterpret_cast<char*>(hosted.data()),
                               reinterpret_cast<char*>(expected.data())) == 0);
    }
    return 0;
}
