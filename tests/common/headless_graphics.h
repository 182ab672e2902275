// The graphics screen of a test: the headless display, the 640 x 480 mode, the whole screen as
// viewport, copy mode, solid lines, and a black screen.
#pragma once
#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/framebuffer.h"
#include "ui/graphics.h"

namespace probe {

inline void OpenHeadlessGraphics() {
    DisplaySelect(DISPLAY_HEADLESS);
    int driver = VGA, mode = VGAHI;
    registerbgidriver(EGAVGA_driver);
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk);
    setviewport(0, 0, 639, 479, 1);
    setwritemode(COPY_PUT);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    FbClear();
}

} // namespace probe
