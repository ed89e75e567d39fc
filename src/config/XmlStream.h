#pragma once
// Writes a settings file element by element, with no document in memory: the bytes are those
// that xmlText (config/XmlFile.h) gives for the same elements, so a file saved either way is the
// same file. For the large files (record.xml, macro.xml), whose document would take several
// times the file's size and be built anew at every save.
//
//   XmlStream xml(writer);             // "<?xml version="1.0"?>" and a line break
//   xml.open("record");                // "<record"
//   xml.attribute("code", "70004");    // ` code="70004"`, escaped as pugixml escapes it
//   xml.open("item"); xml.close();     // ">", line break, tab, `<item />`, line break
//   xml.close();                       // "</record>", line break
//
// Only elements and attributes: no text, comments or other nodes. Names are the caller's
// constants and are written as they are.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace keylume {

class XmlStream {
public:
    // Writes the declaration at once.
    explicit XmlStream(pugi::xml_writer& out);
    // Closes the elements left open and hands the rest to the writer.
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    // Starts a child of the innermost open element (or a top-level element).
    void open(std::string_view name) {
        const bool closeParent = !open_.empty() && !open_.back().hasChildren;
        const size_t depth = open_.size();
        if (closeParent)
            open_.back().hasChildren = true;
        open_.push_back({name, false});
        char* p = room(depth + name.size() + 3);
        if (p == nullptr)
            return openSlow(name, depth, closeParent);
        if (closeParent) {
            *p++ = '>';
            *p++ = '\n';
        }
        for (size_t i = 0; i < depth; ++i)
            *p++ = '\t';
        *p++ = '<';
        commit(copy(p, name));
    }
    // An attribute of the element just opened, before its first child. As in the document, the
    // value ends at its first NUL byte.
    void attribute(std::string_view name, std::string_view value);
    // Numbers as the settings files write them: signed and unsigned decimal, and hexadecimal in
    // lower case without a prefix.
    void signedAttribute(std::string_view name, int32_t value) { number(name, value, 10); }
    void unsignedAttribute(std::string_view name, uint32_t value) { number(name, value, 10); }
    void hexAttribute(std::string_view name, uint32_t value) { number(name, value, 16); }
    // Ends the innermost open element.
    void close() {
        const Open element = open_.back();
        open_.pop_back();
        if (!element.hasChildren) {
            commit(copy(room(4), " />\n"));
            return;
        }
        const size_t depth = open_.size();
        char* p = room(depth + element.name.size() + 4);
        if (p == nullptr)
            return closeSlow(element.name, depth);
        for (size_t i = 0; i < depth; ++i)
            *p++ = '\t';
        *p++ = '<';
        *p++ = '/';
        p = copy(p, element.name);
        *p++ = '>';
        *p++ = '\n';
        commit(p);
    }

private:
    // The few bytes of most pieces go into the buffer inline: a call for each cost more than the
    // copying (these run once for every attribute of every step of every binding).
    template <class T> void number(std::string_view name, T value, int base) {
        constexpr size_t kDigits = 12; // "-2147483648" and "4294967295" fit
        char* p = room(name.size() + 4 + kDigits);
        if (p == nullptr)
            return numberSlow(name, int64_t(value), base);
        *p++ = ' ';
        p = copy(p, name);
        *p++ = '=';
        *p++ = '"';
        p = std::to_chars(p, p + kDigits, value, base).ptr;
        *p++ = '"';
        commit(p);
    }
    // The same for a name the size of the buffer, piece by piece.
    void numberSlow(std::string_view name, int64_t value, int base);
    void openSlow(std::string_view name, size_t depth, bool closeParent);
    void closeSlow(std::string_view name, size_t depth);

    // Copies a piece of a few bytes with fixed-size moves that the compiler inlines. The
    // destination has room for the whole piece.
    static char* copy(char* to, std::string_view piece) {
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
    // Room for n more bytes at the end of the buffer, flushed first when it lacks them; null
    // when n is more than the whole buffer, for the caller's slow path. Pieces are written
    // through it and counted in with commit().
    char* room(size_t n) {
        if (used_ + n > kBufferSize) {
            flush();
            if (n > kBufferSize)
                return nullptr;
        }
        return buffer_.get() + used_;
    }
    void commit(const char* end) { used_ = size_t(end - buffer_.get()); }
    void put(std::string_view text);
    void flush();

    // Writes to the file in pieces this large cost the kernel about what one whole write costs;
    // 64 KiB pieces took half as much again.
    static constexpr size_t kBufferSize = 256 * 1024;

    struct Open {
        std::string_view name;
        bool hasChildren;
    };
    pugi::xml_writer& out_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    std::vector<Open> open_;
};

// What write puts in a stream, as one string.
std::string xmlStreamText(const std::function<void(XmlStream&)>& write);

// Replaces the file at path by what write puts in a stream, atomically, as writeFileAtomically
// (config/XmlFile.h) does; the bytes go straight to the temporary file.
bool saveXmlStream(const std::filesystem::path& path, const std::function<void(XmlStream&)>& write);

} // namespace keylume
