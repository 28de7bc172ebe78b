/*
 * Extends Qt's font dialog with a colour combo box of the sixteen basic colours, each with a 12 by
 * 12 swatch icon and its QColor as item data, placed in a group box with a box layout found among
 * the dialog's children; SelectedColor reads back the current item's data.
 */
#include "app/font_dialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>

namespace tilora {

namespace {

struct NamedColor {
  const char* name;
  QRgb rgb;
};

constexpr NamedColor kBasicColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
};

}  // namespace

FontColorDialog::FontColorDialog(const QFont& font, const QColor& color, QWidget* parent)
    : QFontDialog(parent), colors_(new QComboBox) {
  // The non-native dialog is needed so its group boxes exist as child widgets that can be found
  // and extended.
  setOption(QFontDialog::DontUseNativeDialog);
  setCurrentFont(font);
  for (const NamedColor& c : kBasicColors) {
    QPixmap swatch(12, 12);
    swatch.fill(QColor(c.rgb));
    colors_->addItem(QIcon(swatch), c.name, QColor(c.rgb));
  }
  // A colour that is none of the sixteen stays offered as it is.
  int index = colors_->findData(QColor(color.rgb()));
  if (index < 0) {
    QPixmap swatch(12, 12);
    swatch.fill(color);
    // The extra item is named by the colour's hex name and keeps the colour as given, alpha
    // included.
    colors_->addItem(QIcon(swatch), color.name(), color);
    index = colors_->count() - 1;
  }
  colors_->setCurrentIndex(index);

  QGroupBox* effects = nullptr;
  for (QGroupBox* box : findChildren<QGroupBox*>()) {
    // The last group box with a box layout is the one taken.
    if (qobject_cast<QBoxLayout*>(box->layout())) effects = box;
  }
  if (effects) {
    auto* boxLayout = static_cast<QBoxLayout*>(effects->layout());
    boxLayout->addWidget(new QLabel(tr("Color:")));
    boxLayout->addWidget(colors_);
  } else if (layout()) {
    layout()->addWidget(colors_);
  }
}

QColor FontColorDialog::SelectedColor() const {
  return colors_->currentData().value<QColor>();
}

}  // namespace tilora
