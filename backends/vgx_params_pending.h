/*
 * Declares the parameter block as four-byte ints and floats only, so the order of the fields alone
 * fixes its layout.
 */
#pragma once
// Interim copy of the parameter block until the engine's kernel text lands.
struct VgxParams {
  int srcX1, srcY1, srcW, srcH, srcRow;
  int dstX1, dstY1, dstRow;
  int winX1, winY1, winW, winH;
  float frameX1, frameY1, frameW, frameH;
  int mode, taps, spectral, edgeMode, straightAlpha, diag, ss, pad2;
  float cx, cy, rot, radius, tiltX, tiltY, strength, chroma, softness, feather, edgeSoft, ghost, separation,
      facets, irregular, seed, distortion, power, gap, split, opening, magnify, time, clearOn, clearSize, clearSoft,
      clearAspect, clearX, clearY, reflect, reflectOff, diffusion, bloom, dirBlur, tintR, tintG, tintB, saturation,
      exposure, preserveCenter, mix, blurAbs, threshold, twist, mbX, mbY;
  int hiLevels, hiSource, hiTotal, pad3;
  int hiW[8], hiH[8], hiOff[8];
  float specK[8], specW[24];
};
// 70 scalars up to mbY, 4 ints, 24 array ints and 32 array floats: 130 * 4 = 520. Swapped fields
// keep this size.
static_assert(sizeof(VgxParams) == 520, "parameter block");
