#include "config/XmlFile.h"

#include "config/RegularFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace keylume {
namespace {

class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : out_(out) {}
    void write(const void* data, size_t size) override {
        out_.append(static_cast<const char*>(data), size);
    }

private:
    std::string& out_;
};

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Hands the serialiser's small pieces to a file in large writes; the first failure is kept and
// later pieces are dropped.
class FileWriter : public pugi::xml_writer {
public:
    explicit FileWriter(int fd) : fd_(fd) { buffer_.reserve(kCapacity); }
    void write(const void* data, size_t size) override {
        const std::string_view piece(static_cast<const char*>(data), size);
        // A piece of half the buffer or more (a stream's own full buffer) goes to the file as
        // it is: copying it here would only delay it.
        if (size >= kCapacity / 2) {
            flush();
            ok_ = ok_ && writeAll(fd_, piece);
            return;
        }
        if (buffer_.size() + size > kCapacity)
            flush();
        buffer_.append(piece);
    }
    // Writes what is left; false when any write failed.
    bool finish() {
        flush();
        return ok_;
    }

private:
    void flush() {
        ok_ = ok_ && writeAll(fd_, buffer_);
        buffer_.clear();
    }

    static constexpr size_t kCapacity = 64 * 1024;
    int fd_;
    std::string buffer_;
    bool ok_ = true;
};

// The one serialisation of every settings file, whether to a string or to a file.
void writeXml(const pugi::xml_document& doc, pugi::xml_writer& writer) {
    // pugixml writes "<?xml version=\"1.0\"?>" itself when the document has no declaration node,
    // with an encoding attribute only for Latin-1; UTF-8 therefore gets none.
    doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
}

// Opens a new, uniquely named file beside path; -1 when none can be created.
int createTemporary(const std::filesystem::path& path, std::filesystem::path& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()),
                      counter++);
        tempPath = path;
        tempPath += suffix;
        // 0666 so that the process's umask decides, as for any newly created file.
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Reads the whole file into text when it is a regular file this user may read (see
// readRegularFile: a FIFO in the file's place is seen for what it is rather than waited on).
XmlFileState readSettingsFile(const std::filesystem::path& path, std::string& text) {
    FileContents contents = readRegularFile(path);
    if (contents.refusal == FileRefusal::Missing)
        return XmlFileState::Missing;
    if (!contents.ok())
        return XmlFileState::Unreadable;
    text = std::move(contents.text);
    return XmlFileState::Loaded;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// True when text is an XML declaration (after an optional UTF-8 byte order mark) with nothing but
// blanks around it: how an empty list is saved.
bool isDeclarationOnly(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    if (!text.starts_with("<?xml") || text.size() < 6 || (!isBlank(text[5]) && text[5] != '?'))
        return false;
    const size_t end = text.find("?>");
    if (end == std::string_view::npos || text.substr(0, end).find('\0') != std::string_view::npos)
        return false;
    for (char c : text.substr(end + 2))
        if (!isBlank(c))
            return false;
    return true;
}

// True when a NUL byte is followed by anything but NULs and blanks. The parser ends the document
// at the first NUL; a tail of zeros is harmless, text behind it is not.
bool textAfterNul(std::string_view text) {
    const size_t nul = text.find('\0');
    if (nul == std::string_view::npos)
        return false;
    for (char c : text.substr(nul))
        if (c != '\0' && !isBlank(c))
            return true;
    return false;
}

// The process id of a temporary file name's "<pid>.<n>.tmp" tail; none for any other tail.
std::optional<pid_t> temporaryOwner(std::string_view tail) {
    if (!tail.ends_with(".tmp"))
        return std::nullopt;
    tail.remove_suffix(4);
    const size_t dot = tail.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == tail.size())
        return std::nullopt;
    const auto digits = [](std::string_view s) {
        return s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(tail.substr(0, dot)) || !digits(tail.substr(dot + 1)) || dot > 9)
        return std::nullopt;
    const long pid = std::stol(std::string(tail.substr(0, dot)));
    if (pid <= 0)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

} // namespace

std::string xmlText(const pugi::xml_document& doc) {
    std::string out;
    StringWriter writer(out);
    writeXml(doc, writer);
    return out;
}

XmlFileState readXmlFile(pugi::xml_document& doc, const std::filesystem::path& path,
                         bool acceptEmpty) {
    doc.reset();
    removeStaleTemporaries(path);
    std::string text;
    if (XmlFileState state = readSettingsFile(path, text); state != XmlFileState::Loaded)
        return state;
    auto result =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (result && !textAfterNul(text))
        return XmlFileState::Loaded;
    // pugixml reports a document without elements as an error, but that is how an empty list
    // is written: the declaration alone.
    if (acceptEmpty && result.status == pugi::status_no_document_element &&
        isDeclarationOnly(text)) {
        doc.reset();
        return XmlFileState::Loaded;
    }
    doc.reset();
    return XmlFileState::NotXml;
}

bool loadXmlFile(pugi::xml_document& doc, const std::filesystem::path& path, bool acceptEmpty) {
    return readXmlFile(doc, path, acceptEmpty) == XmlFileState::Loaded;
}

namespace {

// The "<pid>.<n>.tmp" tail of a file name, found from its end; empty when it does not end so.
std::string_view temporaryTail(std::string_view name) {
    if (name.size() <= 4 || !name.ends_with(".tmp"))
        return {};
    const size_t count = name.rfind('.', name.size() - 5);
    if (count == std::string_view::npos || count == 0)
        return {};
    const size_t pid = name.rfind('.', count - 1);
    return pid == std::string_view::npos ? std::string_view() : name.substr(pid + 1);
}

// Removes the files of folder named "<prefix><pid>.<n>.tmp" whose process is gone; with an empty
// prefix, any name ending so.
void removeDeadTemporaries(const std::filesystem::path& folder, const std::string& prefix) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view tail =
            prefix.empty() ? temporaryTail(name) : std::string_view(name).substr(prefix.size());
        std::optional<pid_t> pid = temporaryOwner(tail);
        // kill(pid, 0) fails with ESRCH only when no such process exists; a process of another
        // user (EPERM) may still be writing.
        if (pid && *pid != ::getpid() && ::kill(*pid, 0) != 0 && errno == ESRCH)
            ::unlink(it->path().c_str());
    }
}

} // namespace

