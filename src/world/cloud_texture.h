// The cloud texture of the sky, random on every run.
#pragma once

// Seeds the generator and fills CloudTexture with palette indices 21..41:
// the three steps below, in order.
void BuildCloudTexture();

// Grows intensities 0..56 row by row from a random walk.
void GrowCloudTexture();
// Twenty in-place smoothing passes.
void SmoothCloudTexture();
// One of them.
void SmoothCloudTexturePass();
// Maps intensities into the sky colours 21..41.
void RemapCloudTexture();
