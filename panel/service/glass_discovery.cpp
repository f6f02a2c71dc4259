#include "panel/service/glass_discovery.h"

#include "common/user_folders.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelva {
namespace {

const char* const kFileName = "glass_service.json";
const char* const kTemporaryName = "glass_service.json.tmp";

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// A folder below `parent`, never through a symbolic link.
int openSubfolder(int parent, const std::string& name)
{
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens `folder`, which must lie below the discovery base, one component at a time.
Fd openBelowBase(const std::string& folder)
{
    const std::string base = glassDiscoveryBase();
    if (base.empty() || folder.compare(0, base.size() + 1, base + "/") != 0)
        return Fd();
    Fd current(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::size_t at = base.size() + 1;
    while (current.get() >= 0 && at <= folder.size()) {
        std::size_t end = folder.find('/', at);
        if (end == std::string::npos)
            end = folder.size();
        const std::string name = folder.substr(at, end - at);
        if (name.empty() || name == "." || name == "..")
            return Fd();
        current = Fd(openSubfolder(current.get(), name));
        at = end + 1;
    }
    return current;
}

// The names of the real folders (not links) directly inside an open folder.
std::vector<std::string> subfolders(int folder)
{
    std::vector<std::string> names;
    const int copy = ::dup(folder);
    if (copy < 0)
        return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The first bytes of an open file, at most `limit` of them.
std::string readAtMost(int fd, std::size_t limit)
{
    std::string text(limit, '\0');
    std::size_t done = 0;
    while (done < limit) {
        const ssize_t n = ::read(fd, &text[done], limit - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    return text;
}

// Puts another run's discovery file, taken aside, back at its name, unless a newer one stands
// there by now, which would have replaced it anyway. True when the aside name is to go: a second
// name of the file is back, or the newer file holds the name. Never replaces a file.
bool putBack(int dir, const std::string& aside)
{
    if (::renameat2(dir, aside.c_str(), dir, kFileName, RENAME_NOREPLACE) == 0)
        return false;
    if (errno == EINVAL || errno == ENOSYS) // a file system without the flag
        return ::linkat(dir, aside.c_str(), dir, kFileName, 0) == 0 || errno == EEXIST;
    return errno == EEXIST;
}

} // namespace

std::string glassDiscoveryBase()
{
    const std::string root = roamingDataRoot();
    return root.empty() ? root : root + "/Adobe/UXP/PluginsStorage/PPRO";
}

std::vector<std::string> glassDiscoveryFolders()
{
    std::vector<std::string> folders;
    const std::string base = glassDiscoveryBase();
    if (base.empty())
        return folders;
    const Fd top(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.get() < 0)
        return folders;
    for (const std::string& first : subfolders(top.get())) {
        const Fd level1(openSubfolder(top.get(), first));
        if (level1.get() < 0)
            continue;
        for (const std::string& second : subfolders(level1.get())) {
            const Fd level2(openSubfolder(level1.get(), second));
            if (level2.get() < 0)
                continue;
            const Fd product(openSubfolder(level2.get(), "com.quillmere.kelva"));
            if (product.get() < 0)
                continue;
            const Fd data(openSubfolder(product.get(), "PluginData"));
            if (data.get() >= 0)
                folders.push_back(base + "/" + first + "/" + second + "/com.quillmere.kelva/PluginData");
        }
    }
    return folders;
}

std::string glassDiscoveryText(int port, const std::string& token, unsigned pid)
{
    return "{\"v\":1,\"port\":" + std::to_string(port) + ",\"token\":\"" + token + "\",\"pid\":" + std::to_string(pid) + "}";
}

bool writeGlassDiscoveryFile(const std::string& folder, const std::string& text)
{
    const Fd dir = openBelowBase(folder);
    if (dir.get() < 0)
        return false;
    ::unlinkat(dir.get(), kTemporaryName, 0); // a leftover of a run that ended mid-write
    const Fd file(::openat(dir.get(), kTemporaryName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0)
        return false;
    if (!writeAll(file.get(), text) || ::fsync(file.get()) != 0 ||
        ::renameat(dir.get(), kTemporaryName, dir.get(), kFileName) != 0) {
        ::unlinkat(dir.get(), kTemporaryName, 0);
        return false;
    }
    return true;
}

void removeGlassDiscoveryFile(const std::string& folder, const std::string& token,
                              const std::function<void()>& whileAside)
{
    const Fd dir = openBelowBase(folder);
    if (dir.get() < 0)
        return;
    // Judged under a name of this process's own: a service that writes its file meanwhile puts
    // it at the name, where it is neither judged nor removed.
    const std::string aside = std::string(kFileName) + "." + std::to_string(::getpid()) + ".stopping";
    if (::renameat(dir.get(), kFileName, dir.get(), aside.c_str()) != 0)
        return;
    if (whileAside)
        whileAside();
    bool ours = false;
    {
        // Non-blocking: a pipe put in the file's place cannot hold up the shut-down.
        const Fd file(::openat(dir.get(), aside.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // A discovery text is one short line; what lies past its length cannot make it this run's.
        ours = file.get() >= 0 && readAtMost(file.get(), 512).find("\"token\":\"" + token + "\"") != std::string::npos;
    }
    if (ours || putBack(dir.get(), aside))
        ::unlinkat(dir.get(), aside.c_str(), 0);
}

} // namespace kelva
