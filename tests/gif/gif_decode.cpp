/*
 * Reads a GIF held in memory through giflib, giving the writer's files an independent decoder.
 * ReadMemory feeds giflib from a cursor over the byte vector. DecodeGif opens the file, slurps it
 * whole, and copies into a DecodedGif the screen size, whether a global table is present and the
 * image count. From the first image it also copies the local colour table, the extension count,
 * the graphic control's transparent index and the raster indices.
 */
#include "gif_decode.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace tilora::testing {
namespace {

// The cursor handed to giflib as UserData; the vector it points to must outlive the decoder.
struct MemoryInput {
  const std::vector<uint8_t>* bytes;
  size_t pos = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* buffer, int size) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  // Gives at most what is left, so a read at the end returns 0 bytes instead of going past the
  // vector.
  const size_t n = std::min(size_t(size), in->bytes->size() - in->pos);
  std::memcpy(buffer, in->bytes->data() + in->pos, n);
  in->pos += n;
  return int(n);
}

}  // namespace

DecodedGif DecodeGif(const std::vector<uint8_t>& bytes) {
  DecodedGif result;
  MemoryInput input{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, ReadMemory, &error);
  if (!gif) {
    ADD_FAILURE() << "giflib cannot open the file: " << GifErrorString(error);
    return result;
  }
  // DGifSlurp reads every image with its extensions; on failure the handle is still closed before
  // returning.
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "giflib cannot read the file: " << GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return result;
  }
  result.width = gif->SWidth;
  result.height = gif->SHeight;
  result.hasGlobalColorMap = gif->SColorMap != nullptr;
  result.imageCount = gif->ImageCount;
  // Only the first image is inspected; a file with no images leaves the table, the indices and -1
  // in place.
  if (gif->ImageCount >= 1) {
    const SavedImage& image = gif->SavedImages[0];
    if (const ColorMapObject* map = image.ImageDesc.ColorMap) {
      for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        result.colorMap.emplace_back(c.Red, c.Green, c.Blue);
      }
      result.bitsPerPixel = map->BitsPerPixel;
    }
    result.extensionCount = image.ExtensionBlockCount;
    GraphicsControlBlock gcb;
    // Reads the graphic control block of image 0; without one, transparentIndex keeps its -1.
    if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) {
      result.transparentIndex = gcb.TransparentColor;
    }
    // The raster is sized by the image descriptor, not the logical screen, at one byte per pixel.
    const size_t pixels = size_t(image.ImageDesc.Width) * size_t(image.ImageDesc.Height);
    result.indices.assign(image.RasterBits, image.RasterBits + pixels);
  }
  DGifCloseFile(gif, &error);
  return result;
}

}  // namespace tilora::testing