void removeStaleTemporaries(const std::filesystem::path& path) {
    const std::string prefix = path.filename().string() + ".";
    if (prefix.size() == 1)
        return;
    removeDeadTemporaries(path.has_parent_path() ? path.parent_path() : ".", prefix);
}

void removeStaleTemporariesIn(const std::filesystem::path& folder) {
    removeDeadTemporaries(folder, {});
}

void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

namespace {

// Replaces the file at path by what fill writes to a temporary file beside it (see
// writeFileAtomically).
// The file a save replaces: path itself or, when path is a symbolic link (as dotfile managers
// make), the file it finally names, so that the link stays and its target takes the new text.
// A chain that does not end (a loop) gives the last link read; replacing it breaks nothing that
// still worked.
std::filesystem::path saveTarget(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(target, ec))
            return target;
        std::filesystem::path next = std::filesystem::read_symlink(target, ec);
        if (ec)
            return target;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

// Only a regular file (or nothing) may be replaced: a link to a device, a FIFO, a socket or a
// folder is refused, so a dotfile link gone astray never puts a settings file in the place of
// /dev/zero. Links along the way are resolved already (saveTarget), so lstat sees the end; a link
// still there ends a loop, and the rename replaces that link itself, never what it names.
bool replaceable(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

template <class Fill> bool replaceFile(const std::filesystem::path& link, Fill&& fill) {
    if (link.empty())
        return false;
    const std::filesystem::path path = saveTarget(link);
    // Checked before anything is made beside it, and again just before the rename.
    if (!replaceable(path))
        return false;
    removeStaleTemporaries(path);
    std::filesystem::path tempPath;
    int fd = createTemporary(path, tempPath);
    if (fd < 0)
        return false;

    struct stat old {};
    if (::stat(path.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);

    bool ok = fill(fd) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = replaceable(path) && ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }
    syncFolder(path.parent_path());
    return true;
}

} // namespace

bool writeFileAtomically(const std::filesystem::path& path, const std::string& text) {
    return replaceFile(path, [&](int fd) { return writeAll(fd, text); });
}

bool writeFileAtomically(const std::filesystem::path& path,
                         const std::function<bool(pugi::xml_writer&)>& write) {
    return replaceFile(path, [&](int fd) {
        FileWriter writer(fd);
        const bool written = write(writer);
        return writer.finish() && written;
    });
}

bool saveXmlFile(const pugi::xml_document& doc, const std::filesystem::path& path) {
    // Straight into the file: a large document is never held a second time as one string.
    return writeFileAtomically(path, [&](pugi::xml_writer& writer) {
        writeXml(doc, writer);
        return true;
    });
}

} // namespace keylume
