/*
 * Declares the effect's user controls to the host while the plugin is being described, before an
 * instance exists. describeParams creates one page and passes it through seven section functions,
 * whose call order sets the order of the controls. Each section builds its controls with small
 * typed helpers, which define the parameter, give it its default and limits, and then hand it to
 * place for labels, script name, hint and parent. The menu texts sit in one flat table that the
 * sections cut by fixed index, so table and slice calls must change together. The keys given here
 * are the names by which an instance later looks the parameters up.
 */
#include "param_set.h"

#include <initializer_list>
#include <string>
#include <vector>

// Holds the texts of every menu, not just the filters, one after another: filters 0-49, looks
// 50-52, glass sizes 53-55, presets 56-63, glass motions 64-74, motion styles 75-80, qualities
// 81-83, edge modes 84-88. A choice parameter's value is the position within its own block, so
// reordering entries changes what a stored value means. Inserting an entry shifts each later
// block, and the slice calls that read them must be moved by the same amount.
const char* const kFilterLabels[kFilterLabelCount] = {
    // Filters, by filter number.
    "Kaleidoscope", "Split Kaleidoscope", "Linear Prism - Circular", "Linear Prism - Rectangular", "Ghost - Subtle",
    "Ghost - Full", "Phantom - Half", "Phantom - Full", "Spectre", "Split Phantom", "Ripple - Core", "Ripple - Full",
    "Split Ripple - Arc", "Split Ripple - Wave", "Halo", "Split Halo", "Split Diopter (+2)", "Double Split (2x +1)",
    "Creative - Split Prism", "Creative - Distorted Lens", "Creative - Crystal", "Creative - Mirror Kaleidoscope",
    "Creative - Rainbow Prism", "Creative - Anamorphic Stretch", "Creative - Double Vision",
    "Creative - Fractured Glass", "Creative - Liquid Glass", "Creative - Radial Prism", "Creative - Dream Glass",
    "Spectral Streak - Neutral", "Spectral Streak - Amber", "Spectral Streak - Blue", "Spectral Streak - Spectrum",
    "Starburst - 4 Point", "Starburst - 6 Point", "Starburst - 8 Point", "Solar Ribbon - Clear",
    "Solar Ribbon - Amber", "Magnifying Glass", "Tilted Glass", "Asymmetric Prism", "Diffraction Glass",
    "Faceted Lens", "Organic Surround", "Stretch Glass", "Mirror Glass", "Swirl", "Optical Diffusion - Clear",
    "Optical Diffusion - Soft", "Optical Diffusion - Black",
    // Looks.
    "Subtle", "Standard", "Strong",
    // Glass sizes.
    "100 mm", "150 mm", "Custom",
    // Glass-motion presets.
    "Choose a preset...", "Quick Glass Pass", "Slow Horizontal Sweep", "Vertical Reveal", "Diagonal Flash",
    "Spinning Glass", "Handheld Drift", "Organic Pendulum",
    // Glass motions.
    "Static", "Horizontal Sweep", "Vertical Sweep", "Diagonal Sweep", "Arc Sweep", "Pass Through", "Push / Pull",
    "Spin Through", "Handheld", "Pendulum", "Custom (Keyframes)",
    // Motion styles.
    "Static", "Subtle Handheld", "Floating", "Organic Handheld", "Dynamic Handheld", "Controlled Oscillation",
    // Qualities.
    "Draft", "Standard", "High",
    // Edge modes.
    "Auto", "Clamp", "Mirror", "Repeat", "Transparent",
};

