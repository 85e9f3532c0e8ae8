#pragma once
// A small writer of SVG text: nested elements with attributes, text content, and
// the numbers of coordinates. Every attribute value and every text is escaped,
// so whatever a caller puts in stays text and the document stays well-formed.
// Numbers go through platform::FixedText, never through a locale.

#include <string>
#include <utility>
#include <vector>

namespace app {

class SvgWriter {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    // Starts the document: the XML declaration and the root <svg> of the given
    // size in user units (viewBox 0 0 width height), with further attributes.
    SvgWriter(double width, double height, const Attributes& rootAttributes = {});

    // <name ...>, closed by the matching Close().
    void Open(const std::string& name, const Attributes& attributes = {});
    void Close();
    // <name .../>
    void Empty(const std::string& name, const Attributes& attributes);
    // <name ...>text</name>
    void Text(const std::string& name, const Attributes& attributes, const std::string& text);

    // Closes every open element, the root included, and returns the document.
    std::string Finish();

    // A coordinate or length: fixed notation with at most two decimals and no
    // trailing zeros ("12.5", "-3", "0").
    static std::string Number(double value);

    struct Point {
        double x;
        double y;
    };
    // The points attribute of a polyline or polygon: "x,y x,y ...".
    static std::string Points(const std::vector<Point>& points);

private:
    void Indent();
    void AppendAttributes(const Attributes& attributes);

    std::string out_;
    std::vector<std::string> open_;
};

// Text for XML content or a quoted attribute value: & < > " ' as entities, the
// control characters that XML does not allow left out, and the rest as given
// (UTF-8).
std::string XmlEscaped(const std::string& text);

} // namespace app
