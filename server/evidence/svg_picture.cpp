/*
 * Collects markup in body_ and wraps it into a complete SVG element at the end. Elements are
 * painted in the order they were added, so what must lie on top has to come last.
 */
#include "server/evidence/svg_picture.h"

#include "server/evidence/svg_text.h"

namespace hs::server {

// The id is cleaned at once because Finish writes it into attributes as it is; title and
// description stay plain until Finish escapes them, so callers must not escape them first.
SvgPicture::SvgPicture(const std::string& id, const std::string& title, const std::string& description)
    : id_(SvgId(id)), title_(title), description_(description) {}

// Only `text` is escaped. `extra` is raw attribute markup and must begin with a space, as in "
// fill=\"#555\"".
void SvgPicture::Text(double x, double y, const std::string& text, const char* anchor, const char* extra) {
    body_ += "<text x=\"" + SvgNumber(x) + "\" y=\"" + SvgNumber(y) + "\" text-anchor=\"" + anchor + "\"" + extra +
             ">" + SvgText(text) + "</text>\n";
}

void SvgPicture::Line(double x1, double y1, double x2, double y2, const char* stroke, const char* extra) {
    body_ += "<line x1=\"" + SvgNumber(x1) + "\" y1=\"" + SvgNumber(y1) + "\" x2=\"" + SvgNumber(x2) + "\" y2=\"" +
             SvgNumber(y2) + "\" stroke=\"" + stroke + "\"" + extra + "/>\n";
}

void SvgPicture::Axes(const PlotArea& area, const std::string& horizontalLabel, const std::string& verticalLabel) {
    Line(area.left, area.bottom, area.right, area.bottom, "#444");
    Line(area.left, area.top, area.left, area.bottom, "#444");
    Text((area.left + area.right) / 2, kPictureHeight - 10, horizontalLabel, "middle");
    Text(area.left, area.top - 12, verticalLabel, "start");
}

// The white background goes in before body_, or it would cover the drawing. The title and desc ids
// derive from the picture's id, so that id must be unique in the page.
std::string SvgPicture::Finish() const {
    const std::string w = SvgNumber(kPictureWidth), h = SvgNumber(kPictureHeight);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"" + id_ + "\" viewBox=\"0 0 " + w + " " + h +
           "\" width=\"100%\" preserveAspectRatio=\"xMidYMid meet\" role=\"img\" aria-labelledby=\"" + id_ +
           "-title " + id_ + "-desc\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#222\">\n<title id=\"" +
           id_ + "-title\">" + SvgText(title_) + "</title>\n<desc id=\"" + id_ + "-desc\">" + SvgText(description_) +
           "</desc>\n<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"#fff\" stroke=\"#ccc\"/>\n" + body_ +
           "</svg>\n";
}

}  // namespace hs::server
