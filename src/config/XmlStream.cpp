#include "config/XmlStream.h"

#include "config/XmlFile.h"

#include <array>
#include <charconv>

namespace keylume {
namespace {

constexpr size_t kFlushSize = 64 * 1024;

class StringSink : public pugi::xml_writer {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    void write(const void* data, size_t size) override {
        out_.append(static_cast<const char*>(data), size);
    }

private:
    std::string& out_;
};

// How each byte of an attribute value is written, asked once of pugixml itself (it escapes byte
// by byte), so the stream and the document never differ, whatever the library's version does.
const std::array<std::string, 256>& attributeEscapes() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> escapes;
        for (int c = 1; c < 256; ++c) {
            pugi::xml_document doc;
            const char value[2] = {static_cast<char>(c), 0};
            doc.append_child("a").append_attribute("v").set_value(value);
            std::string text;
            StringSink sink(text);
            doc.save(sink, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
            // text is <a v="..."/>; the quote inside a value is always escaped.
            const size_t begin = text.find('"') + 1;
            escapes[size_t(c)] = text.substr(begin, text.rfind('"') - begin);
        }
        return escapes;
    }();
    return table;
}

} // namespace

XmlStream::XmlStream(pugi::xml_writer& out) : out_(out) {
    buffer_.reserve(kFlushSize + 4096);
    put("<?xml version=\"1.0\"?>\n");
}

XmlStream::~XmlStream() {
    while (!open_.empty())
        close();
    flush();
}

void XmlStream::open(const char* name) {
    if (!open_.empty() && !open_.back().hasChildren) {
        open_.back().hasChildren = true;
        put(">\n");
    }
    buffer_.append(open_.size(), '\t');
    put("<");
    put(name);
    open_.push_back({name, false});
}

void XmlStream::attribute(const char* name, std::string_view value) {
    static const auto& escapes = attributeEscapes();
    put(" ");
    put(name);
    put("=\"");
    for (char c : value) {
        if (c == 0)
            break;
        const std::string& escaped = escapes[static_cast<unsigned char>(c)];
        if (escaped.size() == 1)
            buffer_.push_back(escaped[0]);
        else
            buffer_.append(escaped);
    }
    put("\"");
}

template <class T> void XmlStream::number(const char* name, T value, int base) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    put(" ");
    put(name);
    put("=\"");
    put({digits, size_t(end - digits)});
    put("\"");
}

void XmlStream::signedAttribute(const char* name, int32_t value) {
    number(name, value, 10);
}

void XmlStream::unsignedAttribute(const char* name, uint32_t value) {
    number(name, value, 10);
}

void XmlStream::hexAttribute(const char* name, uint32_t value) {
    number(name, value, 16);
}

void XmlStream::close() {
    const Open element = open_.back();
    open_.pop_back();
    if (!element.hasChildren) {
        put(" />\n");
    } else {
        buffer_.append(open_.size(), '\t');
        put("</");
        put(element.name);
        put(">\n");
    }
    if (buffer_.size() >= kFlushSize)
        flush();
}

void XmlStream::put(std::string_view text) {
    buffer_.append(text);
}

void XmlStream::flush() {
    if (!buffer_.empty())
        out_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

std::string xmlStreamText(const std::function<void(XmlStream&)>& write) {
    std::string out;
    StringSink sink(out);
    {
        XmlStream xml(sink);
        write(xml);
    }
    return out;
}

bool saveXmlStream(const std::filesystem::path& path,
                   const std::function<void(XmlStream&)>& write) {
    return writeFileAtomically(path, [&](pugi::xml_writer& writer) {
        XmlStream xml(writer);
        write(xml);
        return true;
    });
}

} // namespace keylume
