/*
 * Draws a render's level history as two stacked panels on a cairo image and streams it as PNG into
 * a pending file. The meter's windows are the only source of data: for each pixel column the
 * windows under it are merged, and the merged minimum and maximum become one vertical line. Area
 * holds a panel's pixels and Range an axis's values, and xFor and yFor map between them, so grid,
 * waveforms and gain share one scale per panel. Colour, line width, font size and dash pattern
 * live in the cairo context and carry over from one helper to the next, so the order of calls
 * matters.
 */
#include "render_plot.h"

#include <algorithm>
#include <cairo.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <unistd.h>
#include <vector>

#include "command_error.h"
#include "pending_output.h"

namespace tovrane::tools {

namespace {

// In pixels, with y growing downwards as cairo has it, so bottom() is larger than `top`.
struct Area {
    double left, top, width, height;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

// The span must be above 0: the mapping functions divide by it and tickStep takes its logarithm.
struct Range {
    double low, high;
    double span() const { return high - low; }
};

constexpr double kMarginLeft = 80, kMarginRight = 30, kMarginTop = 60, kGap = 70,
                 kMarginBottom = 60;

// Nothing is clamped here; a value outside the range lands outside the panel, so callers clamp
// where that matters.
double xFor(const Area& a, const Range& r, double v) {
    return a.left + (v - r.low) / r.span() * a.width;
}
// Subtracts from the bottom because larger values belong higher up. In a panel with top 60 and
// height 318, the range -1 to 1 puts 0 at 378 - 159 = 219.
double yFor(const Area& a, const Range& r, double v) {
    return a.bottom() - (v - r.low) / r.span() * a.height;
}

// A tick step of 1, 2 or 5 times a power of ten giving about `count` ticks over the range.
double tickStep(const Range& r, int count) {
    // For a span of 12 and a count of 10, `raw` is 1.2 and `power` is 1; 1 is too small, so the
    // step is 2 and seven ticks fit from 0 to 12.
    const double raw = r.span() / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    // Reached when `raw` is above 5 times the power, as with 7.3, which gives a step of 10.
    return 10.0 * power;
}

// The alignments say which part of the text lies at (x, y): 0 is the left or top edge, 0.5 the
// middle, 1 the right or bottom edge. Subtracting the bearings aligns the inked box instead of the
// text's origin, which lies on the baseline.
void text(cairo_t* cr, double x, double y, const std::string& s, double alignX, double alignY) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - e.width * alignX - e.x_bearing, y - e.height * alignY - e.y_bearing);
    cairo_show_text(cr, s.c_str());
}

std::string number(double v, double step) {
    char s[32];
    // Just enough decimals to tell neighbouring ticks apart: a step of 0.2 gives ceil(0.70) = 1, a
    // step of 0.05 gives ceil(1.30) = 2.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    // Repeated adding of the step can leave a tiny remainder where 0 is meant; it is printed as 0
    // so that no "-0.0" appears.
    std::snprintf(s, sizeof s, "%.*f", decimals, std::fabs(v) < step * 1e-6 ? 0.0 : v);
    return s;
}

// Frame, grid, tick labels and axis titles of one panel.
void drawAxes(cairo_t* cr, const Area& a, const Range& x, const Range& y, const char* xTitle,
              const char* yTitle) {
    cairo_set_font_size(cr, 12);
    cairo_set_line_width(cr, 1);
    const double xs = tickStep(x, 10), ys = tickStep(y, 5);
    // Starts at the first multiple of the step inside the range. The small tolerance keeps the
    // tick at the upper end when rounding carries the sum just past it. A range of -1 to 1 with a
    // step of 0.5 gives ticks at -1, -0.5, 0, 0.5 and 1.
    for (double v = std::ceil(x.low / xs) * xs; v <= x.high + xs * 1e-9; v += xs) {
        const double px = xFor(a, x, v);
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, px, a.top);
        cairo_line_to(cr, px, a.bottom());
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, px, a.bottom() + 6, number(v, xs), 0.5, 0.0);
    }
    for (double v = std::ceil(y.low / ys) * ys; v <= y.high + ys * 1e-9; v += ys) {
        const double py = yFor(a, y, v);
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, a.left, py);
        cairo_line_to(cr, a.right(), py);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, a.left - 8, py, number(v, ys), 1.0, 0.5);
    }
    // The frame follows the grid so that it covers the ends of the grid lines.
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_rectangle(cr, a.left, a.top, a.width, a.height);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 13);
    text(cr, a.left + a.width / 2, a.bottom() + 26, xTitle, 0.5, 0.0);
    // Save and restore keep the shift and rotation for the vertical title from affecting later
    // drawing.
    cairo_save(cr);
    cairo_translate(cr, a.left - 58, a.top + a.height / 2);
    cairo_rotate(cr, -1.5707963267948966); // a quarter turn counter-clockwise
    text(cr, 0, 0, yTitle, 0.5, 0.5);
    cairo_restore(cr);
}

