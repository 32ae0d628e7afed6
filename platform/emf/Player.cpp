#include "platform/emf/Player.h"

#include <QBrush>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRegion>
#include <QTransform>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Records.h"

namespace plat::emf {

namespace {

// Larger bitmaps than this are skipped: a damaged header must not make us
// allocate gigabytes.
constexpr int64_t kMaxBitmapPixels = int64_t{64} * 1024 * 1024;

// Transforms and text sizes handed to Qt stay inside these: a damaged page
// may scale by anything, and the font engine does not survive every size.
constexpr double kMaxScale = 1e6;
constexpr double kMaxGlyphPixels = 16384;
constexpr double kMaxGlyphAspect = 64;

// Pen widths as a damaged picture may give them, kept to what can be drawn.
double penWidth(int64_t width) { return static_cast<double>(std::min<int64_t>(std::abs(width), 10000)); }

QColor colorOf(uint32_t ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

struct PenObject {
  uint32_t style = PS_SOLID;  // full style word (end caps, joins, geometric bit)
  double width = 0;           // logical units; 0 is one device pixel
  bool cosmetic = true;
  QColor color = Qt::black;
};

struct BrushObject {
  QBrush brush{Qt::white};  // Qt::NoBrush for a clear brush
};

using FontObject = Font;
struct OtherObject {};
using Object = std::variant<PenObject, BrushObject, FontObject, OtherObject>;

struct DcState {
  uint32_t mapMode = MM_TEXT;
  QPointF windowOrg{0, 0};
  QPointF viewportOrg{0, 0};
  QSizeF windowExt{1, 1};
  QSizeF viewportExt{1, 1};
  QTransform world;
  uint32_t textAlign = 0;
  uint32_t bkMode = OPAQUE;
  QColor textColor = Qt::black;
  QColor bkColor = Qt::white;
  Qt::FillRule fillRule = Qt::OddEvenFill;
  PenObject pen;
  BrushObject brush;
  FontObject font{"MS Sans Serif", -13, 700, 0};
  QPointF position{0, 0};
  std::optional<QRegion> clip;  // in destination pixels; none: no clip
};

// The pixels of a device-independent bitmap inside a record when readDib
// decodes it, else 0: the checks of both are these.
int64_t dibPixels(const RecordView& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
                  uint32_t usage) {
  if (cbBmi < 40) return 0;
  (void)r.slice(offBmi, cbBmi);
  const uint32_t headerSize = r.u32(offBmi);
  const int32_t width = r.i32(offBmi + 4);
  const int32_t rawHeight = r.i32(offBmi + 8);
  const uint16_t bpp = r.u16(offBmi + 14);
  const uint32_t compression = r.u32(offBmi + 16);
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || headerSize < 40 || headerSize > cbBmi) return 0;
  const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  if (int64_t{width} * height > kMaxBitmapPixels) return 0;
  if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return 0;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
  if (usage != DIB_RGB_COLORS && bpp <= 8) return 0;  // palette indices need a palette we do not keep
  const int64_t stride = ((int64_t{width} * bpp + 31) / 32) * 4;
  if (stride * height > cbBits) return 0;
  (void)r.slice(offBits, static_cast<std::size_t>(stride * height));
  return int64_t{width} * height;
}

// A device-independent bitmap inside a record, as an image; empty when the
// record's bitmap is of a kind we do not read or does not fit.
QImage readDib(const RecordView& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
               uint32_t usage) {
  if (dibPixels(r, offBmi, cbBmi, offBits, cbBits, usage) == 0) return {};
  const uint32_t headerSize = r.u32(offBmi);
  const int32_t width = r.i32(offBmi + 4);
  const int32_t rawHeight = r.i32(offBmi + 8);
  const uint16_t bpp = r.u16(offBmi + 14);
  uint32_t used = r.u32(offBmi + 32);
  const bool topDown = rawHeight < 0;
  const int32_t height = topDown ? -rawHeight : rawHeight;
  std::vector<QRgb> palette;
  if (bpp <= 8) {
    if (used == 0 || used > (1u << bpp)) used = 1u << bpp;
    for (uint32_t i = 0; i < used; ++i) {
      const uint32_t q = r.u32(offBmi + headerSize + 4 * i);  // blue, green, red, reserved
      palette.push_back(qRgb((q >> 16) & 0xFF, (q >> 8) & 0xFF, q & 0xFF));
    }
  }
  const int64_t stride = ((int64_t{width} * bpp + 31) / 32) * 4;
  if (stride * height > cbBits) return {};
  const auto bits = r.slice(offBits, static_cast<std::size_t>(stride * height));
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = bits.data() + stride * (topDown ? y : height - 1 - y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int32_t x = 0; x < width; ++x) {
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          const int perByte = 8 / bpp;
          const int shift = 8 - bpp * (x % perByte + 1);
          const uint32_t index = (row[x / perByte] >> shift) & ((1u << bpp) - 1);
          out[x] = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
          break;
        }
        case 16: {
          const uint16_t v = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
          out[x] = qRgb(((v >> 10) & 0x1F) << 3, ((v >> 5) & 0x1F) << 3, (v & 0x1F) << 3);
          break;
        }
        case 24: out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
        default: out[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
      }
    }
  }
  return image;
}

Font stockFont(uint32_t which) {
  switch (which) {
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: return Font{"Courier New", -13, 400, 0};
    case DEFAULT_GUI_FONT: return Font{"MS Shell Dlg", -11, 400, 0};
    case ANSI_VAR_FONT: return Font{"MS Sans Serif", -13, 400, 0};
    default: return Font{"MS Sans Serif", -13, 700, 0};
  }
}

