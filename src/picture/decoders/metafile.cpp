// Windows metafiles (WMF, placeable or not, and EMF, whatever the extension): a vector
// picture replayed through QPainter at the size it is drawn to. The device context that the
// records act on lives here; the record players are in metafile_wmf.cpp and metafile_emf.cpp.
#include "picture/decoders/metafile.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <memory>

#include "picture/byte_reader.h"
#include "picture/decoders/bmp.h"
#include "picture/decoders/decoders.h"
#include "picture/decoders/metafile_player.h"
#include "raster/error.h"

namespace tilora {
namespace metafile {
namespace {

// Far outside any picture: the start of an exclusion from "no clipping".
const QRectF kEverywhere(-1e7, -1e7, 2e7, 2e7);

// True only when all six coefficients are finite and the transform can be inverted; every mapping
// below is refused otherwise, and DrawPath relies on it before calling inverted().
bool Finite(const QTransform& t) {
  return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) &&
         std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy()) &&
         t.isInvertible();
}

// Scale of one axis in the isotropic and anisotropic modes, e.g. viewport 200 over window 1000
// gives 0.2; a zero window extent gives 1 instead of dividing by zero.
double Scale(double viewport, double window) {
  return window == 0 ? 1 : viewport / window;
}

}  // namespace

// The canvas is the painter's device in pixels. The budget is 64 canvas areas, clamped to
// 2^26..2^32: a 100 x 100 canvas gives 640000, which is raised to 67108864.
Player::Player(QPainter& painter, const QTransform& deviceToOutput, double devicePixelsPerMm)
    : painter_(painter), deviceToOutput_(deviceToOutput), pixelsPerMm_(devicePixelsPerMm) {
  const QPaintDevice* device = painter.device();
  canvas_ = QRectF(0, 0, device->width(), device->height());
  // Drawing the whole picture over 64 times is far more than real files do.
  budget_ = std::clamp(64.0 * canvas_.width() * canvas_.height(), double(1 << 26),
                       double(int64_t(1) << 32));
}

// Each drawing costs 16 plus the area of its output rectangle that falls on the canvas. Costs are
// only subtracted, so once this returns false every later call also does, and callers skip their
// drawing.
bool Player::Spend(const QRectF& output) {
  const QRectF covered = output.normalized().intersected(canvas_);
  budget_ -= 16 + (covered.isValid() ? covered.width() * covered.height() : 0);
  return budget_ >= 0;
}

// Past 10000 entries a save is dropped, so a later Restore lands on an older state.
void Player::Save() {
  // Nested saves are bounded by the file's size; keep a hostile file from hoarding memory.
  if (saved_.size() < 10000) saved_.push_back(state_);
}

// Example: with 5 saves, -2 gives target 3, so saved_[3] becomes the state and 3 saves remain; +2
// gives target 1 and leaves 1. Zero or out-of-range counts change nothing.
void Player::Restore(int relative) {
  // A negative count goes back that many saves; a positive one names a save level.
  size_t target;
  if (relative < 0) {
    if (size_t(-int64_t(relative)) > saved_.size()) return;
    target = saved_.size() - size_t(-int64_t(relative));
  } else {
    if (relative == 0 || size_t(relative) > saved_.size()) return;
    target = size_t(relative) - 1;
  }
  state_ = saved_[target];
  saved_.resize(target);
}

