// Host undo steps for the plug-in's own parameter writes. Some hosts refuse
// edit blocks (answer the begin or end call with an error); the writes must
// happen anyway, so every block is best effort.
#pragma once

#include "ofxs_params.h"

// Opens an edit block; false when the host refused it (nothing to close then).
bool openEditBlock(OFX::ParamSet& params, const char* name);
// Closes a block that openEditBlock opened; a refusal is ignored.
void closeEditBlock(OFX::ParamSet& params);

// One undo step for everything written while it lives.
class EditBlock {
 public:
  EditBlock(OFX::ParamSet& params, const char* name) : params_(params), open_(openEditBlock(params, name)) {}
  ~EditBlock() {
    if (open_) closeEditBlock(params_);
  }
  EditBlock(const EditBlock&) = delete;
  EditBlock& operator=(const EditBlock&) = delete;

 private:
  OFX::ParamSet& params_;
  bool open_;
};
