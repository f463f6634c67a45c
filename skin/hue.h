#pragma once
// The process-wide hue state: one angle in degrees (0 = no hue) and the
// 4 x 4 colour matrix built from it (the hue rotation of the SVG filter
// feColorMatrix, type hueRotate; alpha unchanged). User-interface thread
// only.

#include "skin/layoutvalues.h"

#include <QImage>

#include <array>

using HueMatrix = std::array<double, 16>;  // row-major, applied to (R, G, B, A)

// Stores the angle and rebuilds the matrix. Does nothing when the angle is
// the current one and the matrix exists; angle 0 empties the matrix.
void SetHueAngle(int angle);
int HueAngle();
// True when a non-zero angle is set (the matrix has its 16 entries).
bool HasHueMatrix();
// How many times a matrix has been built (lets tests see that setting the
// same angle twice builds it once).
int HueMatrixBuildCount();

// The matrix for an angle (identity-like for 0).
HueMatrix MakeHueMatrix(int angle);

// The colour tinted by the current matrix; kNoColor and all colours under
// angle 0 come back unchanged.
ColorRef TintColor(ColorRef color);

// Tints the pixels of a 32-bit image (RGB32 or ARGB32, non-premultiplied) in
// place with the current matrix. Does nothing without a matrix or for other
// formats.
void TintImagePixels(QImage &image);
// The same with an explicit matrix.
void TintImagePixels(QImage &image, const HueMatrix &matrix);
