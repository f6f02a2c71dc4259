#pragma once
// Where the glass sits in a preview: the store fills it from the effect's values, the
// glass service from a request's query, and the glass renderer draws it.

namespace kelva {

struct GlassPose {
    int filter = 0;        // index of the effect's "filter" choice
    double tiltX = 0;      // degrees
    double tiltY = 0;      // degrees
    double rotation = 0;   // degrees
    double posX = 0.5;     // 0 to 1, 0.5 the centre
    double posY = 0.5;     // 0 to 1, 0.5 the centre, y growing upward
    double proximity = 50; // 0 to 100
    double scale = 100;    // percent
    bool hover = false;    // the pointer is over the glass view
    bool dim = false;      // no effect is connected
};

// The pose of every glass thumbnail in the filter library: turned a little toward the light.
inline GlassPose thumbnailPose(int filter)
{
    GlassPose pose;
    pose.filter = filter;
    pose.tiltX = 16;
    pose.tiltY = -18;
    pose.proximity = 40;
    return pose;
}

} // namespace kelva
