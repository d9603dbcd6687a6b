// Draws Trellin's artwork: the four tray images, the About page logo and the
// application icons. Run by hand when the artwork changes, then commit the PNGs:
//
//   trellin-draw-icons <repository>/assets
//
// Shapes are signed distance functions (negative inside, in pixels of the
// design grid), rendered with 4x4 supersampling.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <vector>

namespace {

struct Vec {
    double x, y;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double length(Vec a) { return std::hypot(a.x, a.y); }

constexpr double kPi = std::numbers::pi;
double radians(double degrees) { return degrees * kPi / 180.0; }

// ------------------------------------------------------------------ shapes

double circle(Vec p, Vec centre, double radius) { return length(p - centre) - radius; }

// A line of the given width between a and b, with round ends.
double segment(Vec p, Vec a, Vec b, double width) {
    Vec pa = p - a, ba = b - a;
    double h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
    return length(pa - ba * h) - width / 2;
}

// A rectangle centred on `centre` with half extents `half` and rounded corners.
double rounded_box(Vec p, Vec centre, Vec half, double radius) {
    Vec d{std::abs(p.x - centre.x) - half.x + radius, std::abs(p.y - centre.y) - half.y + radius};
    Vec outside{std::max(d.x, 0.0), std::max(d.y, 0.0)};
    return length(outside) + std::min(std::max(d.x, d.y), 0.0) - radius;
}

// An outline of the given stroke width along a shape's edge.
double outline(double shape, double width) { return std::abs(shape) - width / 2; }

// A stroked arc of a circle, from angle `from` to `to` (degrees, counter-clockwise
// from the +x axis with y pointing down, so 90 is straight down), round ends.
double arc(Vec p, Vec centre, double radius, double from, double to, double width) {
    Vec d = p - centre;
    double angle = std::atan2(d.y, d.x) * 180.0 / kPi;
    double mid = (from + to) / 2, half = (to - from) / 2;
    double off = std::remainder(angle - mid, 360.0);
    if (std::abs(off) <= half) return std::abs(length(d) - radius) - width / 2;
    auto end = [&](double a) { return centre + Vec{std::cos(radians(a)), std::sin(radians(a))} * radius; };
    return std::min(length(p - end(from)), length(p - end(to))) - width / 2;
}

// A closed polygon (after Inigo Quilez's sdPolygon).
double polygon(Vec p, const std::vector<Vec>& v) {
    double d = dot(p - v[0], p - v[0]);
    double s = 1.0;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        Vec e = v[j] - v[i], w = p - v[i];
        Vec b = w - e * std::clamp(dot(w, e) / dot(e, e), 0.0, 1.0);
        d = std::min(d, dot(b, b));
        bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

double unite(double a, double b) { return std::min(a, b); }
double subtract(double a, double cut) { return std::max(a, -cut); }

// ------------------------------------------------------------------ images

struct Rgba {
    double r, g, b, a;
};

// One sample point in design units gives a colour with coverage.
using Painter = std::function<Rgba(Vec)>;

// Renders `size` x `size` pixels of a design drawn on a `design` x `design` grid.
// Each pixel averages 4x4 samples; each sample's edge is softened over a
// quarter of a pixel, so the edges step smoothly.
std::vector<std::uint8_t> render(int size, double design, const Painter& paint) {
    constexpr int kSub = 4;
    const double scale = design / size;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    Vec p{(x + (sx + 0.5) / kSub) * scale, (y + (sy + 0.5) / kSub) * scale};
                    Rgba c = paint(p);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            auto* px = &out[(static_cast<std::size_t>(y) * size + x) * 4];
            auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            px[0] = a > 0 ? byte(r / a) : 0;
            px[1] = a > 0 ? byte(g / a) : 0;
            px[2] = a > 0 ? byte(b / a) : 0;
            px[3] = byte(a / (kSub * kSub));
        }
    }
    return out;
}

// Coverage of one sample from a distance in design units.
double coverage(double distance, double design_per_pixel) {
    constexpr double kSoftness = 0.25;  // of a pixel
    return std::clamp(0.5 - distance / (design_per_pixel * kSoftness), 0.0, 1.0);
}

// A template image: black, the drawing in the alpha channel.
std::vector<std::uint8_t> render_template(int size, const std::function<double(Vec)>& shape) {
    const double per_pixel = 44.0 / size;
    return render(size, 44.0, [&](Vec p) { return Rgba{0, 0, 0, coverage(shape(p), per_pixel)}; });
}

bool write_png(const std::filesystem::path& path, int size, const std::vector<std::uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    std::filesystem::create_directories(path.parent_path());
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), image.message);
        return false;
    }
    std::printf("wrote %s (%dx%d)\n", path.c_str(), size, size);
    return true;
}

