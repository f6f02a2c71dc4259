#include "panel/service/glass_discovery.h"

#include "common/user_folders.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelva {
namespace {

const char* const kFileName = "glass_service.json";
const char* const kTemporaryName = "glass_service.json.tmp";
// Every change to a discovery folder (write, judge, remove) is made holding an flock on this
// file beside the discovery file, so that two services sharing the folder, which run under
// different single-instance locks when their machines or homes differ, are never mid-change
// at once. Readers take no lock: the discovery file only ever changes by a rename or unlink.
const char* const kLockName = "glass_service.json.lock";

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

// The names directly inside an open folder, without "." and "..".
std::vector<std::string> entryNames(int folder)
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
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// The names of the real folders (not links) directly inside an open folder.
std::vector<std::string> subfolders(int folder)
{
    std::vector<std::string> names;
    for (const std::string& name : entryNames(folder)) {
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            names.push_back(name);
    }
    return names;
}

// The folder's lock when nobody else holds it, kept while the returned file stays open;
// `locked` tells a lock held elsewhere from a failure. Never a blocking wait: a service of a
// machine that crashed or stopped can hold it until its lease ends, and a waiting service would
// neither serve nor heed a stop signal meanwhile.
Fd lockFolder(int dir, bool& locked)
{
    locked = false;
    Fd lock(::openat(dir, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.get() < 0)
        return lock;
    for (;;) {
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0)
            return lock;
        if (errno != EINTR) // over NFS even a try that does not wait is a call that can be cut short
            break;
    }
    locked = errno == EWOULDBLOCK;
    return Fd();
}

// What a writer that ended mid-change leaves: its temporary file, or a discovery file that an
// earlier version of the service took aside at its stop ("glass_service.json.<pid>.stopping").
bool isLeftover(const std::string& name)
{
    if (name == kTemporaryName)
        return true;
    const std::string prefix = std::string(kFileName) + ".";
    const std::string suffix = ".stopping";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return name.find_first_not_of("0123456789", prefix.size()) == name.size() - suffix.size();
}

// Only under the folder's lock: nobody is mid-change then, so every leftover is a dead writer's.
void clearLeftovers(int dir)
{
    for (const std::string& name : entryNames(dir))
        if (isLeftover(name))
            ::unlinkat(dir, name.c_str(), 0);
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

DiscoveryChange writeGlassDiscoveryFile(const std::string& folder, const std::string& text)
{
    const Fd dir = openBelowBase(folder);
    if (dir.get() < 0)
        return DiscoveryChange::failed;
    bool locked = false;
    const Fd lock = lockFolder(dir.get(), locked);
    if (lock.get() < 0)
        return locked ? DiscoveryChange::locked : DiscoveryChange::failed;
    clearLeftovers(dir.get());
    const Fd file(::openat(dir.get(), kTemporaryName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0)
        return DiscoveryChange::failed;
    if (!writeAll(file.get(), text) || ::fsync(file.get()) != 0 ||
        ::renameat(dir.get(), kTemporaryName, dir.get(), kFileName) != 0) {
        ::unlinkat(dir.get(), kTemporaryName, 0);
        return DiscoveryChange::failed;
    }
    return DiscoveryChange::done;
}

DiscoveryChange removeGlassDiscoveryFile(const std::string& folder, const std::string& token,
                                         const std::function<void()>& whileJudged)
{
    const Fd dir = openBelowBase(folder);
    if (dir.get() < 0)
        return DiscoveryChange::failed;
    // Under the lock the file judged is the file removed: nobody writes it in between.
    bool locked = false;
    const Fd lock = lockFolder(dir.get(), locked);
    if (lock.get() < 0)
        return locked ? DiscoveryChange::locked : DiscoveryChange::failed;
    clearLeftovers(dir.get());
    bool ours = false;
    {
        // Non-blocking: a pipe put in the file's place cannot hold up the shut-down.
        const Fd file(::openat(dir.get(), kFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // A discovery text is one short line; what lies past its length cannot make it this run's.
        ours = file.get() >= 0 && readAtMost(file.get(), 512).find("\"token\":\"" + token + "\"") != std::string::npos;
    }
    if (whileJudged)
        whileJudged();
    if (ours)
        ::unlinkat(dir.get(), kFileName, 0);
    return DiscoveryChange::done;
}

} // namespace kelva
