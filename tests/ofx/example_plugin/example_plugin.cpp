// A small effect that exercises the support layer through a real host
// interface: a gain/tint filter with every parameter kind, keyframes, edit
// blocks, an overlay, GPU hand-over and deliberate failures on request.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "ofx_support.h"

namespace {

// Registers one OFX filter that multiplies, adds to or replaces the colour of float RGBA images by
// gain times tint. The factory declares clips and parameters and makes an ExamplePlugin for each
// instance; its render fetches the images, fills a GainProcessor and lets process() run either the
// CPU bands or a GPU hook. The cross overlay reads and writes the "center" parameter, which the
// pixels do not depend on. Parameters are looked up by name and choices by position, so a renamed
// parameter or a reordered option, these included, has to change in both places.
const char* const kFailOptions[] = {"None", "Suite status", "Runtime error", "Out of memory", "Worker thread"};

class ExamplePlugin;

// Multiplies the source by gain and tint (or adds, or replaces), row band by band.
class GainProcessor : public OFX::ImageProcessor {
 public:
  explicit GainProcessor(OFX::ImageEffect& effect) : OFX::ImageProcessor(effect) {}
  // Borrowed: render owns the image and has to keep it alive until process() returns.
  OFX::Image* src = nullptr;
  double gain = 1;
  double tint[3] = {1, 1, 1};
  // The position in the "mode" options: 0 multiplies, 1 adds, anything else replaces.
  int mode = 0;
  bool failOnWorker = false;
  // Stays empty unless a GPU hook has run, which is how render knows whether there is something to
  // report.
  std::string gpuNote;

  // The GPU hooks touch no pixels. They note which path the host's arguments led to, and render
  // sends the note on as a log message.
  void processImagesOpenCL() override {
    char text[96];
    std::snprintf(text, sizeof text, "opencl queue %p dst %p", _pOpenCLCmdQ, _dstImg->getPixelData());
    gpuNote = text;
  }
  void processImagesCUDA() override { gpuNote = _pCudaStream ? "cuda stream" : "cuda"; }
  void processImagesMetal() override { gpuNote = "metal"; }

  // Bands may run on several threads at once. Each call writes only its own rows, y1 up to but not
  // including y2, and reads the shared settings, which must not change meanwhile.
  void multiThreadProcessImages(OfxRectI band) override {
    // Spares the band that starts the window. With rows 0 to 100 in two halves, the one from 50
    // throws; if a single band covers the window, nothing does.
    if (failOnWorker && band.y1 != _renderWindow.y1) throw std::runtime_error("worker failed");
    for (int y = band.y1; y < band.y2; ++y) {
      // Asked once a row, so a cancelled render ends soon; the remaining rows of the band keep
      // what they held.
      if (_effect.abort()) return;
      for (int x = band.x1; x < band.x2; ++x) {
        auto* d = static_cast<float*>(_dstImg->getPixelAddress(x, y));
        auto* s = static_cast<float*>(src->getPixelAddress(x, y));
        if (!d) continue;
        for (int c = 0; c < 3; ++c) {
          // A pixel the source doesn't have counts as black, and as opaque further down.
          const double in = s ? s[c] : 0.0;
          // With gain 2 and tint 0.5, k is 1: an input of 0.25 gives 0.25 when multiplying, 1.25
          // when adding and 1 when replacing.
          const double k = gain * tint[c];
          d[c] = static_cast<float>(mode == 0 ? in * k : mode == 1 ? in + k : k);
        }
        // Alpha passes through, untouched by gain, tint and mode.
        d[3] = s ? s[3] : 1.0f;
      }
    }
  }
};

// A cross at the effect's centre that can be dragged. penDown takes hold and opens an edit block,
// penMotion writes the parameter, and penUp closes the block; the other pen calls pass the event
// back by returning false.
class CrossInteract : public OFX::OverlayInteract {
 public:
  CrossInteract(OfxInteractHandle handle, OFX::ImageEffect* effect);
  bool draw(const OFX::DrawArgs& args) override;
  bool penDown(const OFX::PenArgs& args) override;
  bool penMotion(const OFX::PenArgs& args) override;
  bool penUp(const OFX::PenArgs& args) override;
  void loseFocus(const OFX::FocusArgs&) override { hover_ = false; }

