// Painting: presentation spaces bound to a frame's paint event, and bitmaps
// from the program's resources.
#include "platform/pm/app_init.h"
#include "platform/pm/bitmap_decode.h"
#include "platform/pm/frame_window.h"
#include "platform/pm/window_table.h"

#include <QPainter>
#include <QPointer>

#include <map>

namespace pm {
namespace {

// Holds the frame a paint handle draws on as a QPointer, which turns null when that frame is
// destroyed; painterOf and WinEndPaint check for this before touching the frame.
struct PaintSpace {
    QPointer<FrameWindow> frame;
};

struct PaintState {
    std::map<HPS, PaintSpace> spaces;
    std::map<HBITMAP, QImage> bitmaps;
    // Paint and bitmap handles are counted up from separate starts and are never handed out twice
    // within a run.
    HPS nextSpace = 0x00030001;
    HBITMAP nextBitmap = 0x00040001;
};

PaintState& state()
{
    // Allocated once and never deleted, so the maps stay usable from any later call, however late.
    static auto* s = new PaintState;
    return *s;
}

// Gives null for an unknown handle or a frame that is gone. Otherwise it fills frameOut, which
// WinDrawBitmap needs for the frame's height.
QPainter* painterOf(HPS hps, FrameWindow** frameOut)
{
    auto it = state().spaces.find(hps);
    if (it == state().spaces.end() || !it->second.frame)
        return nullptr;
    *frameOut = it->second.frame;
    return it->second.frame->painter();
}

} // namespace
} // namespace pm

using namespace pm;

HPS WinBeginPaint(HWND hwnd, HPS, RECTL* prclPaint)
{
    if (!onWindowThread())
        return NULLHANDLE;
    FrameWindow* frame = frameFromHwnd(hwnd);
    // Drawing happens only inside the window's own paint event.
    if (!frame || !frame->painter())
        return NULLHANDLE;
    // Turns Qt's y-down paint rectangle into PM's y-up form. For a frame 200 high and a paint rect
    // with top 10 and height 50, yBottom is 140 and yTop is 190.
    if (prclPaint) {
        const QRect r = frame->paintRect();
        const LONG h = frame->height();
        *prclPaint = {r.left(), h - (r.top() + r.height()), r.left() + r.width(), h - r.top()};
    }
    // A handle is created only once the frame is known to be painting, so each live handle maps to
    // a painter.
    const HPS hps = state().nextSpace++;
    state().spaces[hps] = {frame};
    return hps;
}

BOOL WinEndPaint(HPS hps)
{
    if (!onWindowThread())
        return FALSE;
    auto it = state().spaces.find(hps);
    if (it == state().spaces.end())
        return FALSE;
    // The handle is dropped even when its frame has died, so a later lookup of it fails.
    if (it->second.frame)
        it->second.frame->endPainter();
    state().spaces.erase(it);
    return TRUE;
}

HBITMAP GpiLoadBitmap(HPS, HMODULE, ULONG id, LONG width, LONG height)
{
    if (!onWindowThread())
        return NULLHANDLE;
    const ResourceBytes bytes = ResQueryBitmap(id);
    std::optional<QImage> image = decodeBitmap8(bytes.data, bytes.size);
    if (!image)
        return NULLHANDLE;
    // The image is scaled only when both asked sizes are positive and one differs. Zero or
    // negative sizes keep the decoded size.
    if (width > 0 && height > 0 && (width != image->width() || height != image->height()))
        image = image->scaled(width, height);
    const HBITMAP hbm = state().nextBitmap++;
    state().bitmaps.emplace(hbm, std::move(*image));
    return hbm;
}

BOOL GpiQueryBitmapParameters(HBITMAP hbm, BITMAPINFOHEADER* pbmp)
{
    if (!pbmp || !onWindowThread())
        return FALSE;
    auto it = state().bitmaps.find(hbm);
    if (it == state().bitmaps.end())
        return FALSE;
    pbmp->cbFix = sizeof(BITMAPINFOHEADER);
    pbmp->cx = static_cast<USHORT>(it->second.width());
    pbmp->cy = static_cast<USHORT>(it->second.height());
    pbmp->cPlanes = 1;
    pbmp->cBitCount = static_cast<USHORT>(it->second.depth());
    return TRUE;
}

BOOL WinDrawBitmap(HPS hpsDst, HBITMAP hbm, const RECTL* pwrcSrc, const POINTL* pptlDst, LONG, LONG, ULONG)
{
    if (!pptlDst || !onWindowThread())
        return FALSE;
    auto it = state().bitmaps.find(hbm);
    FrameWindow* frame = nullptr;
    QPainter* p = painterOf(hpsDst, &frame);
    if (it == state().bitmaps.end() || !p)
        return FALSE;
    const QImage& image = it->second;
    // The source rectangle is in the bitmap's own coordinates, y up.
    QRect source = image.rect();
    if (pwrcSrc) {
        // Flips the y-up source rectangle into image rows. In an image 32 high, yBottom 0 and yTop
        // 16 give Qt top 16 and height 16, the lower half. Parts outside the image are cut away.
        source = QRect(pwrcSrc->xLeft, image.height() - pwrcSrc->yTop, pwrcSrc->xRight - pwrcSrc->xLeft,
                       pwrcSrc->yTop - pwrcSrc->yBottom)
                     .intersected(image.rect());
    }
    // pptlDst is the lower-left corner, y up. With a frame 200 high, y 10 and a source 16 high,
    // the image's top lands at row 174.
    const QPoint topLeft(pptlDst->x, frame->height() - (pptlDst->y + source.height()));
    p->drawImage(topLeft, image, source);
    return TRUE;
}

BOOL GpiDeleteBitmap(HBITMAP hbm)
{
    if (!onWindowThread())
        return FALSE;
    // map::erase returns how many entries it removed, so an unknown handle gives FALSE.
    return state().bitmaps.erase(hbm) ? TRUE : FALSE;
}
