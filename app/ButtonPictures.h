#pragma once

#include "platform/vcl/Graphics.h"

// The pictures on the window's buttons, compiled into the program.
vcl::TBitmap DownloadPicture();    // 48 × 17: HTTP folder, green arrow, white page
vcl::TBitmap StopPicture();        // 15 × 15: shaded orange ball
vcl::TBitmap OpenFolderPicture();  // 40 × 20: open folder, normal then greyed
vcl::TBitmap PastePicture();       // 12 × 12: clipboard