class Machine {
 public:
  Machine(const Picture& picture, QPainter& painter, const QRectF& dest)
      : picture_(picture), painter_(painter), objects_(picture.header().nHandles) {
    const Header& h = picture.header();
    // Reference-device pixels per 0.01 mm, then the frame in those pixels.
    fx_ = h.deviceWidth / (h.millimetersWidth * 100.0);
    fy_ = h.deviceHeight / (h.millimetersHeight * 100.0);
    const double left = h.frame.left * fx_, top = h.frame.top * fy_;
    const double w = std::max(1e-9, (static_cast<double>(h.frame.right) - h.frame.left) * fx_);
    const double hh = std::max(1e-9, (static_cast<double>(h.frame.bottom) - h.frame.top) * fy_);
    toDest_ = QTransform::fromTranslate(-left, -top) * QTransform::fromScale(dest.width() / w, dest.height() / hh) *
              QTransform::fromTranslate(dest.left(), dest.top());
    // At least a page of 100 x 100 pixels, so a thumbnail keeps its lines.
    const double pageArea = std::max(std::abs(dest.width() * dest.height()), 1e4);
    strokeBudget_ = kMaxStrokedPages * pageArea;
    fillBudget_ = kMaxFilledPages * pageArea;
    if (const QPaintDevice* d = painter.device(); d != nullptr && d->width() > 0 && d->height() > 0)
      device_ = QRectF(0, 0, d->width(), d->height());
  }

  PlayResult run() {
    // Counted before anything is drawn: decoding a page of many large
    // bitmaps takes seconds and gigabytes, and half a page helps nobody.
    // The same for lines and polygons: Qt's time and memory grow with their
    // points and figures, and one record may hold millions. Text and
    // clipping alike: each character is a glyph to lay out and draw, each
    // clip rectangle makes every later region operation longer.
    int64_t pixels = 0, points = 0, figures = 0, glyphs = 0, clipRects = 0;
    for (const RecordView& r : picture_.records()) {
      pixels += bitmapPixels(r);
      drawingSize(r, points, figures);
      textAndClipSize(r, glyphs, clipRects);
    }
    refuseOver("imagens", pixels, "pixels", kMaxPagePixels);
    refuseOver("desenhos", points, "pontos", kMaxPagePoints);
    refuseOver("desenhos", figures, "figuras", kMaxPageFigures);
    refuseOver("textos", glyphs, "caracteres", kMaxPageGlyphs);
    refuseOver("recortes", clipRects, "ret\u00e2ngulos de recorte", kMaxPageClipRects);
    // What fills and glyphs cover depends on the transforms the page sets as
    // it plays: a first pass runs the state without drawing and adds it up.
    measure();
    refuseOver("desenhos", wholePixels(filled_), "pixels preenchidos", wholePixels(fillBudget_));
    refuseOver("textos", wholePixels(lettered_), "pixels de texto", wholePixels(fillBudget_));
    PlayResult result;
    for (const RecordView& r : picture_.records()) {
      ++result.records;
      try {
        if (!step(r)) {
          ++result.unknown;
          ++result.unknownTypes[r.type()];
        }
      } catch (const plat::Exception&) {
        ++result.damaged;
      }
    }
    return result;
  }

 private:
  // A measured area as a count for the message; one record off the device
  // may cover more pixels than an integer holds.
  static int64_t wholePixels(double area) { return static_cast<int64_t>(std::min(area, 1e18)); }

  static void refuseOver(const char* what, int64_t count, const char* unit, int64_t limit) {
    if (count <= limit) return;
    throw plat::Exception("P\u00e1gina com " + std::string(what) + " grandes demais para desenhar: " +
                          std::to_string(count) + " " + unit + ", o limite \u00e9 " + std::to_string(limit) + ".");
  }

  // The pass that only charges: every record runs as it will be drawn, with
  // the painter left alone and no bitmap decoded; then the state starts
  // over for the pass that draws.
  void measure() {
    dry_ = true;
    for (const RecordView& r : picture_.records()) {
      try {
        (void)step(r);
      } catch (const plat::Exception&) {
        // drawn as damaged, charged as far as it got
      }
      if (filled_ > fillBudget_ || lettered_ > fillBudget_) break;  // refused already
    }
    dry_ = false;
    state_ = DcState{};
    saved_.clear();
    objects_.assign(objects_.size(), std::nullopt);
    stroked_ = 0;
  }

  // Adds the characters a text record draws and the rectangles a clip
  // record adds; nothing for other records and for counts that do not fit.
  static void textAndClipSize(const RecordView& r, int64_t& glyphs, int64_t& clipRects) {
    try {
      switch (r.type()) {
        case EMR_EXTTEXTOUTW:
        case EMR_EXTTEXTOUTA: {
          const uint64_t n = r.u32(44);
          if (n * (r.type() == EMR_EXTTEXTOUTW ? 2 : 1) > r.size()) return;
          glyphs += static_cast<int64_t>(n);
          return;
        }
        case EMR_INTERSECTCLIPRECT:
        case EMR_EXCLUDECLIPRECT: clipRects += 1; return;
        case EMR_EXTSELECTCLIPRGN: {
          if (r.u32(8) == 0) return;
          const uint64_t count = r.u32(16 + 8);
          if (16 + 32 + count * 16 > r.size()) return;
          clipRects += static_cast<int64_t>(count);
          return;
        }
        default: return;
      }
    } catch (const plat::Exception&) {
      // too short for its counts: drawn as damaged
    }
  }

  // The destination pixels a fill of `rect` (logical units, under `t`)
  // covers on the device: Qt's time is that of the pixels it paints.
  double coverage(const QRectF& rect, const QTransform& t) const {
    QRectF covered = t.mapRect(rect.normalized());
    if (device_.isValid()) covered = covered.intersected(device_);
    return std::max(0.0, covered.width()) * std::max(0.0, covered.height());
  }

