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

// Copies a piece of a few bytes with fixed-size moves that the compiler inlines: a library call
// for each piece cost more than the copy. The destination has room for the whole piece.
inline char* copy(char* to, std::string_view piece) {
    const char* from = piece.data();
    const size_t n = piece.size();
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) { // two moves of 8 that may overlap
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
    return to + n;
}

// How each byte of an attribute value is written, asked once of pugixml itself (it escapes byte
// by byte), so the stream and the document never differ, whatever the library's version does.
struct AttributeEscapes {
    static constexpr size_t kSlot = 8;
    std::array<std::string, 256> text; // NUL: empty, it ends the value
    std::array<bool, 256> plain{};     // written as it is
    // The same texts in fixed slots, copied whole and counted by their size; only when every
    // text fits (pugixml's longest is "&quot;").
    std::array<std::array<char, kSlot>, 256> slot{};
    std::array<uint8_t, 256> size{};
    bool slotsFit = true;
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
            const std::string escaped = text.substr(begin, text.rfind('"') - begin);
            escapes.text[size_t(c)] = escaped;
            escapes.plain[size_t(c)] = escaped == std::string_view(value, 1);
            if (escaped.size() > AttributeEscapes::kSlot) {
                escapes.slotsFit = false;
            } else {
                std::memcpy(escapes.slot[size_t(c)].data(), escaped.data(), escaped.size());
                escapes.size[size_t(c)] = uint8_t(escaped.size());
            }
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
    const bool closeParent = !open_.empty() && !open_.back().hasChildren;
    const size_t depth = open_.size();
    if (closeParent)
        open_.back().hasChildren = true;
    open_.push_back({name, false});
    char* p = room(depth + name.size() + 3);
    if (p == nullptr) { // a name or a depth the size of the buffer
        if (closeParent)
            put(">\n");
        for (size_t i = 0; i < depth; ++i)
            put("\t");
        put("<");
        put(name);
        return;
    }
    if (closeParent) {
        *p++ = '>';
        *p++ = '\n';
    }
    for (size_t i = 0; i < depth; ++i)
        *p++ = '\t';
    *p++ = '<';
    commit(copy(p, name));
}

void XmlStream::attribute(std::string_view name, std::string_view value) {
    static const AttributeEscapes& escapes = attributeEscapes();
    const size_t worst = name.size() + 4 + value.size() * AttributeEscapes::kSlot;
    char* p = escapes.slotsFit && value.size() < kBufferSize ? room(worst) : nullptr;
    if (p != nullptr) {
        *p++ = ' ';
        p = copy(p, name);
        *p++ = '=';
        *p++ = '"';
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            if (escapes.plain[byte]) {
                *p++ = c;
            } else if (byte == 0) {
                break;
            } else {
                std::memcpy(p, escapes.slot[byte].data(), AttributeEscapes::kSlot);
                p += escapes.size[byte];
            }
        }
        *p++ = '"';
        commit(p);
        return;
    }
    // A value larger than the buffer: run by run.
    put(" ");
    put(name);
    put("=\"");
    const char* q = value.data();
    const char* const end = q + value.size();
    while (q != end) {
        const char* run = q;
        while (q != end && escapes.plain[static_cast<unsigned char>(*q)])
            ++q;
        put({run, size_t(q - run)});
        if (q == end || *q == 0)
            break;
        put(escapes.text[static_cast<unsigned char>(*q)]);
        ++q;
    }
    put("\"");
}

template <class T> void XmlStream::number(std::string_view name, T value, int base) {
    constexpr size_t kDigits = 12; // "-2147483648" and "4294967295" fit
    char* p = room(name.size() + 4 + kDigits);
    if (p == nullptr) { // a name the size of the buffer
        char digits[kDigits];
        const char* end = std::to_chars(digits, digits + kDigits, value, base).ptr;
        put(" ");
        put(name);
        put("=\"");
        put({digits, size_t(end - digits)});
        put("\"");
        return;
    }
    *p++ = ' ';
    p = copy(p, name);
    *p++ = '=';
    *p++ = '"';
    p = std::to_chars(p, p + kDigits, value, base).ptr;
    *p++ = '"';
    commit(p);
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
        char* p = room(4);
        commit(copy(p, " />\n"));
        return;
    }
    const size_t depth = open_.size();
    char* p = room(depth + element.name.size() + 4);
    if (p == nullptr) {
        for (size_t i = 0; i < depth; ++i)
            put("\t");
        put("</");
        put(element.name);
        put(">\n");
        return;
    }
    for (size_t i = 0; i < depth; ++i)
        *p++ = '\t';
    *p++ = '<';
    *p++ = '/';
    p = copy(p, element.name);
    *p++ = '>';
    *p++ = '\n';
    commit(p);
}

void XmlStream::put(std::string_view text) {
    if (char* p = room(text.size()); p != nullptr) {
        commit(copy(p, text));
        return;
    }
    // Larger than the whole buffer (room has flushed it): straight to the writer.
    out_.write(text.data(), text.size());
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
