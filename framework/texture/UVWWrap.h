// Wrap, mirror, crop and coverage of one UVW component, as the UVW generators apply them
// after their initial transform.
#pragma once

// wrap: 0 none, 1 wrap, 2 mirror; wrapMode 0 wraps on the 0.5 boundary (coordinates centred
// on 0), any other value on the integer boundary. Clears valid for a point outside the
// cropped or covered range; a NaN never counts as inside.
float wrapCropComponent(float x, int wrap, int crop, float coverage, int wrapMode, bool& valid);

// The mirror of wrap mode 0, applied after the final transform: period 2, 0..1 and back.
float mirrorCentred(float x);
