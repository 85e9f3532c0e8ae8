/*
 * Builds an SVG document by appending to one string, out_, while open_ holds the names of the
 * elements still open. Open pushes a name after writing its tag and Close pops it, so the stack
 * supplies both the closing tags and the indent of two blanks per level. The constructor opens the
 * root, and Finish closes whatever is left, so elements have to be written before Finish.
 */
#include "SvgWriter.h"

#include "NumberText.h"

namespace app {

std::string XmlEscaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Works byte by byte: the bytes of a multi-byte UTF-8 character are all 0x80 or above, so they
    // reach the default case and are copied unchanged.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // XML 1.0 allows tab, line feed and carriage return of the C0
            // controls, and no other, not even as a character reference.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                break;
            out += c;
        }
    }
    return out;
}

SvgWriter::SvgWriter(double width, double height, const Attributes& rootAttributes)
{
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    Attributes root = {
        {"xmlns", "http://www.w3.org/2000/svg"},
        {"version", "1.1"},
        {"width", Number(width)},
        {"height", Number(height)},
        {"viewBox", "0 0 " + Number(width) + " " + Number(height)},
    };
    root.insert(root.end(), rootAttributes.begin(), rootAttributes.end());
    Open("svg", root);
}

void SvgWriter::Indent() { out_.append(2 * open_.size(), ' '); }

void SvgWriter::AppendAttributes(const Attributes& attributes)
{
    // Only the value is escaped; the name goes out as given and must already be a valid XML name.
    for (const auto& [name, value] : attributes)
        out_ += " " + name + "=\"" + XmlEscaped(value) + "\"";
}

void SvgWriter::Open(const std::string& name, const Attributes& attributes)
{
    Indent();
    out_ += "<" + name;
    AppendAttributes(attributes);
    out_ += ">\n";
    open_.push_back(name);
}

void SvgWriter::Close()
{
    if (open_.empty())
        return;
    const std::string name = open_.back();
    // Popped before Indent so that the closing tag lines up with its opening tag, which was
    // written before the push.
    open_.pop_back();
    Indent();
    out_ += "</" + name + ">\n";
}

void SvgWriter::Empty(const std::string& name, const Attributes& attributes)
{
    Indent();
    out_ += "<" + name;
    AppendAttributes(attributes);
    out_ += "/>\n";
}

void SvgWriter::Text(const std::string& name, const Attributes& attributes, const std::string& text)
{
    Indent();
    out_ += "<" + name;
    AppendAttributes(attributes);
    out_ += ">" + XmlEscaped(text) + "</" + name + ">\n";
}

std::string SvgWriter::Finish()
{
    while (!open_.empty())
        Close();
    return out_;
}

std::string SvgWriter::Number(double value) { return platform::TrimmedFixedText(value, 2); }

std::string SvgWriter::Points(const std::vector<Point>& points)
{
    std::string text;
    for (const Point& p : points) {
        if (!text.empty())
            text += ' ';
        text += Number(p.x) + "," + Number(p.y);
    }
    return text;
}

} // namespace app
