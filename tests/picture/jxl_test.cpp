// JPEG XL: the corpus samples show the kinds of file; these tests show the pixel limit and
// that damaged files are refused with our messages.
#include <gtest/gtest.h>


#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"

namespace tilora {
namespace {

using testing::Bytes;
using testing::DecodeError;

Bytes Sample(const std::string& name) {
  return testing::CorpusSample("jxl/" + name);
}

// Bits as a JPEG XL codestream stores them: each value least significant bit first.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i, ++count_) {
      if (count_ % 8 == 0) bytes.push_back(0);
      if (value >> i & 1) bytes.back() |= uint8_t(1 << (count_ % 8));
    }
  }
  Bytes bytes;

 private:
  int count_ = 0;
};

// A bare codestream header: the signature, a size of width x height, and default metadata.
Bytes Header(uint32_t width, uint32_t height) {
  BitWriter w;
  w.Put(0xFF, 8);
  w.Put(0x0A, 8);
  w.Put(0, 1);  // not a small size
  w.Put(3, 2);  // height - 1 in 30 bits
  w.Put(height - 1, 30);
  w.Put(0, 3);  // no fixed ratio: the width follows
  w.Put(3, 2);
  w.Put(width - 1, 30);
  w.Put(1, 1);  // all metadata default
  return w.bytes;
}

TEST(JxlTest, APictureBeyondThePixelLimitIsRefusedFromItsHeader) {
  EXPECT_EQ(DecodeError(DecodeJxl, Header(30000, 20000)),
            "Picture too large (30000 x 20000 pixels)");
  // A size within the limit passes the header and stops where the file does.
  EXPECT_EQ(DecodeError(DecodeJxl, Header(300, 200)),
            "Cannot load image. JPEG XL file is truncated.");
}

TEST(JxlTest, BrokenFilesGiveTheUsualMessages) {
  const Bytes lossy = Sample("pattern_d1.jxl");
  const Bytes container = Sample("pattern16_lossless.jxl");
  const std::string invalid = "Cannot load image. Invalid or unexpected JPEG XL image format.";
  const std::string truncated = "Cannot load image. JPEG XL file is truncated.";
  Bytes damaged = lossy;
  for (size_t i = 40; i < damaged.size(); ++i) damaged[i] = uint8_t(0xA5 ^ i);
  struct Case {
    const char* name;
    Bytes file;
    std::string message;
  } cases[] = {
      {"empty", {}, truncated},
      {"not JPEG XL", testing::BytesOf("GIF89a and then nothing that a decoder wants"), invalid},
      {"codestream cut in half", Bytes(lossy.begin(), lossy.begin() + long(lossy.size() / 2)),
       truncated},
      {"container cut in half",
       Bytes(container.begin(), container.begin() + long(container.size() / 2)), truncated},
      {"coded picture overwritten", damaged, invalid},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeError(DecodeJxl, c.file), c.message) << c.name;
}

TEST(JxlTest, SixteenBitSamplesArriveAsEightBits) {
  // pattern16_lossless.jxl: every sample is v * 256 + a small offset; 8-bit output rounds it.
  const Picture p = DecodeJxl(Sample("pattern16_lossless.jxl"), "");
  ASSERT_EQ(p.Width(), 64);
  EXPECT_EQ(p.pixels.Pixel(2, 2), kBlack);   // the mark: 0 * 256 + (2*37 + 2*11) % 256
  EXPECT_EQ(p.pixels.Pixel(40, 20).b, 128);  // 128 * 256 + 164: rounds down to 128
  EXPECT_FALSE(p.HasAlpha());
}

}  // namespace
}  // namespace tilora
