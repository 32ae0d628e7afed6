/*
 * Records drawing calls as an enhanced metafile in memory. The constructor reserves room for the
 * header and writes the starting state, drawing calls append records and widen the box of drawn
 * pixels, and finish writes the header over the reserved bytes once the totals are known. Pens,
 * brushes and fonts live in numbered slots with a count of users, so an object is deleted only
 * when neither the current nor a saved state selects it. Another metafile can be embedded by
 * copying its records with their object slots renumbered.
 */
#include "platform/emf/MetafileCanvas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Utf8.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Records.h"

namespace plat::emf {

namespace {

// Must equal the size of the header record that finish builds, 8 bytes of type and size plus 100
// of fields, because that record is copied over the reserved space.
constexpr uint32_t kHeaderSize = 108;
// The reference device every page is recorded for: 96 pixels per inch.
constexpr int32_t kDeviceWidth = 1920;
constexpr int32_t kDeviceHeight = 1440;
// 508 mm are 20 inches and 381 mm are 15, which at 96 pixels per inch give the 1920 by 1440 pixels
// above.
constexpr int32_t kMillimetersWidth = 508;
constexpr int32_t kMillimetersHeight = 381;

// Frames are counted in hundredths of a millimetre, 2540 to the inch: 96 pixels give 2540, and 794
// give 21008.
int32_t pixelsToFrame(int32_t px) { return static_cast<int32_t>(std::lround(px * 2540.0 / 96.0)); }

// One record under construction: fields are appended little-endian.
class Record {
 public:
  // The second field is the record's size, left at 0 until take knows it.
  explicit Record(uint32_t type) { u32(type).u32(0); }
  Record& u32(uint32_t v) { return put<uint32_t>(v); }
  Record& i32(int32_t v) { return put<int32_t>(v); }
  Record& u16(uint16_t v) { return put<uint16_t>(v); }
  Record& u8(uint8_t v) { return put<uint8_t>(v); }
  Record& f32(float v) { return put<float>(v); }
  Record& rect(const Rect& r) { return i32(r.left).i32(r.top).i32(r.right).i32(r.bottom); }
  Record& bytes(std::span<const uint8_t> b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Record& pad() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    return *this;
  }
  std::size_t size() const { return bytes_.size(); }
  void patchU32(std::size_t offset, uint32_t v) { writeLE<uint32_t>(bytes_.data() + offset, v); }
  // Pads to a multiple of four, as the format requires of every record, then fills in the size at
  // offset 4. The buffer is moved out, so a record can be taken only once.
  std::vector<uint8_t> take() {
    pad();
    writeLE<uint32_t>(bytes_.data() + 4, static_cast<uint32_t>(bytes_.size()));
    return std::move(bytes_);
  }

 private:
  template <typename T>
  Record& put(T v) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + sizeof(T));
    writeLE<T>(bytes_.data() + at, v);
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

// Characters above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, which splits
// into 0xD83D and 0xDE00.
std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  utf8::forEach(text, [&](char32_t c) {
    if (c > 0xFFFF) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  });
  return out;
}

// An inclusive box of drawn pixels; empty until something is drawn.
struct Bounds {
  std::optional<Rect> box;
  // Both ends are inclusive, so l equal to r is one pixel wide, and only a box with r below l or b
  // below t is empty and ignored.
  void add(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (r < l || b < t) return;
    if (!box) {
      box = Rect{l, t, r, b};
    } else {
      box->left = std::min(box->left, l);
      box->top = std::min(box->top, t);
      box->right = std::max(box->right, r);
      box->bottom = std::max(box->bottom, b);
    }
  }
};

}  // namespace

struct MetafileCanvas::Impl {
  // What one drawing-state level has selected, with the table slot of each.
  struct Selection {
    Pen pen;
    Brush brush;
    Font font;
    uint32_t penSlot = 0;
    uint32_t brushSlot = 0;
    uint32_t fontSlot = 0;
    Rect clip;
  };

  Impl(int32_t w, int32_t h, const TextMeasure& m) : width(w), height(h), measure(m) {}

  int32_t width;
  int32_t height;
  // Held by reference: the measurer must outlive the canvas.
  const TextMeasure& measure;
  std::vector<uint8_t> out;
  // Includes the header, which the constructor counts before anything is emitted.
  uint32_t records = 0;
  // Object table: slot 0 is never used; a slot is in use while any state
  // level selects its object.
  std::vector<uint32_t> slotUsers{0};
  // Largest size the table has reached, with slot 0 counted; the header reports it so that a
  // player can size its handle table.
  std::size_t maxSlots = 1;
  Selection current;
  std::vector<Selection> saved;
  // The current position, kept only so that lineTo knows where its line starts when it widens the
  // bounds.
  int32_t x = 0;
  int32_t y = 0;
  Bounds bounds;
  bool finished = false;

