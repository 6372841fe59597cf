#pragma once

#include "platform/report/Units.h"

// Measures the paginator's files share.
namespace report::paginator {

constexpr double kEps = 0.01;  // dots
inline double padX() { return Units::fromPt(Units::pxToPt(2)); }  // inside a memo's box
inline double padY() { return Units::fromPt(Units::pxToPt(1)); }

}  // namespace report::paginator
