/*
 * Builds one definition from a Json object, passing each field's current value as the fallback.
 */
#include "param_def.h"

#include "json_read.h"

namespace kelva {

ParamDef parseParamDef(const Json& object) {
    ParamDef def;
    def.id = readText(object["id"]);
    def.name = readText(object["name"]);
    def.control = readText(object["control"]);
    def.group = readText(object["group"], def.group);
    def.integer = readFlag(object["integer"], def.integer);
    def.defaultValue = readNumber(object["default"], def.defaultValue);
    const Json& xy = object["defaultXY"];
    // A shorter array leaves both coordinates at 0.5; in a longer one each falls back alone, so
    // [0.2, "x"] gives 0.2 and 0.5.
    if (xy.kind == Json::Array && xy.items.size() >= 2) {
        def.defaultX = readNumber(xy.items[0], def.defaultX);
        def.defaultY = readNumber(xy.items[1], def.defaultY);
    }
    def.min = readNumber(object["min"], def.min);
    def.max = readNumber(object["max"], def.max);
    // The displayed range does not follow min and max: with max 10 and no dmax, dmax stays 1.
    def.dmin = readNumber(object["dmin"], def.dmin);
    def.dmax = readNumber(object["dmax"], def.dmax);
    def.precision = readInt(object["precision"], def.precision);
    const Json& options = object["options"];
    // An option that is not text becomes an empty label, so later ones keep their positions.
    if (options.kind == Json::Array)
        for (const Json& option : options.items) def.options.push_back(readText(option));
    return def;
}

}  // namespace kelva
