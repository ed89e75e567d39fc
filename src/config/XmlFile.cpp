#include "config/XmlFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

// Makes the rename itself durable; a folder that cannot be synced is not an error.
void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string xmlText(const pugi::xml_document& doc) {
    std::string out;
    StringWriter writer(out);
    // pugixml writes "<?xml version=\"1.0\"?>" itself when the document has no declaration node,
    // with an encoding attribute only for Latin-1; UTF-8 therefore gets none.
    doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
    return out;
}

bool loadXmlFile(pugi::xml_document& doc, const std::filesystem::path& path, bool acceptEmpty) {
    // A directory in the file's place opens, and the parser would ask for memory by its
    // nonsensical size: only regular files are read.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        doc.reset();
        return false;
    }
    auto result = doc.load_file(path.c_str(), pugi::parse_default, pugi::encoding_utf8);
    if (result)
        return true;
    // pugixml reports a document without elements as an error, but that is how an empty list
    // is written.
    if (acceptEmpty && result.status == pugi::status_no_document_element) {
        doc.reset();
        return true;
    }
    return false;
}

bool writeFileAtomically(const std::filesystem::path& path, const std::string& text) {
    if (path.empty())
        return false;
    std::filesystem::path tempPath;
    int fd = createTemporary(path, tempPath);
    if (fd < 0)
        return false;

    struct stat old {};
    if (::stat(path.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);

    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }
    syncFolder(path.parent_path());
    return true;
}

bool saveXmlFile(const pugi::xml_document& doc, const std::filesystem::path& path) {
    return writeFileAtomically(path, xmlText(doc));
}

} // namespace keylume