// The windows under each pixel column: column `col` of `columns` covers windows [first, last).
struct ColumnWindows {
    std::size_t first, last;
};

// With 1000 frames in windows of 100 and 5 columns, column 1 covers windows [2, 4). A window that
// straddles a column edge belongs to both columns, so no peak is lost. When there are more columns
// than windows, neighbouring columns repeat the same window. Without windows the result is empty.
ColumnWindows windowsOfColumn(const LevelMeter& levels, int col, int columns) {
    const std::size_t n = levels.windows().size();
    const double frames = static_cast<double>(levels.frames());
    const double w = static_cast<double>(levels.windowFrames());
    const auto at = [&](double fraction) {
        return static_cast<std::size_t>(std::floor(fraction * frames / w));
    };
    // The limit to the last window guards against an index past the end, and the lower bound of
    // `first` + 1 below gives each column at least one window.
    std::size_t first = std::min(at(static_cast<double>(col) / columns), n ? n - 1 : 0);
    std::size_t last = std::max(
        first + 1, static_cast<std::size_t>(std::ceil((col + 1.0) / columns * frames / w)));
    return {first, std::min(last, n)};
}

LevelWindow mergedColumn(const LevelMeter& levels, int col, int columns) {
    const ColumnWindows span = windowsOfColumn(levels, col, columns);
    LevelWindow merged;
    for (std::size_t i = span.first; i < span.last; ++i) {
        merged.merge(levels.windows()[i]);
    }
    return merged;
}

// Min/max band of one signal, one column per pixel.
void drawWaveform(cairo_t* cr, const Area& a, const Range& y, const LevelMeter& levels,
                  bool output) {
    // The caller sets colour and line width beforehand.
    const int columns = static_cast<int>(a.width);
    for (int col = 0; col < columns && !levels.windows().empty(); ++col) {
        const LevelWindow m = mergedColumn(levels, col, columns);
        const double low = output ? m.outputMin : m.inputMin;
        const double high = output ? m.outputMax : m.inputMax;
        if (low > high) {
            continue; // nothing finite here
        }
        // The half pixel centres a line of width 1 on its pixel column; on the edge it would be
        // smeared over two.
        const double px = a.left + col + 0.5;
        cairo_move_to(cr, px, yFor(a, y, std::clamp(high, y.low, y.high)));
        // The extra half pixel gives a constant signal, such as silence, a line with some length.
        cairo_line_to(cr, px, yFor(a, y, std::clamp(low, y.low, y.high)) + 0.5);
    }
    // All columns are painted in one stroke.
    cairo_stroke(cr);
}

// Columns holding samples that are not finite, shaded over the whole panel.
bool shadeNonFinite(cairo_t* cr, const Area& a, const LevelMeter& levels) {
    // One column is one pixel wide, as in drawWaveform, so the shading lines up with the waveform.
    // The return value tells the caller whether the legend needs an entry for it.
    const int columns = static_cast<int>(a.width);
    bool any = false;
    cairo_set_source_rgba(cr, 0.9, 0.1, 0.3, 0.22);
    for (int col = 0; col < columns && !levels.windows().empty(); ++col) {
        const LevelWindow m = mergedColumn(levels, col, columns);
        if (m.inputNonFinite + m.outputNonFinite > 0) {
            cairo_rectangle(cr, a.left + col, a.top, 1.0, a.height);
            any = true;
        }
    }
    cairo_fill(cr);
    return any;
}

struct LegendEntry {
    const char* name;
    double r, g, b;
};

