// The 16-bit Windows metafile: its headers and the records that draw.
#include <QImage>
#include <QString>
#include <cmath>

#include "picture/byte_reader.h"
#include "picture/decoders/metafile_player.h"
#include "raster/error.h"

namespace tilora::metafile {
namespace {

// Every ByteReader and every ThrowInvalidImage call in this file gets this name, so errors from
// any record or header name the format.
const char kFormat[] = "Windows metafile";
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr size_t kPlaceableSize = 22;
// The standard header is nine 16-bit words, which matches the headerWords check; PlayWmf reads the
// word at byte 10 of it as the size of the object table.
constexpr size_t kHeaderSize = 18;

// Record functions.
enum : uint16_t {
  // Each value is compared against the 16-bit function word that follows a record's 32-bit length
  // in words.
  kEof = 0x0000,
  kSaveDc = 0x001E,
  kRestoreDc = 0x0127,
  kSetBkColor = 0x0201,
  kSetBkMode = 0x0102,
  kSetRop2 = 0x0104,
  kSetPolyFillMode = 0x0106,
  kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kOffsetWindowOrg = 0x020F,
  kScaleWindowExt = 0x0410,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kExcludeClipRect = 0x0415,
  kIntersectClipRect = 0x0416,
  kArc = 0x0817,
  kEllipse = 0x0418,
  kPie = 0x081A,
  kRectangle = 0x041B,
  kRoundRect = 0x061C,
  kPatBlt = 0x061D,
  kSetPixel = 0x041F,
  kTextOut = 0x0521,
  kBitBlt = 0x0922,
  kStretchBlt = 0x0B23,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kSelectClipRegion = 0x012C,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kChord = 0x0830,
  kExtTextOut = 0x0A32,
  kSetDibToDev = 0x0D33,
  kPolyPolygon = 0x0538,
  kDibBitBlt = 0x0940,
  kDibStretchBlt = 0x0B41,
  kDibCreatePatternBrush = 0x0142,
  kStretchDib = 0x0F43,
  kDeleteObject = 0x01F0,
  kCreatePalette = 0x00F7,
  kCreatePatternBrush = 0x01F9,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kCreateRegion = 0x06FF,
};

// Point reads y before x, so stored y 10 then x 20 gives (20, 10). Points reads its pairs in the
// other order, x before y.
QPointF Point(ByteReader& r) {  // stored y then x in most records
  const double y = r.S16LE();
  const double x = r.S16LE();
  return {x, y};
}

// Rectangles are stored bottom, right, top, left.
QRectF Rect(ByteReader& r) {
  // The corners are taken as stored and not normalized, so left 10 and right 5 give width -5.
  // Callers that need a positive size call normalized().
  const double bottom = r.S16LE(), right = r.S16LE(), top = r.S16LE(), left = r.S16LE();
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

uint32_t U32(ByteReader& r) {
  return r.U32LE();
}

// An 8-bit string in the ANSI code page; Latin-1 stands in for it.
QString Text(std::span<const uint8_t> bytes) {
  // Each byte becomes one character, so the string has as many characters as ExtTextOut has dx
  // entries.
  return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The count comes from the record. A count larger than the record's parameters makes a read fail,
// and PlayWmf drops that record.
QPolygonF Points(ByteReader& r, size_t count) {
  QPolygonF poly;
  for (size_t i = 0; i < count; ++i) {
    const double x = r.S16LE();
    const double y = r.S16LE();
    poly << QPointF(x, y);
  }
  return poly;
}

// r holds only this record's parameters, without its 6-byte head. Each case reads the fields in
// their stored order. Settings go straight into the shared DcState, and drawing goes through
// Player. Functions not listed here are read and ignored.
void PlayRecord(uint16_t function, ByteReader& r, Player& player) {
  DcState& s = player.State();
  switch (function) {
    case kSaveDc:
      player.Save();
      break;
    case kRestoreDc:
      // The signed value goes to Player unchanged; Player handles relative (negative) levels.
      player.Restore(r.S16LE());
      break;
    case kSetBkColor:
      s.bkColor = ColorRef(U32(r));
      break;
    case kSetBkMode:
      // Only 2 makes the background opaque; every other value leaves it transparent.
      s.opaqueBackground = r.U16LE() == 2;
      break;
    case kSetRop2:
      // Only R2_NOP is recognised; any other mix mode draws normally.
      s.noDraw = r.U16LE() == 11;  // R2_NOP
      break;
    case kSetPolyFillMode:
      // Only 2 selects the winding fill rule; any other value selects alternate.
      s.winding = r.U16LE() == 2;
      break;
    case kSetTextColor:
      s.textColor = ColorRef(U32(r));
      break;
    case kSetTextAlign:
      s.textAlign = r.U16LE();
      break;
    case kSetWindowOrg:
      s.windowOrg = Point(r);
      break;
    case kSetWindowExt:
      s.windowExt = Point(r);
      break;
    case kOffsetWindowOrg:
      // The offset is added to the current origin and, like Point, is stored y before x.
      s.windowOrg += Point(r);
      break;
    case kScaleWindowExt: {
      // The stored order is y denominator, y numerator, x denominator, x numerator. With extent
      // (1000, 500), x 2/1 and y 1/2, the extent becomes (2000, 250). A zero denominator leaves
      // the extent unchanged.
      const double yDenom = r.S16LE(), yNum = r.S16LE(), xDenom = r.S16LE(), xNum = r.S16LE();
      if (xDenom != 0 && yDenom != 0) {
        s.windowExt = QPointF(s.windowExt.x() * xNum / xDenom, s.windowExt.y() * yNum / yDenom);
      }
      break;
    }
    case kMoveTo:
      s.current = Point(r);
      break;
    case kLineTo: {
      const QPointF to = Point(r);
      // The segment starts at the current position. The current position then moves to its end, so
      // that the next LineTo continues from there.
      QPainterPath line(s.current);
      line.lineTo(to);
      player.Draw(line, false, true);
      s.current = to;
      break;
    }
    case kExcludeClipRect:
      player.ExcludeClip(Rect(r));
      break;
    case kIntersectClipRect:
      player.IntersectClip(Rect(r));
      break;
    case kSelectClipRegion:
      // Only the "no region" form is common: it removes the clipping.
      if (r.U16LE() == 0) player.ClearClip();
      break;
    case kArc:
    case kPie:
    case kChord: {
      // The record stores the end point, then the start point, then the box, which is the reverse
      // of ArcPath's argument order. An arc is stroked only; a chord or pie is also filled.
      const QPointF end = Point(r), start = Point(r);
      const QRectF box = Rect(r);
      const int kind = function == kArc ? 0 : function == kChord ? 1 : 2;
      player.Draw(ArcPath(box, start, end, kind), kind != 0, true);
      break;
    }
    case kEllipse: {
      QPainterPath p;
      // Normalizing lets a box stored with right < left or bottom < top still give an ellipse of
      // positive size.
      p.addEllipse(Rect(r).normalized());
      player.Draw(p, true, true);
      break;
    }
    case kRectangle: {
      QPainterPath p;
      p.addRect(Rect(r).normalized());
      player.Draw(p, true, true);
      break;
    }
    case kRoundRect: {
      // The corner ellipse's height and width come before the rectangle. They are halved into
      // radii, so w 20 and h 10 give radii 10 and 5.
      const double h = r.S16LE(), w = r.S16LE();
      QPainterPath p;
      p.addRoundedRect(Rect(r).normalized(), std::abs(w) / 2, std::abs(h) / 2);
      player.Draw(p, true, true);
      break;
    }
    case kPatBlt: {
      // The raster operation comes first, then height, width and the top-left corner. The size is
      // passed to PatBlt without being normalized.
      const uint32_t rop = U32(r);
      const double h = r.S16LE(), w = r.S16LE();
      const QPointF at = Point(r);
      player.PatBlt(QRectF(at.x(), at.y(), w, h), rop);
      break;
    }
    case kSetPixel: {
      const QColor c = ColorRef(U32(r));
      const QPointF at = Point(r);
      // A solid brush of the pixel's colour fills a 1×1 logical rectangle. The brush and pen are
      // then restored, so the selected objects are left unchanged.
      BrushObject keepBrush = s.brush;
      PenObject keepPen = s.pen;
      s.brush = BrushObject{0, c, 0, {}};
      QPainterPath p;
      p.addRect(QRectF(at, QSizeF(1, 1)));
      player.Draw(p, true, false);
      s.brush = keepBrush;
      s.pen = keepPen;
      break;
    }
    case kPolygon:
    case kPolyline: {
      // The count is 16 bits, so there are at most 65535 points. A polygon is closed and filled; a
      // polyline stays open and is only stroked.
      const size_t n = r.U16LE();
      QPainterPath p;
      p.addPolygon(Points(r, n));
      if (function == kPolygon) p.closeSubpath();
      player.Draw(p, function == kPolygon, true);
      break;
    }
    case kPolyPolygon: {
      const size_t polys = r.U16LE();
      // The number of counts is capped by the bytes left, so a claimed 60000 polygons with 100
      // bytes remaining allocates only 50 entries and is reported as truncated.
      std::vector<size_t> counts(std::min<size_t>(polys, r.Remaining() / 2));
      if (counts.size() != polys) r.Truncated();
      for (size_t& c : counts) c = r.U16LE();
      QPainterPath p;
      for (size_t c : counts) {
        p.addPolygon(Points(r, c));
        p.closeSubpath();
      }
      player.Draw(p, true, true);
      break;
    }
    case kTextOut: {
      // The string is padded to an even length, so a length of 5 reads 5 bytes and skips 1 before
      // the position.
      const size_t length = r.U16LE();
      const auto bytes = r.Bytes(length);
      if (length & 1) r.Skip(1);
      const QPointF at = Point(r);
      player.DrawText(at, Text(bytes), {}, std::nullopt, std::nullopt);
      break;
    }
    case kExtTextOut: {
      // Unlike TextOut, the position comes first. A rectangle follows only when bit 2 or bit 4 is
      // set: bit 2 makes it the opaque box, and bit 4 makes it the clip.
      const QPointF at = Point(r);
      const size_t length = r.U16LE();
      const uint16_t options = r.U16LE();
      std::optional<QRectF> rect;
      if (options & 0x0006) {  // ETO_OPAQUE or ETO_CLIPPED
        const double left = r.S16LE(), top = r.S16LE(), right = r.S16LE(), bottom = r.S16LE();
        rect = QRectF(QPointF(left, top), QPointF(right, bottom));
      }
      const auto bytes = r.Bytes(length);
      // Some records end right after the string, so the pad byte is skipped only when it is
      // present.
      if (length & 1 && r.Remaining() > 0) r.Skip(1);
      std::vector<double> dx;
      // Advances are used only when one 16-bit advance per byte fits; otherwise dx stays empty.
      if (r.Remaining() >= 2 * length) {
        for (size_t i = 0; i < length; ++i) dx.push_back(r.S16LE());
      }
      player.DrawText(at, Text(bytes), dx, options & 2 ? rect : std::nullopt,
                      options & 4 ? rect : std::nullopt);
      break;
    }
    case kDibBitBlt:
    case kDibStretchBlt:
    case kStretchDib:
    case kSetDibToDev: {
      // SetDibToDev has no raster operation field and uses the source-copy operation.
      const uint32_t rop = function == kSetDibToDev ? 0x00CC0020 : U32(r);
      // srcW and srcH stay 0 for DibBitBlt and SetDibToDev, which also skips the bottom-up flip
      // below.
      double srcH = 0, srcW = 0, srcY = 0, srcX = 0, dstH, dstW, dstY, dstX;
      if (function == kStretchDib) r.Skip(2);   // colour usage
      if (function == kSetDibToDev) r.Skip(6);  // colour usage, scan count, first scan
      if (function == kDibBitBlt) {
        srcY = r.S16LE();
        srcX = r.S16LE();
        // Without a bitmap the record has a spare word here and is a pattern fill.
        if (r.Remaining() == 10) r.Skip(2);
        dstH = r.S16LE();
        dstW = r.S16LE();
        // The copy is unstretched in device pixels; in a metafile played at another scale
        // that means the whole bitmap over the destination.
        srcY = srcX = 0;
      } else {
        if (function != kSetDibToDev) {
          srcH = r.S16LE();
          srcW = r.S16LE();
        }
        srcY = r.S16LE();
        srcX = r.S16LE();
        if (function == kDibStretchBlt && r.Remaining() == 10) r.Skip(2);
        dstH = r.S16LE();
        dstW = r.S16LE();
        if (function == kSetDibToDev) srcY = srcX = 0;
      }
      dstY = r.S16LE();
      dstX = r.S16LE();
      const QRectF dest(dstX, dstY, dstW, dstH);
      // Fewer than 12 bytes cannot hold a bitmap header's size, width and height, so the record is
      // played as a pattern fill.
      if (r.Remaining() < 12) {
        player.PatBlt(dest, rop);
        break;
      }
      // Source rows count from the bottom of a bottom-up bitmap.
      ByteReader header(r.Data().subspan(r.Position()), kFormat);
      const uint32_t headerSize = header.U32LE();
      int32_t dibHeight = 0;
      if (headerSize == 12) {
        header.Skip(2);
        dibHeight = header.S16LE();
      } else {
        header.Skip(4);
        dibHeight = header.S32LE();
      }
      // With height 100, srcY 10 and srcH 30, the source starts at row 60 from the top. A negative
      // (top-down) height is left as it is.
      if (dibHeight > 0 && srcH != 0) srcY = dibHeight - srcY - srcH;
      // The bitmap runs from the current position to the end of the record.
      player.DrawDib(r.Data().subspan(r.Position()), std::nullopt, dest,
                     QRectF(srcX, srcY, srcW, srcH), rop);
      break;
    }
    case kBitBlt:
    case kStretchBlt: {
      // The oldest bitmap records carry a device-dependent bitmap, readable when it has 1, 24
      // or 32 bits a pixel; its rows run top-down.
      const uint32_t rop = U32(r);
      if (function == kStretchBlt) r.Skip(4);  // source size: the whole bitmap is used
      r.Skip(4);                               // source position
      const double h = r.S16LE(), w = r.S16LE();
      const QPointF at = Point(r);
      const QRectF dest(at.x(), at.y(), w, h);
      // Fewer than 10 bytes cannot hold the bitmap's type, width, height, row bytes, planes and
      // bit count, so a pattern fill is used instead.
      if (r.Remaining() < 10) {
        player.PatBlt(dest, rop);
        break;
      }
      r.Skip(2);  // type
      const int width = r.S16LE(), height = r.S16LE(), rowBytes = r.S16LE();
      r.Skip(1);  // planes
      const int bits = r.U8();
      // Each row must hold width × bits bits; for width 10 at 1 bit that is 2 bytes. All rows must
      // fit in what remains, so the row reads below stay inside the record.
      if (width <= 0 || height <= 0 || (bits != 1 && bits != 24 && bits != 32) ||
          rowBytes < (width * bits + 7) / 8 || size_t(rowBytes) * size_t(height) > r.Remaining()) {
        break;
      }
      QImage image(width, height, QImage::Format_RGB32);
      for (int y = 0; y < height; ++y) {
        const auto row = r.Bytes(size_t(rowBytes));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
          if (bits == 1) {
            // Pixels are read from the most significant bit of each byte first; a set bit is
            // white.
            out[x] = (row[size_t(x / 8)] >> (7 - x % 8)) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
          } else {
            const size_t i = size_t(x) * size_t(bits / 8);
            // Pixels are stored blue, green, red, 3 or 4 bytes apart; a 32-bit pixel's fourth byte
            // is ignored.
            out[x] = qRgb(row[i + 2], row[i + 1], row[i]);
          }
        }
      }
      player.DrawImage(image, dest, QRectF(0, 0, width, height), rop);
      break;
    }
    case kSelectObject:
      player.SelectObject(r.U16LE());
      break;
    case kDeleteObject:
      player.DeleteObject(r.U16LE());
      break;
    case kCreatePenIndirect: {
      PenObject pen;
      pen.style = r.U16LE();
      pen.width = std::abs(r.S16LE());
      // The skipped word is the unused second half of the width field.
      r.Skip(2);
      pen.color = ColorRef(U32(r));
      player.AddObject(pen);
      break;
    }
    case kCreateBrushIndirect: {
      BrushObject brush;
      brush.style = r.U16LE();
      brush.color = ColorRef(U32(r));
      brush.hatch = r.U16LE();
      player.AddObject(brush);
      break;
    }
    case kCreateFontIndirect: {
      FontObject font;
      font.height = r.S16LE();
      r.Skip(2);  // width
      font.escapement = r.S16LE();
      r.Skip(2);  // orientation
      font.weight = r.S16LE();
      font.italic = r.U8();
      font.underline = r.U8();
      font.strikeOut = r.U8();
      r.Skip(5);  // character set, precisions, quality, pitch and family
      std::string face;
      // The face is read until a NUL, the end of the record or 32 bytes. An empty face keeps the
      // default.
      while (!r.AtEnd() && face.size() < 32) {
        const char c = char(r.U8());
        if (!c) break;
        face += c;
      }
      // Bytes above 127 are re-encoded as UTF-8 in the stored name.
      if (!face.empty()) font.face = QString::fromLatin1(face.c_str()).toStdString();
      player.AddObject(font);
      break;
    }
    case kDibCreatePatternBrush: {
      BrushObject brush;
      // Style 5 marks the brush as a pattern brush, whatever form the record holds.
      brush.style = 5;
      const uint16_t style = r.U16LE();
      r.Skip(2);  // colour usage
      // The older form holds a device-dependent bitmap; that one shows as grey.
      if (style != 3) brush.pattern = DibImage(r.Data().subspan(r.Position()), std::nullopt);
      player.AddObject(brush);
      break;
    }
    case kCreatePalette:
    case kCreatePatternBrush:
    case kCreateRegion:
      // New objects take the lowest free slot, so these placeholders keep later objects at the
      // slot numbers that SelectObject and DeleteObject refer to.
      player.AddObject(PlaceholderObject{});
      break;
    default:
      break;  // records without a picture of their own (palettes, escapes...)
  }
}

}  // namespace

WmfInfo ReadWmfHeader(std::span<const uint8_t> data) {
  ByteReader r(data, kFormat);
  WmfInfo info{};
  bool placeable = false;
  // The size check comes before reading four bytes; shorter data falls through to the standard
  // header, which then fails to read.
  if (data.size() >= 4 && r.U32LE() == kPlaceableKey) {
    placeable = true;
    r.Skip(2);  // handle
    const double left = r.S16LE(), top = r.S16LE(), right = r.S16LE(), bottom = r.S16LE();
    const int inch = r.U16LE();
    info.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    // Twips when the header gives no resolution.
    info.unitsPerInch = inch > 0 ? inch : 1440;
    // This moves past the rest of the placeable header to the standard header.
    r.Seek(kPlaceableSize);
  } else {
    r.Seek(0);
  }
  const uint16_t type = r.U16LE();
  const uint16_t headerWords = r.U16LE();
  // Only type 1 or 2 with a nine-word header is accepted; anything else throws.
  if ((type != 1 && type != 2) || headerWords != 9) ThrowInvalidImage(kFormat);
  r.Skip(kHeaderSize - 4);
  // Records start at byte 18, or at byte 40 after a placeable header.
  info.firstRecord = r.Position();

  if (!placeable) {
    // A plain metafile states its size only through its window records; like the usual
    // players, take their units as twips.
    info.unitsPerInch = 1440;
    QPointF org(0, 0), ext(0, 0);
    bool haveExt = false;
    size_t pos = info.firstRecord;
    // The scan stops at the first SetWindowExt, and any SetWindowOrg read before it sets the
    // origin. Origin (0, 0) and extent (2000, 1000) give bounds of 2000×1000 twips.
    while (pos + 6 <= data.size() && !haveExt) {
      ByteReader rec(data.subspan(pos), kFormat);
      const uint32_t words = rec.U32LE();
      const uint16_t function = rec.U16LE();
      // The bound on words is the same one PlayWmf uses, so a record can never reach past the
      // data.
      if (words < 3 || words > (data.size() - pos) / 2 || function == kEof) break;
      if (function == kSetWindowOrg) org = Point(rec);
      if (function == kSetWindowExt) {
        ext = Point(rec);
        haveExt = true;
      }
      pos += size_t(words) * 2;
    }
    if (!haveExt || ext.x() == 0 || ext.y() == 0) ThrowInvalidImage(kFormat);
    info.bounds = QRectF(org, QSizeF(ext.x(), ext.y()));
  }
  // This also rejects a placeable header with zero width or height.
  if (info.bounds.width() == 0 || info.bounds.height() == 0) ThrowInvalidImage(kFormat);
  return info;
}

void PlayWmf(std::span<const uint8_t> data, const WmfInfo& info, Player& player) {
  ByteReader header(data, kFormat);
  // For a placeable file, firstRecord is 40, so the seek goes to 32, which is the object count at
  // byte 10 of the standard header.
  header.Seek(info.firstRecord - kHeaderSize + 10);
  player.ResizeObjects(header.U16LE());
  size_t pos = info.firstRecord;
  while (pos + 6 <= data.size() && !player.Stopped()) {
    ByteReader rec(data.subspan(pos), kFormat);
    const uint32_t words = rec.U32LE();
    const uint16_t function = rec.U16LE();
    // A record that is too short or runs past the end ends the picture.
    if (words < 3 || words > (data.size() - pos) / 2 || function == kEof) break;
    // Since words ≥ 3, the length is never negative. Bounding the parameters to the record keeps a
    // misread inside it.
    ByteReader params(data.subspan(pos + 6, size_t(words) * 2 - 6), kFormat);
    try {
      PlayRecord(function, params, player);
    } catch (const Error&) {
      // A record shorter than its kind needs is skipped.
    }
    // The loop advances by the declared size rather than by what PlayRecord read, so fields left
    // unread do not shift the next record.
    pos += size_t(words) * 2;
  }
}

}  // namespace tilora::metafile
