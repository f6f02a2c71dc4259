// Glass thumbnails of the library's cards: asked for by the cards in view, rendered one per
// timer tick on the window thread through the panel's glass renderer, kept for the run.
#include <algorithm>
#include <exception>

#include "glass/glass_renderer.h"
#include "panel.h"

namespace kelva {

const Image* Panel::glassThumb(int filter, int size) {
    const auto cached = thumbs.find(filter);
    const Image* have = cached != thumbs.end() ? cached->second.get() : nullptr;
    if (have && have->width >= size) return have;
    if (std::find(thumbQueue.begin(), thumbQueue.end(), filter) == thumbQueue.end()) thumbQueue.push_back(filter);
    if (!thumbJobPending) {
        thumbJobPending = true;
        // The timer may outlive the panel: it only runs the job while the panel still exists.
        platform->after(0, [this, alive = std::weak_ptr<char>(thumbJobGuard), size] {
            if (!alive.expired()) thumbJob(size);
        });
    }
    return have;  // a smaller one is drawn scaled until the larger one is ready
}

void Panel::thumbJob(int size) {
    thumbJobPending = false;
    // Closed meanwhile: the queue waits for the cards to ask again when the library reopens.
    if (!libraryOpen || thumbQueue.empty()) return;
    const int filter = thumbQueue.front();
    thumbQueue.erase(thumbQueue.begin());
    auto image = std::make_unique<Image>();
    try {
        glassRenderer->render(thumbnailPose(filter), size, size, image->rgba);
    } catch (const std::exception& failure) {
        platform->log("Library thumbnail of filter " + std::to_string(filter) + " failed: " + failure.what());
        return;
    }
    if (image->rgba.size() != static_cast<std::size_t>(size) * size * 4) return;
    image->width = image->height = size;
    // Unique across the run: a painter that caches by address must not mistake a new thumbnail
    // for a freed one that lived at the same address.
    image->revision = ++thumbRevision;
    thumbs[filter] = std::move(image);
    platform->repaint();
}

}  // namespace kelva