// QTransform products apply left to right: the world transform first, then the window origin is
// subtracted, the axes scaled, and the viewport origin added. With MM_LOMETRIC at 96/25.4 pixels a
// mm, sx is about 0.378 and sy about -0.378. Other modes keep a scale of 1.
QTransform Player::LogicalToDevice() const {
  const DcState& s = state_;
  double sx = 1, sy = 1;
  // Millimetres per logical unit of the fixed map modes; y grows upwards in them.
  double mm = 0;
  switch (s.mapMode) {
    case kMmLoMetric:
      mm = 0.1;
      break;
    case kMmHiMetric:
      mm = 0.01;
      break;
    case kMmLoEnglish:
      mm = 0.254;
      break;
    case kMmHiEnglish:
      mm = 0.0254;
      break;
    case kMmTwips:
      mm = 25.4 / 1440;
      break;
    case kMmIsotropic:
    case kMmAnisotropic:
      sx = Scale(s.viewportExt.x(), s.windowExt.x());
      sy = Scale(s.viewportExt.y(), s.windowExt.y());
      // Isotropic keeps the smaller magnitude on both axes with each sign: sx 2, sy -1 becomes 1,
      // -1.
      if (s.mapMode == kMmIsotropic) {
        const double m = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
      break;
    default:
      break;
  }
  if (mm != 0) {
    sx = mm * pixelsPerMm_;
    sy = -sx;
  }
  return s.world * QTransform::fromTranslate(-s.windowOrg.x(), -s.windowOrg.y()) *
         QTransform::fromScale(sx, sy) *
         QTransform::fromTranslate(s.viewportOrg.x(), s.viewportOrg.y());
}

// Discards every current object and leaves n empty slots, at most 65536.
void Player::ResizeObjects(size_t n) {
  objects_.assign(std::min<size_t>(n, 65536), {});
}

// Takes the lowest free slot, so the index of a deleted object is given to the next one created.
void Player::AddObject(GdiObject object) {
  for (GdiObject& slot : objects_) {
    if (std::holds_alternative<std::monostate>(slot)) {
      slot = std::move(object);
      return;
    }
  }
  // A file that creates more objects than its header declares: grow, within reason.
  if (objects_.size() < 65536) objects_.push_back(std::move(object));
}

// Places the object at an explicit index; an index past the table is ignored and the table is not
// grown.
void Player::SetObject(uint32_t index, GdiObject object) {
  if (index < objects_.size()) objects_[index] = std::move(object);
}

// The high bit marks a stock object. A slot replaces only the matching part of the state, by copy,
// so deleting it later leaves the selection in place; an empty or out-of-range slot changes
// nothing.
void Player::SelectObject(uint32_t index) {
  if (index & 0x80000000u) return SelectStockObject(index & 0x7fffffffu);
  if (index >= objects_.size()) return;
  const GdiObject& o = objects_[index];
  if (auto* pen = std::get_if<PenObject>(&o)) state_.pen = *pen;
  if (auto* brush = std::get_if<BrushObject>(&o)) state_.brush = *brush;
  if (auto* font = std::get_if<FontObject>(&o)) state_.font = *font;
}

// 0..4 are solid brushes from white to black, 5 the null brush (style 1), 6 and 7 white and black
// pens, 8 the null pen (style 5), and 10..17 other than 15 the default font at em 12. Any other
// index is ignored.
void Player::SelectStockObject(uint32_t index) {
  static const int kGrey[] = {255, 192, 128, 64, 0};
  if (index <= 4) {
    state_.brush = BrushObject{0, QColor(kGrey[index], kGrey[index], kGrey[index]), 0, {}};
  } else if (index == 5) {
    state_.brush = BrushObject{1, Qt::white, 0, {}};
  } else if (index == 6 || index == 7) {
    state_.pen = PenObject{0, 0, index == 6 ? Qt::white : Qt::black};
  } else if (index == 8) {
    state_.pen = PenObject{5, 0, Qt::black};
  } else if (index >= 10 && index <= 17 && index != 15) {
    state_.font = FontObject{};
    state_.font.height = -12;
  }
}

void Player::DeleteObject(uint32_t index) {
  if (index < objects_.size()) objects_[index] = std::monostate{};
}

QPen Player::MakePen(double outputScale) const {
  const PenObject& p = state_.pen;
  const uint32_t style = p.style & 0xf;
  if (style == 5) return QPen(Qt::NoPen);
  QPen pen(p.color);
  if (p.width * outputScale < 1) {
    // GDI draws no line thinner than a pixel.
    pen.setCosmetic(true);
    pen.setWidthF(1);
  } else {
    pen.setWidthF(p.width);
  }
  static const Qt::PenStyle kStyles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                         Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen,
                                         Qt::SolidLine};
  // Style 6 and anything past the table draw solid.
  pen.setStyle(style < 7 ? kStyles[style] : Qt::SolidLine);
  // Cap and join live in their own nibbles; an unset nibble means round.
  const uint32_t cap = p.style & 0xf00, join = p.style & 0xf000;
  pen.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
  pen.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
  return pen;
}

