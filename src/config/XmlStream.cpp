#include "config/XmlStream.h"

#include "config/XmlFile.h"

#include <array>
#include <charconv>
#include <cstring>

namespace keylume {
namespace {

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
struct AttributeEscapes {
    std::array<std::string, 256> text; // NUL: empty, it ends the value
    std::array<bool, 256> plain{};     // written as it is
};

const AttributeEscapes& attributeEscapes() {
    static const AttributeEscapes table = [] {
        AttributeEscapes escapes;
        for (int c = 1; c < 256; ++c) {
            pugi::xml_document doc;
            const char value[2] = {static_cast<char>(c), 0};
            doc.append_child("a").append_attribute("v").set_value(value);
            std::string text;
            StringSink sink(text);
            doc.save(sink, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
            // text is <a v="..."/>; the quote inside a value is always escaped.
            const size_t begin = text.find('"') + 1;
            escapes.text[size_t(c)] = text.substr(begin, text.rfind('"') - begin);
            escapes.plain[size_t(c)] = escapes.text[size_t(c)] == std::string_view(value, 1);
        }
        return escapes;
    }();
    return table;
}

} // namespace

XmlStream::XmlStream(pugi::xml_writer& out)
    : out_(out), buffer_(std::make_unique<char[]>(kBufferSize)) {
    put("<?xml version=\"1.0\"?>\n");
}

XmlStream::~XmlStream() {
    while (!open_.empty())
        close();
    flush();
}

void XmlStream::open(std::string_view name) {
    if (!open_.empty() && !open_.back().hasChildren) {
        open_.back().hasChildren = true;
        put(">\n");
    }
    indent();
    put("<");
    put(name);
    open_.push_back({name, false});
}

void XmlStream::attribute(std::string_view name, std::string_view value) {
    static const AttributeEscapes& escapes = attributeEscapes();
    attributeStart(name);
    const char* p = value.data();
    const char* const end = p + value.size();
    while (p != end) {
        const char* run = p;
        while (p != end && escapes.plain[static_cast<unsigned char>(*p)])
            ++p;
        put({run, size_t(p - run)});
        if (p == end || *p == 0)
            break;
        put(escapes.text[static_cast<unsigned char>(*p)]);
        ++p;
    }
    put("\"");
}

template <class T> void XmlStream::number(std::string_view name, T value, int base) {
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits - 1, value, base).ptr;
    *end++ = '"';
    attributeStart(name);
    put({digits, size_t(end - digits)});
}

void XmlStream::signedAttribute(std::string_view name, int32_t value) {
    number(name, value, 10);
}

void XmlStream::unsignedAttribute(std::string_view name, uint32_t value) {
    number(name, value, 10);
}

void XmlStream::hexAttribute(std::string_view name, uint32_t value) {
    number(name, value, 16);
}

void XmlStream::close() {
    const Open element = open_.back();
    open_.pop_back();
    if (!element.hasChildren) {
        put(" />\n");
    } else {
        indent();
        put("</");
        put(element.name);
        put(">\n");
    }
}

void XmlStream::attributeStart(std::string_view name) {
    if (used_ + name.size() + 3 > kBufferSize) {
        put(" ");
        put(name);
        put("=\"");
        return;
    }
    char* p = buffer_.get() + used_;
    *p++ = ' ';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '=';
    *p++ = '"';
    used_ = size_t(p - buffer_.get());
}

void XmlStream::indent() {
    const size_t depth = open_.size();
    if (used_ + depth > kBufferSize)
        flush();
    if (depth > kBufferSize) {
        for (size_t i = 0; i < depth; ++i)
            put("\t");
        return;
    }
    std::memset(buffer_.get() + used_, '\t', depth);
    used_ += depth;
}

void XmlStream::putLarge(std::string_view text) {
    flush();
    if (text.size() > kBufferSize)
        out_.write(text.data(), text.size());
    else
        put(text);
}

void XmlStream::flush() {
    if (used_ > 0)
        out_.write(buffer_.get(), used_);
    used_ = 0;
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