 private:
  // Turns the parameter, a fraction of the source's region, into the coordinates the pen and the
  // drawing use.
  OfxPointD centre(double time) const;
  // True from an accepted penDown to penUp; it keeps the opening and closing of the edit block in
  // pairs.
  bool dragging_ = false;
  bool hover_ = false;
};

class CrossDescriptor : public OFX::DefaultEffectOverlayDescriptor<CrossDescriptor, CrossInteract> {};

class ExamplePlugin : public OFX::ImageEffect {
 public:
  // The clips are looked up once and kept. Their names have to be those that describeInContext
  // defines.
  ExamplePlugin(OfxImageEffectHandle handle) : OFX::ImageEffect(handle) {
    source_ = fetchClip(kOfxImageEffectSimpleSourceClipName);
    output_ = fetchClip(kOfxImageEffectOutputClipName);
  }

  void render(const OFX::RenderArguments& args) override {
    // The number is the position in kFailOptions. 1 to 3 fail here, before any image is fetched; 4
    // is handed to the processor so that the error starts in a band.
    const int fail = fetchChoiceParam("fail")->getValueAtTime(args.time);
    if (fail == 1) OFX::throwSuiteStatusException(kOfxStatErrFormat);
    if (fail == 2) throw std::runtime_error("render refused");
    if (fail == 3) throw std::bad_alloc();

    // Owned here, so the images are released on the error paths below too.
    std::unique_ptr<OFX::Image> dst(output_->fetchImage(args.time));
    // An unconnected source gives a null image and ends in the plain failure below.
    std::unique_ptr<OFX::Image> src(source_->isConnected() ? source_->fetchImage(args.time) : nullptr);
    if (!dst || !src) OFX::throwSuiteStatusException(kOfxStatFailed);
    // The processor casts pixel addresses to float and indexes four components, so any other
    // layout would be read and written out of bounds.
    if (dst->getPixelDepth() != OFX::eBitDepthFloat || dst->getPixelComponents() != OFX::ePixelComponentRGBA ||
        src->getPixelDepth() != OFX::eBitDepthFloat || src->getPixelComponents() != OFX::ePixelComponentRGBA) {
      // Posted before the throw, as the status alone wouldn't tell the user what is wrong.
      setPersistentMessage(OFX::Message::eMessageError, "", "Example needs 100% float RGBA images.");
      OFX::throwSuiteStatusException(kOfxStatErrUnsupported);
    }

    GainProcessor p(*this);
    p.src = src.get();
    p.gain = fetchDoubleParam("gain")->getValueAtTime(args.time);
    fetchRGBParam("tint")->getValueAtTime(args.time, p.tint[0], p.tint[1], p.tint[2]);
    p.mode = fetchChoiceParam("mode")->getValueAtTime(args.time);
    p.failOnWorker = fail == 4;
    // Destination, window and GPU arguments all have to be set before process(), which picks its
    // path from them.
    p.setDstImg(dst.get());
    p.setRenderWindow(args.renderWindow);
    p.setGPURenderArgs(args);
    p.process();
    // Read after process() has returned, when the hooks are done with the note.
    if (!p.gpuNote.empty()) sendMessage(OFX::Message::eMessageLog, "gpu", p.gpuNote);
  }

  bool isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& clip, double& time) override {
    if (fetchDoubleParam("gain")->getValueAtTime(args.time) != 1.0 || fetchChoiceParam("mode")->getValueAtTime(args.time) != 0)
      return false;
    // The clip and time count only when true is returned: the host then uses the source at this
    // same time in place of a render, so the failure options are not reached either.
    clip = source_;
    time = args.time;
    return true;
  }

  // Asks for the whole source whatever window is rendered, in line with the tile support switched
  // off in describe.
  void getRegionsOfInterest(const OFX::RegionsOfInterestArguments& args, OFX::RegionOfInterestSetter& rois) override {
    rois.setRegionOfInterest(*source_, source_->getRegionOfDefinition(args.time));
  }