namespace {

using Desc = OFX::ImageEffectDescriptor;
using Page = OFX::PageParamDescriptor;
using Group = OFX::GroupParamDescriptor;

// Option labels kFilterLabels[first] .. kFilterLabels[first + count - 1].
std::vector<std::string> slice(std::size_t first, std::size_t count) {
  // Copies the pointers' texts into strings. Nothing checks the bounds, so first + count must not
  // pass the end of the table; the last block, slice(84, 5), reads entries 84 to 88.
  return std::vector<std::string>(kFilterLabels + first, kFilterLabels + first + count);
}

// Shared last step for value parameters and push buttons. It is a template so that one body serves
// the different descriptor types, which need only the label, script name, hint and parent setters.
// Either page or parent may be null.
template <typename D>
void place(D* p, Page* page, Group* parent, const char* label, const char* key, const char* hint) {
  // The three arguments are the normal, short and long label; giving the same text for each keeps
  // the name the same whichever one the host displays.
  p->setLabels(label, label, label);
  // The script name equals the key, so host scripts and the plugin's own lookups, such as
  // dbl("mix", time) in isIdentity, use one name.
  p->setScriptName(key);
  p->setHint(hint);
  // A null parent leaves the control at the top level, outside any group, as describeTopLevel
  // wants.
  if (parent) p->setParent(*parent);
  // Controls appear on the page in the order they are added. A null page leaves the parameter
  // defined but off the page, which the diagnostic parameter relies on.
  if (page) page->addChild(*p);
}

// min and max are the hard limits of the value, while dmin and dmax only set the span of the
// slider. Rotation, for instance, accepts -3600 to 3600 but its slider covers -180 to 180. The
// returned pointer lets a caller set further properties; the descriptor set owns the object.
OFX::DoubleParamDescriptor* dparam(Desc& d, Page* page, Group* parent, const char* key, const char* label,
                                   const char* hint, double def, double min, double max, double dmin, double dmax) {
  OFX::DoubleParamDescriptor* p = d.defineDoubleParam(key);
  p->setDefault(def);
  p->setRange(min, max);
  p->setDisplayRange(dmin, dmax);
  // One step is a hundredth of the slider span, not of the hard range: Global Mix (0 to 100) steps
  // by 1, Rotation (-180 to 180) by 3.6 and Refractive Index (1.2 to 2) by 0.008.
  p->setIncrement((dmax - dmin) / 100.0);
  place(p, page, parent, label, key, hint);
  return p;
}

// Takes no separate display limits: the slider spans the full range, so a seed's slider runs from
// 0 to 9999.
OFX::IntParamDescriptor* iparam(Desc& d, Page* page, Group* parent, const char* key, const char* label,
                                const char* hint, int def, int min, int max) {
  OFX::IntParamDescriptor* p = d.defineIntParam(key);
  p->setDefault(def);
  p->setRange(min, max);
  p->setDisplayRange(min, max);
  place(p, page, parent, label, key, hint);
  return p;
}

OFX::BooleanParamDescriptor* bparam(Desc& d, Page* page, Group* parent, const char* key, const char* label,
                                    const char* hint, bool def) {
  OFX::BooleanParamDescriptor* p = d.defineBooleanParam(key);
  p->setDefault(def);
  place(p, page, parent, label, key, hint);
  return p;
}

// def counts within options, not within kFilterLabels. The look menu passes slice(50, 3) and
// default 1, which is table entry 51, "Standard".
OFX::ChoiceParamDescriptor* cparam(Desc& d, Page* page, Group* parent, const char* key, const char* label,
                                   const char* hint, const std::vector<std::string>& options, int def) {
  OFX::ChoiceParamDescriptor* p = d.defineChoiceParam(key);
  // Options receive the values 0, 1, 2 and so on in the order they are appended, so this order has
  // to match the numbers the settings use.
  for (const std::string& option : options) p->appendOption(option);
  p->setDefault(def);
  place(p, page, parent, label, key, hint);
  return p;
}

// Creates a collapsible section and puts it on the page ahead of its members, so it must be called
// before the controls that name it as parent. It bypasses place, so a group has no script name or
// hint.
Group* group(Desc& d, Page* page, const char* key, const char* label, bool open) {
  Group* g = d.defineGroupParam(key);
  g->setLabels(label, label, label);
  g->setOpen(open);
  if (page) page->addChild(*g);
  return g;
}

// Two-component counterpart of dparam, with hard and display limits per axis. No increment is set,
// so the step is left to the host.
OFX::Double2DParamDescriptor* d2param(Desc& d, Page* page, Group* parent, const char* key, const char* label,
                                      const char* hint, OfxPointD def, OfxPointD min, OfxPointD max, OfxPointD dmin,
                                      OfxPointD dmax) {
  OFX::Double2DParamDescriptor* p = d.defineDouble2DParam(key);
  p->setDefault(def.x, def.y);
  p->setRange(min.x, min.y, max.x, max.y);
  p->setDisplayRange(dmin.x, dmin.y, dmax.x, dmax.y);
  place(p, page, parent, label, key, hint);
  return p;
}

void describeTopLevel(Desc& d, Page* page) {
  OFX::StringParamDescriptor* brand = d.defineStringParam("kelvaBrand");
  brand->setLabels("KELVA", "KELVA", "KELVA");
  brand->setScriptName("kelvaBrand");
  brand->setHint("Kelva - Creative glass for filmmakers. by quillmere.");
  brand->setStringType(OFX::eStringTypeLabel);
  brand->setDefault("Creative glass for filmmakers.");
  // Secret keeps the text out of the host's interface. Together with the disabled, non-animating
  // and non-evaluating settings below, the parameter cannot influence a render.
  brand->setIsSecret(true);
  brand->setEnabled(false);
  brand->setAnimates(false);
  brand->setEvaluateOnChange(false);
  page->addChild(*brand);

  // The option index is the filter number, so the first 50 table entries must stay in filter
  // order. Animation is off, so one filter holds for the whole clip and the set of enabled
  // controls does not depend on the frame.
  cparam(d, page, nullptr, "filter", "Optical Filter",
         "Virtual glass filter. Physical Glass filters model real handheld optical filters; Creative filters are "
         "original Kelva optics.",
         slice(0, 50), 0)
      ->setAnimates(false);
  cparam(d, page, nullptr, "look", "Look", "Creative intensity of the selected filter.", slice(50, 3), 1);
  dparam(d, page, nullptr, "proximity", "Proximity",
         "Distance of the glass from the lens: closer = larger, stronger, softer edges.", 50, 0, 100, 0, 100);
  dparam(d, page, nullptr, "shake", "Shake", "Handheld movement of the glass (the footage itself never moves).", 0, 0,
         100, 0, 100);
  // The hard range allows ten full turns each way for keyframed spins, while the slider stays
  // within half a turn. The angle type tells the host that the value is in degrees, so it may
  // offer a dial.
  dparam(d, page, nullptr, "rotation", "Rotation", "Rotation of the glass in degrees.", 0, -3600, 3600, -180, 180)
      ->setDoubleType(OFX::eDoubleTypeAngle);
  dparam(d, page, nullptr, "clarity", "Clarity", "Optical definition of the refracted image: 100 = sharp, 0 = soft.",
         50, 0, 100, 0, 100);
  dparam(d, page, nullptr, "feather", "Feather", "Softness of glass edges and facet boundaries.", 50, 0, 100, 0, 100);
  dparam(d, page, nullptr, "chroma", "Chroma", "Wavelength-dependent dispersion. 0 = neutral refraction.", 30, 0, 100,
         0, 100);
  // At 0 isIdentity hands the source clip straight through and the render is skipped, so the
  // minimum is a true bypass and not just a faint effect.
  dparam(d, page, nullptr, "mix", "Global Mix", "Blend with the original footage. 0 = untouched source.", 100, 0, 100,
         0, 100);
}

void describeGeometry(Desc& d, Page* page) {
  Group* g = group(d, page, "grpGeometry", "Optical Geometry", false);
  OFX::BooleanParamDescriptor* show = bparam(
      d, page, g, "showControls", "Show Glass Controls",
      "Draw the glass handles, values and filter arrows in the viewer (position, rotation, tilt, scale, proximity, "
      "pivot, clear zone). Editing aid only: never rendered or exported.",
      true);
  // The switch concerns the viewer overlay alone, so it takes no keyframes and, with evaluation
  // off, toggling it does not make the host render the frame again.
  show->setAnimates(false);
  show->setEvaluateOnChange(false);
  // The frame spans 0 to 1 on both axes, so the limits -2 and 3 let the glass centre go two frame
  // sizes past either side, far enough to be wholly out of view. The slider covers just the frame.
  d2param(d, page, g, "position", "Position",
          "Glass position, normalised to the frame (0.5, 0.5 = centre). Drag the handle in the viewer.", {0.5, 0.5},
          {-2, -2}, {3, 3}, {0, 0}, {1, 1});
  // Measured in glass radii and not in frame units like Position, so the pivot keeps its place on
  // the glass when the glass moves or changes size.
  d2param(d, page, g, "pivot", "Pivot",
          "Point the glass rotates around, in glass radii from its centre (0, 0 = centre). Drag the pivot handle in "
          "the viewer.",
          {0, 0}, {-5, -5}, {5, 5}, {-1.5, -1.5}, {1.5, 1.5});
  dparam(d, page, g, "scale", "Scale", "Size of the glass (%).", 100, 10, 400, 25, 250);
  dparam(d, page, g, "tiltX", "Tilt X", "Perspective tilt of the glass around its horizontal axis (degrees).", 0, -70,
         70, -45, 45);
  dparam(d, page, g, "tiltY", "Tilt Y", "Perspective tilt of the glass around its vertical axis (degrees).", 0, -70, 70,
         -45, 45);
  dparam(d, page, g, "strength", "Refraction Strength", "Amount of light bending (%).", 100, 0, 300, 0, 200);
  dparam(d, page, g, "ior", "Refractive Index", "Index of refraction of the virtual glass.", 1.52, 1, 2.4, 1.2, 2);
  dparam(d, page, g, "magnification", "Magnification", "Extra magnification through the glass (%).", 100, 25, 400, 70,
         160);
  dparam(d, page, g, "distortion", "Surface Distortion", "Amplitude of organic glass surfaces (ripple, liquid, lens).",
         100, 0, 400, 0, 250);
  // 0 is a marker for the filter's own count, not a request for no facets; code that reads this
  // value must treat it separately from 1 to 48.
  iparam(d, page, g, "facets", "Facet Count", "Number of facets / cells / rings. 0 = filter default.", 0, 0, 48);
  dparam(d, page, g, "irregularity", "Facet Irregularity", "Organic variation of facets, ripples and boundaries (%).",
         30, 0, 100, 0, 100);
  dparam(d, page, g, "separation", "Ghost Separation",
         "Length of ghosts, secondary images, light rays and diffusion (%).", 100, 0, 300, 0, 200);
  dparam(d, page, g, "opening", "Opening Size", "Size of the built-in clear opening / centre band (%).", 100, 0, 300, 0,
         200);
  dparam(d, page, g, "splitPos", "Split Position", "Position of the glass edge for split filters.", 0, -1, 1, -1, 1);
  dparam(d, page, g, "gap", "Diopter Gap", "Extra gap between the two Double Split elements (%).", 0, -50, 100, -50,
         100);
  // As with Facet Count, 0 stands for the filter's own power and not for a flat glass.
  dparam(d, page, g, "power", "Optical Power",
         "Diopter power of split diopters and the Magnifying Glass. 0 = filter default.", 0, 0, 10, 0, 6);
  dparam(d, page, g, "twist", "Swirl Twist", "Turn of the Swirl toward the edge; the sign sets the direction (%).", 60,
         -100, 100, -100, 100);
  // Options 0 and 1 are fixed sizes; option 2, table entry 55, is "Custom" and is the case for
  // which Custom Size below exists.
  cparam(d, page, g, "glassSize", "Glass Size", "Reference glass size (coverage and handling range).", slice(53, 3), 0);
  dparam(d, page, g, "customSize", "Custom Size (mm)", "Custom glass size in millimetres.", 120, 40, 300, 50, 250);
  dparam(d, page, g, "reflection", "Reflection Strength", "Faint Fresnel reflection of the scene on the glass (%).", 0,
         0, 100, 0, 100);
  dparam(d, page, g, "reflectionOffset", "Reflection Offset", "Offset of the reflected image.", 0, -100, 100, -100,
         100);
  bparam(d, page, g, "clearOn", "Clear Center", "Add a clear (unaffected) zone attached to the glass.", false);
  dparam(d, page, g, "clearSize", "Clear Size", "Radius of the clear zone (% of glass).", 25, 0, 100, 0, 100);
  dparam(d, page, g, "clearSoft", "Clear Softness", "Softness of the clear zone edge (% of glass).", 10, 0, 100, 0, 50);
  dparam(d, page, g, "clearAspect", "Clear Aspect", "Width / height of the clear zone.", 1, 0.2, 5, 0.3, 3);
  d2param(d, page, g, "clearOffset", "Clear Offset", "Offset of the clear zone inside the glass (glass radius units).",
          {0, 0}, {-2, -2}, {2, 2}, {-1, -1}, {1, 1});
}

void describeCamera(Desc& d, Page* page) {
  Group* g = group(d, page, "grpCamera", "Virtual Camera & Lens", false);
  dparam(d, page, g, "focal", "Virtual Focal Length",
         "Full-frame equivalent focal length of the virtual lens behind the glass (mm). Image effect only.", 50, 14,
         200, 14, 200);
  dparam(d, page, g, "aperture", "Virtual Aperture",
         "Virtual f-number: wide apertures soften glass edges and diopter blur. No exposure change.", 2.8, 1.4, 16,
         1.4, 16);
}

void describeFinish(Desc& d, Page* page) {
  Group* g = group(d, page, "grpFinish", "Optical Finish", false);
  dparam(d, page, g, "blur", "Blur", "Uniform optical blur inside the glass (%).", 0, 0, 100, 0, 100);
  dparam(d, page, g, "dirBlur", "Directional Blur", "Optical smear along the glass orientation (%).", 0, 0, 100, 0,
         100);
  dparam(d, page, g, "diffusion", "Diffusion", "Soft mist inside the glass (%).", 0, 0, 100, 0, 100);
  dparam(d, page, g, "bloom", "Highlight Bloom", "Glow around bright highlights seen through the glass (%).", 0, 0, 100,
         0, 100);
  dparam(d, page, g, "ghost", "Ghost Opacity", "Strength of ghosts, secondary images and light filters (%).", 100, 0,
         200, 0, 200);
  dparam(d, page, g, "threshold", "Highlight Threshold",
         "Brightness above which light filters and diffusion react (%).", 85, 0, 100, 0, 100);
  // Defined directly because there is no helper for colours, then passed to place like the rest.
  // The colour multiplies the light, so the default 1, 1, 1 leaves it unchanged.
  OFX::RGBParamDescriptor* tint = d.defineRGBParam("tint");
  tint->setDefault(1, 1, 1);
  place(tint, page, g, "Tint", "tint", "Colour of the glass (multiplies light through the glass only).");
  dparam(d, page, g, "saturation", "Saturation", "Saturation of the image seen through the glass (%).", 100, 0, 200, 0,
         200);
  // Counted in photographic stops, each a factor of two: the limits -4 and 4 mean one sixteenth
  // and sixteen times the light, and 0 changes nothing.
  dparam(d, page, g, "exposure", "Exposure", "Exposure compensation through the glass (stops).", 0, -4, 4, -2, 2);
  dparam(d, page, g, "preserveCenter", "Preserve Center", "Keep the centre of the frame untouched (%).", 0, 0, 100, 0,
         100);
}

void describeGlassMotion(Desc& d, Page* page) {
  Group* g = group(d, page, "grpGlassMotion", "Glass Motion", false);
  // Entry 0 is the prompt "Choose a preset...", so the seven real presets have the values 1 to 7.
  // Picking one is handled in changedParam, which writes other controls.
  OFX::ChoiceParamDescriptor* preset =
      cparam(d, page, g, "glassPreset", "Preset",
             "Load a Glass Motion preset (sets the controls below; keyframes are kept).", slice(56, 8), 0);
  preset->setAnimates(false);
  // The menu itself does not feed the image; the controls a preset writes do, and they trigger the
  // new render. Evaluating here as well would only add a redundant one.
  preset->setEvaluateOnChange(false);
  // The default 0 is "Static", so a new effect has no path motion until a move is chosen. The last
  // option, value 10, is "Custom (Keyframes)".
  cparam(d, page, g, "glassMotion", "Glass Motion",
         "Path of the glass through the frame. Shake & Drift still add the handheld tremor on top.", slice(64, 11), 0);
  dparam(d, page, g, "pathDirection", "Direction",
         "Direction of Diagonal, Arc and Pass Through moves (degrees, 0 = left to right).", 35, -180, 180, -180, 180);
  bparam(d, page, g, "pathReverse", "Reverse", "Run the move the other way.", false);
  // The minimum is above zero, so a pass cannot be given a length of nothing; Loop Duration has a
  // lower limit of 0.1 for its cycle in the same way.
  dparam(d, page, g, "pathDuration", "Duration", "Length of one pass or swing (seconds).", 3, 0.05, 120, 0.2, 12);
  // Negative offsets are allowed: -1 means that the move began a second before the clip, so the
  // first frame shows it already under way.
  dparam(d, page, g, "pathStart", "Start Offset", "When the move starts, from the start of the clip (seconds).", 0, -60,
         600, 0, 10);
  dparam(d, page, g, "pathSpeed", "Speed", "Speed of the move (%). Keyframe it for speed ramps.", 100, 0, 1000, 0, 300);
  dparam(d, page, g, "pathTravel", "Travel",
         "Distance travelled in one pass. 100 % = the glass enters and leaves the frame completely (its whole optical "
         "footprint clears the image); lower values stop short.",
         100, 0, 500, 0, 250);
  dparam(d, page, g, "pathAmplitude", "Amplitude", "Size of Pendulum, Handheld, Push / Pull and Pass Through moves (%).",
         30, 0, 200, 0, 100);
  dparam(d, page, g, "pathCurvature", "Curvature", "Bend of the Arc and Pendulum path (%).", 40, -200, 200, -100, 100);
  dparam(d, page, g, "pathEase", "Ease", "Ease in and out of the move (%).", 50, 0, 100, 0, 100);
  dparam(d, page, g, "pathRotation", "Rotation During Travel", "Rotation of the glass over one pass (degrees).", 0,
         -1440, 1440, -180, 180);
  dparam(d, page, g, "pathTilt", "Tilt During Travel", "Tilt of the glass over one pass (degrees).", 0, -60, 60, -30,
         30);
  dparam(d, page, g, "pathProximity", "Proximity Variation", "Glass comes closer mid-pass (%).", 0, -100, 100, -100,
         100);
  dparam(d, page, g, "pathIrregularity", "Irregularity", "Hand-made unevenness of the path (%).", 0, 0, 100, 0, 100);
  bparam(d, page, g, "pathLoop", "Loop", "Repeat the move.", false);
  bparam(d, page, g, "pathPingPong", "Ping Pong", "Go back and forth.", false);
  dparam(d, page, g, "motionBlur", "Motion Blur",
         "Optical blur from the glass moving during the exposure (% of a 180 degree shutter).", 0, 0, 200, 0, 100);
  // Separate from Motion Seed and Glass Seed, so the path can be varied without changing the shake
  // or the glass pattern. The keys differ for the same reason: parameters in all groups share one
  // set of names.
  iparam(d, page, g, "pathSeed", "Path Seed", "Variation of Handheld and Irregularity.", 1, 0, 9999);
}

void describeShakeAndDrift(Desc& d, Page* page) {
  Group* g = group(d, page, "grpMotion", "Shake & Drift", false);
  // Default 3 within this six-entry block is table entry 78, "Organic Handheld". The style gives
  // only the character; its amount comes from Shake at the top level, which starts at 0.
  cparam(d, page, g, "motionStyle", "Motion Style", "Character of the handheld movement (amount set by Shake).",
         slice(75, 6), 3);
  dparam(d, page, g, "shakeSpeed", "Shake Speed", "Speed of the handheld movement (%).", 100, 0, 500, 0, 300);
  dparam(d, page, g, "shakeFrequency", "Shake Frequency",
         "Amount of fast micro-tremor on top of the slow wander (%).", 30, 0, 100, 0, 100);
  // Although described in octaves, this is a double parameter: it takes fractional values and
  // steps by (5 - 1) / 100 = 0.04.
  dparam(d, page, g, "complexity", "Shake Complexity", "Detail of the movement path (noise octaves).", 3, 1, 5, 1, 5);
  dparam(d, page, g, "smoothness", "Motion Smoothness", "Higher = smoother, softer movement (%).", 50, 0, 100, 0, 100);
  dparam(d, page, g, "rotationSpeed", "Rotation Speed", "Continuous rotation of the glass (degrees per second).", 0,
         -720, 720, -90, 90);
  dparam(d, page, g, "driftX", "Drift X", "Constant horizontal drift (% of frame height per second).", 0, -100, 100,
         -20, 20);
  dparam(d, page, g, "driftY", "Drift Y", "Constant vertical drift (% of frame height per second).", 0, -100, 100, -20,
         20);
  dparam(d, page, g, "tiltAnimation", "Tilt Animation", "Slow random tilting of the glass (%).", 0, 0, 100, 0, 100);
  dparam(d, page, g, "surfaceSpeed", "Surface Speed", "Flow speed of the Liquid Glass surface (%).", 100, 0, 500, 0,
         300);
  iparam(d, page, g, "motionSeed", "Motion Seed", "Variation of the motion path.", 1, 0, 9999);
  bparam(d, page, g, "loop", "Loop", "Make the motion repeat seamlessly.", false);
  dparam(d, page, g, "loopDuration", "Loop Duration", "Loop length in seconds.", 4, 0.1, 120, 0.5, 20);
  // Animation stays on here, unlike for the filter or the preset, so the motion can be held for
  // part of a clip and released again by keyframes.
  bparam(d, page, g, "freeze", "Freeze Motion", "Hold the glass still (keyframable).", false);
}

void describeAdvanced(Desc& d, Page* page) {
  Group* g = group(d, page, "grpAdvanced", "Advanced", false);
  cparam(d, page, g, "quality", "Render Quality", "Draft for editing, High for final delivery. Geometry is identical.",
         slice(81, 3), 1);
  cparam(d, page, g, "edgeMode", "Edge Behavior", "How refraction samples beyond the frame edge.", slice(84, 5), 0);
  iparam(d, page, g, "seed", "Glass Seed", "Variation of procedural glass (facets, ripples, cracks).", 1, 0, 9999);
  // Push buttons carry no value, default or range. A press reaches the instance through
  // changedParam under this key, so the key has to match the name tested there.
  OFX::PushButtonParamDescriptor* randomize = d.definePushButtonParam("randomize");
  place(randomize, page, g, "Randomize", "randomize", "Generate a new, balanced variation of the current filter.");
  OFX::PushButtonParamDescriptor* reset = d.definePushButtonParam("reset");
  place(reset, page, g, "Reset Controls", "reset",
        "Reset main and geometry controls to their defaults (animated controls keep their keys).");

  // Kept with the project but never shown: the Randomize counter, and the
  // diagnostic view (the render reads the per-user "diagnostic" file instead).
  OFX::IntParamDescriptor* count = d.defineIntParam("randomCount");
  count->setDefault(0);
  count->setIsSecret(true);
  // A counter has one value for the whole project; keyframes would make it depend on the time at
  // which it is read.
  count->setAnimates(false);
  count->setParent(*g);
  // Passes a null page but a real group, so place sets the parent and skips the page. The secret
  // flag below then hides it inside the group as well.
  OFX::IntParamDescriptor* diagnostic = iparam(d, nullptr, g, "diagnostic", "Diagnostic View", "", 0, 0, 7);
  diagnostic->setIsSecret(true);
  diagnostic->setAnimates(false);
}

}  // namespace

// Entry point, run on the descriptor. A single page serves all sections, and the call order is the
// order of the groups on it. Each section creates its own group, so sections can be reordered
// without breaking one another, but a key must stay unique across all of them.
void describeParams(Desc& d) {
  Page* page = d.definePageParam("Controls");
  describeTopLevel(d, page);
  describeGeometry(d, page);
  describeCamera(d, page);
  describeFinish(d, page);
  describeGlassMotion(d, page);
  describeShakeAndDrift(d, page);
  describeAdvanced(d, page);
}
