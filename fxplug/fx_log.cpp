/*
 * Passes each line to the shared logger with this plug-in's single log record.
 */
#include "fx_log.h"

#include "plugin_log.h"

namespace kelva_fxplug {

namespace {
kelva::PluginLog gLog{"Kelva Final Cut Pro.log", 1048576, {}};
}  // namespace

void logLine(const std::string& text) { kelva::appendLogLine(gLog, text); }

}  // namespace kelva_fxplug