  void chargeFill(const QRectF& rect) { chargeFill(rect, transform()); }
  void chargeFill(const QRectF& rect, const QTransform& t) {
    if (dry_) filled_ += coverage(rect, t);
  }
  // The pixels the record's bitmap would decode to (0 for none).
  static int64_t bitmapPixels(const RecordView& r) {
    try {
      switch (r.type()) {
        case EMR_BITBLT:
        case EMR_STRETCHBLT: return dibPixels(r, r.u32(84), r.u32(88), r.u32(92), r.u32(96), r.u32(80));
        case EMR_STRETCHDIBITS: return dibPixels(r, r.u32(48), r.u32(52), r.u32(56), r.u32(60), r.u32(64));
        case EMR_CREATEDIBPATTERNBRUSHPT:
        case EMR_CREATEMONOBRUSH: return dibPixels(r, r.u32(16), r.u32(20), r.u32(24), r.u32(28), r.u32(12));
        default: return 0;
      }
    } catch (const plat::Exception&) {
      return 0;  // too short for its fields: drawn as damaged, never decoded
    }
  }

  // Adds the points and figures a line or polygon record draws; nothing for
  // other records and for one whose counts do not fit it (drawn as damaged).
  static void drawingSize(const RecordView& r, int64_t& points, int64_t& figures) {
    try {
      switch (r.type()) {
        case EMR_POLYLINE16:
        case EMR_POLYGON16:
        case EMR_POLYLINETO16:
        case EMR_POLYBEZIER16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINE:
        case EMR_POLYGON:
        case EMR_POLYLINETO:
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIERTO: {
          const bool sixteen = r.type() == EMR_POLYLINE16 || r.type() == EMR_POLYGON16 ||
                               r.type() == EMR_POLYLINETO16 || r.type() == EMR_POLYBEZIER16 ||
                               r.type() == EMR_POLYBEZIERTO16;
          const uint64_t count = r.u32(24);
          if (28 + count * (sixteen ? 4 : 8) > r.size()) return;
          points += static_cast<int64_t>(count);
          figures += 1;
          return;
        }
        case EMR_POLYPOLYGON16:
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYLINE: {
          const bool sixteen = r.type() == EMR_POLYPOLYGON16 || r.type() == EMR_POLYPOLYLINE16;
          const uint64_t n = r.u32(24), total = r.u32(28);
          if (32 + n * 4 + total * (sixteen ? 4 : 8) > r.size()) return;
          points += static_cast<int64_t>(total);
          figures += static_cast<int64_t>(n);
          return;
        }
        default: return;
      }
    } catch (const plat::Exception&) {
      // too short for its counts: drawn as damaged
    }
  }

  // Charges the present pen's stroke of a line of `length` logical units
  // through `joins` points, refusing the record (as damaged) when the page's
  // strokes would pass their budget. Taken at the transform's longest
  // stretch, so a squeezed axis cannot hide a long line.
  void chargeStroke(double length, std::size_t joins) {
    const PenObject& p = state_.pen;
    if ((p.style & 0xF) == PS_NULL) return;
    const QTransform t = transform();
    const double e = (t.m11() + t.m22()) / 2, f = (t.m11() - t.m22()) / 2;
    const double g = (t.m21() + t.m12()) / 2, h = (t.m21() - t.m12()) / 2;
    const double stretch = std::hypot(e, h) + std::hypot(f, g);
    const double width = p.cosmetic || p.width <= 0 ? 1 : std::max(p.width, 1.0) * stretch;
    const double area = width * (length * stretch + width * static_cast<double>(joins));
    if (!(area <= strokeBudget_ - stroked_)) throw plat::Exception("traço largo ou longo demais para a página");
    stroked_ += area;
  }

  static QRectF boundsOf(const std::vector<QPointF>& pts) {
    return QPolygonF(QList<QPointF>(pts.begin(), pts.end())).boundingRect();
  }

  static double lengthOf(const QPointF* begin, const QPointF* end) {
    double length = 0;
    for (const QPointF* p = begin; p != end && p + 1 != end; ++p)
      length += std::hypot(p[1].x() - p->x(), p[1].y() - p->y());
    return length;
  }

  // The logical-to-destination transform of the present state.
  QTransform transform() const {
    const DcState& s = state_;
    double sx = 1, sy = 1;
    switch (s.mapMode) {
      case MM_ISOTROPIC:
      case MM_ANISOTROPIC: {
        sx = s.windowExt.width() != 0 ? s.viewportExt.width() / s.windowExt.width() : 1;
        sy = s.windowExt.height() != 0 ? s.viewportExt.height() / s.windowExt.height() : 1;
        if (s.mapMode == MM_ISOTROPIC) {
          // Both axes take the smaller scale, each keeping its direction.
          const double m = std::min(std::abs(sx), std::abs(sy));
          sx = std::copysign(m, sx);
          sy = std::copysign(m, sy);
        }
        break;
      }
      case MM_LOMETRIC: sx = fx_ * 10, sy = -fy_ * 10; break;
      case MM_HIMETRIC: sx = fx_, sy = -fy_; break;
      case MM_LOENGLISH: sx = fx_ * 25.4, sy = -fy_ * 25.4; break;
      case MM_HIENGLISH: sx = fx_ * 2.54, sy = -fy_ * 2.54; break;
      case MM_TWIPS: sx = fx_ * 2540.0 / 1440.0, sy = -fy_ * 2540.0 / 1440.0; break;
      default: break;
    }
    const QTransform page = QTransform::fromTranslate(-s.windowOrg.x(), -s.windowOrg.y()) *
                            QTransform::fromScale(sx, sy) *
                            QTransform::fromTranslate(s.viewportOrg.x(), s.viewportOrg.y());
    return s.world * page * toDest_;
  }

  // Refuses (as a damaged record) a transform no page could need.
  static void checkSane(const QTransform& t) {
    const double m[] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
    for (int i = 0; i < 6; ++i) {
      if (!std::isfinite(m[i]) || (i < 4 && std::abs(m[i]) > kMaxScale)) {
        throw plat::Exception("transformação fora dos limites");
      }
    }
  }

  void prepare() {
    const QTransform t = transform();
    checkSane(t);
    if (dry_) return;
    painter_.setTransform(QTransform());
    if (state_.clip) {
      painter_.setClipRegion(*state_.clip);
    } else {
      painter_.setClipping(false);
    }
    painter_.setTransform(t);
  }

