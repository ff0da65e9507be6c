#include "render_plot.h"

#include <algorithm>
#include <cairo.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

#include "command_error.h"
#include "pending_output.h"

namespace tovrane::tools {

namespace {

struct Area {
    double left, top, width, height;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

struct Range {
    double low, high;
    double span() const { return high - low; }
};

constexpr double kMarginLeft = 80, kMarginRight = 30, kMarginTop = 60, kGap = 70,
                 kMarginBottom = 60;

double xFor(const Area& a, const Range& r, double v) {
    return a.left + (v - r.low) / r.span() * a.width;
}
double yFor(const Area& a, const Range& r, double v) {
    return a.bottom() - (v - r.low) / r.span() * a.height;
}

// A tick step of 1, 2 or 5 times a power of ten giving about `count` ticks over the range.
double tickStep(const Range& r, int count) {
    const double raw = r.span() / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10.0 * power;
}

void text(cairo_t* cr, double x, double y, const std::string& s, double alignX, double alignY) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - e.width * alignX - e.x_bearing, y - e.height * alignY - e.y_bearing);
    cairo_show_text(cr, s.c_str());
}

std::string number(double v, double step) {
    char s[32];
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    std::snprintf(s, sizeof s, "%.*f", decimals, std::fabs(v) < step * 1e-6 ? 0.0 : v);
    return s;
}

// Frame, grid, tick labels and axis titles of one panel.
void drawAxes(cairo_t* cr, const Area& a, const Range& x, const Range& y, const char* xTitle,
              const char* yTitle) {
    cairo_set_font_size(cr, 12);
    cairo_set_line_width(cr, 1);
    const double xs = tickStep(x, 10), ys = tickStep(y, 5);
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
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_rectangle(cr, a.left, a.top, a.width, a.height);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 13);
    text(cr, a.left + a.width / 2, a.bottom() + 26, xTitle, 0.5, 0.0);
    cairo_save(cr);
    cairo_translate(cr, a.left - 58, a.top + a.height / 2);
    cairo_rotate(cr, -1.5707963267948966); // a quarter turn counter-clockwise
    text(cr, 0, 0, yTitle, 0.5, 0.5);
    cairo_restore(cr);
}

// Min/max band of one signal, one column per pixel.
void drawWaveform(cairo_t* cr, const Area& a, const Range& y, const std::vector<LevelWindow>& w,
                  bool output) {
    const int columns = static_cast<int>(a.width);
    const std::size_t n = w.size();
    for (int col = 0; col < columns && n > 0; ++col) {
        const std::size_t first = static_cast<std::size_t>(col) * n / columns;
        const std::size_t last =
            std::max(first + 1, static_cast<std::size_t>(col + 1) * n / columns);
        double low = output ? w[first].outputMin : w[first].inputMin;
        double high = output ? w[first].outputMax : w[first].inputMax;
        for (std::size_t i = first; i < last && i < n; ++i) {
            low = std::min<double>(low, output ? w[i].outputMin : w[i].inputMin);
            high = std::max<double>(high, output ? w[i].outputMax : w[i].inputMax);
        }
        const double px = a.left + col + 0.5;
        cairo_move_to(cr, px, yFor(a, y, std::clamp(high, y.low, y.high)));
        cairo_line_to(cr, px, yFor(a, y, std::clamp(low, y.low, y.high)) + 0.5);
    }
    cairo_stroke(cr);
}

void drawLegend(cairo_t* cr, const Area& a) {
    cairo_set_font_size(cr, 12);
    const struct {
        const char* name;
        double r, g, b;
    } entries[] = {{"input", 0.65, 0.65, 0.65}, {"output", 0.12, 0.4, 0.8}};
    double x = a.right() - 150;
    for (const auto& e : entries) {
        cairo_set_source_rgb(cr, e.r, e.g, e.b);
        cairo_rectangle(cr, x, a.top + 10, 14, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, x + 20, a.top + 15, e.name, 0.0, 0.5);
        x += 75;
    }
}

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
    writeRenderPlot(pending, levels, title);
    pending.commit();
}

void writeRenderPlot(PendingOutput& target, const LevelMeter& levels, const std::string& title) {
    const std::vector<LevelWindow>& w = levels.windows();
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
    const double both = kPlotHeight - kMarginTop - kGap - kMarginBottom;
    const Area wave{kMarginLeft, kMarginTop, width, both * 0.6};
    const Area reduction{kMarginLeft, wave.bottom() + kGap, width, both * 0.4};
    const double seconds = std::max(static_cast<double>(w.size()) * levels.windowSeconds(), 1e-3);
    const Range time{0.0, seconds};

    // Amplitude axis: full scale, wider when a signal goes beyond it.
    const double peak = std::max(levels.inputPeak(), levels.outputPeak());
    const double limit = peak > 1.0 ? std::ceil(std::min(peak, 16.0) * 4.0) / 4.0 : 1.0;
    const Range amplitude{-limit, limit};
    drawAxes(cr, wave, time, amplitude, "time (s)", "amplitude");
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.65, 0.65, 0.65);
    drawWaveform(cr, wave, amplitude, w, false);
    cairo_set_source_rgba(cr, 0.12, 0.4, 0.8, 0.75);
    drawWaveform(cr, wave, amplitude, w, true);
    drawLegend(cr, wave);

    // Gain reduction axis: from 0 (or the lowest value) to at least 6 dB.
    std::vector<std::pair<double, double>> points;
    double low = 0.0, high = 6.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (const auto r = gainReductionDb(w[i])) {
            points.emplace_back((static_cast<double>(i) + 0.5) * levels.windowSeconds(), *r);
            low = std::min(low, *r);
            high = std::max(high, *r);
        } else {
            points.emplace_back(0.0, std::nan(""));
        }
    }
    // Headroom above the largest value keeps the caption clear of the line.
    const Range db{std::floor(low), std::ceil(high + (high - low) * 0.15)};
    drawAxes(cr, reduction, time, db, "time (s)", "gain reduction (dB)");
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, reduction.left, yFor(reduction, db, 0.0));
    cairo_line_to(cr, reduction.right(), yFor(reduction, db, 0.0));
    cairo_stroke(cr);
    cairo_set_font_size(cr, 11);
    text(cr, reduction.left + 8, reduction.top + 8,
         "per 20 ms: input RMS / output RMS; below 0 the output is louder (make-up gain)", 0.0,
         0.0);
    cairo_set_source_rgb(cr, 0.8, 0.25, 0.15);
    cairo_set_line_width(cr, 1.5);
    bool drawing = false;
    for (const auto& [t, r] : points) {
        if (std::isnan(r)) { // near-silent window: a gap in the line
            drawing = false;
            continue;
        }
        const double px = xFor(reduction, time, t), py = yFor(reduction, db, r);
        if (drawing) {
            cairo_line_to(cr, px, py);
        } else {
            cairo_move_to(cr, px, py);
        }
        drawing = true;
    }
    cairo_stroke(cr);

    cairo_surface_flush(surface.get());
    int fd = target.fd();
    if (cairo_surface_write_to_png_stream(surface.get(), writeToFd, &fd) != CAIRO_STATUS_SUCCESS) {
        throw CommandError(ExitStatus::Output,
                           "cannot write " + target.finalPath() + ": " + std::strerror(errno));
    }
}

} // namespace tovrane::tools