  // The chained setters of Record return an lvalue reference, so callers wrap the chain in
  // std::move to hand the buffer over instead of copying it.
  void emit(Record r) {
    auto bytes = r.take();
    out.insert(out.end(), bytes.begin(), bytes.end());
    ++records;
  }

  // Takes the lowest free slot and gives it one user. The constructor fills slots 1, 2 and 3; a
  // first setPen then creates its pen in 4 and frees 1, and the next object created goes into 1
  // again.
  uint32_t allocateSlot() {
    for (uint32_t i = 1; i < slotUsers.size(); ++i) {
      if (slotUsers[i] == 0) {
        slotUsers[i] = 1;
        return i;
      }
    }
    slotUsers.push_back(1);
    maxSlots = std::max(maxSlots, slotUsers.size());
    return static_cast<uint32_t>(slotUsers.size() - 1);
  }

  // The object of `slot` loses one user; the last one deletes it.
  void release(uint32_t slot) {
    if (slot == 0 || --slotUsers[slot] != 0) return;
    emit(std::move(Record(EMR_DELETEOBJECT).u32(slot)));
  }

  void select(uint32_t slotOrStock) { emit(std::move(Record(EMR_SELECTOBJECT).u32(slotOrStock))); }

  uint32_t createPen(const Pen& p) {
    const uint32_t slot = allocateSlot();
    emit(std::move(Record(EMR_CREATEPEN).u32(slot).u32(p.style).i32(p.width).i32(0).u32(p.color)));
    return slot;
  }
  uint32_t createBrush(const Brush& b) {
    const uint32_t slot = allocateSlot();
    emit(std::move(Record(EMR_CREATEBRUSHINDIRECT).u32(slot).u32(b.clear ? BS_NULL : BS_SOLID).u32(b.color).u32(0)));
    return slot;
  }
  uint32_t createFont(const Font& f) {
    const uint32_t slot = allocateSlot();
    Record r(EMR_EXTCREATEFONTINDIRECTW);
    // Width 0 lets the player choose the width that suits the height. Escapement is written twice
    // because the second field is the orientation of the characters, kept equal to that of the
    // line.
    r.u32(slot).i32(f.height).i32(0).i32(f.escapement).i32(f.escapement).i32(f.weight);
    r.u8(f.italic).u8(f.underline).u8(f.strikeOut).u8(1 /*DEFAULT_CHARSET*/);
    r.u8(0 /*OUT_DEFAULT_PRECIS*/).u8(0 /*CLIP_DEFAULT_PRECIS*/).u8(0 /*DEFAULT_QUALITY*/).u8(0);
    const std::u16string face = toUtf16(f.face);
    // The face name field holds 32 units including its terminating zero, so longer names are cut
    // to 31 and shorter ones filled with zeros.
    for (std::size_t i = 0; i < 32; ++i) r.u16(i < face.size() && i < 31 ? face[i] : 0);
    emit(std::move(r));
    return slot;
  }

  // Turns a rectangle with exclusive right and bottom into the inclusive box of Bounds. For 10,
  // 10, 20, 20 and an extra of 1, the box runs from 9 to 20 both ways.
  void grow(const Rect& r, int32_t extra = 0) {
    bounds.add(r.left - extra, r.top - extra, r.right - 1 + extra, r.bottom - 1 + extra);
  }
};

MetafileCanvas::MetafileCanvas(int32_t widthPx, int32_t heightPx, const TextMeasure& measure) {
  if (widthPx < 1 || heightPx < 1) throw plat::Exception("Tamanho de página inválido");
  d_ = std::make_unique<Impl>(widthPx, heightPx, measure);
  d_->out.resize(kHeaderSize);  // written at finish
  d_->records = 1;
  d_->current.clip = Rect{0, 0, widthPx, heightPx};
  // The starting state of a canvas, said explicitly so that any player sees it.
  d_->emit(std::move(Record(EMR_SETMAPMODE).u32(MM_TEXT)));
  d_->emit(std::move(Record(EMR_SETBKMODE).u32(TRANSPARENT)));
  d_->emit(std::move(Record(EMR_SETTEXTALIGN).u32(0)));
  d_->emit(std::move(Record(EMR_SETTEXTCOLOR).u32(0)));
  d_->current.penSlot = d_->createPen(d_->current.pen);
  d_->select(d_->current.penSlot);
  d_->current.brushSlot = d_->createBrush(d_->current.brush);
  d_->select(d_->current.brushSlot);
  d_->current.font.height = fontHeightForPoints(10);
  d_->current.fontSlot = d_->createFont(d_->current.font);
  d_->select(d_->current.fontSlot);
}

