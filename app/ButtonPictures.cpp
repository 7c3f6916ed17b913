/*
 * Builds the window's button pictures from XPM data compiled into the program; each call returns a
 * new bitmap.
 */
#include "app/ButtonPictures.h"

#include "app/pictures/download.xpm"
#include "app/pictures/openfolder.xpm"
#include "app/pictures/paste.xpm"
#include "app/pictures/stop.xpm"

namespace {

// Loads into a local bitmap and returns it by value.
vcl::TBitmap FromXpm(const char* const* xpm) {
    vcl::TBitmap bitmap;
    bitmap.LoadFromXpm(xpm);
    return bitmap;
}

}  // namespace

vcl::TBitmap DownloadPicture() {
    return FromXpm(download_xpm);
}

vcl::TBitmap StopPicture() {
    return FromXpm(stop_xpm);
}

vcl::TBitmap OpenFolderPicture() {
    return FromXpm(openfolder_xpm);
}

vcl::TBitmap PastePicture() {
    return FromXpm(paste_xpm);
}
