// The enhanced (32-bit) metafile: its header and the records that draw. EMF+ records ride
// in comments; the plain records beside them draw the same picture and are what we play.
#include <QPolygonF>
#include <QString>
#include <cmath>
#include <cstring>

#include "picture/byte_reader.h"
#include "picture/decoders/metafile_player.h"
#include "raster/error.h"

namespace tilora::metafile {
namespace {

// Format name passed to each ByteReader in this file and to ThrowInvalidImage.
const char kFormat[] = "Windows metafile";

// Record type numbers, as found in the first field of each record; a type not listed here reaches
// the default case of PlayRecord and draws nothing.
enum : uint32_t {
  kHeader = 1,
  kPolyBezier = 2,
  kPolygon = 3,
  kPolyline = 4,
  kPolyBezierTo = 5,
  kPolylineTo = 6,
  kPolyPolyline = 7,
  kPolyPolygon = 8,
  kSetWindowExtEx = 9,
  kSetWindowOrgEx = 10,
  kSetViewportExtEx = 11,
  kSetViewportOrgEx = 12,
  kEof = 14,
  kSetPixelV = 15,
  kSetMapMode = 17,
  kSetBkMode = 18,
  kSetPolyFillMode = 19,
  kSetRop2 = 20,
  kSetTextAlign = 22,
  kSetTextColor = 24,
  kSetBkColor = 25,
  kMoveToEx = 27,
  kExcludeClipRect = 29,
  kIntersectClipRect = 30,
  kScaleViewportExtEx = 31,
  kScaleWindowExtEx = 32,
  kSaveDc = 33,
  kRestoreDc = 34,
  kSetWorldTransform = 35,
  kModifyWorldTransform = 36,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrushIndirect = 39,
  kDeleteObject = 40,
  kEllipse = 42,
  kRectangle = 43,
  kRoundRect = 44,
  kArc = 45,
  kChord = 46,
  kPie = 47,
  kCreatePalette = 49,
  kLineTo = 54,
  kArcTo = 55,
  kBeginPath = 59,
  kEndPath = 60,
  kCloseFigure = 61,
  kFillPath = 62,
  kStrokeAndFillPath = 63,
  kStrokePath = 64,
  kSelectClipPath = 67,
  kAbortPath = 68,
  kExtSelectClipRgn = 75,
  kBitBlt = 76,
  kStretchBlt = 77,
  kSetDiBitsToDevice = 80,
  kStretchDiBits = 81,
  kExtCreateFontIndirectW = 82,
  kExtTextOutA = 83,
  kExtTextOutW = 84,
  kPolyBezier16 = 85,
  kPolygon16 = 86,
  kPolyline16 = 87,
  kPolyBezierTo16 = 88,
  kPolylineTo16 = 89,
  kPolyPolyline16 = 90,
  kPolyPolygon16 = 91,
  kCreateMonoBrush = 93,
  kCreateDibPatternBrushPt = 94,
  kExtCreatePen = 95,
};

// Each record is read through its own reader, positioned after type and size, so offsets
// inside a record count from its start.
QPointF PointL(ByteReader& r) {
  // Two signed 32-bit little-endian values, x then y, widened to double so later scaling and
  // division keep fractions.
  const double x = r.S32LE();
  const double y = r.S32LE();
  return {x, y};
}

// Fields come in the order left, top, right, bottom, and the rectangle is built from two corners,
// so 10,20,30,60 gives width 20 and height 40; inverted corners give a negative size, which is why
// drawing callers call normalized().
QRectF RectL(ByteReader& r) {
  const double left = r.S32LE(), top = r.S32LE(), right = r.S32LE(), bottom = r.S32LE();
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// The raw 32 bits are copied into a float with memcpy, the defined way in C++ to reinterpret an
// integer's bytes as a float.
float Float(ByteReader& r) {
  const uint32_t bits = r.U32LE();
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The six floats are stored in the same order as QTransform's constructor takes them, so a point
// maps as x' = m11*x + m21*y + dx and y' = m12*x + m22*y + dy.
QTransform XForm(ByteReader& r) {
  const double m11 = Float(r), m12 = Float(r), m21 = Float(r), m22 = Float(r), dx = Float(r),
               dy = Float(r);
  return QTransform(m11, m12, m21, m22, dx, dy);
}

QPolygonF Points(ByteReader& r, size_t count, bool small) {
  // A point takes 4 bytes as two 16-bit values or 8 bytes as two 32-bit values, so 3 small points
  // need 12 bytes; the size test runs before reserve so a count the record cannot hold never
  // drives the allocation.
  if (CheckedMul(count, small ? 4 : 8) > r.Remaining()) r.Truncated();
  QPolygonF poly;
  poly.reserve(qsizetype(count));
  for (size_t i = 0; i < count; ++i) {
    if (small) {
      const double x = r.S16LE();
      poly << QPointF(x, r.S16LE());
    } else {
      const double x = r.S32LE();
      poly << QPointF(x, r.S32LE());
    }
  }
  return poly;
}

// Bezier points after a start point: groups of two control points and an end point.
void AddBeziers(QPainterPath& p, const QPolygonF& pts, size_t from) {
  // A curve is added only while a whole group of three points remains; with 7 points starting at
  // 1, i=1 uses points 1-3, i=4 uses 4-6, and i=7 stops, so leftover points are dropped.
  for (size_t i = from; i + 2 < size_t(pts.size()); i += 3) {
    p.cubicTo(pts[qsizetype(i)], pts[qsizetype(i + 1)], pts[qsizetype(i + 2)]);
  }
}

// A bitmap stored in a record: its info header and pixels at the given offsets.
void DrawRecordDib(std::span<const uint8_t> record, uint32_t offBmi, uint32_t cbBmi,
                   uint32_t offBits, uint32_t cbBits, QRectF dest, QRectF src, uint32_t rop,
                   Player& player) {
  // The offset is tested before subtracting it from the size, so off + cb is never computed and
  // cannot wrap around.
  auto inside = [&](uint32_t off, uint32_t cb) {
    return off <= record.size() && cb <= record.size() - off;
  };
  // Missing or out-of-range bitmap data still lets the raster operation act on the destination
  // through PatBlt instead of dropping the record.
  if (cbBmi < 12 || !inside(offBmi, cbBmi) || !inside(offBits, cbBits)) {
    player.PatBlt(dest, rop);
    return;
  }
  // The header and the pixels are joined into one buffer; cbBmi is passed along so DrawDib knows
  // where the pixels begin.
  std::vector<uint8_t> dib(record.begin() + offBmi, record.begin() + offBmi + cbBmi);
  dib.insert(dib.end(), record.begin() + offBits, record.begin() + offBits + cbBits);
  // Source rows count from the bottom of a bottom-up bitmap.
  ByteReader header(dib, kFormat);
  const uint32_t headerSize = header.U32LE();
  int32_t height = 0;
  // A 12-byte header holds its dimensions as 16-bit fields, so the height follows 2 skipped bytes;
  // larger headers hold 32-bit fields, so the height follows 4 skipped bytes.
  if (headerSize == 12) {
    header.Skip(2);
    height = header.S16LE();
  } else {
    header.Skip(4);
    height = header.S32LE();
  }
  // Only a positive height is flipped: height 100 with a source top of 10 and height of 20 moves
  // the top to 100 - 10 - 20 = 70; a negative height or an empty source is left as it is.
  if (height > 0 && src.height() != 0) src.moveTop(height - src.top() - src.height());
  player.DrawDib(dib, cbBmi, dest, src, rop);
}

// r is already past the type and size fields, while record still holds the whole record, so
// in-record offsets such as string or bitmap offsets index record directly; most cases only change
// the DcState, and the rest hand paths or objects to the player.
void PlayRecord(uint32_t type, std::span<const uint8_t> record, ByteReader& r, Player& player) {
  DcState& s = player.State();
  switch (type) {
    case kSetWindowExtEx:
      s.windowExt = PointL(r);
      break;
    case kSetWindowOrgEx:
      s.windowOrg = PointL(r);
      break;
    case kSetViewportExtEx:
      s.viewportExt = PointL(r);
      break;
    case kSetViewportOrgEx:
      s.viewportOrg = PointL(r);
      break;
    case kScaleViewportExtEx:
    case kScaleWindowExtEx: {
      // Each axis of the chosen extent is multiplied by num/denom: (200,100) scaled by 1/2 and 3/1
      // becomes (100,300); a zero denominator leaves the extent unchanged.
      const double xNum = r.S32LE(), xDenom = r.S32LE(), yNum = r.S32LE(), yDenom = r.S32LE();
      if (xDenom == 0 || yDenom == 0) break;
      QPointF& ext = type == kScaleViewportExtEx ? s.viewportExt : s.windowExt;
      ext = QPointF(ext.x() * xNum / xDenom, ext.y() * yNum / yDenom);
      break;
    }
    case kSetMapMode:
      s.mapMode = int(r.U32LE());
      break;
    case kSetBkMode:
      // Only the value 2 makes the background opaque; any other value clears the flag.
      s.opaqueBackground = r.U32LE() == 2;
      break;
    case kSetPolyFillMode:
      // Only 2 selects winding fill; any other value clears it.
      s.winding = r.U32LE() == 2;
      break;
    case kSetRop2:
      // Only 11 turns drawing off; any other mode turns it back on.
      s.noDraw = r.U32LE() == 11;
      break;
    case kSetTextAlign:
      s.textAlign = r.U32LE();
      break;
    case kSetTextColor:
      s.textColor = ColorRef(r.U32LE());
      break;
    case kSetBkColor:
      s.bkColor = ColorRef(r.U32LE());
      break;
    case kMoveToEx:
      player.MoveTo(PointL(r));
      break;
    case kLineTo: {
      const QPointF to = PointL(r);
      // The segment runs from the current position, and the current position moves to its end only
      // after it is drawn.
      QPainterPath line(s.current);
      line.lineTo(to);
      player.Draw(line, false, true, true);
      s.current = to;
      break;
    }
    case kSaveDc:
      player.Save();
      break;
    case kRestoreDc:
      player.Restore(r.S32LE());
      break;
    case kSetWorldTransform:
      s.world = XForm(r);
      break;
    case kModifyWorldTransform: {
      const QTransform x = XForm(r);
      // Mode 1 resets to identity, 2 applies x before the old transform, 3 applies it after, and 4
      // replaces it; any other mode leaves the world transform unchanged.
      switch (r.U32LE()) {
        case 1:
          s.world = QTransform();
          break;
        case 2:  // left multiply: x applies first
          s.world = x * s.world;
          break;
        case 3:
          s.world = s.world * x;
          break;
        case 4:
          s.world = x;
          break;
      }
      break;
    }
    case kSelectObject:
      player.SelectObject(r.U32LE());
      break;
    case kDeleteObject:
      player.DeleteObject(r.U32LE());
      break;
    case kCreatePen: {
      // The index names the slot in the player's object table that SelectObject and DeleteObject
      // refer to later.
      const uint32_t index = r.U32LE();
      PenObject pen;
      pen.style = r.U32LE();
      // A negative width is taken as its magnitude, so -3 becomes 3; the 4 bytes after the width
      // are not used.
      pen.width = std::abs(r.S32LE());
      r.Skip(4);
      pen.color = ColorRef(r.U32LE());
      player.SetObject(index, pen);
      break;
    }
    case kExtCreatePen: {
      const uint32_t index = r.U32LE();
      r.Skip(16);  // the bitmap of a pattern pen
      PenObject pen;
      pen.style = r.U32LE();
      // Unlike the plain pen record, this width is read unsigned and taken as is.
      pen.width = r.U32LE();
      r.Skip(4);  // brush style
      pen.color = ColorRef(r.U32LE());
      player.SetObject(index, pen);
      break;
    }
    case kCreateBrushIndirect: {
      const uint32_t index = r.U32LE();
      BrushObject brush;
      brush.style = r.U32LE();
      brush.color = ColorRef(r.U32LE());
      brush.hatch = r.U32LE();
      player.SetObject(index, brush);
      break;
    }
    case kCreateMonoBrush:
    case kCreateDibPatternBrushPt: {
      const uint32_t index = r.U32LE();
      r.Skip(4);  // colour usage
      const uint32_t offBmi = r.U32LE(), cbBmi = r.U32LE(), offBits = r.U32LE(), cbBits = r.U32LE();
      BrushObject brush;
      // Both pattern brush kinds get style 5; pattern is set only when both the header and pixel
      // ranges fit, and the brush is stored either way so its index stays usable.
      brush.style = 5;
      if (offBmi <= record.size() && cbBmi <= record.size() - offBmi && offBits <= record.size() &&
          cbBits <= record.size() - offBits) {
        std::vector<uint8_t> dib(record.begin() + offBmi, record.begin() + offBmi + cbBmi);
        dib.insert(dib.end(), record.begin() + offBits, record.begin() + offBits + cbBits);
        brush.pattern = DibImage(dib, cbBmi);
      }
      player.SetObject(index, brush);
      break;
    }
    case kCreatePalette:
      // A placeholder fills the palette's slot, so later selects and deletes of that index find an
      // object.
      player.SetObject(r.U32LE(), PlaceholderObject{});
      break;
    case kExtCreateFontIndirectW: {
      const uint32_t index = r.U32LE();
      FontObject font;
      font.height = r.S32LE();
      r.Skip(4);  // width
      font.escapement = r.S32LE();
      r.Skip(4);  // orientation
      font.weight = r.S32LE();
      font.italic = r.U8();
      font.underline = r.U8();
      font.strikeOut = r.U8();
      r.Skip(5);
      std::u16string face;
      // The face name is read as UTF-16 and stops at a NUL, after 32 units, or when fewer than 2
      // bytes remain; it is then converted to UTF-8, and an empty name keeps the FontObject's
      // default face.
      while (face.size() < 32 && r.Remaining() >= 2) {
        const char16_t c = r.U16LE();
        if (!c) break;
        face += c;
      }
      if (!face.empty()) font.face = QString::fromStdU16String(face).toStdString();
      player.SetObject(index, font);
      break;
    }
    case kEllipse:
    case kRectangle: {
      QPainterPath p;
      // normalized() makes a box given with inverted corners draw with positive size.
      const QRectF box = RectL(r).normalized();
      if (type == kEllipse) {
        p.addEllipse(box);
      } else {
        p.addRect(box);
      }
      player.Draw(p, true, true);
      break;
    }
    case kRoundRect: {
      const QRectF box = RectL(r).normalized();
      const QPointF corner = PointL(r);
      QPainterPath p;
      // The record gives the full width and height of the corner ellipse, while addRoundedRect
      // takes radii, so a corner of (20,10) becomes radii 10 and 5.
      p.addRoundedRect(box, std::abs(corner.x()) / 2, std::abs(corner.y()) / 2);
      player.Draw(p, true, true);
      break;
    }
    case kArc:
    case kChord:
    case kPie:
    case kArcTo: {
      const QRectF box = RectL(r);
      const QPointF start = PointL(r), end = PointL(r);
      // Chord maps to 1 and Pie to 2; Arc and ArcTo both map to 0, and only the nonzero kinds are
      // passed as filled.
      const int kind = type == kChord ? 1 : type == kPie ? 2 : 0;
      QPainterPath arc = ArcPath(box, start, end, kind);
      if (type == kArcTo) {
        // From the current position to the arc's start, then along it.
        QPainterPath p(s.current);
        p.connectPath(arc);
        arc = p;
        // After ArcTo the current position moves to where the arc ends; an empty path leaves it
        // unchanged.
        if (!arc.isEmpty()) s.current = arc.currentPosition();
      }
      player.Draw(arc, kind != 0, true, type == kArcTo);
      break;
    }
    case kSetPixelV: {
      const QPointF at = PointL(r);
      // The pixel is drawn as a 1x1 filled square using a temporary brush in the record's colour,
      // and the selected brush is put back afterwards.
      const BrushObject keep = s.brush;
      s.brush = BrushObject{0, ColorRef(r.U32LE()), 0, {}};
      QPainterPath p;
      p.addRect(QRectF(at, QSizeF(1, 1)));
      player.Draw(p, true, false);
      s.brush = keep;
      break;
    }
    case kPolygon:
    case kPolyline:
    case kPolyBezier:
    case kPolylineTo:
    case kPolyBezierTo:
    case kPolygon16:
    case kPolyline16:
    case kPolyBezier16:
    case kPolylineTo16:
    case kPolyBezierTo16: {
      const bool small = type >= kPolyBezier16;
      // The 16-bit types sit at the same distance from kPolyBezier16 as the 32-bit ones from
      // kPolyBezier, so kPolylineTo16 (89) maps to 89 - 85 + 2 = 6, which is kPolylineTo.
      const uint32_t kind = small ? type - kPolyBezier16 + kPolyBezier : type;
      r.Skip(16);  // bounds
      const QPolygonF pts = Points(r, r.U32LE(), small);
      if (pts.isEmpty()) break;
      QPainterPath p;
      // The "To" variants start from the current position and leave it at their last point; for
      // Beziers the current position is prepended so each group of three points follows it.
      if (kind == kPolylineTo || kind == kPolyBezierTo) {
        p.moveTo(s.current);
        if (kind == kPolylineTo) {
          for (const QPointF& q : pts) p.lineTo(q);
        } else {
          QPolygonF all = pts;
          all.prepend(s.current);
          AddBeziers(p, all, 1);
        }
        s.current = p.currentPosition();
      } else if (kind == kPolyBezier) {
        p.moveTo(pts[0]);
        AddBeziers(p, pts, 1);
      } else {
        // A polyline stays open; only a polygon gets its subpath closed.
        p.addPolygon(pts);
        if (kind == kPolygon) p.closeSubpath();
      }
      player.Draw(p, kind == kPolygon, true, kind == kPolylineTo || kind == kPolyBezierTo);
      break;
    }
    case kPolyPolyline:
    case kPolyPolygon:
    case kPolyPolyline16:
    case kPolyPolygon16: {
      const bool small = type >= kPolyPolyline16;
      const bool polygon = type == kPolyPolygon || type == kPolyPolygon16;
      r.Skip(16);
      const uint32_t polys = r.U32LE();
      r.Skip(4);  // total points
      // The count table is checked against the remaining bytes before the vector is sized, and
      // each figure's points are checked again inside Points; the stored total is not used.
      if (CheckedMul(polys, 4) > r.Remaining()) r.Truncated();
      std::vector<uint32_t> counts(polys);
      for (uint32_t& c : counts) c = r.U32LE();
      QPainterPath p;
      for (uint32_t c : counts) {
        p.addPolygon(Points(r, c, small));
        if (polygon) p.closeSubpath();
      }
      player.Draw(p, polygon, true);
      break;
    }
    case kExcludeClipRect:
      player.ExcludeClip(RectL(r));
      break;
    case kIntersectClipRect:
      player.IntersectClip(RectL(r));
      break;
    case kExtSelectClipRgn: {
      const uint32_t size = r.U32LE();
      const uint32_t mode = r.U32LE();
      // Region data smaller than 32 bytes has no rectangles; then only mode 5 acts, by clearing
      // the clip, and any other mode is ignored.
      if (size < 32) {
        if (mode == 5) player.ClearClip();  // RGN_COPY without a region: no clipping
        break;
      }
      r.Skip(8);
      const uint32_t count = r.U32LE();
      // The rectangles come after the header; their union, built by adding each one and
      // simplifying, becomes the clip region.
      r.Skip(20);
      if (CheckedMul(count, 16) > r.Remaining()) r.Truncated();
      QPainterPath region;
      for (uint32_t i = 0; i < count; ++i) region.addRect(RectL(r).normalized());
      player.SetClipRegion(region.simplified(), int(mode));
      break;
    }
    case kBeginPath:
      player.BeginPath();
      break;
    case kEndPath:
      player.EndPath();
      break;
    case kAbortPath:
      player.AbortPath();
      break;
    case kCloseFigure:
      player.CloseFigure();
      break;
    case kFillPath:
    case kStrokePath:
    case kStrokeAndFillPath:
      // FillPath only fills, StrokePath only strokes, and StrokeAndFillPath does both.
      player.DrawPath(type != kStrokePath, type != kFillPath);
      break;
    case kSelectClipPath:
      player.ClipToPath(int(r.U32LE()));
      break;
    case kExtTextOutA:
    case kExtTextOutW: {
      r.Skip(16);  // bounds
      r.Skip(12);  // graphics mode and scales
      const QPointF at = PointL(r);
      const uint32_t chars = r.U32LE();
      const uint32_t offString = r.U32LE();
      const uint32_t options = r.U32LE();
      const QRectF rect = RectL(r);
      const uint32_t offDx = r.U32LE();
      const size_t unit = type == kExtTextOutW ? 2 : 1;
      // Text must lie wholly inside the record, at 2 bytes per character for the W record and 1
      // for the A record; otherwise the record is dropped through Truncated.
      if (offString > record.size() || CheckedMul(chars, unit) > record.size() - offString) {
        r.Truncated();
      }
      QString text;
      if (unit == 2) {
        std::u16string u(chars, u'\0');
        for (size_t i = 0; i < chars; ++i) {
          // Each UTF-16 unit is built from two little-endian bytes, so 0x41 0x00 becomes 'A'.
          u[i] = char16_t(record[offString + 2 * i] | record[offString + 2 * i + 1] << 8);
        }
        text = QString::fromStdU16String(u);
      } else {
        text = QString::fromLatin1(reinterpret_cast<const char*>(record.data() + offString),
                                   qsizetype(chars));
      }
      std::vector<double> dx;
      // Spacing values are read only when their offset is nonzero and all of them fit; otherwise
      // dx stays empty.
      if (offDx != 0 && offDx <= record.size() && CheckedMul(chars, 4) <= record.size() - offDx) {
        ByteReader d(record.subspan(offDx), kFormat);
        for (size_t i = 0; i < chars; ++i) dx.push_back(d.S32LE());
      }
      const bool hasRect = rect.width() != 0 && rect.height() != 0;
      // Option bits 2 and 4 each pass the rectangle in their own argument, and only when it has a
      // nonzero width and height.
      player.DrawText(at, text, dx, options & 2 && hasRect ? std::optional(rect) : std::nullopt,
                      options & 4 && hasRect ? std::optional(rect) : std::nullopt);
      break;
    }
    case kStretchDiBits: {
      r.Skip(16);
      // In this record the destination size comes last, after the raster operation, unlike BitBlt
      // where it follows the destination position.
      const double xDest = r.S32LE(), yDest = r.S32LE(), xSrc = r.S32LE(), ySrc = r.S32LE(),
                   cxSrc = r.S32LE(), cySrc = r.S32LE();
      const uint32_t offBmi = r.U32LE(), cbBmi = r.U32LE(), offBits = r.U32LE(), cbBits = r.U32LE();
      r.Skip(4);  // colour usage
      const uint32_t rop = r.U32LE();
      const double cxDest = r.S32LE(), cyDest = r.S32LE();
      DrawRecordDib(record, offBmi, cbBmi, offBits, cbBits, QRectF(xDest, yDest, cxDest, cyDest),
                    QRectF(xSrc, ySrc, cxSrc, cySrc), rop, player);
      break;
    }
    case kBitBlt:
    case kStretchBlt: {
      r.Skip(16);
      const double xDest = r.S32LE(), yDest = r.S32LE(), cxDest = r.S32LE(), cyDest = r.S32LE();
      const uint32_t rop = r.U32LE();
      const double xSrc = r.S32LE(), ySrc = r.S32LE();
      r.Skip(24 + 4 + 4);  // source transform, background colour, colour usage
      const uint32_t offBmi = r.U32LE(), cbBmi = r.U32LE(), offBits = r.U32LE(), cbBits = r.U32LE();
      // BitBlt copies without scaling, so its source size equals the destination size; only
      // StretchBlt stores its own source size, after the bitmap offsets.
      double cxSrc = cxDest, cySrc = cyDest;
      if (type == kStretchBlt) {
        cxSrc = r.S32LE();
        cySrc = r.S32LE();
      }
      DrawRecordDib(record, offBmi, cbBmi, offBits, cbBits, QRectF(xDest, yDest, cxDest, cyDest),
                    QRectF(xSrc, ySrc, cxSrc, cySrc), rop, player);
      break;
    }
    case kSetDiBitsToDevice: {
      r.Skip(16);
      const double xDest = r.S32LE(), yDest = r.S32LE(), xSrc = r.S32LE(), ySrc = r.S32LE(),
                   cxSrc = r.S32LE(), cySrc = r.S32LE();
      const uint32_t offBmi = r.U32LE(), cbBmi = r.U32LE(), offBits = r.U32LE(), cbBits = r.U32LE();
      // This record stores no destination size, so the source size is used for it as well, and a
      // fixed raster operation is passed.
      DrawRecordDib(record, offBmi, cbBmi, offBits, cbBits, QRectF(xDest, yDest, cxSrc, cySrc),
                    QRectF(xSrc, ySrc, cxSrc, cySrc), 0x00CC0020, player);
      break;
    }
    default:
      break;  // comments (EMF+ included), palettes and the like draw nothing
  }
}

}  // namespace

EmfInfo ReadEmfHeader(std::span<const uint8_t> data) {
  ByteReader r(data, kFormat);
  // The first record must be the header type and carry the signature; its size must be at least 88
  // bytes and fit inside the data.
  if (r.U32LE() != kHeader) ThrowInvalidImage(kFormat);
  const uint32_t size = r.U32LE();
  const QRectF bounds = RectL(r);
  const QRectF frame = RectL(r);                            // hundredths of a millimetre, inclusive
  if (r.U32LE() != 0x464D4520) ThrowInvalidImage(kFormat);  // " EMF"
  r.Skip(4 + 4 + 4);                                        // version, bytes, records
  const uint32_t handles = r.U16LE();
  r.Skip(2 + 4 + 4 + 4);  // reserved, description, palette
  const QPointF devicePixels = PointL(r);
  const QPointF deviceMm = PointL(r);
  if (size < 88 || size > data.size()) ThrowInvalidImage(kFormat);

  EmfInfo info{};
  info.handles = handles;
  // Pixels per millimetre come from the device size in pixels over its size in millimetres; a
  // missing, non-positive or huge value falls back to 96 per inch, 96/25.4, about 3.78.
  info.pixelsPerMm = devicePixels.x() > 0 && deviceMm.x() > 0 && devicePixels.x() < 1e6
                         ? devicePixels.x() / deviceMm.x()
                         : 96.0 / 25.4;
  const double pxPerMmY = devicePixels.y() > 0 && deviceMm.y() > 0 && devicePixels.y() < 1e6
                              ? devicePixels.y() / deviceMm.y()
                              : 96.0 / 25.4;
  // The frame is inclusive, so 1 is added to its far edges: a frame of 0..9999 hundredths gives
  // 0..100 mm, a width of 100.
  QRectF mm(QPointF(frame.left() / 100.0, frame.top() / 100.0),
            QPointF((frame.right() + 1) / 100.0, (frame.bottom() + 1) / 100.0));
  mm = mm.normalized();
  if (mm.width() <= 0.01 || mm.height() <= 0.01) {
    // No usable frame: fall back to the bounds in device pixels.
    const QRectF b = bounds.normalized();
    // The bounds are inclusive device pixels, so 1 is added to the width and height before
    // dividing by pixels per millimetre.
    mm = QRectF(b.left() / info.pixelsPerMm, b.top() / pxPerMmY, (b.width() + 1) / info.pixelsPerMm,
                (b.height() + 1) / pxPerMmY);
  }
  // Written as a negation so that a NaN size is rejected as well.
  if (!(mm.width() > 0 && mm.height() > 0)) ThrowInvalidImage(kFormat);
  info.frameMm = mm;
  // The same frame in device pixels: 100 mm at 3.78 pixels per mm is about 378 pixels wide.
  info.frame = QRectF(mm.left() * info.pixelsPerMm, mm.top() * pxPerMmY,
                      mm.width() * info.pixelsPerMm, mm.height() * pxPerMmY);
  return info;
}

void PlayEmf(std::span<const uint8_t> data, const EmfInfo& info, Player& player) {
  // The object table is sized from the header's handle count before any record can store into it.
  player.ResizeObjects(info.handles);
  ByteReader header(data, kFormat);
  header.Skip(4);
  // The header's own size field gives the offset of the first record after it, so the header is
  // not played.
  size_t pos = header.U32LE();
  // pos + 8 ensures the type and size fields can be read; since pos + 8 does not pass the end,
  // data.size() - pos below cannot wrap.
  while (pos + 8 <= data.size() && !player.Stopped()) {
    ByteReader rec(data.subspan(pos), kFormat);
    const uint32_t type = rec.U32LE();
    const uint32_t size = rec.U32LE();
    // A record too short or running past the end ends the picture.
    if (size < 8 || size > data.size() - pos || type == kEof) break;
    const auto record = data.subspan(pos, size);
    ByteReader params(record, kFormat);
    params.Skip(8);
    try {
      PlayRecord(type, record, params, player);
    } catch (const Error&) {
      // A record shorter than its kind needs is skipped.
    }
    // Advancing by the stated size keeps the walk in step even when a record was skipped after an
    // error.
    pos += size;
  }
}

}  // namespace tilora::metafile
