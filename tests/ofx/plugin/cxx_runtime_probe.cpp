// A module linked the ordinary way, against the system's libstdc++: what a
// plug-in without its own runtime looks like to a host. It must fail to open
// beside the older runtime, or the foreign-runtime tests prove nothing.
#include <string>
#include <thread>

extern "C" __attribute__((visibility("default"))) int kelvaRuntimeProbe() {
  std::string text = std::to_string(42);
  std::thread worker([&text] { text += "!"; });
  worker.join();
  return static_cast<int>(text.size());
}
