#include "app/uEdits.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace nocturo {
namespace {

class AutoSelect : public QObject {
public:
  explicit AutoSelect(QLineEdit* edit) : QObject(edit), edit_(edit) {}

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
    case QEvent::FocusIn:
      switch (static_cast<QFocusEvent*>(event)->reason()) {
      case Qt::MouseFocusReason:
        selectOnRelease_ = true;
        break;
      case Qt::ActiveWindowFocusReason:
      case Qt::PopupFocusReason:
        // Coming back to the window keeps the selection; focus given while the window was
        // inactive arrives only now and still selects.
        if (!holdsFocus_) edit_->selectAll();
        break;
      default:
        edit_->selectAll();
      }
      holdsFocus_ = true;
      break;
    case QEvent::FocusOut: {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) holdsFocus_ = false;
      selectOnRelease_ = false;
      break;
    }
    case QEvent::MouseButtonRelease:
      if (selectOnRelease_) {
        selectOnRelease_ = false;
        edit_->selectAll();
        return true;  // the edit's own release handling would keep the caret of the press
      }
      break;
    default:
      break;
    }
    return false;
  }

private:
  QLineEdit* edit_;
  bool selectOnRelease_ = false;
  bool holdsFocus_ = false;
};

class ClickFilter : public QObject {
public:
  ClickFilter(QWidget* widget, std::function<void()> action)
      : QObject(widget), action_(std::move(action)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      pressed_ = true;
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && pressed_) {
      pressed_ = false;
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) action_();
    }
    return false;
  }

private:
  std::function<void()> action_;
  bool pressed_ = false;
};

class FocusLeftFilter : public QObject {
public:
  FocusLeftFilter(QWidget* widget, std::function<void()> action)
      : QObject(widget), action_(std::move(action)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) action_();
    }
    return false;
  }

private:
  std::function<void()> action_;
};

// A dialog without a cancel button: the Esc key that reaches the window presses nothing.
class EscapeFilter : public QObject {
public:
  using QObject::QObject;

  bool eventFilter(QObject*, QEvent* event) override {
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel);
  }
};

} // namespace

void useFormFont(QWidget* window) {
  QFont font = window->font();
  font.setPixelSize(11);
  window->setFont(font);
}

void fitCaption(QLabel* label, int end) {
  label->adjustSize();
  if (label->x() + label->width() <= end) return;
  QFont font = label->font();
  font.setStretch(QFont::Condensed);
  label->setFont(font);
  label->adjustSize();
}

void makeUpperCase(QLineEdit* edit) {
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
    const QString upper = text.toUpper();
    if (upper == text) return;
    const int cursor = edit->cursorPosition();
    edit->setText(upper);
    edit->setCursorPosition(qMin(cursor + int(upper.size() - text.size()), int(upper.size())));
  });
  if (edit->text() != edit->text().toUpper()) edit->setText(edit->text().toUpper());
}

void makeAutoSelect(QLineEdit* edit) { edit->installEventFilter(new AutoSelect(edit)); }

QString memoText(const QPlainTextEdit* memo) {
  QString text = memo->document()->toRawText();
  for (QChar& c : text)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
  return text;
}

void onClick(QWidget* widget, std::function<void()> action) {
  widget->installEventFilter(new ClickFilter(widget, std::move(action)));
}

void onFocusLeft(QWidget* widget, std::function<void()> action) {
  widget->installEventFilter(new FocusLeftFilter(widget, std::move(action)));
}

void ignoreEscape(QWidget* window) { window->installEventFilter(new EscapeFilter(window)); }

} // namespace nocturo