  void changedParam(const OFX::InstanceChangedArgs& args, const std::string& name) override {
    if (name == "mode") {
      fetchRGBParam("tint")->setEnabled(fetchChoiceParam("mode")->getValue() == 0);
    } else if (name == "reset") {
      IntParam* presses = fetchIntParam("presses");
      // Groups the changes below into one step for the host's undo.
      beginEditBlock("Example reset");
      presses->setValue(presses->getValue() + 1);
      DoubleParam* gain = fetchDoubleParam("gain");
      // An animated gain gets a key at the current time and keeps its other keys. Without keys a
      // plain set avoids starting an animation.
      if (gain->getNumKeys() > 0) {
        gain->setValueAtTime(args.time, 1.0);
      } else {
        gain->setValue(1.0);
      }
      fetchDouble2DParam("center")->setValue(0.5, 0.5);
      endEditBlock();
    } else if (name == "message") {
      const std::string text = fetchStringParam("note")->getValue();
      // Posting an empty note is the way to take the earlier message down.
      if (text.empty()) {
        clearPersistentMessage();
      } else {
        setPersistentMessage(OFX::Message::eMessageWarning, "note", text);
      }
    } else if (name == "center") {
      // The value can also change in the host's own controls, and the cross has to follow.
      redrawOverlays();
    }
  }

  OFX::Clip* source() const { return source_; }

 private:
  using DoubleParam = OFX::DoubleParam;
  using IntParam = OFX::IntParam;
  OFX::Clip* source_;
  OFX::Clip* output_;
};

CrossInteract::CrossInteract(OfxInteractHandle handle, OFX::ImageEffect* effect) : OFX::OverlayInteract(handle, effect) {}

OfxPointD CrossInteract::centre(double time) const {
  // The cast holds because this interact is attached only to this effect, by describe.
  auto* fx = static_cast<ExamplePlugin*>(_effect);
  const OfxRectD rod = fx->source()->getRegionOfDefinition(time);
  const OfxPointD c = fx->fetchDouble2DParam("center")->getValueAtTime(time);
  // For a region from 100 to 500, a centre of 0.25 lands at 100 + 0.25 * 400 = 200.
  return {rod.x1 + c.x * (rod.x2 - rod.x1), rod.y1 + c.y * (rod.y2 - rod.y1)};
}

bool CrossInteract::draw(const OFX::DrawArgs& args) {
  // There may be no drawing context to use; returning false says that nothing was drawn.
  if (!args.context.valid()) return false;
  const OfxPointD c = centre(args.time);
  // Ten screen pixels in the overlay's coordinates, so the cross keeps its size on the screen at
  // any zoom.
  const double s = 10 * args.pixelScale.x;
  // Lines take their points in pairs: the first two are the horizontal arm, the last two the
  // vertical one.
  const OfxPointD cross[4] = {{c.x - s, c.y}, {c.x + s, c.y}, {c.x, c.y - s}, {c.x, c.y + s}};
  // An ellipse is given by two opposite corners of its box, here a ring of 20 screen pixels
  // radius.
  const OfxPointD ring[2] = {{c.x - 2 * s, c.y - 2 * s}, {c.x + 2 * s, c.y + 2 * s}};
  args.context.setLineWidth(1.5f);
  if (dragging_ || hover_) {
    args.context.setColour(1.0f, 0.78f, 0.35f, 0.95f);
  } else {
    args.context.setColour(1.0f, 1.0f, 1.0f, 0.85f);
  }
  args.context.draw(kOfxDrawPrimitiveLines, cross, 4);
  args.context.setLineStipple(kOfxDrawLineStipplePatternDot);
  args.context.draw(kOfxDrawPrimitiveEllipse, ring, 2);
  // The pattern stays in force until changed, so it is put back before anything else is drawn.
  args.context.setLineStipple(kOfxDrawLineStipplePatternSolid);
  args.context.drawText("centre", OfxPointD{c.x + s, c.y + s}, kOfxDrawTextAlignmentLeft | kOfxDrawTextAlignmentBottom);
  return true;
}

bool CrossInteract::penDown(const OFX::PenArgs& args) {
  const OfxPointD c = centre(args.time);
  // The grab area has a radius of 14 screen pixels, inside the drawn ring. Farther out the press
  // is left to the host.
  if (std::hypot(args.penPosition.x - c.x, args.penPosition.y - c.y) > 14 * args.pixelScale.x) return false;
  dragging_ = true;
  // Stays open until penUp, so the many writes of a drag undo as one.
  _effect->beginEditBlock("Example drag");
  _effect->redrawOverlays();
  return true;
}

