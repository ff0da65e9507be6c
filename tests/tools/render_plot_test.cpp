#include "render_plot.h"

#include <cairo.h>
#include <cmath>

#include <gtest/gtest.h>

#include "audio_fixture.h"

namespace tovrane::tools {
namespace {

TEST(RenderPlot, WritesAPngOfTheStatedSize) {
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
            in[i] = std::sin(0.05f * static_cast<float>(i)) * (i < c.frames / 2 ? 0.1f : 0.9f);
            out[i] = in[i] * c.outputScale;
        }
        meter.add(in.data(), out.data(), c.frames);
        meter.finish();
        const std::string path = dir.file("plot.png");
        writeRenderPlot(path, meter, "Tovrane  comp 0.50");
        cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
        EXPECT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << c.what;
        EXPECT_EQ(cairo_image_surface_get_width(png), kPlotWidth) << c.what;
        EXPECT_EQ(cairo_image_surface_get_height(png), kPlotHeight) << c.what;
        cairo_surface_destroy(png);
        EXPECT_EQ(dir.entries().size(), 1u) << c.what;
    }
}

} // namespace
} // namespace tovrane::tools
