// Files whose header claims a picture at the pixel limit (23170 x 23170, 1.6 GB decoded)
// with a few bytes of data behind it. Each is refused as truncated before the picture is
// allocated: the decode runs in a child process whose address space leaves no room for
// the picture, so an allocation shows as a failure rather than as a slow test.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

// The address space this process uses now, in bytes.
rlim_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return rlim_t(std::stoull(line.substr(7))) * 1024;
  }
  return 0;
}

// Runs work in a child whose address space may grow by at most 256 MB; returns what work
// returned, the error text, or what went wrong otherwise.
std::string WithLittleMemory(const std::function<std::string()>& work) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "(no pipe)";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    const rlim_t limit = AddressSpaceInUse() + (rlim_t(256) << 20);
    const rlimit space = {limit, limit};
    setrlimit(RLIMIT_AS, &space);
    std::string result;
    try {
      result = work();
    } catch (const Error& e) {
      result = e.what();
    } catch (const std::bad_alloc&) {
      result = "(out of memory: the picture was allocated)";
    }
    (void)!write(pipeFds[1], result.data(), result.size());
    _exit(0);
  }
  close(pipeFds[1]);
  std::string result;
  char buffer[256];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "(child died)";
  return result;
}

std::string DecodeWithLittleMemory(DecodeFunction decode, const testing::Bytes& file) {
  return WithLittleMemory([&] {
    decode(file, "");
    return std::string("(decoded)");
  });
}

TEST(HeaderOnly, RefusedAsTruncatedBeforeThePictureIsAllocated) {
  struct Case {
    const char* file;
    DecodeFunction decode;
    const char* message;
  };
  const Case cases[] = {
      {"png/regress/header_only_23170.png", DecodePng, "Cannot load image. PNG file is truncated."},
      {"gif/regress/header_only_23170.gif", DecodeGif, "Cannot load image. GIF file is truncated."},
      {"bmp/regress/header_only_23170_rle8.bmp", DecodeBmp,
       "Cannot load image. BMP file is truncated."},
      {"tiff/regress/header_only_23170_none.tif", DecodeTiff,
       "Cannot load image. TIFF file is truncated."},
      {"tiff/regress/header_only_23170_lzw.tif", DecodeTiff,
       "Cannot load image. TIFF file is truncated."},
      {"tiff/regress/header_only_23170_packbits.tif", DecodeTiff,
       "Cannot load image. TIFF file is truncated."},
      {"tiff/regress/header_only_23170_deflate.tif", DecodeTiff,
       "Cannot load image. TIFF file is truncated."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const testing::Bytes bytes = testing::ReadBytes(std::string(TILORA_TEST_DATA) + "/" + c.file);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(DecodeWithLittleMemory(c.decode, bytes), c.message);
  }
}

TEST(HeaderOnly, AMetafileIsPlayedAtTheSizeItIsDrawnOnly) {
  // 60 bytes: a rectangle over a 23170 x 23170 picture. Loading it costs nothing; drawing it
  // into a 200 x 100 thumbnail costs that thumbnail, and a background the strip's size.
  const testing::Bytes bytes =
      testing::ReadBytes(std::string(TILORA_TEST_DATA) + "/metafile/regress/header_only_23170.wmf");
  EXPECT_EQ(WithLittleMemory([&] {
              Picture p = DecodeMetafile(bytes, "");
              std::string result = std::to_string(p.Width()) + "x" + std::to_string(p.Height());
              RenderVector(p, 200, 100);
              result += " drawn " + std::to_string(p.pixels.Width()) + "x" +
                        std::to_string(p.pixels.Height());
              // As a background tile it is drawn at its natural size, of which a strip shows
              // only its own size.
              RenderTile(p, 800, 300);
              return result + " tile " + std::to_string(p.pixels.Width()) + "x" +
                     std::to_string(p.pixels.Height());
            }),
            "23170x23170 drawn 200x100 tile 800x300");
}

}  // namespace
}  // namespace tilora