MetafileCanvas::~MetafileCanvas() = default;

const Font& MetafileCanvas::font() const { return d_->current.font; }

void MetafileCanvas::setFont(const Font& font) {
  if (font == d_->current.font) return;
  // The new font is created and selected before the old one is released, because an object must
  // not be deleted while it is selected. setPen and setBrush keep the same order.
  const uint32_t slot = d_->createFont(font);
  d_->select(slot);
  d_->release(d_->current.fontSlot);
  d_->current.font = font;
  d_->current.fontSlot = slot;
}

void MetafileCanvas::setPen(const Pen& pen) {
  // Both checks come before any record is written, so a rejected pen leaves the canvas as it was.
  // The style limit also shuts out PS_NULL.
  if (pen.width < 1 || pen.width > 5) throw plat::Exception("Largura de caneta inválida: " + std::to_string(pen.width));
  if (pen.style > PS_DASHDOTDOT) throw plat::Exception("Estilo de caneta inválido: " + std::to_string(pen.style));
  if (pen == d_->current.pen) return;
  const uint32_t slot = d_->createPen(pen);
  d_->select(slot);
  d_->release(d_->current.penSlot);
  d_->current.pen = pen;
  d_->current.penSlot = slot;
}

void MetafileCanvas::setBrush(const Brush& brush) {
  if (brush == d_->current.brush) return;
  const uint32_t slot = d_->createBrush(brush);
  d_->select(slot);
  d_->release(d_->current.brushSlot);
  d_->current.brush = brush;
  d_->current.brushSlot = slot;
}

// The colour is not part of Selection, so there is no equal value to compare with and each call
// writes a record. On restoreState the player brings the old colour back by itself.
void MetafileCanvas::setTextColor(uint32_t color) { d_->emit(std::move(Record(EMR_SETTEXTCOLOR).u32(color))); }

void MetafileCanvas::fillRect(const Rect& r) {
  if (r.width() <= 0 || r.height() <= 0) return;
  // FillRect on a metafile canvas is recorded as a pattern blit of the brush
  // with no source bitmap.
  Record rec(EMR_BITBLT);
  rec.i32(r.left).i32(r.top).i32(r.right - 1).i32(r.bottom - 1);
  rec.i32(r.left).i32(r.top).i32(r.width()).i32(r.height()).u32(PATCOPY);
  rec.i32(0).i32(0);
  // The identity transform for the source; the zeros after it say that no bitmap follows.
  for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) rec.f32(f);
  rec.u32(0).u32(DIB_RGB_COLORS).u32(0).u32(0).u32(0).u32(0);
  d_->emit(std::move(rec));
  // A clear brush leaves no pixels, so the record is written but the bounds stay.
  if (!d_->current.brush.clear) d_->grow(r);
}

void MetafileCanvas::rectangle(const Rect& r) {
  d_->emit(std::move(Record(EMR_RECTANGLE).rect(r)));
  // The outline is centred on the edge, so half the pen width lies outside it: 0 for width 1, 2
  // for width 5.
  d_->grow(r, d_->current.pen.width / 2);
}

void MetafileCanvas::moveTo(int32_t x, int32_t y) {
  d_->emit(std::move(Record(EMR_MOVETOEX).i32(x).i32(y)));
  d_->x = x;
  d_->y = y;
}

void MetafileCanvas::lineTo(int32_t x, int32_t y) {
  d_->emit(std::move(Record(EMR_LINETO).i32(x).i32(y)));
  const int32_t half = d_->current.pen.width / 2;
  // The line may run in any direction, hence the minimum and maximum of both ends.
  d_->bounds.add(std::min(d_->x, x) - half, std::min(d_->y, y) - half, std::max(d_->x, x) + half,
                 std::max(d_->y, y) + half);
  d_->x = x;
  d_->y = y;
}

int32_t MetafileCanvas::textWidth(std::string_view text) const { return d_->measure.textWidth(d_->current.font, text); }

