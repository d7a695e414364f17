#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace vantrel::twips {

double LogicalDpi() {
    if (auto* screen = QGuiApplication::primaryScreen()) {
        double dpi = screen->logicalDotsPerInchX();
        if (dpi > 0) return dpi;
    }
    return 96.0;
}

int ToPixels(int t) { return static_cast<int>(std::lround(t * LogicalDpi() / 1440.0)); }
int FromPixels(int p) { return static_cast<int>(std::lround(p * 1440.0 / LogicalDpi())); }
QPoint ToPixels(QPoint t) { return {ToPixels(t.x()), ToPixels(t.y())}; }
QSize ToPixels(QSize t) { return {ToPixels(t.width()), ToPixels(t.height())}; }
QSize FromPixels(QSize p) { return {FromPixels(p.width()), FromPixels(p.height())}; }

void Place(QWidget* widget, int left, int top, int width, int height) {
    // Edges rounded, not sizes: two controls that meet in twips meet in
    // pixels at every scale, never overlapping by a rounded pixel.
    const int x = ToPixels(left), y = ToPixels(top);
    widget->setGeometry(x, y, ToPixels(left + width) - x, ToPixels(top + height) - y);
}

void Move(QWidget* widget, int left, int top) { widget->move(ToPixels(left), ToPixels(top)); }

} // namespace vantrel::twips