  QPen qpen() const {
    const PenObject& p = state_.pen;
    const uint32_t style = p.style & 0xF;
    if (style == PS_NULL) return QPen(Qt::NoPen);
    QPen pen(p.color);
    if (p.cosmetic || p.width <= 1) {
      pen.setWidth(p.cosmetic || p.width <= 0 ? 0 : 1);
      pen.setCosmetic(p.cosmetic || p.width <= 0);
    } else {
      pen.setWidthF(p.width);
    }
    // GDI draws styled lines only with thin pens; wide ones are solid.
    const bool thin = p.cosmetic || p.width <= 1;
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    pen.setStyle(thin && style < 5 ? styles[style] : Qt::SolidLine);
    const uint32_t cap = p.style & 0xF00, join = p.style & 0xF000;
    pen.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
    return pen;
  }

  void select(uint32_t index) {
    if (index & kStockObject) {
      const uint32_t which = index & ~kStockObject;
      switch (which) {
        case WHITE_BRUSH: state_.brush.brush = QBrush(Qt::white); break;
        case LTGRAY_BRUSH: state_.brush.brush = QBrush(QColor(192, 192, 192)); break;
        case GRAY_BRUSH: state_.brush.brush = QBrush(QColor(128, 128, 128)); break;
        case DKGRAY_BRUSH: state_.brush.brush = QBrush(QColor(64, 64, 64)); break;
        case BLACK_BRUSH: state_.brush.brush = QBrush(Qt::black); break;
        case NULL_BRUSH: state_.brush.brush = QBrush(Qt::NoBrush); break;
        case DC_BRUSH: state_.brush.brush = QBrush(Qt::white); break;
        case WHITE_PEN: state_.pen = PenObject{PS_SOLID, 0, true, Qt::white}; break;
        case BLACK_PEN:
        case DC_PEN: state_.pen = PenObject{}; break;
        case NULL_PEN: state_.pen = PenObject{PS_NULL, 0, true, Qt::black}; break;
        case DEFAULT_PALETTE: break;
        default: state_.font = stockFont(which); break;
      }
      return;
    }
    if (index >= objects_.size() || !objects_[index]) return;
    std::visit(
        [&](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<T, PenObject>) state_.pen = o;
          if constexpr (std::is_same_v<T, BrushObject>) state_.brush = o;
          if constexpr (std::is_same_v<T, FontObject>) state_.font = o;
        },
        *objects_[index]);
  }

  void store(uint32_t index, Object o) {
    if (index == 0 || index >= objects_.size()) return;  // outside the table the header declared
    objects_[index] = std::move(o);
  }

  std::vector<QPointF> points(const RecordView& r, std::size_t at, uint32_t count, bool sixteen) {
    const std::size_t each = sixteen ? 4 : 8;
    (void)r.slice(at, static_cast<std::size_t>(count) * each);  // refuses a count that does not fit
    std::vector<QPointF> out;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const std::size_t p = at + i * each;
      out.emplace_back(sixteen ? r.i16(p) : r.i32(p), sixteen ? r.i16(p + 2) : r.i32(p + 4));
    }
    return out;
  }

  void drawPoly(uint32_t type, const std::vector<QPointF>& pts) {
    prepare();
    {
      const bool from =
          type == EMR_POLYLINETO || type == EMR_POLYLINETO16 || type == EMR_POLYBEZIERTO || type == EMR_POLYBEZIERTO16;
      const bool closed = type == EMR_POLYGON || type == EMR_POLYGON16;
      // A Bézier curve lies inside its control points: their polygon is at
      // least as long as the curve.
      double length = lengthOf(pts.data(), pts.data() + pts.size());
      if (from && !pts.empty())
        length += std::hypot(pts.front().x() - state_.position.x(), pts.front().y() - state_.position.y());
      if (closed && pts.size() > 1)
        length += std::hypot(pts.front().x() - pts.back().x(), pts.front().y() - pts.back().y());
      chargeStroke(length, pts.size() + 1);
      if (closed && state_.brush.brush.style() != Qt::NoBrush) chargeFill(boundsOf(pts));
      if (dry_) {
        if (from && !pts.empty()) state_.position = pts.back();  // Bézier ends on its last control point
        return;
      }
    }
    const QPolygonF poly(QList<QPointF>(pts.begin(), pts.end()));
    switch (type) {
      case EMR_POLYGON:
      case EMR_POLYGON16:
        painter_.setPen(qpen());
        painter_.setBrush(state_.brush.brush);
        painter_.drawPolygon(poly, state_.fillRule);
        break;
      case EMR_POLYLINETO:
      case EMR_POLYLINETO16: {
        QPolygonF from = poly;
        from.prepend(state_.position);
        painter_.setPen(qpen());
        painter_.drawPolyline(from);
        if (!pts.empty()) state_.position = pts.back();
        break;
      }
      case EMR_POLYBEZIER:
      case EMR_POLYBEZIER16:
      case EMR_POLYBEZIERTO:
      case EMR_POLYBEZIERTO16: {
        const bool to = type == EMR_POLYBEZIERTO || type == EMR_POLYBEZIERTO16;
        std::size_t i = 0;
        QPainterPath path(to ? state_.position : (pts.empty() ? QPointF() : pts[i++]));
        for (; i + 2 < pts.size(); i += 3) path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
        painter_.setPen(qpen());
        painter_.setBrush(Qt::NoBrush);
        painter_.drawPath(path);
        if (to && !pts.empty()) state_.position = path.currentPosition();
        break;
      }
      default:
        painter_.setPen(qpen());
        painter_.drawPolyline(poly);
        break;
    }
  }

  void polyPoly(const RecordView& r, bool sixteen, bool polygon) {
    const uint32_t n = r.u32(24);
    const uint32_t total = r.u32(28);
    (void)r.slice(32, static_cast<std::size_t>(n) * 4);
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += r.u32(32 + 4 * i);
    if (sum != total) throw plat::Exception("contagens de pontos inconsistentes");
    const auto pts = points(r, 32 + static_cast<std::size_t>(n) * 4, total, sixteen);
    prepare();
    double length = 0;
    for (uint32_t i = 0, at = 0; i < n; ++i) {
      const uint32_t count = r.u32(32 + 4 * i);
      const QPointF* first = pts.data() + at;
      length += lengthOf(first, first + count);
      if (polygon && count > 1)
        length += std::hypot(first->x() - first[count - 1].x(), first->y() - first[count - 1].y());
      at += count;
    }
    chargeStroke(length, static_cast<std::size_t>(total) + n);
    if (polygon && state_.brush.brush.style() != Qt::NoBrush) chargeFill(boundsOf(pts));
    if (dry_) return;
    painter_.setPen(qpen());
    QPainterPath path;
    path.setFillRule(state_.fillRule);
    std::size_t at = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t count = r.u32(32 + 4 * i);
      QPolygonF poly(QList<QPointF>(pts.begin() + at, pts.begin() + at + count));
      at += count;
      if (polygon) {
        path.addPolygon(poly);
        path.closeSubpath();
      } else {
        painter_.drawPolyline(poly);
      }
    }
    if (polygon) {
      painter_.setBrush(state_.brush.brush);
      painter_.drawPath(path);
    }
  }

  // The rectangle of GDI's Rectangle(l, t, r, b): pixels l … r−1 outlined.
  static QRectF gdiBox(const RecordView& r) {
    const double l = r.i32(8), t = r.i32(12), rr = r.i32(16), b = r.i32(20);
    return QRectF(QPointF(l, t), QPointF(rr - 1, b - 1)).normalized();
  }

  void blit(const RecordView& r, bool stretch) {
    const QRectF dest(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
    const uint32_t rop = r.u32(40);
    const uint32_t cbBmi = r.u32(88);
    prepare();
    if (cbBmi != 0 || rop == BLACKNESS || rop == WHITENESS || state_.brush.brush.style() != Qt::NoBrush)
      chargeFill(dest);
    if (dry_) return;
    if (cbBmi == 0) {
      // A blit without source: the brush, black or white.
      if (rop == BLACKNESS) {
        painter_.fillRect(dest, Qt::black);
      } else if (rop == WHITENESS) {
        painter_.fillRect(dest, Qt::white);
      } else if (state_.brush.brush.style() != Qt::NoBrush) {
        painter_.fillRect(dest, state_.brush.brush);
      }
      return;
    }
    const QImage image = readDib(r, r.u32(84), cbBmi, r.u32(92), r.u32(96), r.u32(80));
    if (image.isNull()) throw plat::Exception("bitmap ilegível");
    QRectF source(r.i32(44), r.i32(48), dest.width(), dest.height());
    if (stretch) source.setSize(QSizeF(r.i32(100), r.i32(104)));
    painter_.drawImage(dest, image, source);
  }

  void stretchDibits(const RecordView& r) {
    const QRectF dest(r.i32(24), r.i32(28), r.i32(72), r.i32(76));
    if (dry_) {
      prepare();
      chargeFill(dest);
      return;
    }
    const QImage image = readDib(r, r.u32(48), r.u32(52), r.u32(56), r.u32(60), r.u32(64));
    if (image.isNull()) throw plat::Exception("bitmap ilegível");
    // The source rectangle counts rows from the bottom of the bitmap; taken
    // in 64 bits, as the fields may be any numbers.
    const int32_t xSrc = r.i32(32), ySrc = r.i32(36), cx = r.i32(40), cy = r.i32(44);
    const int64_t top = int64_t{image.height()} - ySrc - cy;
    if (top < INT32_MIN || top > INT32_MAX) throw plat::Exception("origem do bitmap fora dos limites");
    const QRectF source(xSrc, static_cast<double>(top), cx, cy);
    prepare();
    const uint32_t rop = r.u32(68);
    if (rop == SRCAND) {
      painter_.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    } else if (rop == SRCPAINT) {
      painter_.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    }
    painter_.drawImage(dest, image, source.normalized());
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }

  void text(const RecordView& r, bool wide) {
    const QPointF reference(r.i32(36), r.i32(40));
    const uint32_t n = r.u32(44);
    const uint32_t offString = r.u32(48);
    const uint32_t options = r.u32(52);
    const QRectF box(QPointF(r.i32(56), r.i32(60)), QPointF(r.i32(64), r.i32(68)));
    const uint32_t offDx = r.u32(72);
    if (options & ETO_GLYPH_INDEX) throw plat::Exception("texto por índice de glifo");
    QString s;
    std::string utf8;
    if (wide) {
      const auto raw = r.slice(offString, static_cast<std::size_t>(n) * 2);
      std::u16string units(n, u'\0');
      for (uint32_t i = 0; i < n; ++i) units[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
      s = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
    } else {
      const auto raw = r.slice(offString, n);
      s = QString::fromStdString(cp1252::toUtf8(std::string_view(reinterpret_cast<const char*>(raw.data()), n)));
    }
    utf8 = s.toStdString();
    std::vector<double> dx;
    const bool pdy = options & ETO_PDY;
    if (offDx != 0 && n > 0) {
      const std::size_t step = pdy ? 8 : 4;
      (void)r.slice(offDx, static_cast<std::size_t>(n) * step);
      for (uint32_t i = 0; i < n; ++i) dx.push_back(r.i32(offDx + i * step));
    } else {
      for (int32_t a : metrics_.advances(state_.font, utf8)) dx.push_back(a);
    }
    // ExtTextOutA counts bytes, the string holds characters: keep them in step.
    dx.resize(static_cast<std::size_t>(s.size()), 0);

    prepare();
    if (options & ETO_OPAQUE) chargeFill(box);
    if (!dry_) {
      if (options & ETO_OPAQUE) painter_.fillRect(box, state_.bkColor);
      if (options & ETO_CLIPPED) painter_.setClipRect(box, Qt::IntersectClip);
    }

    const QTransform t = transform();
    QPointF at = (state_.textAlign & TA_UPDATECP) ? state_.position : reference;
    // Text stays upright under a flipped page transform, as GDI draws it in
    // its compatible graphics mode; only its size follows the scale.
    QTransform textTransform;
    if (t.m12() == 0 && t.m21() == 0) {
      const QPointF p = t.map(at);
      textTransform =
          QTransform::fromScale(std::abs(t.m11()), std::abs(t.m22())) * QTransform::fromTranslate(p.x(), p.y());
    } else {
      textTransform = QTransform::fromTranslate(at.x(), at.y()) * t;
    }
    const QFont qfont = GdiFontMetrics::qtFont(state_.font);
    const QFontMetricsF fm(qfont);
    double width = 0;
    for (double d : dx) width += d;
    double x0 = 0;
    const uint32_t horizontal = state_.textAlign & TA_CENTER;
    if (horizontal == TA_CENTER) {
      x0 = -width / 2;
    } else if (horizontal == TA_RIGHT) {
      x0 = -width;
    }
    double baseline = fm.ascent();
    const uint32_t vertical = state_.textAlign & TA_BASELINE;
    if (vertical == TA_BASELINE) {
      baseline = 0;
    } else if (vertical == TA_BOTTOM) {
      baseline = -fm.descent();
    }
    const QTransform glyphs = QTransform().rotate(-static_cast<double>(state_.font.escapement) / 10.0) * textTransform;
    checkSane(glyphs);
    const double em = glyphsFit(glyphs, qfont.pixelSize());
    const QRectF background(x0, baseline - fm.ascent(), width, fm.height());
    const bool filled = state_.bkMode == OPAQUE && !(options & ETO_OPAQUE);
    if (dry_) {
      if (filled) chargeFill(background, glyphs);
      // No glyph covers more than the device, whatever its size.
      const double cover = device_.isValid() ? std::min(em * em, device_.width() * device_.height()) : em * em;
      lettered_ += cover * static_cast<double>(s.size());
      if (state_.textAlign & TA_UPDATECP) state_.position = at + QPointF(horizontal == TA_RIGHT ? -width : width, 0);
      return;
    }
    painter_.setTransform(glyphs);
    if (filled) painter_.fillRect(background, state_.bkColor);
    painter_.setFont(qfont);
    painter_.setPen(state_.textColor);
    double x = x0;
    for (qsizetype i = 0; i < s.size(); ++i) {
      const qsizetype len = (s.at(i).isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
      painter_.drawText(QPointF(x, baseline), s.mid(i, len));
      for (qsizetype k = 0; k < len; ++k) x += dx[static_cast<std::size_t>(i + k)];
      i += len - 1;
    }
    if (state_.textAlign & TA_UPDATECP) state_.position = at + QPointF(horizontal == TA_RIGHT ? -width : width, 0);
  }

  // The glyphs as the font engine would rasterise them: not larger than
  // any page, not squeezed to a line. Both come only from a damaged page,
  // and the engine does not survive every such size.
  // Answers the side of a glyph's em square in destination pixels.
  static double glyphsFit(const QTransform& t, int pixelSize) {
    // Singular values of the linear part: the longest and shortest stretch.
    const double e = (t.m11() + t.m22()) / 2, f = (t.m11() - t.m22()) / 2;
    const double g = (t.m21() + t.m12()) / 2, h = (t.m21() - t.m12()) / 2;
    const double q = std::hypot(e, h), r = std::hypot(f, g);
    const double longest = q + r, shortest = std::abs(q - r);
    if (longest * pixelSize > kMaxGlyphPixels || !(shortest * kMaxGlyphAspect >= longest)) {
      throw plat::Exception("tamanho de texto fora dos limites");
    }
    return longest * pixelSize;
  }

  void clipTo(const QRegion& region, uint32_t mode) {
    const QRegion current = state_.clip.value_or(QRegion(-(1 << 24), -(1 << 24), 1 << 25, 1 << 25));
    switch (mode) {
      case RGN_AND: state_.clip = current.intersected(region); break;
      case RGN_OR: state_.clip = current.united(region); break;
      case RGN_XOR: state_.clip = current.xored(region); break;
      case RGN_DIFF: state_.clip = current.subtracted(region); break;
      default: state_.clip = region; break;
    }
  }

  QRegion logicalRect(const RecordView& r) {
    const QRectF rect(QPointF(r.i32(8), r.i32(12)), QPointF(r.i32(16), r.i32(20)));
    return QRegion(transform().mapRect(rect.normalized()).toAlignedRect());
  }

  static QTransform xform(const RecordView& r, std::size_t at) {
    return QTransform(r.f32(at), r.f32(at + 4), r.f32(at + 8), r.f32(at + 12), r.f32(at + 16), r.f32(at + 20));
  }

  // One record; false when its type is not drawn by us. Each group below
  // answers false for a type that is not its own.
  bool step(const RecordView& r) {
    if (changesNothingDrawn(r.type())) return true;
    return mapping(r) || dcState(r) || objectTable(r) || drawing(r) || clipping(r);
  }

  // Records that leave nothing on the page we draw (palettes, ROPs, mapper
  // flags, comments, the header and end).
  static bool changesNothingDrawn(uint32_t type) {
    switch (type) {
      case EMR_HEADER:
      case EMR_EOF:
      case EMR_GDICOMMENT:
      case EMR_SETMAPPERFLAGS:
      case EMR_SETROP2:
      case EMR_SETSTRETCHBLTMODE:
      case EMR_SETICMMODE:
      case EMR_SETMITERLIMIT:
      case EMR_SETBRUSHORGEX:
      case EMR_SELECTPALETTE:
      case EMR_CREATEPALETTE:
      case EMR_SETPALETTEENTRIES:
      case EMR_RESIZEPALETTE:
      case EMR_REALIZEPALETTE:
      case EMR_SETLAYOUT:
      case EMR_SETCOLORADJUSTMENT:
      case EMR_SETMETARGN:
      case EMR_SETARCDIRECTION: return true;
      default: return false;
    }
  }

  // Map mode, window and viewport, world transform.
  bool mapping(const RecordView& r) {
    const bool scaled = state_.mapMode == MM_ISOTROPIC || state_.mapMode == MM_ANISOTROPIC;
    switch (r.type()) {
      case EMR_SETMAPMODE: {
        const uint32_t mode = r.u32(8);
        if (mode >= MM_TEXT && mode <= MM_ANISOTROPIC) state_.mapMode = mode;
        return true;
      }
      case EMR_SETWINDOWEXTEX:
        if (scaled && r.i32(8) != 0 && r.i32(12) != 0) state_.windowExt = QSizeF(r.i32(8), r.i32(12));
        return true;
      case EMR_SETVIEWPORTEXTEX:
        if (scaled && r.i32(8) != 0 && r.i32(12) != 0) state_.viewportExt = QSizeF(r.i32(8), r.i32(12));
        return true;
      case EMR_SETWINDOWORGEX: state_.windowOrg = QPointF(r.i32(8), r.i32(12)); return true;
      case EMR_SETVIEWPORTORGEX: state_.viewportOrg = QPointF(r.i32(8), r.i32(12)); return true;
      case EMR_SCALEVIEWPORTEXTEX:
      case EMR_SCALEWINDOWEXTEX:
        if (scaled) scaleExtent(r);
        return true;
      case EMR_SETWORLDTRANSFORM: state_.world = xform(r, 8); return true;
      case EMR_MODIFYWORLDTRANSFORM: modifyWorld(r); return true;
      default: return false;
    }
  }

  void scaleExtent(const RecordView& r) {
    const int32_t xn = r.i32(8), xd = r.i32(12), yn = r.i32(16), yd = r.i32(20);
    if (xn == 0 || xd == 0 || yn == 0 || yd == 0) return;
    QSizeF& ext = r.type() == EMR_SCALEVIEWPORTEXTEX ? state_.viewportExt : state_.windowExt;
    ext = QSizeF(ext.width() * xn / xd, ext.height() * yn / yd);
  }

  void modifyWorld(const RecordView& r) {
    const QTransform x = xform(r, 8);
    switch (r.u32(32)) {
      case MWT_IDENTITY: state_.world = QTransform(); break;
      case MWT_LEFTMULTIPLY: state_.world = x * state_.world; break;
      case MWT_RIGHTMULTIPLY: state_.world = state_.world * x; break;
      case MWT_SET: state_.world = x; break;
      default: break;
    }
  }

  // Saved states, text and background attributes, fill mode, position.
  bool dcState(const RecordView& r) {
    switch (r.type()) {
      case EMR_SAVEDC:
        if (saved_.size() < 4096) saved_.push_back(state_);
        return true;
      case EMR_RESTOREDC: restoreDc(r.i32(8)); return true;
      case EMR_SETTEXTALIGN: state_.textAlign = r.u32(8); return true;
      case EMR_SETBKMODE: state_.bkMode = r.u32(8); return true;
      case EMR_SETTEXTCOLOR: state_.textColor = colorOf(r.u32(8)); return true;
      case EMR_SETBKCOLOR: state_.bkColor = colorOf(r.u32(8)); return true;
      case EMR_SETPOLYFILLMODE: state_.fillRule = r.u32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill; return true;
      case EMR_MOVETOEX: state_.position = QPointF(r.i32(8), r.i32(12)); return true;
      default: return false;
    }
  }

  // RestoreDC: a negative level counts back from the last saved state; a
  // level that was never saved changes nothing.
  void restoreDc(int32_t which) {
    const int64_t level = which < 0 ? static_cast<int64_t>(saved_.size()) + which : int64_t{which} - 1;
    if (which == 0 || level < 0 || level >= static_cast<int64_t>(saved_.size())) return;
    state_ = saved_[static_cast<std::size_t>(level)];
    saved_.resize(static_cast<std::size_t>(level));
  }

  // Pens, brushes and fonts made, selected and deleted.
  bool objectTable(const RecordView& r) {
    switch (r.type()) {
      case EMR_SELECTOBJECT: select(r.u32(8)); return true;
      case EMR_DELETEOBJECT: {
        const uint32_t index = r.u32(8);
        if (index < objects_.size()) objects_[index].reset();
        return true;
      }
      case EMR_CREATEPEN: {
        const int32_t width = r.i32(16);
        store(r.u32(8), PenObject{r.u32(12), penWidth(width), width == 0, colorOf(r.u32(24))});
        return true;
      }
      case EMR_EXTCREATEPEN: {
        const uint32_t style = r.u32(28);
        const bool geometric = style & 0x10000;
        const uint32_t brushStyle = r.u32(36);
        PenObject pen{style, penWidth(r.u32(32)), !geometric, colorOf(r.u32(40))};
        if (brushStyle == BS_NULL) pen.style = PS_NULL;
        store(r.u32(8), pen);
        return true;
      }
      case EMR_CREATEBRUSHINDIRECT: store(r.u32(8), brushIndirect(r)); return true;
      case EMR_CREATEDIBPATTERNBRUSHPT:
      case EMR_CREATEMONOBRUSH: {
        if (dry_) {  // only whether it paints counts
          store(r.u32(8), BrushObject{QBrush(Qt::black)});
          return true;
        }
        const QImage image = readDib(r, r.u32(16), r.u32(20), r.u32(24), r.u32(28), r.u32(12));
        store(r.u32(8), image.isNull() ? BrushObject{QBrush(Qt::black)} : BrushObject{QBrush(image)});
        return true;
      }
      case EMR_EXTCREATEFONTINDIRECTW: store(r.u32(8), fontIndirect(r)); return true;
      default: return false;
    }
  }

  static BrushObject brushIndirect(const RecordView& r) {
    const uint32_t style = r.u32(12);
    const QColor color = colorOf(r.u32(16));
    QBrush brush(color);
    if (style == BS_NULL) {
      brush = QBrush(Qt::NoBrush);
    } else if (style == BS_HATCHED) {
      static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                               Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      const uint32_t hatch = r.u32(20);
      brush = QBrush(color, hatch < 6 ? hatches[hatch] : Qt::SolidPattern);
    }
    return BrushObject{brush};
  }

  static Font fontIndirect(const RecordView& r) {
    Font f;
    f.height = r.i32(12);
    f.escapement = r.i32(20);
    f.weight = r.i32(28);
    f.italic = r.slice(32, 1)[0] != 0;
    f.underline = r.slice(33, 1)[0] != 0;
    f.strikeOut = r.slice(34, 1)[0] != 0;
    std::u16string face;
    for (std::size_t i = 0; i < 32; ++i) {
      const uint16_t u = r.u16(40 + 2 * i);
      if (u == 0) break;
      face.push_back(static_cast<char16_t>(u));
    }
    f.face = QString::fromUtf16(face.data(), static_cast<qsizetype>(face.size())).toStdString();
    return f;
  }

  // Lines, boxes, polygons, bitmaps and text.
  bool drawing(const RecordView& r) {
    switch (r.type()) {
      case EMR_LINETO: lineTo(QPointF(r.i32(8), r.i32(12))); return true;
      case EMR_RECTANGLE:
      case EMR_ELLIPSE: box(r); return true;
      case EMR_POLYLINE16:
      case EMR_POLYGON16:
      case EMR_POLYLINETO16:
      case EMR_POLYBEZIER16:
      case EMR_POLYBEZIERTO16: drawPoly(r.type(), points(r, 28, r.u32(24), true)); return true;
      case EMR_POLYLINE:
      case EMR_POLYGON:
      case EMR_POLYLINETO:
      case EMR_POLYBEZIER:
      case EMR_POLYBEZIERTO: drawPoly(r.type(), points(r, 28, r.u32(24), false)); return true;
      case EMR_POLYPOLYGON16: polyPoly(r, true, true); return true;
      case EMR_POLYPOLYLINE16: polyPoly(r, true, false); return true;
      case EMR_POLYPOLYGON: polyPoly(r, false, true); return true;
      case EMR_POLYPOLYLINE: polyPoly(r, false, false); return true;
      case EMR_BITBLT: blit(r, false); return true;
      case EMR_STRETCHBLT: blit(r, true); return true;
      case EMR_STRETCHDIBITS: stretchDibits(r); return true;
      case EMR_EXTTEXTOUTW: text(r, true); return true;
      case EMR_EXTTEXTOUTA: text(r, false); return true;
      default: return false;
    }
  }

  void lineTo(const QPointF& to) {
    prepare();
    chargeStroke(std::hypot(to.x() - state_.position.x(), to.y() - state_.position.y()), 2);
    if (dry_) {
      state_.position = to;
      return;
    }
    painter_.setPen(qpen());
    painter_.drawLine(state_.position, to);
    state_.position = to;
  }

  void box(const RecordView& r) {
    const QRectF outline = gdiBox(r);
    prepare();
    // An ellipse's outline is shorter than its box's.
    chargeStroke(2 * (outline.width() + outline.height()), 4);
    if (state_.brush.brush.style() != Qt::NoBrush) chargeFill(outline);
    if (dry_) return;
    painter_.setPen(qpen());
    painter_.setBrush(state_.brush.brush);
    if (r.type() == EMR_RECTANGLE) {
      painter_.drawRect(outline);
    } else {
      painter_.drawEllipse(outline);
    }
  }

  bool clipping(const RecordView& r) {
    if (dry_) {  // counted before: regions change no charge
      const uint32_t t = r.type();
      return t == EMR_INTERSECTCLIPRECT || t == EMR_EXCLUDECLIPRECT || t == EMR_EXTSELECTCLIPRGN;
    }
    switch (r.type()) {
      case EMR_INTERSECTCLIPRECT: clipTo(logicalRect(r), RGN_AND); return true;
      case EMR_EXCLUDECLIPRECT: clipTo(logicalRect(r), RGN_DIFF); return true;
      case EMR_EXTSELECTCLIPRGN: selectClipRegion(r); return true;
      default: return false;
    }
  }

  void selectClipRegion(const RecordView& r) {
    const uint32_t cb = r.u32(8), mode = r.u32(12);
    if (cb == 0) {
      if (mode == RGN_COPY) state_.clip.reset();
      return;
    }
    const uint32_t count = r.u32(16 + 8);
    (void)r.slice(16 + 32, static_cast<std::size_t>(count) * 16);
    QRegion region;
    for (uint32_t i = 0; i < count; ++i) {
      const std::size_t at = 16 + 32 + i * 16;
      // Region rectangles are in the reference device's pixels.
      const QRectF rect(QPointF(r.i32(at), r.i32(at + 4)), QPointF(r.i32(at + 8), r.i32(at + 12)));
      region += toDest_.mapRect(rect.normalized()).toAlignedRect();
    }
    clipTo(region, mode);
  }

  const Picture& picture_;
  QPainter& painter_;
  std::vector<std::optional<Object>> objects_;
  DcState state_;
  std::vector<DcState> saved_;
  QTransform toDest_;
  double fx_ = 1;
  double fy_ = 1;
  double strokeBudget_ = 0;  // destination pixels the page's strokes may sweep
  double stroked_ = 0;       // and have swept
  double fillBudget_ = 0;    // destination pixels the page's fills, bitmaps and glyphs may each cover
  double filled_ = 0;        // covered by fills and bitmaps, as the measuring pass found
  double lettered_ = 0;      // covered by glyphs' em squares, the same
  QRectF device_;            // the painter's device, where Qt clips what it paints
  bool dry_ = false;         // the measuring pass: charge, draw nothing
  GdiFontMetrics metrics_;
};

}  // namespace

PlayResult play(const Picture& picture, QPainter& painter, const QRectF& dest) {
  struct Saved {
    QPainter& p;
    explicit Saved(QPainter& painter) : p(painter) { p.save(); }
    ~Saved() { p.restore(); }
  } saved(painter);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  return Machine(picture, painter, dest).run();
}

}  // namespace plat::emf
