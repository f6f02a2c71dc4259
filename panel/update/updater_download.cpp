// Download, verification and install of the offered installer.
#include <algorithm>

#include "json_read.h"
#include "release_offer.h"
#include "updater.h"

namespace kelva {

namespace {
const char* const kMismatch = "The download does not match the signed release (size or SHA-256). It was deleted.";
const char* const kChecking = "Checking the installer\xE2\x80\xA6";
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void Updater::download() {
    const std::string url = readText(info["url"]);
    if (url.empty() || state == "downloading") return;
    state = "downloading";
    status.clear();
    cancelRequested = false;
    path.clear();
    expectedSha256_ = readText(info["sha256"]);
    expectedBytes_ = sizeInBytes(info["size"]);
    const long long run = ++downloadRun_;
    std::weak_ptr<bool> alive = alive_;
    platform_.download(url, readText(info["name"]),
                       [this, alive, run](const std::string& file, const std::string& sha256, long long bytes) {
                           if (!alive.lock()) return;
                           if (run != downloadRun_) return;  // an older offer's transfer
                           onDownloaded(file, sha256, bytes);
                       });
    platform_.repaint();
    tick(run);
}

void Updater::tick(long long run) {
    if (run != downloadRun_ || state != "downloading") return;
    platform_.repaint();
    std::weak_ptr<bool> alive = alive_;
    platform_.after(0.25, [this, alive, run] {
        if (alive.lock()) tick(run);
    });
}

void Updater::onDownloaded(const std::string& file, const std::string& sha256, long long bytes) {
    if (file.empty()) {
        state = "error";
        status = cancelRequested ? "Download cancelled."
                                 : "The download failed. Check the internet connection and try again.";
    } else if (sha256 != expectedSha256_ || bytes != expectedBytes_) {
        platform_.deleteFile(file);
        state = "error";
        status = kMismatch;
    } else {
        state = "ready";
        path = file;
    }
    platform_.repaint();
}

void Updater::cancelDownload() {
    if (state != "downloading") return;
    cancelRequested = true;
    platform_.cancelDownload();
}

void Updater::install() {
    if (state != "ready" || path.empty() || checking) return;
    // The file may have changed since its download was checked: check it again, whole, on a
    // worker (a large installer takes a while) and say so meanwhile.
    checking = true;
    status = kChecking;
    platform_.repaint();
    const long long run = ++installRun_;
    std::weak_ptr<bool> alive = alive_;
    platform_.hashFile(path, [this, alive, run](bool ok, const std::string& sha256, long long bytes) {
        if (!alive.lock() || run != installRun_) return;
        onInstallerChecked(ok && sha256 == expectedSha256_ && bytes == expectedBytes_);
    });
}

// Any answer to the dialog, and a new offer, ends the install whose installer is still being
// checked: the check's end then neither opens the folder nor deletes the file.
void Updater::dropInstallCheck() {
    if (!checking) return;
    checking = false;
    ++installRun_;
    if (status == kChecking) status.clear();
}

void Updater::onInstallerChecked(bool matches) {
    checking = false;
    if (!matches) {
        platform_.deleteFile(path);
        path.clear();
        state = "error";
        status = kMismatch;
        platform_.repaint();
        return;
    }
    if (platform_.resolveRunning()) {
        status = "Save your projects and quit DaVinci Resolve, then click Install.";
        platform_.repaint();
        return;
    }
    // Never run the download: show it in the file manager and let the user install it.
    const std::string folder = folderOf(path);
    if (platform_.openFile(folder)) {
        show = false;
        status = "The verified installer is in " + folder + ".";
    } else {
        status = "The Updates folder could not be opened: " + folder;
    }
    platform_.repaint();
}

double Updater::downloadFraction() {
    const double size = readNumber(info["size"], 0);
    const double total = size > 1 ? size : 1;
    const double received = static_cast<double>(platform_.downloadProgress());
    return std::clamp(received / total, 0.0, 1.0);
}

}  // namespace kelva