// ------------------------------------------------------------------ tray (44x44 design grid)

constexpr Vec kMiddle{22, 22};

// Radiating waves on both sides of a centre dot, struck through.
double no_connection(Vec p) {
    const double stroke = 3.2, span = 48;
    double waves = 1e9;
    for (double radius : {9.5, 16.0}) {
        waves = unite(waves, arc(p, kMiddle, radius, -span, span, stroke));
        waves = unite(waves, arc(p, kMiddle, radius, 180 - span, 180 + span, stroke));
    }
    const Vec from{8, 8}, to{36, 36};
    // A clear gap on both sides of the slash keeps it readable at small sizes.
    waves = subtract(waves, segment(p, from, to, 3.4 + 2 * 2.4));
    // The centre point stays whole on the slash.
    return unite(waves, unite(segment(p, from, to, 3.4), circle(p, kMiddle, 4.0)));
}

// A cabinet outline holding a small driver above a large one.
double speaker(Vec p) {
    double cabinet = outline(rounded_box(p, kMiddle, {12.5, 18.5}, 4.5), 3.0);
    double tweeter = circle(p, {22, 12}, 3.4);
    double woofer = unite(outline(circle(p, {22, 28}, 7.2), 3.0), circle(p, {22, 28}, 2.2));
    return unite(cabinet, unite(tweeter, woofer));
}

double pause(Vec p) {
    // Edges on whole pixels keep the bars crisp.
    return unite(rounded_box(p, {14.5, 22}, {4.5, 14}, 1.6), rounded_box(p, {29.5, 22}, {4.5, 14}, 1.6));
}

// Pointing right; the centroid sits on the middle so it looks centred.
double play(Vec p) { return polygon(p, {{16, 10.5}, {34.5, 22}, {16, 33.5}}) - 1.8; }

// ------------------------------------------------------------------ logo (128x128 design grid)

// A speaker with three waves, on a rounded badge.
double logo_mark(Vec p) {
    const Vec shift{2, 0};
    p = p - shift;
    double magnet = rounded_box(p, {33, 64}, {7, 13}, 3);
    double cone = polygon(p, {{38, 51}, {56, 35}, {56, 93}, {38, 77}}) - 2.5;
    double mark = unite(magnet, cone);
    const Vec centre{52, 64};
    for (double radius : {18.0, 30.0, 42.0}) mark = unite(mark, arc(p, centre, radius, -42, 42, 7));
    return mark;
}

Rgba logo_colour(Vec p) {
    const Rgba deep_blue{0x1b / 255.0, 0x34 / 255.0, 0x8c / 255.0, 1};
    const Rgba teal{0x12 / 255.0, 0xa4 / 255.0, 0x9c / 255.0, 1};
    double t = std::clamp((p.x * 0.55 + p.y) / (128 * 1.55), 0.0, 1.0);
    t = t * t * (3 - 2 * t);
    return {deep_blue.r + (teal.r - deep_blue.r) * t, deep_blue.g + (teal.g - deep_blue.g) * t,
            deep_blue.b + (teal.b - deep_blue.b) * t, 1};
}

std::vector<std::uint8_t> render_logo(int size) {
    const double per_pixel = 128.0 / size;
    return render(size, 128.0, [&](Vec p) {
        double badge = coverage(rounded_box(p, {64, 64}, {64, 64}, 28), per_pixel);
        double mark = coverage(logo_mark(p), per_pixel);
        Rgba c = logo_colour(p);
        return Rgba{c.r + (1 - c.r) * mark, c.g + (1 - c.g) * mark, c.b + (1 - c.b) * mark, badge};
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <assets directory>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path assets = argv[1];
    bool ok = true;
    ok &= write_png(assets / "tray" / "no_connection.png", 44, render_template(44, no_connection));
    ok &= write_png(assets / "tray" / "speaker.png", 44, render_template(44, speaker));
    ok &= write_png(assets / "tray" / "pause.png", 44, render_template(44, pause));
    ok &= write_png(assets / "tray" / "play.png", 44, render_template(44, play));
    ok &= write_png(assets / "logo.png", 128, render_logo(128));
    ok &= write_png(assets / "icons" / "trellin-256.png", 256, render_logo(256));
    ok &= write_png(assets / "icons" / "trellin-48.png", 48, render_logo(48));
    return ok ? 0 : 1;
}
