// One inline SVG picture of the evidence: a fixed drawing area (viewBox)
// that scales to the width of its column, from a phone's to a wide
// screen's, with an accessible name and description. Elements are added as
// markup; every text in them goes through SvgText (svg_text.h).
#pragma once

#include <string>

namespace hs::server {

// The drawing area of every picture, in its own units.
inline constexpr double kPictureWidth = 520;
inline constexpr double kPictureHeight = 300;

// The plot inside it: room left of it for the values of the vertical axis,
// below it for the horizontal axis and its label, above it for marks.
struct PlotArea {
    double left = 64, top = 30, right = kPictureWidth - 14, bottom = kPictureHeight - 50;
};

class SvgPicture {
public:
    // `id` names the picture in the page (made fit for an id); `title` and
    // `description` are plain texts, escaped here.
    SvgPicture(const std::string& id, const std::string& title, const std::string& description);

    void Add(const std::string& markup) { body_ += markup; }
    // A text at (x, y); `anchor` "start", "middle" or "end".
    void Text(double x, double y, const std::string& text, const char* anchor = "start", const char* extra = "");
    void Line(double x1, double y1, double x2, double y2, const char* stroke, const char* extra = "");
    // The plot's frame with the horizontal axis's label below it.
    void Axes(const PlotArea& area, const std::string& horizontalLabel, const std::string& verticalLabel);

    std::string Finish() const;

private:
    std::string id_, title_, description_, body_;
};

}  // namespace hs::server
