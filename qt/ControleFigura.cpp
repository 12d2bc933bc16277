/*
 * Keeps the picture as given beside a masked copy for painting, so turning transparency off loses
 * nothing. A new picture or transparency setting rebuilds that copy. Stretch and proportion affect
 * only the rectangle computed at each paint.
 */
#include "ControleFigura.h"

#include <QBitmap>
#include <QPainter>

namespace zq417::qt {

ControleFigura::ControleFigura(QWidget* pai) : QWidget(pai) {}

void ControleFigura::setPicture(const QPixmap& picture) {
  picture_ = picture;
  Prepara();
}

void ControleFigura::setStretch(bool v) {
  stretch_ = v;
  update();
}

void ControleFigura::setProportional(bool v) {
  proportional_ = v;
  update();
}

void ControleFigura::setTransparent(bool v) {
  transparent_ = v;
  Prepara();
}

void ControleFigura::Prepara() {
  desenho_ = picture_;
  // A null picture has no bottom-left pixel to read.
  if (transparent_ && !picture_.isNull()) {
    const QImage imagem = picture_.toImage();
    const QColor transparente = imagem.pixelColor(0, imagem.height() - 1);
    desenho_.setMask(picture_.createMaskFromColor(transparente, Qt::MaskInColor));
  }
  update();
}

QRect ControleFigura::AreaDesenho() const {
  if (picture_.isNull()) return {};
  // Wins over stretch when both are set: a 200x100 picture in a 100x100 control is drawn 100x50.
  if (proportional_) {
    QSize tamanho = picture_.size();
    // Scaled down to fit, never up.
    if (tamanho.width() > width() || tamanho.height() > height())
      tamanho.scale(size(), Qt::KeepAspectRatio);
    return {QPoint(0, 0), tamanho};
  }
  if (stretch_) return rect();
  return {QPoint(0, 0), picture_.size()};
}

void ControleFigura::paintEvent(QPaintEvent*) {
  if (desenho_.isNull()) return;
  QPainter pintor(this);
  pintor.setRenderHint(QPainter::SmoothPixmapTransform, proportional_);
  pintor.drawPixmap(AreaDesenho(), desenho_);
}

}  // namespace zq417::qt