void MetafileCanvas::textOut(int32_t x, int32_t y, std::string_view text) {
  const std::u16string units = toUtf16(text);
  if (units.empty()) return;
  const std::vector<int32_t> dx = d_->measure.advances(d_->current.font, text);
  int32_t width = 0;
  for (int32_t a : dx) width += a;
  const int32_t height = std::abs(d_->current.font.height) * 5 / 4 + 1;  // a cell, roughly
  // The box the text covers, turned with the escapement around (x, y).
  const double angle = d_->current.font.escapement / 10.0 * std::numbers::pi / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  double minX = x, maxX = x, minY = y, maxY = y;
  // The three other corners of the unturned box; (x, y) itself is already in the starting minimum
  // and maximum. With height -13, escapement 900, a width of 50 and (x, y) at (100, 100), the cell
  // is 17 high and the box becomes 100, 50, 117, 100: the text runs upwards.
  for (auto [px, py] : {std::pair{width, 0}, std::pair{0, height}, std::pair{width, height}}) {
    const double tx = x + px * c + py * s;
    const double ty = y - px * s + py * c;
    minX = std::min(minX, tx), maxX = std::max(maxX, tx);
    minY = std::min(minY, ty), maxY = std::max(maxY, ty);
  }
  const Rect box{static_cast<int32_t>(std::floor(minX)), static_cast<int32_t>(std::floor(minY)),
                 static_cast<int32_t>(std::ceil(maxX)), static_cast<int32_t>(std::ceil(maxY))};

  constexpr uint32_t kStringOffset = 76;
  const uint32_t stringBytes = static_cast<uint32_t>(units.size() * 2);
  // The advances must start at a multiple of four: three characters take 6 bytes, rounded up to 8,
  // so they begin at 84. The pad call after the string has to produce this same offset.
  const uint32_t dxOffset = kStringOffset + ((stringBytes + 3) / 4) * 4;
  Record rec(EMR_EXTTEXTOUTW);
  rec.i32(box.left).i32(box.top).i32(box.right - 1).i32(box.bottom - 1);
  rec.u32(GM_COMPATIBLE).f32(0.0f).f32(0.0f);
  rec.i32(x).i32(y).u32(static_cast<uint32_t>(units.size())).u32(kStringOffset).u32(0);
  rec.i32(0).i32(0).i32(-1).i32(-1);
  rec.u32(dxOffset);
  for (char16_t u : units) rec.u16(u);
  rec.pad();
  // One advance per UTF-16 unit, as the measurer is expected to return; missing ones are written
  // as 0 so that the array has the length the record announces.
  for (std::size_t i = 0; i < units.size(); ++i) rec.i32(i < dx.size() ? dx[i] : 0);
  d_->emit(std::move(rec));
  d_->grow(box);
}

void MetafileCanvas::stretchBitmap(const Rect& dest, const Bitmap& bm) {
  if (bm.bitsPerPixel != 1 && bm.bitsPerPixel != 24) throw plat::Exception("Bitmap de 1 ou 24 bits esperado");
  const int32_t stride = bm.rowStride();
  // The exact size is demanded because the row loop below reads height times stride bytes from the
  // buffer.
  if (bm.width < 1 || bm.height < 1 || bm.bits.size() != static_cast<std::size_t>(stride) * bm.height) {
    throw plat::Exception("Bitmap inconsistente");
  }
  const uint32_t colors = bm.bitsPerPixel == 1 ? 2 : 0;
  if (colors && bm.palette.size() != 2) throw plat::Exception("Bitmap de 1 bit sem paleta de duas cores");
  constexpr uint32_t kFixed = 80;
  // Two palette entries make this 48 bytes, so the bits of a 1-bit picture start at 128; at 24
  // bits they start at 120.
  const uint32_t bmiSize = 40 + 4 * colors;
  const uint32_t bitsSize = static_cast<uint32_t>(bm.bits.size());
  Record rec(EMR_STRETCHDIBITS);
  rec.i32(dest.left).i32(dest.top).i32(dest.right - 1).i32(dest.bottom - 1);
  rec.i32(dest.left).i32(dest.top).i32(0).i32(0).i32(bm.width).i32(bm.height);
  rec.u32(kFixed).u32(bmiSize).u32(kFixed + bmiSize).u32(bitsSize);
  rec.u32(DIB_RGB_COLORS).u32(SRCCOPY).i32(dest.width()).i32(dest.height());
  // BITMAPINFOHEADER, bottom-up rows.
  rec.u32(40).i32(bm.width).i32(bm.height).u16(1).u16(bm.bitsPerPixel).u32(BI_RGB).u32(bitsSize);
  // 3780 pixels per metre is 96 per inch, the resolution of the reference device.
  rec.i32(3780).i32(3780).u32(colors).u32(0);
  for (uint32_t c : bm.palette) {
    // RGBQUAD: blue, green, red, reserved.
    rec.u8(static_cast<uint8_t>(c >> 16)).u8(static_cast<uint8_t>(c >> 8)).u8(static_cast<uint8_t>(c)).u8(0);
  }
  // The positive height in the header means bottom-up, while the bitmap holds its top row first,
  // so rows are written last to first.
  for (int32_t row = bm.height - 1; row >= 0; --row) {
    rec.bytes(std::span<const uint8_t>(bm.bits.data() + static_cast<std::size_t>(row) * stride, stride));
  }
  d_->emit(std::move(rec));
  d_->grow(dest);
}

