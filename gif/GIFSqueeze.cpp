/*
 * Shrinks a GIF image in place by running up to five passes in a fixed order, each chosen by a bit
 * of options: colour maps sorted by use, transparency flags dropped where unused, disposals
 * tidied, unchanged pixels masked, transparent borders trimmed, and surplus extensions removed.
 * SqueezeImage stops all painters and holds the painter list locked for the whole run. It reports
 * starting, running and ending progress. If any pass throws, the list is unlocked and an ending
 * report sent before the exception goes on.
 */
#include "gif/GIFSqueeze.h"

#include <algorithm>

#include "gif/GIFColorReduction.h"
#include "gif/GIFDIB.h"
#include "gif/GifCodec.h"

namespace {

const char* const OptimizingMessage = "Optimizing...";

// Scans the frame's raw pixel bytes for the index; a frame with no data holds none.
bool HoldsIndex(TGIFSubImage& frame, int index) {
  const uint8_t* p = frame.Data();
  return p && std::find(p, p + frame.DataSize(), static_cast<uint8_t>(index)) != p + frame.DataSize();
}

bool SameRect(const TGIFRect& a, const TGIFRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// Rectangles are Left, Top, Right, Bottom. For example, a = (10,10,20,20) and b = (0,0,50,50) give
// cut = (10,10,20,20), which equals a, so the restore disposal is dropped to 0 because the next
// frame hides it anyway.
void TidyDisposal(TGIFImageList& frames) {
  for (int i = 0; i + 1 < frames.Count(); ++i) {
    TGIFGraphicControlExtension* gce = frames[i]->GraphicControlExtension();
    TGIFSubImage* next = frames[i + 1];
    if (!gce || (gce->Disposal() != 2 && gce->Disposal() != 3) || next->Transparent()) continue;
    // Nothing of this frame shows once the opaque frame after it covers all of it.
    TGIFRect a = frames[i]->BoundsRect(), b = next->BoundsRect();
    TGIFRect cut{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
    if (cut.Left < cut.Right && cut.Top < cut.Bottom && SameRect(cut, a)) gce->SetDisposal(0);
  }
}

// Walks frames and extensions backwards so that a Delete never shifts an index not yet visited. A
// frame left with no pixels and no extensions goes too.
void TidyExtensions(TGIFImageList& frames) {
  const int count = frames.Count();
  for (int i = count - 1; i >= 0; --i) {
    TGIFSubImage* frame = frames[i];
    TGIFExtensionList& list = frame->Extensions();
    for (int j = list.Count() - 1; j >= 0; --j) {
      TGIFExtension* e = list[j];
      bool drop = dynamic_cast<TGIFCommentExtension*>(e) || dynamic_cast<TGIFTextExtension*>(e) ||
                  dynamic_cast<TGIFUnknownAppExtension*>(e) ||
                  (dynamic_cast<TGIFAppExtNSLoop*>(e) && !(i == 0 && count > 1));
      // A control extension is kept only while it carries something: a delay in a multi-frame
      // image, transparency, user input, or a disposal above 1.
      if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(e))
        drop = (gce->Delay() == 0 || count == 1) && !gce->Transparent() && !gce->UserInput() &&
               (gce->Disposal() <= 1 || count == 1);
      if (drop) list.Delete(j);
    }
    if (frame->Empty() && list.Count() == 0) frames.Delete(i);
  }
}

// Only transparent, non-empty frames are trimmed. A frame trimmed to nothing is deleted, and its
// delay moves to the previous frame when that frame is transparent and has a control extension.
// The sum is capped at 0xFFFF, so 65500 + 100 gives 65535.
void TrimFrames(TGIFImageList& frames) {
  for (int i = frames.Count() - 1; i >= 0; --i) {
    TGIFSubImage* frame = frames[i];
    if (frame->Empty() || !frame->Transparent()) continue;
    // The time is read first: trimming a frame to nothing empties it,
    // control extension and all.
    const int delay = frame->GraphicControlExtension() ? frame->GraphicControlExtension()->Delay() : 0;
    frame->TrimTransparentBorder();
    if (!frame->Empty()) continue;
    frames.Delete(i);
    if (i > 0 && frames[i - 1]->Transparent() && frames[i - 1]->GraphicControlExtension()) {
      TGIFGraphicControlExtension* prev = frames[i - 1]->GraphicControlExtension();
      prev->SetDelay(std::min(0xFFFF, prev->Delay() + delay));
    }
  }
}

// Each frame is masked against the nearest earlier frame whose disposal is not 3, stopping at
// frame 0. Going from last to first means the reference frame is still unmasked when it is
// compared.
void MaskRepeats(TGIFImageList& frames) {
  for (int i = frames.Count() - 1; i >= 1; --i) {
    int p = i - 1;
    while (p > 0) {
      TGIFGraphicControlExtension* gce = frames[p]->GraphicControlExtension();
      if (!gce || gce->Disposal() != 3) break;
      --p;
    }
    frames[i]->MaskUnchangedPixels(frames[p]);
  }
}

}  // namespace

void SqueezeImage(TGIFImage& image, int options, int reductionMethod, int reductionDepth, int ditherKind) {
  (void)reductionDepth;
  (void)ditherKind;
  if (image.Empty()) return;
  // Raised before StopAllPainters, so a refused call leaves the image and its painters untouched.
  if ((options & soReduceColors) && reductionMethod == ReduceCustomPalette) RaiseGIF("Invalid reduction method");
  image.StopAllPainters();
  TGIFImageList& frames = image.Images();
  image.ReportProgress(&image, gpsStarting, 0, false, OptimizingMessage);
  image.PainterList.LockList();
  int steps = 0;
  // The percent is steps scaled against total; ReportProgress clamps it to 0..100.
  const int total = 6 * std::max(1, frames.Count());
  auto step = [&] { image.ReportProgress(&image, gpsRunning, GIFMulDiv(++steps, 100, total), false, OptimizingMessage); };
  try {
    if (options & soPackColorMaps) {
      image.GlobalColorMap().SortByUse();
      for (int i = 0; i < frames.Count(); ++i) {
        if (frames[i]->ColorMap().Count() > 0) frames[i]->ColorMap().SortByUse();
        step();
      }
    }
    if (options & soTidy) {
      for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage* f = frames[i];
        TGIFGraphicControlExtension* gce = f->GraphicControlExtension();
        // Transparency is switched off when no pixel uses the transparent index.
        if (f->Transparent() && gce && !HoldsIndex(*f, gce->TransparentColorIndex())) gce->SetTransparent(false);
        step();
      }
      TidyDisposal(frames);
    }
    // Masking runs before trimming, and the extension tidy comes last, so it judges only the
    // frames and extensions that remain.
    if (options & soMaskRepeats) MaskRepeats(frames);
    if (options & soTrimFrames) TrimFrames(frames);
    if (options & soTidy) TidyExtensions(frames);
  } catch (...) {
    image.PainterList.UnlockList();
    image.ReportProgress(&image, gpsEnding, 0, true, OptimizingMessage);
    throw;
  }
  image.PainterList.UnlockList();
  // The frames have changed, so the cached composite is dropped and rebuilt by the next draw.
  image.FreeCompositeBitmap();
  image.ReportProgress(&image, gpsEnding, 100, true, OptimizingMessage);
}
