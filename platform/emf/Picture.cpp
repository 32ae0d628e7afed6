#include "platform/emf/Picture.h"

#include <cmath>
#include <string>

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/emf/Records.h"

namespace plat::emf {

namespace {

constexpr std::size_t kMinHeaderSize = 88;

// Pixels per millimetre of a reference device: from a coarse screen to far
// beyond any printer, and not much more on one axis than on the other. The
// player scales every page by these; values outside draw nothing sensible
// and, through the font engine, can bring the process down.
constexpr double kMinPixelsPerMm = 0.5;
constexpr double kMaxPixelsPerMm = 500;
constexpr double kMaxAspect = 8;

[[noreturn]] void damaged(const std::string& why) { throw plat::Exception("Metarquivo danificado: " + why); }

// The span from `low` to `high` in 0.01 mm as pixels at 96 per inch. Taken
// in 64 bits: the fields of a damaged picture may be any numbers.
int32_t frameToPixels(int32_t low, int32_t high) {
  const double span = static_cast<double>(int64_t{high} - int64_t{low});
  return static_cast<int32_t>(std::lround(span * 96.0 / 2540.0));
}

}  // namespace

std::span<const uint8_t> RecordView::slice(std::size_t offset, std::size_t count) const {
  if (offset > bytes_.size() || count > bytes_.size() - offset) {
    damaged("campo fora do registro " + std::to_string(type_));
  }
  return bytes_.subspan(offset, count);
}

uint32_t RecordView::u32(std::size_t offset) const { return readLE<uint32_t>(slice(offset, 4).data()); }
int32_t RecordView::i32(std::size_t offset) const { return readLE<int32_t>(slice(offset, 4).data()); }
uint16_t RecordView::u16(std::size_t offset) const { return readLE<uint16_t>(slice(offset, 2).data()); }
int16_t RecordView::i16(std::size_t offset) const { return readLE<int16_t>(slice(offset, 2).data()); }
float RecordView::f32(std::size_t offset) const { return readLE<float>(slice(offset, 4).data()); }

Picture::Picture(const Picture& other) : data_(other.data_), header_(other.header_) { index(); }

Picture& Picture::operator=(const Picture& other) {
  if (this != &other) {
    data_ = other.data_;
    header_ = other.header_;
    index();
  }
  return *this;
}

Picture Picture::read(std::span<const uint8_t> data) {
  Picture p;
  p.data_.assign(data.begin(), data.end());
  p.index();
  return p;
}

// Walks the records once: the checks here are what lets every later reader
// of a record trust its size.
void Picture::index() {
  records_.clear();
  const std::size_t total = data_.size();
  if (total < kMinHeaderSize) damaged("menor que o cabeçalho");
  const uint8_t* b = data_.data();
  if (readLE<uint32_t>(b) != EMR_HEADER) damaged("o primeiro registro não é o cabeçalho");
  const uint32_t headerSize = readLE<uint32_t>(b + 4);
  if (headerSize < kMinHeaderSize || headerSize % 4 != 0 || headerSize > total) {
    damaged("tamanho do cabeçalho " + std::to_string(headerSize));
  }
  if (readLE<uint32_t>(b + 40) != kSignature) damaged("assinatura ausente");
  Header h;
  h.bounds = {readLE<int32_t>(b + 8), readLE<int32_t>(b + 12), readLE<int32_t>(b + 16), readLE<int32_t>(b + 20)};
  h.frame = {readLE<int32_t>(b + 24), readLE<int32_t>(b + 28), readLE<int32_t>(b + 32), readLE<int32_t>(b + 36)};
  h.nBytes = readLE<uint32_t>(b + 48);
  h.nRecords = readLE<uint32_t>(b + 52);
  h.nHandles = readLE<uint16_t>(b + 56);
  h.deviceWidth = readLE<int32_t>(b + 72);
  h.deviceHeight = readLE<int32_t>(b + 76);
  h.millimetersWidth = readLE<int32_t>(b + 80);
  h.millimetersHeight = readLE<int32_t>(b + 84);
  if (h.nBytes > total) damaged("nBytes além dos dados");
  if (h.nBytes < headerSize) damaged("nBytes menor que o cabeçalho");
  if (h.deviceWidth <= 0 || h.deviceHeight <= 0 || h.millimetersWidth <= 0 || h.millimetersHeight <= 0) {
    damaged("dispositivo de referência inválido");
  }
  const double perMmX = static_cast<double>(h.deviceWidth) / h.millimetersWidth;
  const double perMmY = static_cast<double>(h.deviceHeight) / h.millimetersHeight;
  if (perMmX < kMinPixelsPerMm || perMmX > kMaxPixelsPerMm || perMmY < kMinPixelsPerMm || perMmY > kMaxPixelsPerMm ||
      perMmX > perMmY * kMaxAspect || perMmY > perMmX * kMaxAspect) {
    damaged("escala do dispositivo de referência fora dos limites");
  }
  header_ = h;

  std::size_t pos = 0;
  bool ended = false;
  while (pos < h.nBytes) {
    if (h.nBytes - pos < 8) damaged("registro incompleto na posição " + std::to_string(pos));
    const uint32_t type = readLE<uint32_t>(b + pos);
    const uint32_t size = readLE<uint32_t>(b + pos + 4);
    if (size < 8 || size % 4 != 0) {
      damaged("registro de tamanho " + std::to_string(size) + " na posição " + std::to_string(pos));
    }
    if (size > h.nBytes - pos) damaged("registro além do fim na posição " + std::to_string(pos));
    if (pos > 0 && type == EMR_HEADER) damaged("segundo cabeçalho na posição " + std::to_string(pos));
    records_.emplace_back(type, std::span<const uint8_t>(b + pos, size));
    pos += size;
    if (type == EMR_EOF) {
      ended = true;
      break;
    }
  }
  if (!ended) damaged("sem registro de fim");
}

int32_t Picture::widthPx() const { return frameToPixels(header_.frame.left, header_.frame.right); }
int32_t Picture::heightPx() const { return frameToPixels(header_.frame.top, header_.frame.bottom); }

}  // namespace plat::emf
