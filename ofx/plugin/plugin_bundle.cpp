// The bundle's plug-in list: the one factory, built on the host's first look
// at the binary and kept until the process ends. The support layer defines the
// exported entry points around it.
#include "kelva_factory.h"

namespace OFX {
namespace Plugin {

void getPluginIDs(PluginFactoryArray& ids) {
  static KelvaFactory factory;
  ids.push_back(&factory);
}

}  // namespace Plugin
}  // namespace OFX
