// An image control: a picture drawn stretched to the control's box, or scaled into it with its
// proportions kept (at the top left corner), with the colour of its bottom-left pixel drawn
// transparent, as the window's bitmaps are made to be shown.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace zq417::qt {

class ControleFigura : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QPixmap picture READ picture WRITE setPicture)
  Q_PROPERTY(bool stretch READ stretch WRITE setStretch)
  Q_PROPERTY(bool proportional READ proportional WRITE setProportional)
  Q_PROPERTY(bool transparent READ transparent WRITE setTransparent)

 public:
  explicit ControleFigura(QWidget* pai = nullptr);

  // The picture as it was given (without the transparency applied).
  QPixmap picture() const { return picture_; }
  void setPicture(const QPixmap& picture);
  bool stretch() const { return stretch_; }
  void setStretch(bool v);
  bool proportional() const { return proportional_; }
  void setProportional(bool v);
  bool transparent() const { return transparent_; }
  void setTransparent(bool v);

  // Where the picture is drawn inside the control.
  QRect AreaDesenho() const;

 protected:
  void paintEvent(QPaintEvent* evento) override;

 private:
  void Prepara();

  QPixmap picture_;
  QPixmap desenho_;  // the picture with its transparent colour masked out
  bool stretch_ = false;
  bool proportional_ = false;
  bool transparent_ = false;
};

}  // namespace zq417::qt
