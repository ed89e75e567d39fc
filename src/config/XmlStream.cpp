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

void XmlStream::openSlow(std::string_view name, size_t depth, bool closeParent) {
    if (closeParent)
        put(">\n");
    for (size_t i = 0; i < depth; ++i)
        put("\t");
    put("<");
    put(name);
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

void XmlStream::numberSlow(std::string_view name, int64_t value, int base) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    put(" ");
    put(name);
    put("=\"");
    put({digits, size_t(end - digits)});
    put("\"");
}

void XmlStream::closeSlow(std::string_view name, size_t depth) {
    for (size_t i = 0; i < depth; ++i)
        put("\t");
    put("</");
    put(name);
    put(">\n");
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
