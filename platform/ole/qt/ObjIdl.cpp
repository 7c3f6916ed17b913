/*
 * Frees a medium's data, then empties it, so releasing it twice does nothing.
 */
#include "platform/ole/ObjIdl.h"

void ReleaseStgMedium(STGMEDIUM* medium) {
    if (!medium) {
        return;
    }
    // A holder, when set, takes the place of freeing the data.
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else if (medium->tymed == TYMED_HGLOBAL) {
        GlobalFree(medium->hGlobal);
    } else if (medium->pstm &&
               (medium->tymed == TYMED_ISTREAM || medium->tymed == TYMED_ISTORAGE)) {
        medium->pstm->Release();
    }
    *medium = STGMEDIUM{};
}