void MetafileCanvas::saveState() {
  d_->emit(Record(EMR_SAVEDC));
  d_->saved.push_back(d_->current);
  // The saved level keeps its objects alive until it is restored.
  for (uint32_t slot : {d_->current.penSlot, d_->current.brushSlot, d_->current.fontSlot}) ++d_->slotUsers[slot];
}

void MetafileCanvas::restoreState() {
  if (d_->saved.empty()) throw plat::Exception("Nenhum estado de desenho salvo");
  d_->emit(std::move(Record(EMR_RESTOREDC).i32(-1)));
  // The restored level's objects are selected again; the ones that were
  // selected until now lose their user.
  const Impl::Selection before = d_->current;
  d_->current = d_->saved.back();
  d_->saved.pop_back();
  // Released only after the restore record, when the player no longer has these objects selected.
  // A pen set since the save drops to no users and is deleted; an unchanged one only loses the
  // user that saveState added.
  for (uint32_t slot : {before.penSlot, before.brushSlot, before.fontSlot}) d_->release(slot);
}

void MetafileCanvas::clipRect(const Rect& r) {
  d_->emit(std::move(Record(EMR_INTERSECTCLIPRECT).rect(r)));
  Rect& c = d_->current.clip;
  c = Rect{std::max(c.left, r.left), std::max(c.top, r.top), std::min(c.right, r.right), std::min(c.bottom, r.bottom)};
}

