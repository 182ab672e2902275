// ZGR picture files and frames in one include, for code written before they had files of their
// own.
#pragma once

#include "ui/frames.h"
#include "ui/zgr_file.h"
