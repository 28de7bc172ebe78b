#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "picture/picture.h"

namespace tilora {

// One decoder per format family; each lives in its own file in this folder.
Picture DecodeBmp(std::span<const uint8_t> data, const std::string& path);       // bmp rle dib
Picture DecodeIcon(std::span<const uint8_t> data, const std::string& path);      // ico
Picture DecodeMetafile(std::span<const uint8_t> data, const std::string& path);  // wmf emf
Picture DecodeJpeg(std::span<const uint8_t> data, const std::string& path);
// A JPEG decoded at the smallest of libjpeg's DCT scales (M/8) that still covers the picture
// fitted, proportions kept, into boxWidth x boxHeight (upright); never larger than full size.
ReducedPicture DecodeJpegReduced(std::span<const uint8_t> data, int boxWidth, int boxHeight);
Picture DecodeTarga(std::span<const uint8_t> data, const std::string& path);
Picture DecodeTiff(std::span<const uint8_t> data, const std::string& path);  // tiff tif fax
Picture DecodeEps(std::span<const uint8_t> data, const std::string& path);
Picture DecodePcx(std::span<const uint8_t> data, const std::string& path);        // pcx pcc scr
Picture DecodeRla(std::span<const uint8_t> data, const std::string& path);        // rla rpf
Picture DecodeSgi(std::span<const uint8_t> data, const std::string& path);        // sgi rgb rgba bw
Picture DecodePhotoshop(std::span<const uint8_t> data, const std::string& path);  // psd pdd
Picture DecodePortableMap(std::span<const uint8_t> data, const std::string& path);  // ppm pgm pbm
Picture DecodeAutodesk(std::span<const uint8_t> data, const std::string& path);     // cel pic
Picture DecodePhotoCd(std::span<const uint8_t> data, const std::string& path);
Picture DecodeDrHalo(std::span<const uint8_t> data, const std::string& path);  // cut (+ .pal)
Picture DecodePaintShopPro(std::span<const uint8_t> data, const std::string& path);
Picture DecodeGif(std::span<const uint8_t> data, const std::string& path);
Picture DecodePng(std::span<const uint8_t> data, const std::string& path);
Picture DecodeHeif(std::span<const uint8_t> data, const std::string& path);  // heic heif
Picture DecodeAvif(std::span<const uint8_t> data, const std::string& path);  // the same, for avif
Picture DecodeWebp(std::span<const uint8_t> data, const std::string& path);
Picture DecodeJxl(std::span<const uint8_t> data, const std::string& path);

}  // namespace tilora