void drawLegend(cairo_t* cr, const Area& a, const std::vector<LegendEntry>& entries) {
    cairo_set_font_size(cr, 12);
    double x = a.right() - 10;
    // Entries are placed from the right edge inwards, so going through them backwards keeps their
    // order when read from left to right.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        cairo_text_extents_t t;
        cairo_text_extents(cr, e->name, &t);
        // The 30 pixels are 14 for the colour box, 6 up to the name and 10 of space behind it.
        x -= t.x_advance + 30;
        cairo_set_source_rgb(cr, e->r, e->g, e->b);
        cairo_rectangle(cr, x, a.top + 10, 14, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, x + 20, a.top + 15, e->name, 0.0, 0.5);
    }
}

// A closed gain of 0 gives -inf instead of reaching the logarithm; a factor of 0.5 gives about
// -6.0.
double gainDb(double factor) {
    return factor > 0.0 ? 20.0 * std::log10(factor) : -std::numeric_limits<double>::infinity();
}

// The wet path's gain as a min/max band per column. The axis runs from a little above the
// make-up gain down to a floor that keeps ordinary reduction readable; anything below the floor
// (down to a closed gain, -inf dB) sits on the floor, marked in dark red.
void drawGainPanel(cairo_t* cr, const Area& a, const Range& time, const LevelMeter& levels) {
    const double makeUpDb = gainDb(levels.makeUp());
    const auto range = levels.gainRange();
    const double lowest = range ? gainDb(range->first) : 0.0;
    // Rounds up to a multiple of 6 that leaves at least 6 dB above the make-up gain: 17.2 dB gives
    // ceil(23.2 / 6) * 6 = 24.
    const double top = std::max(6.0, std::ceil((makeUpDb + 6.0) / 6.0) * 6.0);
    double floorDb = -48.0;
    // Picks the shallowest floor that leaves 3 dB below the lowest gain: -8 dB gives -12, -15 dB
    // gives -24, and anything below -21 dB keeps -48. Without a gain range the lowest gain counts
    // as 0 and the floor is -12.
    for (const double f : {-12.0, -24.0}) {
        if (lowest >= f + 3.0) {
            floorDb = f;
            break;
        }
    }
    const Range db{floorDb, top};
    drawAxes(cr, a, time, db, "time (s)", "wet gain (dB)");
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
    cairo_move_to(cr, a.left, yFor(a, db, 0.0));
    cairo_line_to(cr, a.right(), yFor(a, db, 0.0));
    cairo_stroke(cr);
    const double dashes[] = {5.0, 4.0};
    cairo_set_dash(cr, dashes, 2, 0.0);
    cairo_set_source_rgb(cr, 0.2, 0.55, 0.3);
    cairo_move_to(cr, a.left, yFor(a, db, makeUpDb));
    cairo_line_to(cr, a.right(), yFor(a, db, makeUpDb));
    cairo_stroke(cr);
    // The dash pattern stays in the context until changed, so it is reset before the solid column
    // lines.
    cairo_set_dash(cr, nullptr, 0, 0.0);

    const int columns = static_cast<int>(a.width);
    bool below = false;
    for (int col = 0; col < columns && range; ++col) {
        const LevelWindow m = mergedColumn(levels, col, columns);
        // A low above the high means that the column holds no gain value.
        if (m.gainLow > m.gainHigh) {
            continue;
        }
        const double high = gainDb(m.gainHigh), low = gainDb(m.gainLow);
        const double px = a.left + col + 0.5;
        cairo_set_source_rgb(cr, 0.8, 0.25, 0.15);
        cairo_move_to(cr, px, yFor(a, db, std::clamp(high, db.low, db.high)));
        cairo_line_to(cr, px, yFor(a, db, std::clamp(low, db.low, db.high)) + 1.0);
        cairo_stroke(cr);
        // Tests the value before clamping, since the clamped one can never be below the floor. The
        // mark goes over the red line just drawn, and `below` adds its explanation to the caption.
        if (low < db.low) {
            cairo_set_source_rgb(cr, 0.45, 0.0, 0.05);
            cairo_rectangle(cr, a.left + col, a.bottom() - 5.0, 1.0, 5.0);
            cairo_fill(cr);
            below = true;
        }
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_font_size(cr, 11);
    char caption[200];
    std::snprintf(caption, sizeof caption,
                  "gain stage's factor with make-up, min and max per column; dashed: make-up "
                  "%+.1f dB%s",
                  makeUpDb,
                  below ? "; dark red at the floor: below it, down to -inf (closed)" : "");
    text(cr, a.left + 8, a.top + 8, caption, 0.0, 0.0);
}

// Cairo calls this repeatedly with pieces of the PNG. A write may accept only part of a piece, so
// the loop continues with the rest. A result of 0 counts as an error, which also keeps the loop
// from running forever, and the returned status makes cairo stop.
cairo_status_t writeToFd(void* closure, const unsigned char* data, unsigned int length) {
    const int fd = *static_cast<int*>(closure);
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n <= 0) {
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += n;
        length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

void writeRenderPlot(const std::string& path, const LevelMeter& levels, const std::string& title) {
    PendingOutput pending(path);
    // If this throws, the commit below is not reached.
    writeRenderPlot(pending, levels, title);
    pending.commit();
}

void writeRenderPlot(PendingOutput& target, const LevelMeter& levels, const std::string& title) {
    // The smart pointers release the surface and the context on the throwing path too.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPlotWidth, kPlotHeight),
        cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()),
                                                               cairo_destroy);
    cairo_t* cr = context.get();
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_font_size(cr, 16);
    text(cr, kPlotWidth / 2.0, 22, title, 0.5, 0.0);

    const double width = kPlotWidth - kMarginLeft - kMarginRight;
    // With a height of 720 the panels share 720 - 60 - 70 - 60 = 530 pixels: the waveform gets
    // 318, from 60 to 378, and the gain 212, from 448 to 660.
    const double both = kPlotHeight - kMarginTop - kGap - kMarginBottom;
    const Area wave{kMarginLeft, kMarginTop, width, both * 0.6};
    const Area reduction{kMarginLeft, wave.bottom() + kGap, width, both * 0.4};
    // At least a millisecond, so that a render without frames still has a time axis with a span
    // above 0.
    const double seconds = std::max(
        static_cast<double>(levels.frames()) / static_cast<double>(levels.sampleRate()), 1e-3);
    const Range time{0.0, seconds};

    // Amplitude axis: full scale, wider when a signal goes beyond it (finite samples only).
    double peak = 0.0;
    for (const LevelWindow& w : levels.windows()) {
        for (const float v : {w.inputMin, w.inputMax, w.outputMin, w.outputMax}) {
            if (std::isfinite(v)) {
                peak = std::max(peak, std::fabs(static_cast<double>(v)));
            }
        }
    }
    // Rounds up to the next quarter: a peak of 1.1 gives 1.25. The axis stops at 16, and
    // drawWaveform clamps anything beyond that to the panel's edge.
    const double limit = peak > 1.0 ? std::ceil(std::min(peak, 16.0) * 4.0) / 4.0 : 1.0;
    const Range amplitude{-limit, limit};
    drawAxes(cr, wave, time, amplitude, "time (s)", "amplitude");
    const bool nonFinite = shadeNonFinite(cr, wave, levels);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.68, 0.68, 0.68);
    drawWaveform(cr, wave, amplitude, levels, false);
    // Partly transparent, so the input drawn before it shows through.
    cairo_set_source_rgba(cr, 0.12, 0.4, 0.8, 0.6);
    drawWaveform(cr, wave, amplitude, levels, true);
    std::vector<LegendEntry> legend = {{"input", 0.68, 0.68, 0.68}, {"output", 0.12, 0.4, 0.8}};
    if (nonFinite) {
        legend.push_back({"NaN or inf", 0.95, 0.6, 0.7});
    }
    drawLegend(cr, wave, legend);

    // The result is not needed here: both panels have the same width and windows, so the legend
    // above already covers it.
    shadeNonFinite(cr, reduction, levels);
    drawGainPanel(cr, reduction, time, levels);

    cairo_surface_flush(surface.get());
    // Cairo passes only a pointer to the callback, so the descriptor needs a variable that lives
    // through the call.
    int fd = target.fd();
    if (cairo_surface_write_to_png_stream(surface.get(), writeToFd, &fd) != CAIRO_STATUS_SUCCESS) {
        throw CommandError(ExitStatus::Output,
                           "cannot write " + target.finalPath() + ": " + std::strerror(errno));
    }
}

} // namespace tovrane::tools
