// What tells a data file unchanged without reading it: its status to the
// nanosecond, the clock files are stamped with, and whether the file system
// keeps such times. The system's own side of SeenFile, in file_stamp.cpp
// (file_stamp_windows.cpp on Windows); its calls are declared in
// seen_file.h beside the status they give, so that the two need no more
// than one header between them.
#pragma once

#include "data/seen_file.h"
