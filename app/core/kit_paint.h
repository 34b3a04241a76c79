#pragma once
// Painting helpers shared by the kit: soft shadows, Gaussian-like blur, progress spinners.

#include <functional>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QObject;
class QPainter;
class QVariantAnimation;

// Blurs an image with three box passes (close to a Gaussian of the given standard deviation in
// image pixels). Large deviations are blurred on a reduced copy, which looks the same and is fast.
QImage p4vBlurImage(const QImage &image, double sigma);

// A soft shadow under a rounded rectangle, like a CSS box-shadow: the shape moved by offset,
// blurred by blur (the blur radius; its deviation is half of it), in the colour.
void p4vPaintSoftShadow(QPainter &painter, const QRectF &shape, double radius, const QColor &color,
                        const QPointF &offset, double blur);
// Room a soft shadow needs around its shape: left, top, right, bottom.
struct P4VShadowExtent {
    double left = 0, top = 0, right = 0, bottom = 0;
};
P4VShadowExtent p4vShadowExtent(const QPointF &offset, double blur);

// The white frame of a dialog inside box (window pixels): corners of 14 (the top ones only for a
// sheet at the bottom of the screen) and a 1 px ink outline at 10 %.
void p4vPaintDialogFrame(QPainter &painter, const QRectF &box, bool sheet);

// An indeterminate circular spinner: an arc whose start follows the phase (0..1).
void p4vPaintSpinner(QPainter &painter, const QRectF &box, const QColor &color, double stroke, double phase);
// The clock of such a spinner: a looping animation owned by owner that hands onPhase the phase
// (0..1) at every frame of each periodMs turn. Not started.
QVariantAnimation *p4vSpinnerClock(QObject *owner, int periodMs, std::function<void(double phase)> onPhase);