bool CrossInteract::penMotion(const OFX::PenArgs& args) {
  if (!dragging_) return false;
  auto* fx = static_cast<ExamplePlugin*>(_effect);
  const OfxRectD rod = fx->source()->getRegionOfDefinition(args.time);
  // The inverse of centre(): at 200 in a region from 100 to 500 the value is 0.25. The point goes
  // to the pen itself, so a press beside the centre makes it jump there on the first motion.
  // Outside the image the value leaves 0 to 1.
  fx->fetchDouble2DParam("center")->setValue((args.penPosition.x - rod.x1) / (rod.x2 - rod.x1),
                                             (args.penPosition.y - rod.y1) / (rod.y2 - rod.y1));
  return true;
}

bool CrossInteract::penUp(const OFX::PenArgs&) {
  // Without a drag there is no open edit block to close.
  if (!dragging_) return false;
  dragging_ = false;
  _effect->endEditBlock();
  _effect->redrawOverlays();
  return true;
}

// The identifier and the version, 1.2, are what a host tells plug-ins apart by and what saved
// projects refer to.
class ExampleFactory : public OFX::PluginFactoryHelper<ExampleFactory> {
 public:
  ExampleFactory() : OFX::PluginFactoryHelper<ExampleFactory>("org.kelva.example", 1, 2) {}

  void describe(OFX::ImageEffectDescriptor& desc) override {
    desc.setLabels("Example", "Example", "Kelva Example");
    desc.setPluginGrouping("Kelva Tests");
    std::string description = "Gain and tint, for testing the OFX layer.";
    // The host's description can be missing; the text then ends after its first sentence.
    // Otherwise its abilities are appended as 1 or 0, where they can be read from outside.
    if (const OFX::ImageEffectHostDescription* host = OFX::getImageEffectHostDescription()) {
      description += " Host: " + host->hostName + " " + host->versionLabel +
                     " overlays=" + (host->supportsOverlays ? "1" : "0") +
                     " opencl=" + (host->supportsOpenCLRender ? "1" : "0") +
                     " customParamInteract=" + (host->supportsCustomInteract ? "1" : "0") +
                     " draw=" + (host->supportsDrawSuite ? "1" : "0");
    }
    desc.setPluginDescription(description);
    desc.addSupportedContext(OFX::eContextFilter);
    desc.addSupportedContext(OFX::eContextGeneral);
    // The one depth offered, matching the check in render.
    desc.addSupportedBitDepth(OFX::eBitDepthFloat);
    desc.setSingleInstance(false);
    desc.setHostFrameThreading(false);
    desc.setSupportsMultiResolution(false);
    // Keeps to whole frames; the region of interest relies on the same choice.
    desc.setSupportsTiles(false);
    desc.setTemporalClipAccess(false);
    desc.setRenderTwiceAlways(false);
    desc.setSupportsMultipleClipPARs(false);
    desc.setRenderThreadSafety(OFX::eRenderFullySafe);
    desc.setSupportsOpenCLRender(true);
    desc.setSupportsCudaRender(true);
    desc.setSupportsCudaStream(false);
    desc.setSupportsMetalRender(true);
    desc.setOverlayInteractDescriptor(new CrossDescriptor);
  }

