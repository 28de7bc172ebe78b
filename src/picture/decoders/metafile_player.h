// The device context that Windows metafile records are played against, shared by the WMF
// and EMF players. Internal to the metafile decoder.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tilora::metafile {

struct PenObject {
  uint32_t style = 0;  // PS_* with its end cap and join bits
  double width = 0;    // logical units; 0 is one device pixel
  QColor color = Qt::black;
};

struct BrushObject {
  uint32_t style = 0;  // BS_SOLID, BS_NULL, BS_HATCHED, or a pattern
  QColor color = Qt::white;
  uint32_t hatch = 0;
  QImage pattern;  // for pattern brushes
};

struct FontObject {
  int height = 0;      // logical units; negative: character height, positive: cell height
  int escapement = 0;  // tenths of a degree, anticlockwise
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  std::string face = "Arial";
};

struct PlaceholderObject {};  // palettes, regions: kept so the object slots line up

using GdiObject =
    std::variant<std::monostate, PenObject, BrushObject, FontObject, PlaceholderObject>;

// GDI map modes.
enum MapMode {
  kMmText = 1,
  kMmLoMetric = 2,
  kMmHiMetric = 3,
  kMmLoEnglish = 4,
  kMmHiEnglish = 5,
  kMmTwips = 6,
  kMmIsotropic = 7,
  kMmAnisotropic = 8,
};

struct DcState {
  int mapMode = kMmText;
  QPointF windowOrg{0, 0}, windowExt{1, 1}, viewportOrg{0, 0}, viewportExt{1, 1};
  QTransform world;  // EMF world transform (logical to page)
  PenObject pen;
  BrushObject brush;
  FontObject font;
  QColor textColor = Qt::black, bkColor = Qt::white;
  bool opaqueBackground = true;
  uint32_t textAlign = 0;
  bool winding = false;
  bool noDraw = false;  // R2_NOP
  QPointF current{0, 0};
  bool clipped = false;
  QPainterPath clip;  // in device units
};

// Plays drawing operations in logical units through QPainter. Device units are those of
// the metafile's reference device; deviceToOutput places them on the picture.
class Player {
 public:
  Player(QPainter& painter, const QTransform& deviceToOutput, double devicePixelsPerMm);

  // True once the drawing budget is spent: the rest of the file is not played.
  bool Stopped() const { return budget_ < 0; }

  DcState& State() { return state_; }
  void Save();
  void Restore(int relative);

  // Logical to device units, by map mode, window, viewport and world transform.
  QTransform LogicalToDevice() const;
  // The whole chain down to the output picture.
  QTransform LogicalToOutput() const { return LogicalToDevice() * deviceToOutput_; }
  const QTransform& DeviceToOutput() const { return deviceToOutput_; }

  // Object table.
  void ResizeObjects(size_t n);
  // WMF: a new object takes the lowest free slot.
  void AddObject(GdiObject object);
  // EMF: objects name their slot.
  void SetObject(uint32_t index, GdiObject object);
  void SelectObject(uint32_t index);
  void SelectStockObject(uint32_t index);
  void DeleteObject(uint32_t index);

  // Drawing in logical units; while an EMF path is open the shapes are collected instead.
  // continues: the shape starts at the current position (LineTo, PolylineTo...), so inside
  // an open path it extends the figure instead of starting a new one.
  void Draw(const QPainterPath& shape, bool fill, bool stroke, bool continues = false);
  // MoveTo: starts a new figure of an open path.
  void MoveTo(QPointF logical);
  void DrawText(QPointF reference, const QString& text, const std::vector<double>& dx,
                std::optional<QRectF> opaqueRect, std::optional<QRectF> clipRect);
  // A device-independent bitmap (header, colours, pixels) stretched over dest (logical);
  // src is in the bitmap's own pixels, counted from its top-left corner.
  void DrawDib(std::span<const uint8_t> dib, std::optional<size_t> pixelOffset, QRectF dest,
               QRectF src, uint32_t rop);
  void DrawImage(const QImage& image, QRectF dest, QRectF src, uint32_t rop);
  // A raster operation without a source bitmap: fills dest with the brush, black or white.
  void PatBlt(QRectF dest, uint32_t rop);

  // Clipping (rectangles in logical units, regions in device units).
  void IntersectClip(QRectF logical);
  void ExcludeClip(QRectF logical);
  void SetClipRegion(const QPainterPath& device, int mode);
  void ClearClip();

  // EMF paths.
  void BeginPath();
  void EndPath() { pathOpen_ = false; }
  void AbortPath();
  void CloseFigure();
  void DrawPath(bool fill, bool stroke);
  void ClipToPath(int mode);
  bool PathOpen() const { return pathOpen_; }

 private:
  void ApplyClip();
  // Charges the pixels that an operation covers on the output; false when the budget is
  // spent, so that a small hostile file cannot keep the painter busy for hours.
  bool Spend(const QRectF& output);
  QPen MakePen(double outputScale) const;
  QBrush MakeBrush() const;

  QPainter& painter_;
  QTransform deviceToOutput_;
  double pixelsPerMm_;
  DcState state_;
  std::vector<DcState> saved_;
  std::vector<GdiObject> objects_;
  QRectF canvas_;
  double budget_ = 0;
  bool pathOpen_ = false;
  QPainterPath path_;  // device units
};

// Colour from a COLORREF (0x00bbggrr).
inline QColor ColorRef(uint32_t c) {
  return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}

// A device-independent bitmap as an image; null when it cannot be read.
QImage DibImage(std::span<const uint8_t> dib, std::optional<size_t> pixelOffset);

// Angles for an arc, chord or pie from the bounding box and its two radial points.
QPainterPath ArcPath(QRectF box, QPointF start, QPointF end, int kind);  // 0 arc, 1 chord, 2 pie

// The record players: they throw only on a broken header; a broken record is skipped and
// a record chain that runs off the end of the file ends the picture.
struct WmfInfo {
  QRectF bounds;        // logical units
  double unitsPerInch;  // placeable header's, or assumed
  size_t firstRecord;
};
struct EmfInfo {
  QRectF frame;        // device units covered by the picture frame
  QRectF frameMm;      // the frame in millimetres
  double pixelsPerMm;  // of the reference device
  uint32_t handles;
};
WmfInfo ReadWmfHeader(std::span<const uint8_t> data);
EmfInfo ReadEmfHeader(std::span<const uint8_t> data);
void PlayWmf(std::span<const uint8_t> data, const WmfInfo& info, Player& player);
void PlayEmf(std::span<const uint8_t> data, const EmfInfo& info, Player& player);

}  // namespace tilora::metafile
