/*
 * Checks the plot by reading the written PNG back with cairo. A LevelMeter is fed through add and
 * closed with finish, and writeRenderPlot then draws from it. One test looks at the size and at
 * signals that are hard to scale, the other compares single pixels to see that a stretch of NaN is
 * shaded.
 */
#include "render_plot.h"

#include <cairo.h>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "audio_fixture.h"

namespace tovrane::tools {
namespace {

TEST(RenderPlot, WritesAPngOfTheStatedSize) {
    // Inputs that could upset the scaling: a single sample, whose value is sin(0) = 0, an output
    // of up to about 0.9 * 3 = 2.7, and pure silence.
    const struct {
        const char* what;
        std::size_t frames;
        float outputScale;
    } cases[] = {
        {"typical", 48000, 0.5f},
        {"one sample", 1, 0.5f},
        {"beyond full scale", 4800, 3.0f},
        {"silence", 4800, 0.0f},
    };
    for (const auto& c : cases) {
        testing::ScratchDirectory dir;
        LevelMeter meter(48000, 1);
        std::vector<float> in(c.frames), out(c.frames);
        for (std::size_t i = 0; i < c.frames; ++i) {
            // Quiet in the first half and loud in the second. With one frame, c.frames / 2 is 0
            // and the loud branch applies.
            in[i] = std::sin(0.05f * static_cast<float>(i)) * (i < c.frames / 2 ? 0.1f : 0.9f);
            out[i] = in[i] * c.outputScale;
        }
        meter.add(in.data(), out.data(), c.frames);
        meter.finish();
        const std::string path = dir.file("plot.png");
        writeRenderPlot(path, meter, "Tovrane  comp 0.50");
        cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
        // On a failed read cairo returns a surface in an error state, not null, so the status
        // tells whether the file was a readable PNG.
        EXPECT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << c.what;
        EXPECT_EQ(cairo_image_surface_get_width(png), kPlotWidth) << c.what;
        EXPECT_EQ(cairo_image_surface_get_height(png), kPlotHeight) << c.what;
        cairo_surface_destroy(png);
        EXPECT_EQ(dir.entries().size(), 1u) << c.what;
    }
}

// Pixel colour in the waveform panel's top rows, far from any waveform.
std::uint32_t pixelAt(const std::string& png, int x, int y) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    // Cairo asks for a flush before the pixels are read directly.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::uint32_t value = 0;
    // Rows are stride bytes apart, which may be more than 4 * width. Copying 4 bytes gives the
    // pixel in native byte order without an alignment cast.
    std::memcpy(&value, data + y * stride + x * 4, 4);
    cairo_surface_destroy(s);
    // Drops the top byte, which is not colour, and leaves red, green and blue from high to low.
    return value & 0xFFFFFFu;
}

TEST(RenderPlot, ShadesWhereTheOutputIsNotFinite) {
    testing::ScratchDirectory dir;
    const std::size_t frames = 48000;
    // A level of 0.01 keeps the waveform close to its centre line, away from the row sampled
    // below.
    std::vector<float> in(frames, 0.01f), out(frames, 0.01f);
    for (std::size_t i = frames / 2; i < frames; ++i) {
        out[i] = NAN;
    }
    LevelMeter meter(48000, 1);
    meter.add(in.data(), out.data(), frames);
    meter.finish();
    writeRenderPlot(dir.file("plot.png"), meter, "NaN in the second half");
    const int y = 100; // above the waveform of 0.01, below the legend
    // A quarter and three quarters of the width lie well inside the finite and the NaN half.
    const std::uint32_t early = pixelAt(dir.file("plot.png"), kPlotWidth / 4, y);
    const std::uint32_t late = pixelAt(dir.file("plot.png"), kPlotWidth * 3 / 4, y);
    EXPECT_EQ(early, 0xFFFFFFu) << "white where all is finite";
    EXPECT_NE(late, 0xFFFFFFu) << "shaded where the output is NaN";
    // The shift leaves the red byte alone, to be compared with the blue one at the bottom.
    EXPECT_GT(late >> 16, late & 0xFFu) << "reddish";
}

} // namespace
} // namespace tovrane::tools