  // The context is ignored: filter and general get the same clips and parameters.
  void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) override {
    OFX::ClipDescriptor* src = desc.defineClip(kOfxImageEffectSimpleSourceClipName);
    src->addSupportedComponent(OFX::ePixelComponentRGBA);
    src->setTemporalClipAccess(false);
    src->setSupportsTiles(false);
    src->setIsMask(false);
    OFX::ClipDescriptor* dst = desc.defineClip(kOfxImageEffectOutputClipName);
    dst->addSupportedComponent(OFX::ePixelComponentRGBA);
    dst->setSupportsTiles(false);

    OFX::PageParamDescriptor* page = desc.definePageParam("Controls");
    OFX::GroupParamDescriptor* group = desc.defineGroupParam("grpMain");
    group->setLabels("Main", "Main", "Main");
    group->setOpen(false);
    page->addChild(*group);

    OFX::DoubleParamDescriptor* gain = desc.defineDoubleParam("gain");
    gain->setLabels("Gain", "Gain", "Gain");
    gain->setScriptName("gain");
    gain->setHint("Multiplier.");
    gain->setDefault(1.0);
    // The range bounds the value and the display range the slider, so 3 can be typed though the
    // slider ends at 2.
    gain->setRange(0, 4);
    gain->setDisplayRange(0, 2);
    gain->setIncrement(0.02);
    gain->setParent(*group);
    page->addChild(*gain);

    OFX::DoubleParamDescriptor* angle = desc.defineDoubleParam("angle");
    angle->setLabels("Angle", "Angle", "Angle");
    angle->setDoubleType(OFX::eDoubleTypeAngle);
    // Ten full turns either way, while the slider covers half a turn each way.
    angle->setRange(-3600, 3600);
    angle->setDisplayRange(-180, 180);
    page->addChild(*angle);

    OFX::Double2DParamDescriptor* center = desc.defineDouble2DParam("center");
    center->setLabels("Center", "Center", "Center");
    center->setDefault(0.5, 0.5);
    // A fraction of the source's region, where 0 to 1 is the image. The wider range lets the
    // centre lie up to two image widths or heights outside.
    center->setRange(-2, -2, 3, 3);
    center->setDisplayRange(0, 0, 1, 1);
    center->setParent(*group);
    page->addChild(*center);

    OFX::IntParamDescriptor* count = desc.defineIntParam("count");
    count->setLabels("Count", "Count", "Count");
    count->setDefault(3);
    count->setRange(0, 48);
    count->setDisplayRange(0, 48);
    page->addChild(*count);

    OFX::BooleanParamDescriptor* invert = desc.defineBooleanParam("invert");
    invert->setLabels("Invert", "Invert", "Invert");
    invert->setDefault(true);
    invert->setAnimates(false);
    // A change of this value doesn't ask the host for a new render.
    invert->setEvaluateOnChange(false);
    page->addChild(*invert);

    OFX::ChoiceParamDescriptor* mode = desc.defineChoiceParam("mode");
    mode->setLabels("Mode", "Mode", "Mode");
    // The order fixes the numbers that the processor, isIdentity and changedParam compare with, so
    // a new option belongs at the end.
    mode->appendOption("Multiply");
    mode->appendOption("Add");
    mode->appendOption("Replace");
    mode->setDefault(0);
    page->addChild(*mode);

    OFX::RGBParamDescriptor* tint = desc.defineRGBParam("tint");
    tint->setLabels("Tint", "Tint", "Tint");
    tint->setDefault(1, 1, 1);
    page->addChild(*tint);

    OFX::StringParamDescriptor* banner = desc.defineStringParam("banner");
    banner->setLabels("EXAMPLE", "EXAMPLE", "EXAMPLE");
    banner->setStringType(OFX::eStringTypeLabel);
    banner->setDefault("For tests.");
    banner->setIsSecret(true);
    banner->setEnabled(false);
    page->addChild(*banner);

    OFX::StringParamDescriptor* note = desc.defineStringParam("note");
    note->setLabels("Note", "Note", "Note");
    page->addChild(*note);

    OFX::PushButtonParamDescriptor* message = desc.definePushButtonParam("message");
    message->setLabels("Post Note", "Post Note", "Post Note");
    page->addChild(*message);

    OFX::PushButtonParamDescriptor* reset = desc.definePushButtonParam("reset");
    reset->setLabels("Reset", "Reset", "Reset");
    reset->setHint("Gain back to 1, center back to the middle.");
    page->addChild(*reset);

    OFX::ChoiceParamDescriptor* fail = desc.defineChoiceParam("fail");
    fail->setLabels("Fail", "Fail", "Fail");
    // Appended in array order, so the chosen position is the number render tests.
    for (const char* option : kFailOptions) fail->appendOption(option);
    page->addChild(*fail);

    // A hidden count of presses on "reset", raised in changedParam. It doesn't animate, so one
    // value holds for all times.
    OFX::IntParamDescriptor* presses = desc.defineIntParam("presses");
    presses->setIsSecret(true);
    presses->setAnimates(false);
    presses->setParent(*group);
  }

  OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override {
    return new ExamplePlugin(handle);
  }
};

}  // namespace

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids) {
  // The array keeps a pointer, so the factory has to outlive this call; being static, it is also
  // made only once.
  static ExampleFactory factory;
  ids.push_back(&factory);
}
