#pragma once
// The player: a picture's records run through a GDI-like state machine and
// drawn with a QPainter, the one back end of the preview, the printer, the
// PDF writer and images alike.
//
// The picture's frame is mapped onto `dest` as Windows maps it when it plays
// a picture into a rectangle. The state covers the object table with the
// stock objects, saved states, text alignment, background mode and colours,
// the current position, map modes (MM_TEXT, the fixed metric and English
// modes, MM_ISOTROPIC, MM_ANISOTROPIC with window and viewport), the world
// transform and clipping. Records the player does not draw are skipped and
// counted; a known record too short for its fields is skipped and counted
// too. Nothing in a picture that the reader accepted can make the player
// read outside it.
//
// Transforms and text sizes no page could need are refused as damaged
// records. A page whose bitmaps together pass kMaxPagePixels, whose line
// and polygon records together pass kMaxPagePoints points, or that draws
// more than kMaxPageFigures figures (a polyline or polygon record is one,
// each part of a poly-polygon or poly-polyline one) is refused with
// plat::Exception before anything is drawn. Strokes are charged the area
// their pen sweeps in destination pixels (its width times the line's length,
// plus a square of the width per point for the joins); a stroke that would
// take the page past kMaxStrokedPages times the destination's own area is
// skipped as a damaged record. A page of more than kMaxPageGlyphs
// characters or kMaxPageClipRects clip rectangles is refused before
// anything is drawn, and so is one whose fills and bitmaps, or whose
// glyphs' em squares, would cover more than kMaxFilledPages times the
// destination's area: a first pass runs the page's state without drawing to
// add those up (pixels on the painter's device; a record the drawing pass
// would skip as damaged is charged as far as it got). The pages the report
// engine writes hold no poly records, and their lines, fills and texts
// cover a small part of the page; a picture past these limits could only
// take minutes and gigabytes to draw.
//
// The painter must be active; its state is saved before and restored after
// (an exception included). Needs a QGuiApplication (fonts); use it on the
// GUI thread.
#include <cstdint>
#include <map>

class QPainter;
class QRectF;

namespace plat::emf {

class Picture;

inline constexpr int64_t kMaxPagePixels = int64_t{64} * 1024 * 1024;
inline constexpr int64_t kMaxPagePoints = 100000;
inline constexpr int64_t kMaxPageFigures = 10000;
inline constexpr double kMaxStrokedPages = 64;
inline constexpr int64_t kMaxPageGlyphs = 100000;
inline constexpr int64_t kMaxPageClipRects = 10000;
inline constexpr double kMaxFilledPages = 64;

struct PlayResult {
  uint32_t records = 0;                       // records seen, header and end record included
  uint32_t unknown = 0;                       // records of a type the player does not draw
  uint32_t damaged = 0;                       // known records whose fields did not fit
  std::map<uint32_t, uint32_t> unknownTypes;  // type → how many
};

PlayResult play(const Picture& picture, QPainter& painter, const QRectF& dest);

}  // namespace plat::emf
