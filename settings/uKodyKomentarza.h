#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TfKodyKomentarza;
}

namespace nocturo {

// The comment-code picker.
class TfKodyKomentarza : public QWidget {
  Q_OBJECT

public:
  explicit TfKodyKomentarza(QWidget* parent = nullptr);
  ~TfKodyKomentarza() override;

private:
  std::unique_ptr<Ui::TfKodyKomentarza> ui;
};

} // namespace nocturo
