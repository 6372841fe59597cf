#pragma once

#include "platform/report/RenderedPage.h"

class QPainter;

namespace report {

// Paints a prepared page. The painter's coordinates must be dots (Units): preview, printing,
// PDF and images set up that scale and share this one entry.
void paintPage(const RenderedPage& page, QPainter& painter);

// Scales the painter so that one dot maps onto a device of the given resolution.
void scaleToDots(QPainter& painter, double deviceDpi);

}  // namespace report
