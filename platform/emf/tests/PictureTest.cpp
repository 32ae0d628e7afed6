/*
 * Checks the metafile bytes that MetafileCanvas writes and how Picture::read parses or refuses
 * them. A page is drawn through canvas calls, closed with finish() and then examined as raw
 * little-endian words at fixed offsets or as RecordView entries, whose field offsets count from
 * the start of their record. The refusal tests start from a valid sample page and spoil one thing
 * at a time, so an error can be tied to its cause. Nothing is painted here.
 */
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Records.h"
#include "platform/emf/tests/SamplePage.h"

using namespace plat::emf;

namespace {

// The offset is in bytes and nothing checks it: the caller must know that off + 4 lies within the
// buffer.
uint32_t at(const std::vector<uint8_t>& b, std::size_t off) { return plat::readLE<uint32_t>(b.data() + off); }

TEST(MetafileCanvas, PageHeaderAndRecordsAreWhatWindowsExpects) {
  GdiFontMetrics metrics;
  const auto page = emf_test::samplePage(metrics);
  // An ASSERT, since the header reads below would run past a shorter buffer.
  ASSERT_GT(page.size(), 108u);
  EXPECT_EQ(page[40], 0x20);
  EXPECT_EQ(page[41], 0x45);
  EXPECT_EQ(page[42], 0x4D);
  EXPECT_EQ(page[43], 0x46);
  EXPECT_EQ(at(page, 48), page.size());  // nBytes
  // Reference device of 96 pixels per inch and the frame in 0.01 mm.
  EXPECT_EQ(at(page, 72), 1920u);
  EXPECT_EQ(at(page, 76), 1440u);
  EXPECT_EQ(at(page, 80), 508u);
  EXPECT_EQ(at(page, 84), 381u);
  // An inch has 2540 hundredths of a millimetre. The division drops the fraction: 793 * 2540 / 96
  // gives 20981, while the height gives exactly 27940.
  EXPECT_EQ(at(page, 32), 793u * 2540 / 96);
  EXPECT_EQ(at(page, 36), 1056u * 2540 / 96);

  std::size_t pos = 0, count = 0;
  uint32_t lastType = 0;
  std::vector<uint32_t> types;
  // Each size covers the whole record, type and size words included. The two ASSERTs stop the walk
  // on a bad size; a zero would otherwise loop forever.
  while (pos < page.size()) {
    const uint32_t size = at(page, pos + 4);
    ASSERT_EQ(size % 4, 0u) << "at " << pos;
    ASSERT_GE(size, 8u);
    lastType = at(page, pos);
    types.push_back(lastType);
    pos += size;
    ++count;
  }
  EXPECT_EQ(pos, page.size());
  EXPECT_EQ(lastType, 14u);
  EXPECT_EQ(at(page, 52), count);  // nRecords

  // The fill is a pattern blit with no source; text is EMR_EXTTEXTOUTW.
  const Picture p = Picture::read(page);
  bool sawFill = false, sawText = false;
  for (const RecordView& r : p.records()) {
    if (r.type() == EMR_BITBLT) {
      sawFill = true;
      EXPECT_EQ(r.u32(40), PATCOPY);
      EXPECT_EQ(r.u32(88), 0u);  // cbBmiSrc
      EXPECT_EQ(r.i32(32), emf_test::kFilledRect.width());
    }
    // Field 44 is the character count, 48 the offset of the string and 72 that of the advances.
    // "Vertical" also has eight letters, so the count alone does not pick out the right text.
    if (r.type() == EMR_EXTTEXTOUTW && r.u32(44) == 8) {
      std::u16string s;
      for (int i = 0; i < 8; ++i) s.push_back(static_cast<char16_t>(r.u16(r.u32(48) + 2 * i)));
      if (s != u"Página:1") continue;
      sawText = true;
      // The Dx array holds our advances: Courier New at 10 points is 8 wide.
      for (int i = 0; i < 8; ++i) EXPECT_EQ(r.i32(r.u32(72) + 4 * i), 8);
    }
  }
  EXPECT_TRUE(sawFill);
  EXPECT_TRUE(sawText);
  // Bounds cover what was drawn, within the page.
  EXPECT_LE(p.header().bounds.left, 40);
  EXPECT_GE(p.header().bounds.right, 700);
  EXPECT_EQ(p.widthPx(), 793);
  EXPECT_EQ(p.heightPx(), 1056);
}

TEST(MetafileCanvas, HandleCountCoversEveryObjectAndStatesRestore) {
  GdiFontMetrics metrics;
  MetafileCanvas c(100, 100, metrics);
  c.saveState();
  c.setPen(Pen{0, 3, PS_SOLID});
  c.setBrush(Brush{rgb(255, 0, 0), false});
  c.setFont(Font{"Arial", -20, 400, 0});
  c.rectangle(Rect{10, 10, 20, 20});
  c.restoreState();
  // One save allows one restore; a second finds nothing saved and throws.
  EXPECT_THROW(c.restoreState(), plat::Exception);
  EXPECT_THROW(c.setPen(Pen{0, 6, PS_SOLID}), plat::Exception);
  EXPECT_THROW(c.setPen(Pen{0, 1, 5}), plat::Exception);
  // Handle 0 is reserved for the metafile itself, so six objects make a table of 7. The refused
  // pens must not add to it.
  const Picture p = Picture::read(c.finish());
  // Three objects at the start, three more while the first were saved.
  EXPECT_EQ(p.header().nHandles, 7);
  // The restore brings handles 1 to 3 back into use, so the deletes may name only 4 to 6.
  int deletes = 0;
  for (const RecordView& r : p.records()) {
    if (r.type() == EMR_DELETEOBJECT) {
      ++deletes;
      EXPECT_GE(r.u32(8), 4u);  // only the objects made while the state was saved
    }
  }
  EXPECT_EQ(deletes, 3);
}

TEST(MetafileCanvas, EmbeddedPictureKeepsItsObjectsApart) {
  GdiFontMetrics metrics;
  const auto inner = emf_test::samplePage(metrics, 200, 100);
  MetafileCanvas c(400, 400, metrics);
  c.stretchMetafile(Rect{0, 0, 400, 200}, inner);
  c.textOut(10, 300, "depois");
  const Picture p = Picture::read(c.finish());
  const Picture in = Picture::read(inner);
  // The embedded picture's objects need room in the outer table, which therefore cannot be smaller
  // than the inner one.
  EXPECT_GE(p.header().nHandles, in.header().nHandles);
  int saves = 0, restores = 0, transforms = 0;
  for (const RecordView& r : p.records()) {
    saves += r.type() == EMR_SAVEDC;
    restores += r.type() == EMR_RESTOREDC;
    transforms += r.type() == EMR_MODIFYWORLDTRANSFORM;
    // Stock objects carry a flag bit instead of a table index, so they are left out of the range
    // check.
    if (r.type() == EMR_SELECTOBJECT && !(r.u32(8) & kStockObject)) {
      EXPECT_LT(r.u32(8), p.header().nHandles);
    }
  }
  // One save and restore pair encloses the embedded picture, and one transform maps it onto its
  // rectangle. Its state must not reach the text drawn after it.
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(transforms, 1);
}

// A damaged picture is refused with an error naming the fault.
TEST(Picture, RefusesDamagedRecords) {
  GdiFontMetrics metrics;
  const auto page = emf_test::samplePage(metrics);
  const std::size_t first = at(page, 4);  // the record after the header
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"size 6", [&](auto& b) { plat::writeLE<uint32_t>(b.data() + first + 4, 6); }, "tamanho 6"},
      {"size not a multiple of 4", [&](auto& b) { plat::writeLE<uint32_t>(b.data() + first + 4, 14); }, "tamanho 14"},
      {"record past the end", [&](auto& b) { plat::writeLE<uint32_t>(b.data() + first + 4, 0x10000000); },
       "além do fim"},
      {"nBytes past the data", [&](auto& b) { plat::writeLE<uint32_t>(b.data() + 48, b.size() + 4); }, "nBytes"},
      {"no signature", [&](auto& b) { b[41] = 'X'; }, "assinatura"},
      {"not a header", [&](auto& b) { b[0] = 2; }, "cabeçalho"},
      {"cut short",
       [&](auto& b) {
         // The last 20 bytes are the end record. nBytes is lowered to match, or the reader could
         // complain about the size instead of the missing end.
         b.resize(b.size() - 20);
         plat::writeLE<uint32_t>(b.data() + 48, b.size());
       },
       "fim"},
      {"too small", [&](auto& b) { b.resize(60); }, "cabeçalho"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one fault from hiding the next.
    std::vector<uint8_t> bad = page;
    c.damage(bad);
    try {
      Picture::read(bad);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const plat::Exception& e) {
      // The message is compared too, so a refusal for another reason also fails the test.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(Picture, FieldsOutsideARecordAreErrors) {
  GdiFontMetrics metrics;
  const Picture p = Picture::read(emf_test::samplePage(metrics));
  // The end record has 20 bytes. A word at 16 ends exactly there; one at 17, or 13 bytes from 8,
  // would end at 21 and must throw.
  const RecordView& eof = p.records().back();
  EXPECT_EQ(eof.u32(16), 20u);
  EXPECT_THROW(eof.u32(17), plat::Exception);
  EXPECT_THROW(eof.slice(8, 13), plat::Exception);
}

}  // namespace
