// A test host with the example bundle loaded, described in the filter
// context, and helpers to read what the plug-in declared.
#pragma once

#include <string>

#include "test_host.h"

namespace ofxtest {

class ExampleHost {
 public:
  explicit ExampleHost(HostOptions options = {});
  TestHost& host() { return host_; }
  // Loads, describes and describes in context; false with a reason on failure.
  bool ready(std::string* why);
  HostEffect* newInstance();
  HostParam* descriptorParam(const std::string& name);

 private:
  TestHost host_;
};

}  // namespace ofxtest
