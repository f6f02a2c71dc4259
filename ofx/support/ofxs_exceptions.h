// Exceptions of the OFX support layer. The action dispatcher turns each of
// them into a status code, so none ever crosses the C boundary to the host.
#pragma once

#include <exception>
#include <string>

#include "ofx_core.h"

namespace OFX {

// Standard name of a status code ("kOfxStatFailed", ...).
const char* mapStatusToString(OfxStatus status);

namespace Exception {

// A suite call (or the plug-in itself) failed with a status code.
class Suite : public std::exception {
 public:
  explicit Suite(OfxStatus status, std::string what = {});
  OfxStatus getStatusCode() const noexcept { return status_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  OfxStatus status_;
  std::string text_;
};

// The host does not know a property the layer asked for; what() is its name.
class PropertyUnknownToHost : public std::exception {
 public:
  explicit PropertyUnknownToHost(std::string name) : name_(std::move(name)) {}
  const char* what() const noexcept override { return name_.c_str(); }

 private:
  std::string name_;
};

// The host refused a property's value; what() is the property name.
class PropertyValueIllegalToHost : public std::exception {
 public:
  explicit PropertyValueIllegalToHost(std::string name) : name_(std::move(name)) {}
  const char* what() const noexcept override { return name_.c_str(); }

 private:
  std::string name_;
};

// The host lacks a suite or feature the plug-in needs; what() names it.
class HostInadequate : public std::exception {
 public:
  explicit HostInadequate(std::string what) : what_(std::move(what)) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

// A parameter or clip was fetched as the wrong kind, or does not exist.
class TypeRequest : public std::exception {
 public:
  explicit TypeRequest(std::string what) : what_(std::move(what)) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

}  // namespace Exception

// Throws Exception::Suite for any error status; OK and the reply codes pass.
void throwSuiteStatusException(OfxStatus status);

// Throws Exception::HostInadequate naming what is missing.
[[noreturn]] void throwHostMissingSuiteException(const std::string& name);

// The status a host should see for the exception being handled. Call only
// inside a catch block.
OfxStatus statusOfCurrentException() noexcept;

}  // namespace OFX
