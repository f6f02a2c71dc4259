/*
 * Catches what the begin and end calls throw, so a refused block reaches the caller as false or
 * not at all.
 */
#include "edit_block.h"

bool openEditBlock(OFX::ParamSet& params, const char* name) {
  try {
    params.beginEditBlock(name);
    return true;
  } catch (...) {
    return false;
  }
}

void closeEditBlock(OFX::ParamSet& params) {
  try {
    params.endEditBlock();
  } catch (...) {
  }
}