// Style 0 is solid, 2 a hatch chosen by index (an unknown index fills solid), 3, 5 and 6 the
// pattern image or plain grey without one, and 1 or any other style no fill.
QBrush Player::MakeBrush() const {
  const BrushObject& b = state_.brush;
  switch (b.style) {
    case 0:
      return QBrush(b.color);
    case 2: {
      static const Qt::BrushStyle kHatch[] = {Qt::HorPattern,   Qt::VerPattern,
                                              Qt::FDiagPattern, Qt::BDiagPattern,
                                              Qt::CrossPattern, Qt::DiagCrossPattern};
      return QBrush(b.color, b.hatch < 6 ? kHatch[b.hatch] : Qt::SolidPattern);
    }
    case 3:
    case 5:
    case 6:
      if (!b.pattern.isNull()) return QBrush(b.pattern);
      return QBrush(Qt::gray);
    default:
      return QBrush(Qt::NoBrush);
  }
}

// The clip is kept in device units, so it is set under the device-to-output transform; callers set
// their own transform after this.
void Player::ApplyClip() {
  if (!state_.clipped) {
    painter_.setClipping(false);
    return;
  }
  painter_.setTransform(deviceToOutput_);
  painter_.setClipPath(state_.clip);
}

// The current position is always updated; inside a path bracket it also starts a new subpath,
// stored in device units.
void Player::MoveTo(QPointF logical) {
  state_.current = logical;
  const QTransform toDevice = LogicalToDevice();
  if (pathOpen_ && Finite(toDevice)) path_.moveTo(toDevice.map(logical));
}

void Player::Draw(const QPainterPath& shapeIn, bool fill, bool stroke, bool continues) {
  const QTransform toDevice = LogicalToDevice();
  // Inside a path bracket shapes are collected in device units instead of drawn; a continuing
  // shape is joined to the last subpath rather than starting one.
  if (pathOpen_) {
    if (!Finite(toDevice)) return;
    const QPainterPath device = toDevice.map(shapeIn);
    if (continues && path_.elementCount() > 0 && device.elementCount() > 0) {
      path_.connectPath(device);
    } else {
      path_.addPath(device);
    }
    return;
  }
  if (state_.noDraw || !Finite(toDevice)) return;
  QPainterPath shape = shapeIn;
  shape.setFillRule(state_.winding ? Qt::WindingFill : Qt::OddEvenFill);
  const QTransform toOutput = toDevice * deviceToOutput_;
  // The square root of the determinant is the mean linear scale, e.g. 0.5 across and 2 down give
  // 1.
  const QPen pen = stroke ? MakePen(std::sqrt(std::abs(toOutput.determinant()))) : QPen(Qt::NoPen);
  const double reach = pen.style() == Qt::NoPen ? 0
                       : pen.isCosmetic()
                           ? 1
                           : pen.widthF() * std::sqrt(std::abs(toOutput.determinant()));
  // The charge covers the shape's bounds widened by the pen's reach in output pixels.
  if (!Spend(toOutput.mapRect(shape.controlPointRect()).adjusted(-reach, -reach, reach, reach))) {
    return;
  }
  ApplyClip();
  painter_.setTransform(toOutput);
  // Style 1 is the null brush, so nothing is filled. An opaque background lays the background
  // colour under a hatch first.
  if (fill && state_.brush.style != 1) {
    // Fills are not antialiased, as in GDI: shapes that tile an area (a gradient made of
    // bands, say) would otherwise show seams between them.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    if (state_.brush.style == 2 && state_.opaqueBackground) {
      painter_.fillPath(shape, state_.bkColor);
    }
    QBrush brush = MakeBrush();
    // Hatches and patterns repeat in pixels, whatever the mapping.
    if (state_.brush.style != 0) brush.setTransform(toOutput.inverted());
    painter_.fillPath(shape, brush);
    painter_.setRenderHint(QPainter::Antialiasing, true);
  }
  if (pen.style() != Qt::NoPen) painter_.strokePath(shape, pen);
}

