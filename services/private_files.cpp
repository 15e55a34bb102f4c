#include "services/private_files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {

namespace {
constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;
constexpr mode_t ownerOnlyFolder = S_IRWXU;
} // namespace

bool writePrivateFile(const std::string& file, const std::string& text) {
    const std::string tmp = file + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly);
    if (fd < 0) return false;
    // A ".tmp" left by an older game keeps its mode through O_CREAT: close it before writing.
    bool ok = ::fchmod(fd, ownerOnly) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool keepPrivate(const std::string& file, bool create) {
    if (create) {
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, ownerOnly);
        if (fd < 0) return false;
        const bool ok = ::fchmod(fd, ownerOnly) == 0;
        return ::close(fd) == 0 && ok;
    }
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return (st.st_mode & 0777) == ownerOnly || ::chmod(file.c_str(), ownerOnly) == 0;
}

bool makePrivateFolder(const std::string& dir) {
    std::error_code ec;
    std::filesystem::path folder(dir);
    if (folder.filename().empty()) folder = folder.parent_path(); // "DIR/" names DIR
    if (!std::filesystem::exists(folder, ec)) {
        if (folder.has_parent_path() && !folder.parent_path().empty())
            std::filesystem::create_directories(folder.parent_path(), ec);
        ::mkdir(folder.c_str(), ownerOnlyFolder); // an EEXIST from a racing game is fine: it is checked below
    }
    return std::filesystem::is_directory(folder, ec);
}

} // namespace zv
