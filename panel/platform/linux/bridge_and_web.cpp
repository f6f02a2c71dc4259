/*
 * Builds the bridge, web client and downloader from one stored settings object, and shuts both
 * transfer services down before the bridge.
 */
#include "platform/linux/bridge_and_web.h"

namespace kelva {

BridgeAndWeb::BridgeAndWeb(PostToWindow post, TextFn log, BridgeAndWebSettings settings)
    : settings_(std::move(settings)),
      bridge_(post, std::move(log), settings_.bridge),
      web_(post, settings_.web),
      downloads_(post, settings_.localData, settings_.web) {}

void BridgeAndWeb::shutdown() {
  web_.shutdown();
  downloads_.shutdown();
  bridge_.stop();
}

}  // namespace kelva
