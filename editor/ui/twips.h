#pragma once
// Window layouts are given in twips (1440 per inch). One conversion for the
// whole editor, at the logical DPI of the primary screen: 15 twips per pixel
// at 96 DPI.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vantrel::twips {

// Logical dots per inch of the primary screen; 96 when there is no screen.
double LogicalDpi();

int ToPixels(int twips);
int FromPixels(int pixels);
QPoint ToPixels(QPoint twips);
QSize ToPixels(QSize twips);
QSize FromPixels(QSize pixels);

// Sets a child's geometry from left, top, width and height in twips.
void Place(QWidget* widget, int left, int top, int width, int height);
// Moves a child to left, top in twips, keeping its size.
void Move(QWidget* widget, int left, int top);

} // namespace vantrel::twips