// The opaque rectangle goes through Draw with a solid background brush, so it counts against the
// budget and keeps the clip; the selected brush is put back afterwards.
void Player::DrawText(QPointF reference, const QString& text, const std::vector<double>& dx,
                      std::optional<QRectF> opaqueRect, std::optional<QRectF> clipRect) {
  const QTransform toOutput = LogicalToOutput();
  if (state_.noDraw || !Finite(toOutput)) return;
  if (opaqueRect) {
    BrushObject keep = state_.brush;
    state_.brush = BrushObject{0, state_.bkColor, 0, {}};
    QPainterPath box;
    box.addRect(opaqueRect->normalized());
    Draw(box, true, false);
    state_.brush = keep;
  }
  if (text.isEmpty()) return;

  const FontObject& f = state_.font;
  const double scaleX = std::hypot(toOutput.m11(), toOutput.m12());
  const double scaleY = std::hypot(toOutput.m21(), toOutput.m22());
  // A negative height is the em size; a positive one the cell, about 1.15 em in common faces.
  double em = f.height < 0 ? -double(f.height) : f.height > 0 ? f.height / 1.15 : 12.0;
  em *= f.height == 0 ? std::hypot(deviceToOutput_.m21(), deviceToOutput_.m22()) : scaleY;
  if (!(em >= 0.5) || em > 20000) return;

  QFont font(QString::fromStdString(f.face));
  font.setPixelSize(std::max(1, int(std::lround(em))));
  // Weight 0 stands for 400.
  font.setWeight(QFont::Weight(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStrikeOut(f.strikeOut);
  const QFontMetricsF metrics(font);

  // Bit 1 draws at the current position and advances it.
  const bool updateCp = state_.textAlign & 1;
  if (updateCp) reference = state_.current;
  std::vector<double> advances;
  double width = 0;
  // Given advances are logical and are scaled to output pixels; characters without one use the
  // font's own advance.
  if (!dx.empty()) {
    for (size_t i = 0; i < size_t(text.size()); ++i) {
      advances.push_back(i < dx.size() ? dx[i] * scaleX : metrics.horizontalAdvance(text[i]));
      width += advances.back();
    }
  } else {
    width = metrics.horizontalAdvance(text);
  }
  double x0 = 0, baseline = 0;
  // Bits 2 and 4: 2 is right-aligned and 6 centred; anything else is left.
  switch (state_.textAlign & 6) {
    case 2:
      x0 = -width;
      break;
    case 6:
      x0 = -width / 2;
      break;
  }
  // Bits 8 and 16: 0 puts the top at the reference, 8 the bottom, and 24 the baseline, which
  // leaves zero.
  switch (state_.textAlign & 24) {
    case 0:
      baseline = metrics.ascent();
      break;
    case 8:
      baseline = -metrics.descent();
      break;
  }
  // Only left-aligned text advances the position, by its width converted back to logical units.
  if (updateCp) state_.current.rx() += (state_.textAlign & 6) == 0 ? width / scaleX : 0;

  // The clipping rectangle holds for this text only.
  const bool wasClipped = state_.clipped;
  // The painter keeps the narrowed clip for this text while the saved clip is put back at once, so
  // later drawing is unaffected.
  const QPainterPath oldClip = state_.clip;
  if (clipRect) IntersectClip(*clipRect);
  ApplyClip();
  state_.clipped = wasClipped;
  state_.clip = oldClip;
  const QPointF origin = toOutput.map(reference);
  // The placement carries no scale: glyphs come out at the pixel size already worked out,
  // undistorted by an anisotropic mapping.
  QTransform place;
  place.translate(origin.x(), origin.y());
  // Escapement is anticlockwise on the page; a mapping that flips y keeps text upright.
  place.rotate(-f.escapement / 10.0);
  if (!Spend(place.mapRect(QRectF(x0, baseline - metrics.ascent(), width, metrics.height())))) {
    return;
  }
  painter_.setTransform(place);
  // An opaque background without its own rectangle fills the text's cell.
  if (state_.opaqueBackground && !opaqueRect) {
    painter_.fillRect(QRectF(x0, baseline - metrics.ascent(), width, metrics.height()),
                      state_.bkColor);
  }
  painter_.setFont(font);
  painter_.setPen(state_.textColor);
  if (advances.empty()) {
    painter_.drawText(QPointF(x0, baseline), text);
  } else {
    double x = x0;
    for (size_t i = 0; i < advances.size(); ++i) {
      painter_.drawText(QPointF(x, baseline), QString(text[qsizetype(i)]));
      x += advances[i];
    }
  }
}

// A bitmap that cannot be decoded draws nothing.
void Player::DrawDib(std::span<const uint8_t> dib, std::optional<size_t> pixelOffset, QRectF dest,
                     QRectF src, uint32_t rop) {
  if (state_.noDraw) return;
  const QImage image = DibImage(dib, pixelOffset);
  if (!image.isNull()) DrawImage(image, dest, src, rop);
}

void Player::DrawImage(const QImage& image, QRectF dest, QRectF src, uint32_t rop) {
  if (state_.noDraw) return;
  const int w = image.width(), h = image.height();
  // An empty source means the whole image; it is then cut to the image's bounds, and a zero-sized
  // source or destination draws nothing.
  if (src.width() == 0 && src.height() == 0) src = QRectF(0, 0, w, h);
  src = src.normalized().intersected(QRectF(0, 0, w, h));
  if (src.width() == 0 || src.height() == 0 || dest.width() == 0 || dest.height() == 0) return;
  const QTransform toOutput = LogicalToOutput();
  if (!Finite(toOutput)) return;

  ApplyClip();
  // Maps a source-sized rectangle at the origin onto the destination in logical units, then on to
  // output pixels.
  QTransform place = QTransform::fromTranslate(dest.x(), dest.y());
  place.scale(dest.width() / src.width(), dest.height() / src.height());
  if (!Spend((place * toOutput).mapRect(QRectF(0, 0, src.width(), src.height())))) return;
  painter_.setTransform(place * toOutput);
  switch (rop) {
    case 0x008800C6:  // SRCAND: the mask half of a masked copy
      painter_.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
      break;
    case 0x00EE0086:  // SRCPAINT: the image half
      painter_.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
      break;
    case 0x00660046:  // SRCINVERT
      painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      break;
    default:
      break;
  }
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter_.drawImage(QRectF(0, 0, src.width(), src.height()), image, src);
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Black, white, or the current brush; the brush is restored after the fill.
void Player::PatBlt(QRectF dest, uint32_t rop) {
  BrushObject keep = state_.brush;
  if (rop == 0x00000042) {
    state_.brush = BrushObject{0, Qt::black, 0, {}};
  } else if (rop == 0x00FF0062) {
    state_.brush = BrushObject{0, Qt::white, 0, {}};
  } else if (rop != 0x00F00021) {
    return;  // inversions and the like have no sensible picture on a fresh canvas
  }
  QPainterPath box;
  box.addRect(dest.normalized());
  Draw(box, true, false);
  state_.brush = keep;
}

// An AND with the rectangle in device units.
void Player::IntersectClip(QRectF logical) {
  const QTransform toDevice = LogicalToDevice();
  if (!Finite(toDevice)) return;
  QPainterPath p;
  p.addRect(logical.normalized());
  SetClipRegion(toDevice.map(p), 1);
}

// A DIFF, removing the rectangle from the clip.
void Player::ExcludeClip(QRectF logical) {
  const QTransform toDevice = LogicalToDevice();
  if (!Finite(toDevice)) return;
  QPainterPath p;
  p.addRect(logical.normalized());
  SetClipRegion(toDevice.map(p), 4);
}

// With no clip, the current region counts as everywhere, so excluding a rectangle from an
// unclipped state leaves everywhere minus that rectangle. Modes 1..4 are AND, OR, XOR and DIFF;
// any other value replaces the region.
void Player::SetClipRegion(const QPainterPath& device, int mode) {
  QPainterPath current = state_.clip;
  if (!state_.clipped) {
    current = QPainterPath();
    current.addRect(kEverywhere);
  }
  switch (mode) {
    case 1:  // AND
      state_.clip = current.intersected(device);
      break;
    case 2:  // OR
      state_.clip = current.united(device);
      break;
    case 3:  // XOR
      state_.clip = current.united(device).subtracted(current.intersected(device));
      break;
    case 4:  // DIFF
      state_.clip = current.subtracted(device);
      break;
    default:  // COPY
      state_.clip = device;
      break;
  }
  state_.clipped = true;
}

void Player::ClearClip() {
  state_.clipped = false;
  state_.clip = QPainterPath();
}

void Player::BeginPath() {
  pathOpen_ = true;
  path_ = QPainterPath();
}

void Player::AbortPath() {
  pathOpen_ = false;
  path_ = QPainterPath();
}

void Player::CloseFigure() {
  if (pathOpen_) path_.closeSubpath();
}

// The bracket closes whatever happens. The device-unit path is mapped back to logical units so
// that Draw can map it again and size the pen under the current mapping. A mapping that is not
// finite discards it.
void Player::DrawPath(bool fill, bool stroke) {
  pathOpen_ = false;
  QPainterPath device = path_;
  path_ = QPainterPath();
  if (state_.noDraw) return;
  // The path is kept in device units; the pen still is in logical ones.
  const QTransform toDevice = LogicalToDevice();
  if (!Finite(toDevice)) return;
  Draw(toDevice.inverted().map(device), fill, stroke);
}

// The bracket closes, and the collected path becomes a clip under the current fill rule.
void Player::ClipToPath(int mode) {
  pathOpen_ = false;
  QPainterPath device = path_;
  path_ = QPainterPath();
  device.setFillRule(state_.winding ? Qt::WindingFill : Qt::OddEvenFill);
  SetClipRegion(device, mode);
}

// BGR rows and the separate alpha plane become unpremultiplied ARGB32; a picture without alpha is
// opaque.
QImage DibImage(std::span<const uint8_t> dib, std::optional<size_t> pixelOffset) {
  Picture picture;
  try {
    picture = DecodeDib(dib, pixelOffset, DibSource::kBitmapFile);
  } catch (const Error&) {
    return {};  // an unreadable bitmap leaves its place empty
  }
  if (picture.pixels.IsEmpty()) return {};
  const int w = picture.Width(), h = picture.Height();
  QImage image(w, h, QImage::Format_ARGB32);
  if (image.isNull()) return {};
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = picture.pixels.Row(y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int a = picture.HasAlpha() ? picture.alpha[size_t(y) * size_t(w) + size_t(x)] : 255;
      out[x] = qRgba(in[3 * x + 2], in[3 * x + 1], in[3 * x], a);
    }
  }
  return image;
}

QPainterPath ArcPath(QRectF box, QPointF start, QPointF end, int kind) {
  box = box.normalized();
  QPainterPath path;
  const double rx = box.width() / 2, ry = box.height() / 2;
  if (rx <= 0 || ry <= 0) return path;
  const QPointF c = box.center();
  // Angles on the ellipse where the radials through start and end cross it; the arc runs
  // anticlockwise from the first to the second.
  auto angle = [&](QPointF p) {
    // y is negated because device y grows downwards. Dividing by the radii gives the ellipse's own
    // angle: in box 0,0,100,100, point 100,50 is 0 degrees and 50,0 is 90, a sweep of 90.
    return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180.0 / M_PI;
  };
  const double a0 = angle(start);
  double sweep = angle(end) - a0;
  // Equal start and end points give a full 360-degree ellipse.
  if (sweep <= 0) sweep += 360;
  // Kind 2 is a pie through the centre, 1 a chord closed straight across, and anything else an
  // open arc.
  if (kind == 2) {
    path.moveTo(c);
    path.arcTo(box, a0, sweep);
    path.closeSubpath();
  } else {
    path.arcMoveTo(box, a0);
    path.arcTo(box, a0, sweep);
    if (kind == 1) path.closeSubpath();
  }
  return path;
}

}  // namespace metafile

namespace {

const char kFormat[] = "Windows metafile";

enum class Kind { kWmf, kEmf };

class MetafileImage : public VectorImage {
 public:
  // The natural size is in 96-dpi pixels: a WMF 1440 units wide at 1440 units an inch gives 96,
  // and an EMF frame 25.4 mm wide gives 96. The size is checked before it is raised to at least 1.
  MetafileImage(std::vector<uint8_t> data, Kind kind) : data_(std::move(data)), kind_(kind) {
    if (kind_ == Kind::kWmf) {
      wmf_ = metafile::ReadWmfHeader(data_);
      const double perInch = wmf_.unitsPerInch;
      width_ = std::lround(std::abs(wmf_.bounds.width()) * 96.0 / perInch);
      height_ = std::lround(std::abs(wmf_.bounds.height()) * 96.0 / perInch);
    } else {
      emf_ = metafile::ReadEmfHeader(data_);
      width_ = std::lround(emf_.frameMm.width() * 96.0 / 25.4);
      height_ = std::lround(emf_.frameMm.height() * 96.0 / 25.4);
    }
    CheckPictureSize(width_, height_);
    width_ = std::max<int64_t>(width_, 1);
    height_ = std::max<int64_t>(height_, 1);
  }

  int NaturalWidth() const override { return int(width_); }
  int NaturalHeight() const override { return int(height_); }

  void Render(int width, int height, Bitmap& pixels, std::vector<uint8_t>& alpha) const override {
    RenderTopLeft(width, height, width, height, pixels, alpha);
  }

  // Played at width x height onto an image of only the part kept: the rest falls outside.
  void RenderTopLeft(int width, int height, int keepWidth, int keepHeight, Bitmap& pixels,
                     std::vector<uint8_t>& alpha) const override {
    // The full played size is checked even when only part of it is kept.
    CheckPictureSize(width, height);
    const int outWidth = std::clamp(keepWidth, 0, width);
    const int outHeight = std::clamp(keepHeight, 0, height);
    pixels = Bitmap(outWidth, outHeight);
    alpha.assign(size_t(outWidth) * size_t(outHeight), 0);
    if (outWidth == 0 || outHeight == 0) return;
    QImage image(outWidth, outHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw Error("Cannot load image. Not enough memory for the metafile.");
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setRenderHint(QPainter::TextAntialiasing, true);
      if (kind_ == Kind::kWmf) {
        // The output is the device, so the device-to-output mapping is the identity. An
        // anisotropic mapping stretches the bounds over width x height.
        metafile::Player player(painter, QTransform(), 96.0 / 25.4);
        // The picture's bounds fill the output; the file's own window records refine that.
        auto& s = player.State();
        s.mapMode = metafile::kMmAnisotropic;
        s.windowOrg = wmf_.bounds.topLeft();
        s.windowExt = QPointF(wmf_.bounds.width(), wmf_.bounds.height());
        s.viewportExt = QPointF(width, height);
        metafile::PlayWmf(data_, wmf_, player);
      } else {
        // The frame rectangle is stretched over the output; a zero side keeps scale 1.
        const QRectF& f = emf_.frame;
        QTransform toOutput = QTransform::fromTranslate(-f.left(), -f.top());
        toOutput *= QTransform::fromScale(f.width() == 0 ? 1 : width / f.width(),
                                          f.height() == 0 ? 1 : height / f.height());
        metafile::Player player(painter, toOutput, emf_.pixelsPerMm);
        metafile::PlayEmf(data_, emf_, player);
      }
    }
    // Premultiplied colours are unpremultiplied. Fully transparent pixels keep whatever the new
    // Bitmap holds, and their alpha stays 0.
    for (int y = 0; y < outHeight; ++y) {
      const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      uint8_t* out = pixels.Row(y);
      uint8_t* a = alpha.data() + size_t(y) * size_t(outWidth);
      for (int x = 0; x < outWidth; ++x) {
        const QRgb p = qUnpremultiply(in[x]);
        a[x] = uint8_t(qAlpha(p));
        if (a[x] == 0) continue;  // stays white
        out[3 * x] = uint8_t(qBlue(p));
        out[3 * x + 1] = uint8_t(qGreen(p));
        out[3 * x + 2] = uint8_t(qRed(p));
      }
    }
  }

 private:
  std::vector<uint8_t> data_;
  Kind kind_;
  metafile::WmfInfo wmf_{};
  metafile::EmfInfo emf_{};
  int64_t width_ = 0, height_ = 0;
};

}  // namespace

// Creates a QGuiApplication when none exists, on the offscreen platform unless one is named. argc
// and argv are static because Qt keeps references to them, and the application is never deleted.
void EnsureMetafileSupport() {
  if (QGuiApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "tilora";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // kept to the end of the process, like a program's own
}

Picture DecodeMetafile(std::span<const uint8_t> data, const std::string&) {
  ByteReader in(data, kFormat);
  Kind kind;
  const uint32_t first = in.U32LE();
  // Checked in order: the placeable key, then an EMF header record (type 1, " EMF" at offset 40),
  // then a plain WMF header word.
  if (first == 0x9AC6CDD7u) {
    kind = Kind::kWmf;  // placeable
  } else if (first == 1 && data.size() >= 44 && data[40] == ' ' && data[41] == 'E' &&
             data[42] == 'M' && data[43] == 'F') {
    kind = Kind::kEmf;
  } else if ((first & 0xffff) <= 2 && (first & 0xffff) >= 1 && (first >> 16) == 9) {
    kind = Kind::kWmf;  // a plain header: type 1 or 2, nine words long
  } else {
    ThrowInvalidImage(kFormat);
  }
  // Text needs the font database, which only a running Qt application provides.
  if (!QGuiApplication::instance()) {
    throw Error("Cannot load image. Metafiles can only be drawn once the program has started.");
  }
  // The image owns a copy of the bytes, so it can be played again at any later size.
  auto image =
      std::make_shared<MetafileImage>(std::vector<uint8_t>(data.begin(), data.end()), kind);
  // Played once at one pixel, so that a broken record fails the load as it always did; the
  // picture itself is played at the size it is drawn to, never at its header's say-so.
  {
    Bitmap probe;
    std::vector<uint8_t> probeAlpha;
    image->Render(1, 1, probe, probeAlpha);
  }
  Picture picture;
  picture.format = kFormat;
  picture.vector = std::move(image);
  return picture;
}

}  // namespace tilora