void MetafileCanvas::stretchMetafile(const Rect& dest, const std::vector<uint8_t>& bytes) {
  const Picture inner = Picture::read(bytes);
  const Header& h = inner.header();
  // The inner frame in the inner reference device's pixels.
  const double fx = h.deviceWidth / (h.millimetersWidth * 100.0);
  const double fy = h.deviceHeight / (h.millimetersHeight * 100.0);
  const double left = h.frame.left * fx, top = h.frame.top * fy;
  // At least one pixel, so that an empty or inverted frame cannot cause a division by zero or a
  // negative scale.
  const double w = std::max(1.0, (static_cast<double>(h.frame.right) - h.frame.left) * fx);
  const double hh = std::max(1.0, (static_cast<double>(h.frame.bottom) - h.frame.top) * fy);
  const float sx = static_cast<float>(dest.width() / w), sy = static_cast<float>(dest.height() / hh);

  saveState();
  // Clipped before the transform is changed, since dest is given in the page's own coordinates.
  clipRect(dest);
  Record xf(EMR_MODIFYWORLDTRANSFORM);
  xf.f32(sx)
      .f32(0)
      .f32(0)
      .f32(sy)
      .f32(static_cast<float>(dest.left - left * sx))
      .f32(static_cast<float>(dest.top - top * sy));
  // Combines with the transform already in force instead of replacing it. The offsets above carry
  // the frame's top left corner to that of dest.
  xf.u32(MWT_LEFTMULTIPLY);
  d_->emit(std::move(xf));
  // A played picture starts from the default state of a device context.
  d_->emit(std::move(Record(EMR_SETMAPMODE).u32(MM_TEXT)));
  d_->emit(std::move(Record(EMR_SETBKMODE).u32(OPAQUE)));
  d_->emit(std::move(Record(EMR_SETTEXTALIGN).u32(0)));
  d_->emit(std::move(Record(EMR_SETTEXTCOLOR).u32(0)));
  d_->emit(std::move(Record(EMR_SETBKCOLOR).u32(0x00FFFFFF)));
  // These selections go only into the records; the canvas's own current selection is untouched, so
  // restoreState still releases the right slots.
  d_->select(kStockObject | BLACK_PEN);
  d_->select(kStockObject | WHITE_BRUSH);
  d_->select(kStockObject | SYSTEM_FONT);

  // The inner picture's object slots become free slots of ours.
  std::map<uint32_t, uint32_t> slots;
  // Stock objects have the same number everywhere and pass through. Another slot gets one of ours
  // when first met and keeps it until the inner picture deletes it.
  auto mapSlot = [&](uint32_t inner) -> uint32_t {
    if (inner & kStockObject) return inner;
    auto it = slots.find(inner);
    if (it == slots.end()) it = slots.emplace(inner, d_->allocateSlot()).first;
    return it->second;
  };
  for (const RecordView& r : inner.records()) {
    // The page has its own header and end record; an inner end record would stop playback halfway
    // through the page.
    if (r.type() == EMR_HEADER || r.type() == EMR_EOF) continue;
    std::vector<uint8_t> copy(r.bytes().begin(), r.bytes().end());
    std::optional<std::size_t> handleAt;
    switch (r.type()) {
      case EMR_SELECTOBJECT:
      case EMR_DELETEOBJECT:
      case EMR_CREATEPEN:
      case EMR_CREATEBRUSHINDIRECT:
      case EMR_EXTCREATEFONTINDIRECTW:
      case EMR_EXTCREATEPEN:
      case EMR_CREATEMONOBRUSH:
      case EMR_CREATEDIBPATTERNBRUSHPT:
      case EMR_CREATEPALETTE:
      case EMR_SELECTPALETTE:
      case EMR_SETPALETTEENTRIES:
      // In these records the handle comes directly after the type and size fields.
      case EMR_RESIZEPALETTE: handleAt = 8; break;
      case EMR_FILLRGN:
      case EMR_FRAMERGN: handleAt = 24; break;
      default: break;
    }
    if (handleAt && *handleAt + 4 <= copy.size()) {
      const uint32_t innerSlot = readLE<uint32_t>(copy.data() + *handleAt);
      const uint32_t ours = mapSlot(innerSlot);
      writeLE<uint32_t>(copy.data() + *handleAt, ours);
      // The slot is free again at once and the mapping forgotten, so an inner picture that reuses
      // the number for a new object is given a slot afresh.
      if (r.type() == EMR_DELETEOBJECT && !(innerSlot & kStockObject)) {
        d_->slotUsers[ours] = 0;
        slots.erase(innerSlot);
      }
    }
    // Copied records are already complete and padded, so they bypass emit and must be counted
    // here.
    d_->out.insert(d_->out.end(), copy.begin(), copy.end());
    ++d_->records;
  }
  restoreState();
  // Objects the inner picture left behind are deleted once its state is gone.
  for (const auto& [inner, ours] : slots) {
    // With exactly one user, release writes the delete record and frees the slot.
    d_->slotUsers[ours] = 1;
    d_->release(ours);
  }
  d_->grow(dest);
}

std::vector<uint8_t> MetafileCanvas::finish() {
  // The buffer is moved out to the caller, so there is nothing left for a second call to return.
  if (d_->finished) throw plat::Exception("Metarquivo já encerrado");
  d_->finished = true;
  // No palette entries; the last field repeats the record's own size, 20 bytes.
  d_->emit(std::move(Record(EMR_EOF).u32(0).u32(16).u32(20)));
  std::vector<uint8_t>& out = d_->out;
  // When nothing was drawn, right and bottom lie below left and top, which marks the inclusive box
  // as empty.
  const Rect bounds = d_->bounds.box.value_or(Rect{0, 0, -1, -1});
  Record h(EMR_HEADER);
  h.rect(bounds);
  h.i32(0).i32(0).i32(pixelsToFrame(d_->width)).i32(pixelsToFrame(d_->height));
  // The length is taken after the end record was added and already includes the reserved header,
  // so it is the size of the whole metafile.
  h.u32(kSignature).u32(kVersion).u32(static_cast<uint32_t>(out.size())).u32(d_->records);
  h.u16(static_cast<uint16_t>(d_->maxSlots)).u16(0);
  h.u32(0).u32(0).u32(0);  // no description, no palette
  h.i32(kDeviceWidth).i32(kDeviceHeight).i32(kMillimetersWidth).i32(kMillimetersHeight);
  h.u32(0).u32(0).u32(0);  // no pixel format, no OpenGL
  h.i32(kMillimetersWidth * 1000).i32(kMillimetersHeight * 1000);
  const auto header = h.take();
  std::copy(header.begin(), header.end(), out.begin());
  return std::move(out);
}

}  // namespace plat::emf
