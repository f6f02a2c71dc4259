/*
 * Turns the parameters that the built plug-in describes into JSON definitions. The first call of
 * pluginDefinitions loads the bundle in a test host, runs the describe steps for the filter
 * context, converts the parameters and unloads the plug-in; later calls read the kept result. The
 * lookups for one key and for the filter labels work on that same array.
 */
#include "plugin_definitions.h"

#include <gtest/gtest.h>

#include <map>

#include "test_host.h"

namespace kelvatest {

namespace {

using ofxtest::HostParam;
using ofxtest::PropertySet;

// The control kinds a Fusion tool reports for the OFX parameter types.
std::string controlOf(const std::string& type) {
    if (type == kOfxParamTypeChoice) return "ComboControl";
    if (type == kOfxParamTypeBoolean) return "CheckboxControl";
    if (type == kOfxParamTypeDouble2D) return "OffsetControl";
    if (type == kOfxParamTypeRGB) return "ColorControl";
    if (type == kOfxParamTypePushButton) return "ButtonControl";
    if (type == kOfxParamTypeString) return "LabelControl";
    return "SliderControl";
}

Json numbers(const PropertySet& p, const char* name) {
    Json list(Json::Array);
    for (int i = 0; i < p.dimension(name); ++i) list.items.emplace_back(p.getDouble(name, i));
    return list;
}

Json definitionOf(const HostParam& param, const std::map<std::string, std::string>& groupLabels) {
    const PropertySet& p = param.props;
    const std::string& type = param.type;
    // OFX keeps booleans and choices as ints too, so their defaults have to be read with getInt.
    const bool integer = type == kOfxParamTypeInteger || type == kOfxParamTypeBoolean || type == kOfxParamTypeChoice;
    Json def(Json::Object);
    def.set("id", Json(param.name));
    def.set("name", Json(p.getString(kOfxPropLabel)));
    def.set("control", Json(controlOf(type)));
    // Looks up the direct parent only; a parameter whose parent is not a known group goes under
    // "Main".
    auto group = groupLabels.find(p.has(kOfxParamPropParent) ? p.getString(kOfxParamPropParent) : "");
    def.set("group", Json(group != groupLabels.end() ? group->second : "Main"));
    def.set("integer", Json(integer));
    if (p.has(kOfxParamPropDefault) && type != kOfxParamTypeString) {
        if (type == kOfxParamTypeDouble2D) def.set("defaultXY", numbers(p, kOfxParamPropDefault));
        else if (integer) def.set("default", Json(static_cast<double>(p.getInt(kOfxParamPropDefault))));
        else def.set("default", Json(p.getDouble(kOfxParamPropDefault)));
    }
    // Booleans and choices get no range even if the plug-in sets one. The display range is added
    // only when it is present.
    if (p.has(kOfxParamPropMin) && (type == kOfxParamTypeDouble || type == kOfxParamTypeInteger)) {
        const bool asInt = type == kOfxParamTypeInteger;
        auto read = [&](const char* name) {
            return Json(asInt ? static_cast<double>(p.getInt(name)) : p.getDouble(name));
        };
        def.set("min", read(kOfxParamPropMin));
        def.set("max", read(kOfxParamPropMax));
        if (p.has(kOfxParamPropDisplayMin)) {
            def.set("dmin", read(kOfxParamPropDisplayMin));
            def.set("dmax", read(kOfxParamPropDisplayMax));
        }
    }
    // Digits set by the plug-in win; otherwise whole-number kinds get 0 and the rest 2.
    def.set("precision", Json(p.has(kOfxParamPropDigits) ? p.getInt(kOfxParamPropDigits) : integer ? 0 : 2));
    if (type == kOfxParamTypeChoice) {
        Json options(Json::Array);
        for (const std::string& option : p.strings(kOfxParamPropChoiceOption)) options.items.emplace_back(option);
        def.set("options", std::move(options));
    }
    return def;
}

// Failures are reported with ADD_FAILURE, which lets a function that returns a value go on, and
// give an empty array.
Json loadDefinitions() {
    ofxtest::TestHost host;
    std::string why;
    Json defs(Json::Array);
    if (!host.loadBundle(KELVA_BUNDLE, &why)) {
        ADD_FAILURE() << "the plug-in bundle did not load: " << why;
        return defs;
    }
    if (host.loadPlugin() != kOfxStatOK || host.describe() != kOfxStatOK ||
        host.describeInContext(kOfxImageEffectContextFilter) != kOfxStatOK) {
        ADD_FAILURE() << "the plug-in did not describe itself";
        return defs;
    }
    const auto& params = host.contextDescriptor(kOfxImageEffectContextFilter)->params->params();
    // Labels are gathered in a pass of their own, so a parameter listed before its group still
    // finds it.
    std::map<std::string, std::string> groupLabels;
    for (const auto& param : params)
        if (param->type == kOfxParamTypeGroup) groupLabels[param->name] = param->props.getString(kOfxPropLabel);
    for (const auto& param : params)
        if (param->type != kOfxParamTypeGroup && param->type != kOfxParamTypePage)
            defs.items.push_back(definitionOf(*param, groupLabels));
    // `params` refers into the host, so the definitions are finished before the plug-in is
    // unloaded.
    host.unloadPlugin();
    return defs;
}

}  // namespace

const Json& pluginDefinitions() {
    // A failed load is kept as well: the failure is reported once, in the test that asked first,
    // and later callers see an empty array.
    static const Json defs = loadDefinitions();
    return defs;
}

const Json& pluginDefinition(const std::string& id) {
    for (const Json& def : pluginDefinitions().items)
        if (def["id"].str("") == id) return def;
    // Static, so the returned reference stays valid after the call.
    static const Json none;
    return none;
}

std::vector<std::string> pluginFilterLabels() {
    std::vector<std::string> labels;
    // The order is that of the choice options, so a label's position is the filter's number.
    // Without a filter definition the list is empty.
    for (const Json& option : pluginDefinition("filter")["options"].items) labels.push_back(option.text);
    return labels;
}

}  // namespace kelvatest
